#pragma once

#include "common/platform.h"

#include <QByteArray>
#include <QIODevice>

namespace exporting {

// `bytes` as a text file holds them on `platform`: every LF written as CR LF on Windows, a CR
// already there left alone (so CR LF becomes CR CR LF); unchanged elsewhere.
QByteArray text_mode_bytes(platform::Platform platform, const QByteArray &bytes);

// A write-only device in front of `target` that writes text_mode_bytes of everything it is
// given: the text files of the export get the platform's line ending from our code rather than
// from the file's text mode, whose translation exists only on Windows. `target` must be open for
// writing and outlive this device; a refused write of `target` is a refused write here.
class TextModeDevice : public QIODevice
{
public:
    TextModeDevice(QIODevice &target, platform::Platform platform);

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max_size) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QIODevice &m_target;
    platform::Platform m_platform;
};

} // namespace exporting

#include "history/export/text_mode_device.h"

namespace exporting {

QByteArray text_mode_bytes(platform::Platform platform, const QByteArray &bytes)
{
    if (platform != platform::Platform::Windows || !bytes.contains('\n'))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + bytes.count('\n'));
    for (const char c : bytes) {
        if (c == '\n')
            out.append('\r');
        out.append(c);
    }
    return out;
}

TextModeDevice::TextModeDevice(QIODevice &target, platform::Platform platform)
    : m_target(target)
    , m_platform(platform)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 TextModeDevice::readData(char *, qint64)
{
    return -1;
}

qint64 TextModeDevice::writeData(const char *data, qint64 size)
{
    const QByteArray bytes = text_mode_bytes(m_platform, QByteArray::fromRawData(data, int(size)));
    return m_target.write(bytes) == bytes.size() ? size : -1;
}

} // namespace exporting

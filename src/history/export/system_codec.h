#pragma once

#include <QTextCodec>

namespace exporting {

// The system's 8-bit encoding as a Qt codec that never substitutes: a character the encoding
// cannot hold counts as invalid (ConverterState::invalidChars), so that the export refuses the
// text instead of writing a look-alike ("ł" as "l") or '?'. Built on system_encoding, which
// converts with the ANSI code page and no best fit on Windows.
class NoSubstitutionCodec : public QTextCodec
{
public:
    QByteArray name() const override;
    int mibEnum() const override;
    // The encoding's own name for messages ("windows-1252").
    QString shown_name() const;

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override;
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override;
};

// The codec of the JSON and plain-text exports: on Windows the ANSI code page without
// substitution (or UTF-8 where that is the code page); elsewhere the locale's codec, whose
// conversions report what they cannot hold.
QTextCodec *system_codec();
// Its name for messages.
QString system_codec_name(QTextCodec *codec);

} // namespace exporting

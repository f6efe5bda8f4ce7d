#include "history/export/system_codec.h"

#include "common/system_encoding.h"

#include <string_view>

namespace exporting {

QByteArray NoSubstitutionCodec::name() const
{
    return QByteArrayLiteral("snippora-system-no-substitution");
}

int NoSubstitutionCodec::mibEnum() const
{
    return 0; // no registered number of its own
}

QString NoSubstitutionCodec::shown_name() const
{
    return QString::fromStdString(system_encoding::name());
}

QString NoSubstitutionCodec::convertToUnicode(const char *in, int length, ConverterState *) const
{
    return QString::fromLocal8Bit(in, length);
}

QByteArray NoSubstitutionCodec::convertFromUnicode(const QChar *in, int length, ConverterState *state) const
{
    const system_encoding::Result result = system_encoding::encode(
        std::u16string_view(reinterpret_cast<const char16_t *>(in), std::size_t(length)));
    if (result.held)
        return QByteArray::fromStdString(result.bytes);
    if (state) {
        ++state->invalidChars;
        state->remainingChars = 0;
    }
    return QByteArray();
}

QTextCodec *system_codec()
{
#ifdef Q_OS_WIN
    // Qt's "System" codec on Windows best-fits or writes '?' and reports nothing.
    if (system_encoding::name() == "UTF-8")
        return QTextCodec::codecForMib(106);
    static NoSubstitutionCodec *codec = new NoSubstitutionCodec; // Qt's codec list owns it
    return codec;
#else
    return QTextCodec::codecForLocale();
#endif
}

QString system_codec_name(QTextCodec *codec)
{
    if (const auto *ours = dynamic_cast<const NoSubstitutionCodec *>(codec))
        return ours->shown_name();
    return QString::fromLatin1(codec->name());
}

} // namespace exporting

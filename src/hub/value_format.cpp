#include "hub/value_format.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace hub {

namespace {

using Json = nlohmann::ordered_json;

QString quoted(const std::string &utf8)
{
    QString out = QStringLiteral("'");
    for (const QChar c : QString::fromStdString(utf8)) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\'':
            out += QStringLiteral("\\'");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

QString nested_form(const Json &value)
{
    if (value.is_string())
        return quoted(value.get_ref<const std::string &>());
    if (value.is_object()) {
        QStringList pairs;
        for (const auto &item : value.items())
            pairs << quoted(item.key()) + QStringLiteral(": ") + nested_form(item.value());
        return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (value.is_array()) {
        QStringList items;
        for (const Json &item : value)
            items << nested_form(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return string_form(value);
}

} // namespace

QString real_text(double value)
{
    // Shortest digits that read back as the same double, in scientific form: d[.ddd]e±XX.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);

    std::string sign;
    if (!sci.empty() && sci.front() == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const std::size_t e = sci.find('e');
    if (e == std::string::npos) // inf or nan: JSON has none, but stay total
        return QString::fromStdString(sign + sci);
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::atoi(sci.c_str() + e + 1);
    const int point = exponent + 1; // digits before the decimal point

    std::string text;
    if (exponent < -4 || exponent >= 16) {
        text = digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        const std::string magnitude = std::to_string(std::abs(exponent));
        text += std::string("e") + (exponent < 0 ? "-" : "+") + (magnitude.size() < 2 ? "0" : "") + magnitude;
    } else if (point <= 0) {
        text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        text = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return QString::fromStdString(sign + text);
}

QString string_form(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::null:
        return QStringLiteral("None");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return real_text(value.get<double>());
    case Json::value_t::object:
    case Json::value_t::array:
        return nested_form(value);
    default: // binary and discarded values never come from the JSON reader
        return QString();
    }
}

QString printed_form(const Json &value)
{
    return string_form(value);
}

} // namespace hub

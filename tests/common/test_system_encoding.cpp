// The system encoding's table, without Qt, so that the same file runs natively and, cross-built,
// under Wine with different ANSI code pages:
//   test_system_encoding <expected encoding>
// where the encoding is the ANSI code page's number on Windows ("1252", "1251", "65001") and the
// locale's character set elsewhere ("UTF-8", "ANSI_X3.4-1968"). The run first proves that the
// process really has that encoding, then checks each row against that encoding's column.
#include "common/system_encoding.h"

#include <clocale>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#endif

namespace {

std::string active_encoding()
{
#ifdef _WIN32
    return std::to_string(GetACP());
#else
    return nl_langinfo(CODESET);
#endif
}

// What one encoding makes of a row's text: its bytes, or the first character it cannot hold.
struct Expect {
    bool held;
    std::string bytes;
    std::size_t position;
    std::u16string character;
};
Expect bytes(std::string b)
{
    return {true, std::move(b), 0, {}};
}
Expect refused(std::size_t position, std::u16string character)
{
    return {false, {}, position, std::move(character)};
}

struct Row {
    std::string name;
    std::u16string text;
    std::map<std::string, Expect> by_encoding; // "*" for every encoding
};

std::string shown(const std::string &b)
{
    std::string s;
    char hex[4];
    for (std::size_t i = 0; i < b.size() && i < 16; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(b[i]));
        s += s.empty() ? hex : std::string(" ") + hex;
    }
    if (b.size() > 16)
        s += " ... (" + std::to_string(b.size()) + " bytes)";
    return "[" + s + "]";
}

std::string shown(const std::u16string &u)
{
    std::string s;
    char hex[8];
    for (char16_t c : u) {
        std::snprintf(hex, sizeof hex, "%04X", unsigned(c));
        s += s.empty() ? hex : std::string(" ") + hex;
    }
    return "[" + s + "]";
}

std::vector<Row> rows()
{
    const std::string utf8 = "UTF-8";
    const std::string ascii = "ANSI_X3.4-1968";
    const char16_t smiley[] = u"\U0001F600";
    std::u16string long_pair(4095, u'a');
    long_pair += smiley;
    std::u16string long_late(10000, u'a');
    long_late += u"\u0142";

    return {
        {"ASCII", u"Hello, world!", {{"*", bytes("Hello, world!")}}},
        {"empty input", u"", {{"*", bytes("")}}},
        {"e acute",
         u"caf\u00e9",
         {{"1252", bytes("caf\xE9")},
          {"1251", refused(3, u"\u00e9")},
          {utf8, bytes("caf\xC3\xA9")},
          {ascii, refused(3, u"\u00e9")}}},
        {"l stroke is refused, not best-fitted",
         u"Zak\u0142ad",
         {{"1252", refused(3, u"\u0142")},
          {"1251", refused(3, u"\u0142")},
          {utf8,
           bytes("Zak\xC5\x82"
                 "ad")},
          {ascii, refused(3, u"\u0142")}}},
        {"Cyrillic",
         u"\u041F\u0440\u0438\u0432\u0435\u0442",
         {{"1252", refused(0, u"\u041F")},
          {"1251", bytes("\xCF\xF0\xE8\xE2\xE5\xF2")},
          {utf8, bytes("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")},
          {ascii, refused(0, u"\u041F")}}},
        {"astral character",
         std::u16string(u"a") + smiley + u"b",
         {{"1252", refused(1, smiley)},
          {"1251", refused(1, smiley)},
          {utf8,
           bytes("a\xF0\x9F\x98\x80"
                 "b")},
          {ascii, refused(1, smiley)}}},
        {"first unencodable is a surrogate pair, named whole",
         std::u16string(u"ok ") + smiley + u" \u0416\u00e9",
         {{"1252", refused(3, smiley)},
          {"1251", refused(3, smiley)},
          {utf8, bytes("ok \xF0\x9F\x98\x80 \xD0\x96\xC3\xA9")},
          {ascii, refused(3, smiley)}}},
        {"lone high surrogate",
         std::u16string(u"ab") + char16_t(0xD800) + u"c",
         {{"*", refused(2, {char16_t(0xD800)})}}},
        {"lone low surrogate", std::u16string(1, char16_t(0xDC00)) + u"x", {{"*", refused(0, {char16_t(0xDC00)})}}},
        {"high surrogate at the end", std::u16string(u"x") + char16_t(0xD83D), {{"*", refused(1, {char16_t(0xD83D)})}}},
        {"swapped pair",
         std::u16string(u"x") + char16_t(0xDE00) + char16_t(0xD83D),
         {{"*", refused(1, {char16_t(0xDE00)})}}},
        {"long text, a pair right after 4095 units",
         long_pair,
         {{"1252", refused(4095, smiley)},
          {"1251", refused(4095, smiley)},
          {utf8, bytes(std::string(4095, 'a') + "\xF0\x9F\x98\x80")},
          {ascii, refused(4095, smiley)}}},
        {"long text, refused character at 10000",
         long_late,
         {{"1252", refused(10000, u"\u0142")},
          {"1251", refused(10000, u"\u0142")},
          {utf8, bytes(std::string(10000, 'a') + "\xC5\x82")},
          {ascii, refused(10000, u"\u0142")}}},
    };
}

} // namespace

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, ""); // the locale of the environment, as a Qt program has it
    if (argc != 2) {
        std::fprintf(stderr, "usage: test_system_encoding <expected encoding>\n");
        return 2;
    }
    std::string expected = argv[1];
    const std::string active = active_encoding();
    std::printf("encoding: %s (%s)\n", active.c_str(), system_encoding::name().c_str());
    if (active != expected) {
        std::printf("FAIL!  : the process runs under %s, not %s\n0 passed, 1 failed\n", active.c_str(),
                    expected.c_str());
        return 1;
    }
    const std::string column = active == "65001" ? "UTF-8" : active;

    int passed = 0;
    int failed = 0;
    for (const Row &row : rows()) {
        auto found = row.by_encoding.find(column);
        if (found == row.by_encoding.end())
            found = row.by_encoding.find("*");
        if (found == row.by_encoding.end()) {
            std::printf("FAIL!  : %s -- no expectation for %s\n", row.name.c_str(), column.c_str());
            ++failed;
            continue;
        }
        const Expect &want = found->second;
        const system_encoding::Result got = system_encoding::encode(row.text);
        const bool ok = got.held == want.held
            && (want.held ? got.bytes == want.bytes
                          : got.position == want.position && got.character == want.character && got.bytes.empty());
        if (ok) {
            ++passed;
            std::printf("PASS   : %s\n", row.name.c_str());
        } else {
            ++failed;
            std::printf("FAIL!  : %s -- held %d bytes %s at %zu %s; expected held %d bytes %s at %zu %s\n",
                        row.name.c_str(), got.held, shown(got.bytes).c_str(), got.position,
                        shown(got.character).c_str(), want.held, shown(want.bytes).c_str(), want.position,
                        shown(want.character).c_str());
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

// What the Windows kit does with the text Windows hands it, tested on every
// system: the command line's start-up module, and names between UTF-16 and
// UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "kit/command_line.h"
#include "kit/utf16.h"

namespace {

// The program's name, quoted or not, and the characters of code 1 to 32
// after it go; the rest is taken as it is.
TEST(KitCommandLine, TheTextAfterTheProgramsNameIsTakenVerbatim) {
    const struct { const char16_t* line; const char16_t* after; } cases[] = {
        {u"veldrake.exe Quorvane.dll", u"Quorvane.dll"},
        {u"\"C:\\Program Files\\Veldrake\\veldrake.exe\" Quorvane.dll", u"Quorvane.dll"},
        {u"\"C:\\a b\\veldrake.exe\"Quorvane.dll", u"Quorvane.dll"},
        {u"veldrake.exe", u""},
        {u"\"veldrake.exe\"", u""},
        {u"", u""},
        {u"veldrake.exe \t \x01\x1F  boss.dll", u"boss.dll"},
        {u"veldrake.exe \"my boss.dll\"", u"\"my boss.dll\""},
        {u"veldrake.exe my  boss.dll  ", u"my  boss.dll  "},
        {u"veldrake.exe a\"b\\\"c", u"a\"b\\\"c"},
        {u"\"unclosed name boss.dll", u""},
        {u"veldrake.exe \u30dc\u30b9.dll", u"\u30dc\u30b9.dll"},
        {u"veldrake.exe\x21not-a-blank", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KitTextAfterProgramName(c.line), c.after) << KitUtf8FromUtf16(c.line);
    }
}

TEST(KitUtf16, NamesGoToUtf8AndBackUnchanged) {
    const struct { std::u16string wide; std::string utf8; } cases[] = {
        {u"", ""},
        {u"Image\\boss.png", "Image\\boss.png"},
        {u"caf\u00e9", "caf\xC3\xA9"},
        {u"\u30dc\u30b9", "\xE3\x83\x9C\xE3\x82\xB9"},
        {u"\U0001F680", "\xF0\x9F\x9A\x80"},                    // a pair
        {std::u16string(1, char16_t(0xD83D)), "\xED\xA0\xBD"},  // a lone high surrogate
        {std::u16string(1, char16_t(0xDE80)) + u"x", "\xED\xBA\x80x"},
        {std::u16string(1, char16_t(0)), std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KitUtf8FromUtf16(c.wide), c.utf8) << c.utf8;
        EXPECT_EQ(KitUtf16FromUtf8(c.utf8), c.wide) << c.utf8;
    }
}

// Bytes that are no UTF-8 become U+FFFD one byte at a time, so nothing
// after them is lost.
TEST(KitUtf16, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    const std::u16string bad(1, char16_t(0xFFFD));
    const struct { std::string utf8; std::u16string wide; } cases[] = {
        {"\xFF", bad},
        {"a\x80z", u"a" + bad + u"z"},
        {"\xC0\xAF", bad + bad},          // '/' written long
        {"\xE0\x80\xAF", bad + bad + bad},
        {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // beyond U+10FFFF
        {"\xE3\x83", bad + bad},          // cut short
        {"\xE3\x83x", bad + bad + u"x"},
    };
    for (const auto& c : cases) EXPECT_EQ(KitUtf16FromUtf8(c.utf8), c.wide);
}

}  // namespace

// File names in messages: printable ones as they are, any other in the shell's $'...' quoting,
// which reads back as the very same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "imagefile/DisplayName.h"

using namespace imagefile;

namespace {

const struct {
  const char* What;
  std::string Name;
  std::string Shown;
} NameCases[] = {
    {"plain", "photos/IMG_0001.jpg", "photos/IMG_0001.jpg"},
    {"UTF-8", "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE \xE5\x86\x99.jpg", "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE \xE5\x86\x99.jpg"},
    {"a backslash and an n, printable", "C:\\new\\x.jpg", "C:\\new\\x.jpg"},
    {"a quote, printable", "it's.jpg", "it's.jpg"},
    {"empty", "", ""},
    {"a newline", "a\nb.jpg", "$'a\\nb.jpg'"},
    {"tab, CR, bell, backspace, vertical tab, form feed", "\t\r\a\b\v\f", "$'\\t\\r\\a\\b\\v\\f'"},
    {"a quote and a backslash beside a control character", "it's\\\x01", "$'it\\'s\\\\\\x01'"},
    {"an escape sequence", "\x1b[31mred.jpg", "$'\\x1b[31mred.jpg'"},
    {"a control character before a hex digit", "\x01" "f.jpg", "$'\\x01f.jpg'"},
    {"DEL", "x\x7f", "$'x\\x7f'"},
    {"a C1 control (CSI) in UTF-8", "x\xC2\x9B" "2J", "$'x\\xc2\\x9b2J'"},
    {"a byte that is not UTF-8", "bad\xFF.jpg", "$'bad\\xff.jpg'"},
    {"an overlong form", "\xC0\xAF", "$'\\xc0\\xaf'"},
    {"a surrogate in UTF-8", "\xED\xA0\x80", "$'\\xed\\xa0\\x80'"},
    {"a sequence cut short", "end\xE5\x86", "$'end\\xe5\\x86'"},
    {"NUL", std::string("a\0b", 3), "$'a\\x00b'"},
};

TEST(DisplayName, PrintsPrintableNamesAsTheyAreAndQuotesTheOthersAsTheShellReadsThem) {
  for (const auto& Case : NameCases) {
    EXPECT_EQ(QuotedName(Case.Name), Case.Shown) << Case.What;
#ifndef _WIN32
    EXPECT_EQ(DisplayName(Case.Name), Case.Shown) << Case.What;
#endif
  }
}

TEST(DisplayName, QuotesAValueInDoubleQuotesUnlessItMustBeEscaped) {
  EXPECT_EQ(QuotedValue("my list.txt"), "\"my list.txt\"");
  EXPECT_EQ(QuotedValue(""), "\"\"");
  EXPECT_EQ(QuotedValue("1\n2"), "$'1\\n2'");
}

#ifdef _WIN32
TEST(DisplayName, ShowsAWindowsPathInUtf8) {
  EXPECT_EQ(DisplayName(L"C:\\\x0444\x043E\x0442\x043E\\a.jpg"), "C:\\\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE\\a.jpg");
  EXPECT_EQ(DisplayName(L"list\nname.jpg"), "$'list\\nname.jpg'");
  EXPECT_EQ(DisplayName(std::wstring(L"\xD800x")), "\xEF\xBF\xBDx") << "an unpaired surrogate as U+FFFD";
}
#else
// Pasted into bash, each quoted name is the name again, byte for byte (NUL aside: no shell word
// holds one).
TEST(DisplayName, BashReadsEachQuotedNameBackAsTheName) {
  for (const auto& Case : NameCases) {
    if (Case.Shown.rfind("$'", 0) != 0 || Case.Name.find('\0') != std::string::npos) continue;
    // sh runs bash with the script in single quotes, each of its own quotes as '\''.
    std::string Script = "printf %s " + QuotedName(Case.Name), Quoted = "'";
    for (char C : Script) Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    FILE* Shell = popen(("bash -c " + Quoted + "'").c_str(), "r");
    ASSERT_NE(Shell, nullptr);
    std::string Read;
    char Buffer[256];
    for (size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, Shell)) > 0;) Read.append(Buffer, Got);
    EXPECT_EQ(pclose(Shell), 0) << Case.What;
    EXPECT_EQ(Read, Case.Name) << Case.What;
  }
}
#endif

}  // namespace

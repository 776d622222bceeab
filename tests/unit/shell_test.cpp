// The command-line splitting and the information switch.
#include <gtest/gtest.h>

#include "classlib/CommandLine.h"
#include "shell/Startup.h"

namespace {

struct TSplitCase {
  const char* Line;
  std::vector<std::string> Arguments;
};

// Quotes are removed but join the text next to them ("a b"c gives "a bc"). An unclosed quote runs
// to the end, "" gives an empty argument, and tabs, CR, LF and bytes such as 0x01 and 0x1F
// separate arguments like blanks.
TEST(CommandLine, SplitsOnBlanksAndControlCharactersAndDropsQuotes) {
  const TSplitCase Cases[] = {
      {"", {}},
      {"   ", {}},
      {"lumpush.exe", {"lumpush.exe"}},
      {"lumpush.exe /ih", {"lumpush.exe", "/ih"}},
      {"\"C:\\Program Files\\lumpush.exe\" /ih", {"C:\\Program Files\\lumpush.exe", "/ih"}},
      {"lumpush.exe \"/ih\"", {"lumpush.exe", "/ih"}},
      {"lumpush.exe\t/ih\r\n", {"lumpush.exe", "/ih"}},
      {"lumpush.exe \x01/ih\x1F", {"lumpush.exe", "/ih"}},
      {"lumpush.exe \"a b\"c d", {"lumpush.exe", "a bc", "d"}},
      {"lumpush.exe x /ih", {"lumpush.exe", "x", "/ih"}},
      {"lumpush.exe \"\"", {"lumpush.exe", ""}},
      {"lumpush.exe \"open", {"lumpush.exe", "open"}},
  };
  for (const TSplitCase& Case : Cases) EXPECT_EQ(SplitCommandLine(Case.Line), Case.Arguments) << Case.Line;
}

TEST(CommandLine, InfoSwitchMatchesOnlyTheExactFirstArgument) {
  struct {
    const char* Line;
    bool Info;
  } const Cases[] = {
      {"p.exe /ih", true},   {"p.exe \"/ih\"", true}, {"p.exe /ih extra", true}, {"p.exe", false},
      {"p.exe /IH", false},  {"p.exe -ih", false},    {"p.exe /ih2", false},     {"p.exe x /ih", false},
      {"p.exe \" /ih\"", false},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Arguments = SplitCommandLine(Case.Line);
    // Only the second argument is tested, or an empty string when there is none. The match is
    // case-sensitive and exact, so "/IH", "/ih2" and a quoted " /ih" all fail.
    EXPECT_EQ(IsInfoSwitch(Arguments.size() > 1 ? Arguments[1] : std::string()), Case.Info) << Case.Line;
  }
}

}  // namespace

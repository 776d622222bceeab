// lumstamp's options, each written once: the parser, --help, the manual page, the shell completions
// and lumtune's copied line all read this table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumstamp/Options.h"

namespace lumstamp {

// The values a numeric option takes. Each range is what the drawing, the encoder or the machine
// honours; a value outside it is a usage error, before any work.
struct TRange {
  double Min = 0;
  double Max = 0;
  bool AboveMin = false;  // Min itself is not a value ("above 0")
  bool Holds(double Value) const { return (AboveMin ? Value > Min : Value >= Min) && Value <= Max; }
  bool Given() const { return Min != 0 || Max != 0; }
};

// The sections of --help and of the manual page, in their order.
enum class TOptionGroup : uint8_t { Watermark, Files, Batches, Program };

// The options other code names (lumtune writes the watermark's; the parser answers --help and
// --version itself). The others need no name but their table entry's.
enum class TOptionId : uint8_t {
  None,
  Text, Font, Style, Size, Angle, X, Y, Scale, EdgeSize, Pivot, Canvas, Color, EdgeColor, Alpha, EdgeAlpha, Align,
  VAlign,
  Help, Version,
};

// What a shell completes after the option: nothing of ours, a file name, or one of its words.
enum class TCompletion : uint8_t { None, File, Words };

struct TOptionSpec;
using TApply = bool (*)(const TOptionSpec& Spec, TStampOptions& Options, std::string_view Value, std::string& Error);
// The option's value in Options as its argument would be written (its default, for the help).
using TShow = std::string (*)(const TStampOptions& Options);
using TWord = std::pair<const char*, uint8_t>;

struct TOptionSpec {
  const char* Long = "";              // without "--"
  char Short = 0;                     // 0: none
  const char* Argument = nullptr;     // its name in the help; nullptr: a switch (or the words, for a choice)
  TOptionGroup Group = TOptionGroup::Program;
  // The help line; "\n" continues it on the next line. {range} stands for Range, {percent} for Percent.
  const char* Help = "";
  TApply Apply = nullptr;             // nullptr: --help and --version, which the parser answers
  TRange Range{};                     // a number's values; for --canvas each side's, for --text its length
  TRange Percent{};                   // --size's N% form
  std::span<const TWord> Words{};     // a choice's words; a word with the code of an earlier one is an alias
  TShow Default = nullptr;            // nullptr: no default shown, or DefaultNote
  const char* DefaultNote = nullptr;  // a default that is not a value, in words
  TCompletion Completion = TCompletion::None;
  TOptionId Id = TOptionId::None;

  bool TakesValue() const { return Argument != nullptr || !Words.empty(); }
};

// The table lumstamp runs with.
std::span<const TOptionSpec> OptionTable();
// The name (without "--") of an option other code names.
const char* OptionName(TOptionId Id);

// The parser, --help and the documents over any table (the tests add an entry to lumstamp's).
TParseResult ParseCommandLineWith(std::span<const TOptionSpec> Table, const std::vector<std::string>& Args,
                                  TStampOptions& Options, std::string& Error);
std::string HelpText(std::span<const TOptionSpec> Table);
std::string ManPage(std::span<const TOptionSpec> Table);
std::string BashCompletion(std::span<const TOptionSpec> Table);
std::string ZshCompletion(std::span<const TOptionSpec> Table);

// Ten significant digits, no exponent for the ranges' whole numbers: 65535, 1000000000, 0.5.
std::string NumberText(double Value);
// "from -360 to 360", "above 0 and up to 65535", "above 0% and up to 200%".
std::string RangeText(const TRange& Range, const char* Unit = "");

// The parts of an entry the documents show, its placeholders filled.
std::string OptionHelp(const TOptionSpec& Spec);      // the help line(s), "\n" between lines, default included
std::string OptionArgument(const TOptionSpec& Spec);  // "N", "center|origin"; empty for a switch
// The words a choice shows: its aliases left out.
std::vector<std::string> ShownWords(const TOptionSpec& Spec);

}  // namespace lumstamp

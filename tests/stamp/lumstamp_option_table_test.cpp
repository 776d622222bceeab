// lumstamp's option table and what is made from it: the GNU conventions of the parser, --help with
// each entry's range and default, and an entry added to the table reaching the parser, --help, the
// manual page and both completions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumstamp/OptionTable.h"

using namespace lumstamp;

namespace {

// Splits a command line at each single space into argv-like words, so every test line must use one
// space between words. Two spaces in a row give an empty word. An empty line gives no words, and a
// trailing space adds no empty word. When find returns npos, substr takes the rest of the line and
// At jumps to the end, which ends the loop.
std::vector<std::string> Words(const std::string& Line) {
  std::vector<std::string> Args;
  for (size_t At = 0; At < Line.size();) {
    const size_t Space = Line.find(' ', At);
    Args.push_back(Line.substr(At, Space - At));
    At = Space == std::string::npos ? Line.size() : Space + 1;
  }
  return Args;
}

// Each case starts from a fresh TStampOptions. A Jobs of 0 is what the options hold when -j or
// --jobs is not given. Covered are short options clustered as -rq, values joined to a short option
// as -qj2 and -qoout, a value taken by the last letter of a cluster from the next word as -rqo
// out, and long names shortened to an unambiguous start, with or without "=".
TEST(OptionParser, ClustersShortOptionsAndTakesUnambiguousStartsOfLongOnes) {
  const struct {
    const char* Line;
    bool Quiet, Recursive, Overwrite;
    unsigned Jobs;
    const char* Output;
  } Cases[] = {
      {"-rq --text Hi in -o out", true, true, false, 0, "out"},
      {"-qj2 --text Hi in -o out", true, false, false, 2, "out"},
      {"-qj 3 --text Hi in -o out", true, false, false, 3, "out"},
      {"-rqo out --text Hi in", true, true, false, 0, "out"},
      {"-qoout --text Hi in", true, false, false, 0, "out"},
      {"--over --te Hi --qui in --out=out --jo=4", true, false, true, 4, "out"},
      {"--overwrite --text=Hi in --output out", false, false, true, 0, "out"},
      {"--rec --text Hi in -o -r", false, true, false, 0, "-r"},  // a value taken whole, dash or not
  };
  for (const auto& Case : Cases) {
    TStampOptions O;
    std::string Error;
    // ASSERT rather than EXPECT, so that a line the parser rejects stops the test instead of
    // checking fields a failed parse may not have set.
    ASSERT_EQ(ParseCommandLine(Words(Case.Line), O, Error), TParseResult::Run) << Case.Line << ": " << Error;
    EXPECT_EQ(O.Quiet, Case.Quiet) << Case.Line;
    EXPECT_EQ(O.Recursive, Case.Recursive) << Case.Line;
    EXPECT_EQ(O.Overwrite, Case.Overwrite) << Case.Line;
    EXPECT_EQ(O.Jobs, Case.Jobs) << Case.Line;
    EXPECT_EQ(O.Output, Case.Output) << Case.Line;
    EXPECT_EQ(O.Text.Source(), "Hi") << Case.Line;
  }
}

// Every case must fail as a usage error with exactly the given message. "--al" is ambiguous, while
// "--alp" resolves to --alpha and only then fails on its range, which shows that a name is
// resolved before its value is checked. The message names the option as written when the value is
// missing ("-j") and by its long name when the value is out of range ("--jobs").
TEST(OptionParser, NamesTheFaultOfAClusterOrAnAbbreviation) {
  const struct {
    const char* Line;
    const char* Error;
  } Cases[] = {
      {"--s 1 --text Hi in -o out",
       "option --s is ambiguous: it could be --style, --size, --scale, --strip-metadata, --shard or --skip-existing"},
      {"--v --text Hi in -o out", "option --v is ambiguous: it could be --valign or --version"},
      {"--edge 1 --text Hi in -o out", "option --edge is ambiguous: it could be --edge-size, --edge-color or --edge-alpha"},
      {"-rz --text Hi in -o out", "unknown option -z"},
      {"--over=yes --text Hi in -o out", "--overwrite takes no value"},
      {"--al 300 --text Hi in -o out", "option --al is ambiguous: it could be --alpha or --align"},
      {"--alp 300 --text Hi in -o out", "--alpha takes a whole number from 0 to 255, not \"300\""},
      {"--text Hi in -rqj", "-j needs a value"},
      {"--text Hi in -j0 -o out", "--jobs takes a number of images at once from 1 to 1024, not \"0\""},
      {"--bogus --text Hi in -o out", "unknown option --bogus"},
  };
  for (const auto& Case : Cases) {
    TStampOptions O;
    std::string Error;
    EXPECT_EQ(ParseCommandLine(Words(Case.Line), O, Error), TParseResult::UsageError) << Case.Line;
    EXPECT_EQ(Error, Case.Error) << Case.Line;
  }
  // A whole name as it is; the starts of --help and --version, and -h in a cluster.
  TStampOptions O;
  std::string Error;
  // O and Error are reused from here on: each call below only checks the result, so fields left
  // over from this parse do not matter.
  EXPECT_EQ(ParseCommandLine(Words("--x 5 --text Hi in -o out"), O, Error), TParseResult::Run) << Error;
  EXPECT_EQ(O.X, 5);
  // "--he" and "--vers" are enough, though "--v" alone was ambiguous. Help and Version need none
  // of the --text, input and -o that a run needs. The same goes for -h found inside the cluster
  // -qh.
  EXPECT_EQ(ParseCommandLine(Words("--he"), O, Error), TParseResult::Help);
  EXPECT_EQ(ParseCommandLine(Words("--vers"), O, Error), TParseResult::Version);
  EXPECT_EQ(ParseCommandLine(Words("-qh"), O, Error), TParseResult::Help);
}

// --help shows every entry with its argument, its range and its default, each read from the entry
// (the defaults from a TStampOptions as it starts): the text cannot disagree with the parser.
TEST(OptionHelp, ShowsEveryEntryWithItsRangeAndDefault) {
  const std::string Help = UsageText();
  const TStampOptions Start;
  const struct {
    const char* Line;  // a whole line of the help, its default from Start
    std::string Default;
  } Lines[] = {
      {"  --font NAME          font family (", Start.Font},
      {"  --alpha N            fill opacity, from 0 to 255 (", std::to_string(Start.Alpha)},
      {"  --edge-alpha N       outline opacity, from 0 to 255 (", std::to_string(Start.EdgeAlpha)},
      {"  --color C            fill colour: #RRGGBB, RRGGBB or a name of lumtune's colour list (", "White"},
      {"  --edge-color C       outline colour (", "Gray"},
      {"  --align left|right|center  horizontal alignment (", "center"},
      {"  --format jpg|png|bmp|tiff|webp  output format when writing into a directory", ""},
      {"  -j, --jobs N         images at once, from 1 to 1024 (", "the processors this process may use"},
      {"  -o, --output OUTPUT  output file or directory", ""},
  };
  for (const auto& Case : Lines) {
    // Builds the whole expected line. A non-empty default is closed with ")", so the --alpha line
    // ends in std::to_string(Start.Alpha) + ")\n". An empty default means the entry shows none,
    // and the line ends right after its help text, as for --format and --output.
    const std::string Line = Case.Line + Case.Default + (Case.Default.empty() ? "\n" : ")\n");
    EXPECT_NE(Help.find(Line), std::string::npos) << Line << "\nin\n" << Help;
  }
  for (const TOptionSpec& Spec : OptionTable()) {
    EXPECT_NE(Help.find(std::string("--") + Spec.Long), std::string::npos) << Spec.Long;
    // Only entries whose range is given must show it, and only in the form RangeText makes, so the
    // help and the parser share one wording.
    if (Spec.Range.Given()) {
      EXPECT_NE(Help.find(RangeText(Spec.Range)), std::string::npos) << Spec.Long;
    }
    // Default is optional on an entry. When present, it is called on a freshly built
    // TStampOptions, and its text must appear in parentheses.
    if (Spec.Default) {
      std::string Default = "(";
      Default.append(Spec.Default(Start)).append(")");
      EXPECT_NE(Help.find(Default), std::string::npos) << Spec.Long;
    }
  }
  // The groups in their order, with the output extensions the parser takes.
  const size_t Watermark = Help.find("\nWatermark ("), Files = Help.find("\nFiles:\n"),
               Batches = Help.find("\nBatches:\n"), Version = Help.find("  --version");
  EXPECT_LT(Watermark, Files);
  EXPECT_LT(Files, Batches);
  EXPECT_LT(Batches, Version);
  EXPECT_NE(Help.find("(.jpg .jpeg .png .bmp .tif .tiff .webp)"), std::string::npos);
}

// lumtune's line names its options through the table.
TEST(OptionTable, NamesEveryOptionOnceAndEachNamedIdOnce) {
  // Each of these ids must appear in exactly one entry. A missing id gives a count of 0, and a
  // duplicate gives 2.
  const std::vector<TOptionId> Named = {TOptionId::Text,      TOptionId::Font,  TOptionId::Style, TOptionId::Size,
                                        TOptionId::Angle,     TOptionId::X,     TOptionId::Y,     TOptionId::Scale,
                                        TOptionId::EdgeSize,  TOptionId::Pivot, TOptionId::Canvas, TOptionId::Color,
                                        TOptionId::EdgeColor, TOptionId::Alpha, TOptionId::EdgeAlpha,
                                        TOptionId::Align,     TOptionId::VAlign, TOptionId::Help, TOptionId::Version};
  for (const TOptionId Id : Named) {
    int Count = 0;
    for (const TOptionSpec& Spec : OptionTable()) Count += Spec.Id == Id;
    EXPECT_EQ(Count, 1) << OptionName(Id);
  }
  const auto Table = OptionTable();
  // Checks every pair once: long names must differ by content, since EXPECT_STRNE compares the
  // strings and not the pointers. Short letters are compared only when the first entry of the pair
  // has one, because 0 means no short letter.
  for (size_t I = 0; I < Table.size(); ++I) {
    for (size_t J = I + 1; J < Table.size(); ++J) {
      EXPECT_STRNE(Table[I].Long, Table[J].Long);
      if (Table[I].Short) {
        EXPECT_NE(Table[I].Short, Table[J].Short) << Table[I].Long;
      }
    }
  }
}

// Whatever an option's glow is, it is what --glow sets.
std::string Glow;

// One entry added to lumstamp's table reaches the parser, --help, the manual page and both
// completions; without it, none of them names it.
TEST(OptionTable, AnEntryAddedToTheTableReachesEveryThingMadeFromIt) {
  // The array is static constexpr, so it has static storage and outlives the test body that the
  // entry's Words refers to.
  static constexpr TWord GlowWords[] = {{"soft", 1}, {"hard", 2}, {"halo", 1}};
  // Copies the built-in table, so the added entry is seen only through Table and OptionTable()
  // stays as it was for the comparisons below.
  std::vector<TOptionSpec> Table(OptionTable().begin(), OptionTable().end());
  Table.push_back({.Long = "glow", .Short = 'g', .Group = TOptionGroup::Watermark, .Help = "a glow around the text",
                   .Apply = [](const TOptionSpec& S, TStampOptions&, std::string_view V, std::string&) {
                     for (const TWord& W : S.Words)
                       if (V == W.first) Glow = V;
                     return !Glow.empty();
                   },
                   .Words = GlowWords,
                   .Completion = TCompletion::Words});

  TStampOptions O;
  std::string Error;
  for (const char* Line : {"--glow hard --text Hi in -o out", "-qghard --text Hi in -o out", "--gl=hard --text Hi in -o out"}) {
    // Cleared before each parse, because Apply succeeds whenever Glow is non-empty. A "hard" left
    // from the previous line would hide a failed match here.
    Glow.clear();
    EXPECT_EQ(ParseCommandLineWith(Table, Words(Line), O, Error), TParseResult::Run) << Line << ": " << Error;
    EXPECT_EQ(Glow, "hard") << Line;
    // The same line fails against the built-in table, whether spelled --glow, -g inside a cluster
    // or the start --gl, because no entry there has that name.
    EXPECT_EQ(ParseCommandLine(Words(Line), O, Error), TParseResult::UsageError) << Line;
  }

  const struct {
    const char* What;
    // Every output is made by a function over any span of entries, which lets the same generator
    // be run on the extended table and on the built-in one.
    std::string (*Make)(std::span<const TOptionSpec>);
    std::vector<std::string> Has;
  } Outputs[] = {
      {"--help", &HelpText, {"  -g, --glow soft|hard  a glow around the text\n"}},
      {"the manual page", &ManPage, {".TP\n\\fB\\-g\\fR, \\fB\\-\\-glow\\fR \\fIsoft|hard\\fR\na glow around the text\n"}},
      {"the bash completion",
       &BashCompletion,
       {"    -g|--glow) COMPREPLY=($(compgen -W 'soft hard' -- \"$cur\")); return ;;\n", " -g --glow"}},
      {"the zsh completion",
       &ZshCompletion,
       {"  '--glow=[a glow around the text]:soft|hard:(soft hard)' \\\n",
        "  '-g+[a glow around the text]:soft|hard:(soft hard)' \\\n"}},
  };
  for (const auto& Output : Outputs) {
    // Each expected piece must appear in the output made with the extra entry and be absent from
    // the one made without it. The final check also requires that the word "glow" appear nowhere
    // in the output made without it.
    const std::string With = Output.Make(Table), Without = Output.Make(OptionTable());
    for (const std::string& Has : Output.Has) {
      EXPECT_NE(With.find(Has), std::string::npos) << Output.What << " lacks\n" << Has << "\nin\n" << With;
      EXPECT_EQ(Without.find(Has), std::string::npos) << Output.What;
    }
    EXPECT_EQ(Without.find("glow"), std::string::npos) << Output.What;
  }
}

}  // namespace

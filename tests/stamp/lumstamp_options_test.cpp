// lumstamp's command line: a table of command lines with what they give, the exit status of
// the program for usage errors, colours, text escapes and the size/canvas arithmetic.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "lumstamp/Colors.h"
#include "lumstamp/Logo.h"
#include "lumstamp/Options.h"
#include "lumstamp/Program.h"
#include "lumstamp/Stamp.h"
#include "lumstamp/Text.h"

using namespace lumstamp;

namespace {

// Splits a test command line at spaces into arguments, the way a shell would for these simple
// cases. A single quote toggles quoting and is dropped, and backslashes pass through untouched.
// Runs of spaces make no empty arguments, but a quoted empty pair does: "--text '' in.jpg" gives
// {"--text", "", "in.jpg"}.
std::vector<std::string> Split(const std::string& Line) {
  std::vector<std::string> Args;
  std::string Current;
  bool InQuotes = false, Any = false;
  for (char C : Line) {
    if (C == '\'') {
      InQuotes = !InQuotes;
      // Marks the argument as present even if nothing follows inside the quotes, so '' becomes an
      // empty argument instead of vanishing.
      Any = true;
    } else if (C == ' ' && !InQuotes) {
      // Only arguments that saw a character or a quote are kept, so a second space in a row adds
      // nothing.
      if (Any) Args.push_back(Current);
      Current.clear();
      Any = false;
    } else {
      Current += C;
      Any = true;
    }
  }
  // Keeps the last argument, which has no space after it.
  if (Any) Args.push_back(Current);
  return Args;
}

// Each line must give the expected outcome, and options are read in order with the first outcome
// winning. So "-h --bogus" is help but "--bogus --help" is a usage error. "5%%" reaches the parser
// as those three characters, since the line is not a format string.
TEST(CommandLine, ParsesTheGnuWayAndNamesWhatAnOptionAllows) {
  const struct {
    const char* Line;
    TParseResult Result;
    // Null where the line parses or only the outcome is checked.
    const char* ErrorHas;  // for usage errors
  } Cases[] = {
      {"--text Hi in.jpg -o out.jpg", TParseResult::Run, nullptr},
      {"in.jpg --text=Hi -oout.jpg", TParseResult::Run, nullptr},
      {"--text Hi --x -100 --y=-5.5 in.jpg -o out.jpg", TParseResult::Run, nullptr},
      {"--text Hi -o out.jpg -- -o.jpg", TParseResult::Run, nullptr},   // after --, an input
      {"--text Hi -- in.jpg -o out.jpg", TParseResult::UsageError, "-o OUTPUT is required"},
      {"--help", TParseResult::Help, nullptr},
      {"-h --bogus", TParseResult::Help, nullptr},
      {"--version", TParseResult::Version, nullptr},
      {"--bogus --help", TParseResult::UsageError, "unknown option --bogus"},
      {"-x in.jpg", TParseResult::UsageError, "unknown option -x"},
      {"in.jpg -o out.jpg", TParseResult::UsageError, "--text is required"},
      {"--text Hi -o out.jpg", TParseResult::UsageError, "no input"},
      {"--text Hi in.jpg", TParseResult::UsageError, "-o OUTPUT is required"},
      {"--text Hi in.jpg -o", TParseResult::UsageError, "-o needs a value"},
      {"--text '' in.jpg -o o.jpg", TParseResult::UsageError, "--text takes a text that is not empty"},
      {"--text Hi --alpha 256 in.jpg -o o.jpg", TParseResult::UsageError, "--alpha takes a whole number from 0 to 255, not \"256\""},
      {"--text Hi --edge-alpha -1 in.jpg -o o.jpg", TParseResult::UsageError, "--edge-alpha takes a whole number from 0 to 255"},
      {"--text Hi --alpha 3.5 in.jpg -o o.jpg", TParseResult::UsageError, "--alpha takes"},
      {"--text Hi --quality 0 in.jpg -o o.jpg", TParseResult::UsageError, "--quality takes a JPEG or WebP quality from 1 to 100"},
      {"--text Hi --quality 101 in.jpg -o o.jpg", TParseResult::UsageError, "--quality"},
      {"--text Hi --scale 0 in.jpg -o o.jpg", TParseResult::Run, nullptr},  // lumtune's zoom at 0
      {"--text Hi --edge-size -2 in.jpg -o o.jpg", TParseResult::UsageError, "--edge-size takes"},
      {"--text Hi --angle nan in.jpg -o o.jpg", TParseResult::UsageError, "--angle takes"},
      {"--text Hi --size 0 in.jpg -o o.jpg", TParseResult::UsageError, "--size takes"},
      {"--text Hi --size 5%% in.jpg -o o.jpg", TParseResult::UsageError, "--size takes"},
      {"--text Hi --size abc in.jpg -o o.jpg", TParseResult::UsageError, "--size takes"},
      {"--text Hi --style bold,wide in.jpg -o o.jpg", TParseResult::UsageError, "--style takes a comma-separated list"},
      {"--text Hi --align middle in.jpg -o o.jpg", TParseResult::UsageError, "--align takes left, right or center"},
      {"--text Hi --valign left in.jpg -o o.jpg", TParseResult::UsageError, "--valign takes center, top or bottom"},
      {"--text Hi --pivot corner in.jpg -o o.jpg", TParseResult::UsageError, "--pivot takes center or origin"},
      {"--text Hi --format gif in.jpg -o o.jpg", TParseResult::UsageError, "--format takes jpg, png, bmp, tiff or webp"},
      {"--text Hi --canvas 100 in.jpg -o o.jpg", TParseResult::UsageError, "--canvas takes the canvas size as WIDTHxHEIGHT"},
      {"--text Hi --canvas 0x10 in.jpg -o o.jpg", TParseResult::UsageError, "--canvas"},
      {"--text Hi --color chartreuse in.jpg -o o.jpg", TParseResult::UsageError, "--color takes #RRGGBB, RRGGBB or a colour name"},
      {"--text Hi --edge-color #12345 in.jpg -o o.jpg", TParseResult::UsageError, "--edge-color takes"},
      {"--text Hi --max-pixels 0 in.jpg -o o.jpg", TParseResult::UsageError, "--max-pixels takes a number of pixels from 1"},
      {"--text Hi --overwrite=yes in.jpg -o o.jpg", TParseResult::UsageError, "--overwrite takes no value"},
      {"--text Hi --font '' in.jpg -o o.jpg", TParseResult::UsageError, "--font takes"},
      {"--image logo.png in.jpg -o o.jpg", TParseResult::Run, nullptr},  // a logo alone
      {"--image-alpha 9 in.jpg -o o.jpg", TParseResult::UsageError, "--text is required unless --image"},
      {"--text Hi --image '' in.jpg -o o.jpg", TParseResult::UsageError, "--image takes an image file"},
      {"--image logo.png --image-size 12px in.jpg -o o.jpg", TParseResult::UsageError, "--image-size takes a number of pixels"},
  };
  // A fresh TStampOptions per case keeps no value from one line leaking into the next.
  for (const auto& Case : Cases) {
    TStampOptions Options;
    std::string Error;
    // The error text is printed with a failing case so a wrong outcome shows what the parser said.
    EXPECT_EQ(ParseCommandLine(Split(Case.Line), Options, Error), Case.Result) << Case.Line << "\n" << Error;
    if (Case.ErrorHas) {
      // A substring match, so only the quoted fragment of the message is fixed.
      EXPECT_NE(Error.find(Case.ErrorHas), std::string::npos) << Case.Line << "\n" << Error;
    }
  }
}

// Every number is checked against its range when it is parsed: both ends taken, a value beyond
// either a usage error naming the option and the range, which --help shows as well.
TEST(CommandLine, TakesEachNumberWithinItsRangeAndShowsTheRangeInTheHelp) {
  // Lowest and Highest must both be accepted and each Outside value refused. Range is the wording
  // that must appear in the error and in the help. Outside includes values too large for a double
  // (1e400), infinities and NaN, which must fail as out of range rather than slip through.
  const struct {
    const char* Option;
    const char* Lowest;
    const char* Highest;
    std::vector<const char*> Outside;
    const char* Range;
  } Cases[] = {
      {"size", "0.0001", "65535", {"0", "-1", "65535.5", "3e9", "1e400"}, "above 0 and up to 65535"},
      {"size", "0.0001%", "200%", {"0%", "200.1%", "inf%"}, "above 0% and up to 200%"},
      {"angle", "-360", "360", {"-360.5", "360.001", "1e300", "inf", "nan"}, "from -360 to 360"},
      {"x", "-100000", "100000", {"-100000.5", "100001", "-inf"}, "from -100000 to 100000"},
      {"y", "-100000", "100000", {"-100001", "1e30"}, "from -100000 to 100000"},
      {"scale", "0", "1000", {"-0.001", "1000.001", "1e300"}, "from 0 to 1000"},
      {"edge-size", "0.0001", "10000", {"0", "10000.5"}, "above 0 and up to 10000"},
      {"canvas", "1x1", "1000000x1000000", {"0x5", "5x1000001", "1e3x5"}, "from 1 to 1000000"},
      {"alpha", "0", "255", {"-1", "256", "1.5"}, "from 0 to 255"},
      {"edge-alpha", "0", "255", {"-1", "256"}, "from 0 to 255"},
      {"quality", "1", "100", {"0", "101"}, "from 1 to 100"},
      {"max-pixels", "1", "1000000000", {"0", "1000000001", "18446744073709551616"}, "from 1 to 1000000000"},
      {"jobs", "1", "1024", {"0", "1025"}, "from 1 to 1024"},
      {"tile-gap", "0", "100000x100000", {"-1", "100000.5", "5x100001"}, "from 0 to 100000"},
      {"tile-gap", "0%", "100%x100%", {"100.5%", "-1%", "5x101%"}, "from 0% to 100%"},
      {"image-size", "0.0001", "100000", {"0", "-3", "100000.5"}, "above 0 and up to 100000"},
      {"image-size", "0.0001%", "200%", {"0%", "200.5%", "-1%"}, "above 0% and up to 200%"},
      {"image-alpha", "0", "255", {"-1", "256", "2.5"}, "from 0 to 255"},
      {"image-gap", "0", "100000", {"-1", "100000.5"}, "from 0 to 100000"},
  };
  // The help text is built once; its range wording comes from placeholders, and all of them must
  // have been replaced.
  const std::string Help = UsageText();
  for (const char* Placeholder : {"{range}", "{percent}"})
    EXPECT_EQ(Help.find(Placeholder), std::string::npos) << Placeholder << " left unexpanded in the help";
  for (const auto& Case : Cases) {
    // Options are passed as a separate argument before the value. So a negative value such as "-1"
    // must be taken as the value, not as an option.
    const std::string Option = std::string("--") + Case.Option;
    for (const char* Value : {Case.Lowest, Case.Highest}) {
      TStampOptions O;
      std::string Error;
      EXPECT_EQ(ParseCommandLine({"--text", "Hi", Option, Value, "in.jpg", "-o", "o.jpg"}, O, Error),
                TParseResult::Run)
          << Option << " " << Value << ": " << Error;
    }
    for (const char* Value : Case.Outside) {
      TStampOptions O;
      std::string Error;
      EXPECT_EQ(ParseCommandLine({"--text", "Hi", Option, Value, "in.jpg", "-o", "o.jpg"}, O, Error),
                TParseResult::UsageError)
          << Option << " " << Value;
      // rfind at position 0 checks a prefix: every such message starts with the option's name and
      // "takes ".
      EXPECT_EQ(Error.rfind(Option + " takes ", 0), 0u) << Error;
      EXPECT_NE(Error.find(Case.Range), std::string::npos) << Error;
    }
    // The same range wording must appear in the help, so the help and the check cannot drift
    // apart.
    EXPECT_NE(Help.find(Case.Range), std::string::npos) << Option << " " << Case.Range;
  }
  // A value with a control character is repeated quoted, on one line.
  TStampOptions O;
  std::string Error;
  // A newline inside the value must not split the error message. The value is echoed shell-quoted
  // as $'...' with the newline written as \n.
  EXPECT_EQ(ParseCommandLine({"--text", "Hi", "--alpha", "2\n5", "in.jpg", "-o", "o.jpg"}, O, Error),
            TParseResult::UsageError);
  EXPECT_EQ(Error, "--alpha takes a whole number from 0 to 255, not $'2\\n5'");
}

// Drawing a long text costs time growing faster than its length: it has a limit, in characters as
// drawn (a line break one).
TEST(CommandLine, TakesATextOfAtMost200Characters) {
  // 200 two-byte UTF-8 sequences: 400 bytes but 200 characters. The limit counts characters, not
  // bytes.
  std::string Cyrillic;
  for (int I = 0; I < 200; ++I) Cyrillic += "\xD1\x84";
  const struct {
    std::string Text;
    TParseResult Result;
  } Cases[] = {
      {std::string(200, 'x'), TParseResult::Run},
      {std::string(201, 'x'), TParseResult::UsageError},
      {Cyrillic, TParseResult::Run},  // 400 bytes, 200 characters
      {Cyrillic + "x", TParseResult::UsageError},
      {std::string(99, 'x') + "\\n" + std::string(100, 'x'), TParseResult::Run},  // 199 and a line break
      {std::string(100, 'x') + "\\n" + std::string(100, 'x'), TParseResult::UsageError},
  };
  for (const auto& Case : Cases) {
    TStampOptions O;
    std::string Error;
    // The byte count is printed because the texts are too long to read in a failure message.
    EXPECT_EQ(ParseCommandLine({"--text", Case.Text, "in.jpg", "-o", "o.jpg"}, O, Error), Case.Result)
        << Case.Text.size() << " bytes";
    if (Case.Result == TParseResult::UsageError) {
      // The message must start with the limit itself, whatever follows it.
      EXPECT_EQ(Error.rfind("--text takes at most 200 characters", 0), 0u) << Error;
    }
  }
}

// Options start from lumtune's start settings, with lumstamp's own values where lumtune has none.
// When an option is repeated, its last value wins.
TEST(CommandLine, StartsFromLumtunesValuesAndLetsTheLastRepeatWin) {
  TStampOptions Defaults;
  std::string Error;
  // ASSERT, so the comparisons below never run against a failed parse.
  ASSERT_EQ(ParseCommandLine(Split("--text Hi in.jpg -o o.jpg"), Defaults, Error), TParseResult::Run);
  // lumtune's start values, and lumstamp's own defaults for what lumtune has not.
  const watermark::TWatermarkSettings& Start = watermark::StartSettings;
  EXPECT_EQ(Defaults.Font, Start.FontName);
  EXPECT_EQ(Defaults.Style, Start.FontStyle);
  EXPECT_EQ(Defaults.Size, Start.FontSize);
  EXPECT_FALSE(Defaults.SizePercent);
  EXPECT_EQ(Defaults.Angle, Start.Angle);
  EXPECT_EQ(Defaults.X, Start.PointX);
  EXPECT_EQ(Defaults.Y, Start.PointY);
  EXPECT_EQ(Defaults.Scale, Start.Scale);
  EXPECT_EQ(Defaults.EdgeSize, Start.EdgingSize);
  EXPECT_EQ(Defaults.Color, Start.FontColor);
  EXPECT_EQ(Defaults.EdgeColor, Start.EdgingColor);
  EXPECT_EQ(Defaults.Alpha, Start.AlphaFont);
  EXPECT_EQ(Defaults.EdgeAlpha, Start.AlphaEdging);
  EXPECT_EQ(Defaults.Align, Start.TextAlign);
  EXPECT_EQ(Defaults.VAlign, Start.VAlign);
  // These three defaults are lumstamp's own and are not taken from the start settings.
  EXPECT_EQ(Defaults.Pivot, watermark::TPivot::Center);
  EXPECT_EQ(Defaults.Quality, 90);
  EXPECT_EQ(Defaults.MaxPixels, 300'000'000u);

  TStampOptions O;
  // Inputs may come before and after options and keep their order. --text and --alpha are each
  // given twice. Style names are matched case-insensitively, the canvas separator may be an
  // upper-case X and "tif" names TIFF.
  ASSERT_EQ(ParseCommandLine(Split("a.jpg --text One --text 'Two\\nC:\\temp\\\\x' --alpha 1 --alpha=200 "
                                   "--style italic,UNDERLINE --size 7.5% --canvas 1024X768 --pivot origin "
                                   "--align right --valign bottom --x -3 --format tif --quality 75 "
                                   "--overwrite --strip-metadata --max-pixels 1000 b.png -o d"),
                             O, Error),
            TParseResult::Run)
      << Error;
  EXPECT_EQ(O.Text.Source(), "Two\r\nC:\\temp\\x");
  EXPECT_EQ(O.Alpha, 200);
  // italic and UNDERLINE combine as the bit flags 2 and 4.
  EXPECT_EQ(O.Style, 2 | 4);
  EXPECT_TRUE(O.SizePercent);
  EXPECT_EQ(O.Size, 7.5);
  EXPECT_EQ(O.CanvasWidth, 1024u);
  EXPECT_EQ(O.CanvasHeight, 768u);
  EXPECT_EQ(O.Pivot, watermark::TPivot::Origin);
  EXPECT_EQ(O.Align, taRight);
  EXPECT_EQ(O.VAlign, vaBottom);
  EXPECT_EQ(O.X, -3);
  EXPECT_EQ(O.Format, TOutputFormat::Tiff);
  EXPECT_EQ(O.Quality, 75);
  EXPECT_TRUE(O.Overwrite);
  EXPECT_TRUE(O.StripMetadata);
  EXPECT_EQ(O.MaxPixels, 1000u);
  EXPECT_EQ(O.Inputs, (std::vector<std::string>{"a.jpg", "b.png"}));
  // An output without an extension is accepted while parsing; RunProgram refuses it later when a
  // single output file needs a format.
  EXPECT_EQ(O.Output, "d");
}

// Only a scale of 0 or 1e-46 draws nothing; 1e-40 still draws. 1e-46 lies below the smallest
// positive 32-bit float, and 1e-40 lies above it.
TEST(ScaleForImage, DrawsNothingOnlyWhereGdiPlusWouldTakeTheScaleForZero) {
  const struct {
    double Scale;
    bool Nothing;
  } Cases[] = {{0, true}, {1e-46, true}, {1e-40, false}, {0.01, false}, {1000, false}};
  for (const auto& Case : Cases) {
    TStampOptions O;
    // Only Scale is set; the other fields keep their defaults, since DrawsNothing is checked here
    // for the scale alone.
    O.Scale = Case.Scale;
    EXPECT_EQ(DrawsNothing(O), Case.Nothing) << Case.Scale;
  }
}

// Pairs are read left to right, so "x\\\n" (x, three backslashes, n) gives x, one backslash, then
// CR LF. Any backslash not followed by n or a backslash, including a trailing one, stays as it is.
TEST(Text, EscapesOnlyNewLineAndBackslash) {
  const struct {
    const char* In;
    const char* Out;
  } Cases[] = {
      {"one\\ntwo", "one\r\ntwo"}, {"a\\\\b", "a\\b"},         {"C:\\temp", "C:\\temp"},
      {"end\\", "end\\"},         {"\\\\n", "\\n"},            {"x\\\\\\n", "x\\\r\n"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(UnescapeText(Case.In), Case.Out) << Case.In;
}

TEST(Text, ConvertsUtf8ToUtf16AndRefusesMalformedInput) {
  TText16 Out;
  ASSERT_TRUE(Utf8ToUtf16("a\xD1\x84\xE5\x86\x99\xF0\x9F\x98\x80", Out));  // a ф 写 😀
  // Four characters give five UTF-16 units: the last lies outside the Basic Multilingual Plane and
  // becomes a surrogate pair.
  EXPECT_EQ(Out, (TText16{u'a', 0x0444, 0x5199, 0xD83D, 0xDE00}));
  // Converting back must restore the original bytes exactly.
  EXPECT_EQ(Utf16ToUtf8(Out.c_str(), Out.size()), "a\xD1\x84\xE5\x86\x99\xF0\x9F\x98\x80");
  // Each string here must be refused. On failure the first byte is printed through unsigned char,
  // so bytes above 0x7F show as 128 to 255, not as negative numbers.
  for (const char* Bad : {"\xFF", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xD1", "\xF4\x90\x80\x80"})
    EXPECT_FALSE(Utf8ToUtf16(Bad, Out)) << static_cast<int>(static_cast<unsigned char>(Bad[0]));
}

// A colour is stored with red in the low byte, so "#FF8000" becomes 0x0080FF. The leading # is
// optional and names are case-insensitive, including the system colour names.
TEST(Colors, TakesHexAndLumtunesNamesWithRedInTheLowByte) {
  const struct {
    const char* Text;
    bool Valid;
    uint32_t Color;
  } Cases[] = {
      {"#FF8000", true, 0x0080FF}, {"ff8000", true, 0x0080FF}, {"White", true, 0xFFFFFF},
      {"gray", true, 0x808080},    {"NAVY", true, 0x800000},   {"MoneyGreen", true, 0xC0DCC0},
      {"BtnFace", true, 0xF0F0F0}, {"Highlight", true, 0xD77800},  // Windows' default scheme
      {"InfoBk", true, 0xE1FFFF},  {"3DDkShadow", true, 0x696969},
      {"#GG0000", false, 0},       {"#FFF", false, 0},         {"Chartreuse", false, 0},
      {"", false, 0},              {"#", false, 0},
  };
  for (const auto& Case : Cases) {
    // A non-zero starting value; the result is compared only for valid cases, so nothing is
    // asserted about the output on failure.
    uint32_t Color = 0x12345678;
    EXPECT_EQ(ParseColor(Case.Text, Color), Case.Valid) << Case.Text;
    if (Case.Valid) {
      EXPECT_EQ(Color, Case.Color) << Case.Text;
    }
  }
}

// The default size is 90 and the default edge is 6. A % size is taken from the shorter side: 5% of
// 3000 is 150. The em size is rounded to whole pixels, never below 1: 1.7% of 90 is 1.53, which
// gives 2. With --canvas, pixel values scale by image over canvas: 800x600 on 4000x3000 is 5, so
// 10 becomes 50 and the edge 3 becomes 15. For 600x800 on 1000x2000 the factor is 1000/600, which
// is the width ratio and also the smaller one. A % size ignores the canvas, but the edge size is
// scaled and not rounded (6.006).
TEST(ScaleForImage, TakesPercentFromTheShorterSideAndScalesPixelValuesByTheCanvas) {
  const struct {
    const char* Line;
    uint32_t Width, Height;
    float EmSize, X, Y, EdgeSize;
  } Cases[] = {
      {"", 4000, 3000, 90, 0, 0, 6},
      {"--size 5%", 4000, 3000, 150, 0, 0, 6},
      {"--size 2.5%", 3000, 4000, 75, 0, 0, 6},
      {"--size 1.7%", 100, 90, 2, 0, 0, 6},  // 1.53 rounds to 2
      {"--size 0.1%", 100, 100, 1, 0, 0, 6},  // never below one pixel
      {"--canvas 800x600 --x 10 --y -20 --edge-size 3", 4000, 3000, 450, 50, -100, 15},
      {"--canvas 600x800 --size 33", 1000, 2000, 55, 0, 0, 10},  // 33 x 1000/600 = 55
      {"--canvas 1000x1000 --size 45", 1001, 1001, 45, 0, 0, 6.006f},  // 45.045 rounds to 45
      {"--canvas 800x600 --size 10%", 4000, 3000, 300, 0, 0, 30},     // a % size as it is
  };
  for (const auto& Case : Cases) {
    TStampOptions O;
    std::string Error;
    ASSERT_EQ(ParseCommandLine(Split(std::string("--text T i.jpg -o o.jpg ") + Case.Line), O, Error),
              TParseResult::Run)
        << Case.Line << ": " << Error;
    // The metrics depend on the options and the image size only, so one parse serves any image
    // size.
    const TScaledMetrics M = ScaleForImage(O, Case.Width, Case.Height);
    EXPECT_FLOAT_EQ(M.EmSize, Case.EmSize) << Case.Line;
    EXPECT_FLOAT_EQ(M.X, Case.X) << Case.Line;
    EXPECT_FLOAT_EQ(M.Y, Case.Y) << Case.Line;
    EXPECT_FLOAT_EQ(M.EdgeSize, Case.EdgeSize) << Case.Line;
  }
}

// --tile-gap: one value for both directions or X x Y, each in pixels (scaled by --canvas like the
// other pixel values) or a percentage of the image's shorter side.
TEST(ScaleForImage, TakesTheTileGapAcrossAndDownInPixelsOrPercent) {
  // The default gap is 100 pixels each way. 5% is taken from the shorter side: 150 on 4000x3000,
  // 75 on 2000x1500. The two parts may mix units: "2%X30" on 3000x4000 gives 60 across and 30
  // down. A canvas factor of 5 turns 50 into 250, while a % gap is not scaled.
  const struct {
    const char* Line;
    uint32_t Width, Height;
    float GapX, GapY;
  } Cases[] = {
      {"", 4000, 3000, 100, 100},
      {"--tile-gap 40", 4000, 3000, 40, 40},
      {"--tile-gap 40x10.5", 4000, 3000, 40, 10.5f},
      {"--tile-gap 5%", 4000, 3000, 150, 150},
      {"--tile-gap 5%", 2000, 1500, 75, 75},
      {"--tile-gap 2%X30", 3000, 4000, 60, 30},
      {"--tile-gap 50 --canvas 800x600", 4000, 3000, 250, 250},
      {"--canvas 800x600 --tile-gap 1%x0", 4000, 3000, 30, 0},  // a % gap as it is
  };
  for (const auto& Case : Cases) {
    TStampOptions O;
    std::string Error;
    // --tile is always added so the gap applies; the case's own options follow it.
    ASSERT_EQ(ParseCommandLine(Split(std::string("--text T --tile i.jpg -o o.jpg ") + Case.Line), O, Error),
              TParseResult::Run)
        << Case.Line << ": " << Error;
    EXPECT_TRUE(O.Tile);
    const TScaledMetrics M = ScaleForImage(O, Case.Width, Case.Height);
    EXPECT_FLOAT_EQ(M.TileGapX, Case.GapX) << Case.Line;
    EXPECT_FLOAT_EQ(M.TileGapY, Case.GapY) << Case.Line;
  }
  // Each must fail: empty or missing parts, three parts, a doubled %, a lone %, spaces or words.
  for (const char* Wrong : {"", "x", "5x", "x5", "5x5x5", "5%%", "%", "5 x 5", "five"}) {
    TStampOptions O;
    std::string Error;
    EXPECT_EQ(ParseCommandLine({"--text", "T", "--tile-gap", Wrong, "i.jpg", "-o", "o.jpg"}, O, Error),
              TParseResult::UsageError)
        << Wrong;
    EXPECT_EQ(Error.rfind("--tile-gap takes the space between the marks as X or XxY", 0), 0u) << Error;
  }
  // A default-constructed TStampOptions, never parsed, has tiling off.
  TStampOptions Defaults;
  EXPECT_FALSE(Defaults.Tile);
}

// The logo's width is a pixel value (its own width by default) or a percentage of the shorter side,
// its height keeps its proportions, both whole pixels; with --canvas its pixel values scale as the
// text's do. Without a logo there is none.
TEST(ScaleForImage, SizesTheLogoAsTheTextsPixelValuesAndKeepsItsProportions) {
  // A 200x50 logo, four times as wide as high, so each height below is a quarter of the width,
  // rounded.
  auto Logo = std::make_shared<TLogoImage>();
  Logo->Width = 200;
  Logo->Height = 50;
  Logo->Pixels.assign(200 * 50, 0xFF0000FF);
  const struct {
    const char* Line;
    uint32_t Width, Height;
    // Worked cases: 10% of the shorter side 3000 is 300 wide and 75 high. --image-size 33 gives
    // 8.25 high, rounded to 8. A factor of 5 turns the default 200 into 1000 and the gap 4 into
    // 20. On 2000x1500 the factor of 2.5 turns 40 into 100 and the default gap 10 into 25.
    float LogoWidth, LogoHeight, LogoGap;
  } Cases[] = {
      {"", 4000, 3000, 200, 50, 10},                              // its own size
      {"--image-size 10% --image-gap 0", 4000, 3000, 300, 75, 0},  // of the shorter side
      {"--image-size 10%", 3000, 4000, 300, 75, 10},
      {"--image-size 33", 640, 480, 33, 8, 10},                   // 8.25 rounds to 8
      {"--image-size 0.2", 640, 480, 1, 1, 10},                   // never below one pixel
      {"--canvas 800x600 --image-gap 4", 4000, 3000, 1000, 250, 20},
      {"--canvas 800x600 --image-size 40", 2000, 1500, 100, 25, 25},
      {"--canvas 800x600 --image-size 10%", 4000, 3000, 300, 75, 50},  // a % size as it is
  };
  for (const auto& Case : Cases) {
    TStampOptions O;
    std::string Error;
    ASSERT_EQ(ParseCommandLine(Split(std::string("--image l.png i.jpg -o o.jpg ") + Case.Line), O, Error),
              TParseResult::Run)
        << Case.Line << ": " << Error;
    // Parsing only records the logo's path; until an image is attached the metrics give it no
    // width.
    EXPECT_EQ(ScaleForImage(O, Case.Width, Case.Height).LogoWidth, 0) << "not loaded yet: " << Case.Line;
    O.Logo = Logo;
    const TScaledMetrics M = ScaleForImage(O, Case.Width, Case.Height);
    EXPECT_FLOAT_EQ(M.LogoWidth, Case.LogoWidth) << Case.Line;
    EXPECT_FLOAT_EQ(M.LogoHeight, Case.LogoHeight) << Case.Line;
    EXPECT_FLOAT_EQ(M.LogoGap, Case.LogoGap) << Case.Line;
  }
}

// The exit status of usage errors that need the file system or fonts, and of the other outcomes.
TEST(Program, ExitsTwoForUsageErrorsBeforeAnyWork) {
  namespace fs = std::filesystem;
  // A directory named after the process id, so runs in parallel do not share files.
  const fs::path Dir = fs::temp_directory_path() / ("lumstamp-options-" + std::to_string(::getpid()));
  // out exists as a directory, so "-o .../out" names a directory, as several inputs or a list
  // need.
  fs::create_directories(Dir / "out");
  const std::string D = Dir.string();
  const auto WriteList = [&](const char* Name, std::string_view Content) {
    std::FILE* List = std::fopen((Dir / Name).c_str(), "wb");
    std::fwrite(Content.data(), 1, Content.size(), List);
    std::fclose(List);
  };
  WriteList("empty.list", "");
  WriteList("blank.list", "\n \r\n\n");
  // The length is given explicitly so the embedded NULs are kept; built from the string alone, the
  // view would end at the first NUL.
  WriteList("nul.list", std::string_view("a.jpg\0b.jpg\0", 12));
  // Status 0 is for help and version, and 2 for usage errors found before any image is read.
  // Status 1 is for an input that fails once work has begun, as with a missing file, or with the
  // NUL list read with --null.
  const struct {
    std::string Line;
    int Status;
  } Cases[] = {
      {"--help", 0},
      {"--version", 0},
      {"--bogus", 2},
      {"--text Hi " + D + "/a.jpg " + D + "/b.jpg -o " + D + "/file.jpg", 2},  // several inputs, a file
      {"--text Hi " + D + "/a.jpg -o " + D + "/out.gif", 2},                  // an extension we cannot write
      {"--text Hi " + D + "/a.jpg -o " + D + "/noextension", 2},
      {"--text Hi --format png " + D + "/a.jpg -o " + D + "/x.jpg", 2},       // --format against the file
      {"--text Hi --font 'Surely Not Installed Sans' " + D + "/a.jpg -o " + D + "/out", 2},
      {"--text {nmae} " + D + "/a.jpg -o " + D + "/out", 2},  // a variable no photo has
      {"--text Hi " + D + "/missing.jpg -o " + D + "/out", 1},                // a failing input, not usage
      // Nothing to stamp from a list, as from the command line.
      {"--text Hi --from " + D + "/empty.list -o " + D + "/out", 2},
      {"--text Hi --from " + D + "/blank.list -o " + D + "/out", 2},
      // find -print0's list read as lines: one name with NULs inside.
      {"--text Hi --from " + D + "/nul.list -o " + D + "/out", 2},
      {"--text Hi --from " + D + "/nul.list --null -o " + D + "/out", 1},
      // A logo that cannot be read, before any input is looked at (a missing one would fail with 1).
      {"--image " + D + "/missing.png " + D + "/missing.jpg -o " + D + "/out", 2},
      {"--text Hi --image " + D + "/blank.list " + D + "/missing.jpg -o " + D + "/out", 2},
      {"--text Hi --image " + D + " " + D + "/missing.jpg -o " + D + "/out", 2},
  };
  // RunProgram returns the process exit status for the whole command line.
  for (const auto& Case : Cases) EXPECT_EQ(RunProgram(Split(Case.Line)), Case.Status) << Case.Line;
  // No case, not even those exiting with 1, may leave a file in the output directory.
  EXPECT_TRUE(fs::is_empty(Dir / "out"));
  // Removes the directory, the lists and out with it.
  fs::remove_all(Dir);
}

}  // namespace

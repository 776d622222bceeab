// The command-line parser and lumstamp's option table: one entry per option, with the check of its
// value, its help and its default.
#include "lumstamp/Options.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <cstdio>
#include <utility>

#include "imagefile/DisplayName.h"
#include "lumstamp/Colors.h"
#include "lumstamp/OptionTable.h"
#include "lumstamp/Text.h"
#include "platform/ImageExtensions.h"
#include "watermark/OptionWords.h"

namespace lumstamp {

namespace {

// "a, b or c".
std::string WordList(const std::vector<std::string>& Words) {
  std::string List;
  for (size_t I = 0; I < Words.size(); ++I)
    List += (I == 0 ? "" : I + 1 == Words.size() ? " or " : ", ") + Words[I];
  return List;
}

// --style's words with "regular" (no flag) last, as its message lists them.
std::vector<std::string> StyleOrder(const TOptionSpec& Spec) {
  std::vector<std::string> Flags, None;
  for (const TWord& Word : Spec.Words) (Word.second ? Flags : None).push_back(Word.first);
  Flags.insert(Flags.end(), None.begin(), None.end());
  return Flags;
}

bool Fail(std::string& Error, const TOptionSpec& Spec, const std::string& Allows, std::string_view Value) {
  Error = std::string("--") + Spec.Long + " takes " + Allows + ", not " + imagefile::QuotedValue(Value);
  return false;
}

// A finite number (no inf or nan, nor a decimal too large for a double).
bool ParseReal(std::string_view Text, double& Out) {
  if (Text.empty()) return false;
  const char* First = Text.data();
  const char* Last = First + Text.size();
  if (*First == '+') ++First;
  const auto Result = std::from_chars(First, Last, Out);
  return Result.ec == std::errc() && Result.ptr == Last && std::isfinite(Out);
}

bool ParseWhole(std::string_view Text, const TRange& Range, int64_t& Out) {
  if (Text.empty()) return false;
  const char* First = Text.data();
  const char* Last = First + Text.size();
  if (*First == '+') ++First;
  const auto Result = std::from_chars(First, Last, Out);
  return Result.ec == std::errc() && Result.ptr == Last && Range.Holds(static_cast<double>(Out));
}

template <class T>
bool WholeOption(const TOptionSpec& Spec, std::string_view Value, const char* What, T& Field, std::string& Error) {
  int64_t Parsed = 0;
  if (!ParseWhole(Value, Spec.Range, Parsed)) return Fail(Error, Spec, What + (" " + RangeText(Spec.Range)), Value);
  Field = static_cast<T>(Parsed);
  return true;
}

bool RealOption(const TOptionSpec& Spec, std::string_view Value, const char* What, double& Field, std::string& Error) {
  double Parsed = 0;
  if (!ParseReal(Value, Parsed) || !Spec.Range.Holds(Parsed))
    return Fail(Error, Spec, What + (" " + RangeText(Spec.Range)), Value);
  Field = Parsed;
  return true;
}

bool ApplyText(const TOptionSpec& Spec, TStampOptions& O, std::string_view Value, std::string& Error) {
  TText16 Check;
  if (!Utf8ToUtf16(Value, Check)) return Fail(Error, Spec, "a text in UTF-8", Value);
  if (Value.empty()) return Fail(Error, Spec, "a text that is not empty", Value);
  std::string Text = UnescapeText(Value);
  const size_t Length = CharacterCount(Text);
  if (!Spec.Range.Holds(static_cast<double>(Length))) {
    Error = "--text takes at most " + NumberText(Spec.Range.Max) +
            " characters (a line break counts as one); this one has " + std::to_string(Length);
    return false;
  }
  if (!O.Text.Parse(Text, Error)) return false;
  O.HaveText = true;
  return true;
}

bool ApplyFont(const TOptionSpec& Spec, TStampOptions& O, std::string_view Value, std::string& Error) {
  TText16 Check;
  if (Value.empty() || !Utf8ToUtf16(Value, Check))
    return Fail(Error, Spec, "the name of an installed font family", Value);
  O.Font = std::string(Value);
  return true;
}

bool ApplyStyle(const TOptionSpec& Spec, TStampOptions& O, std::string_view Value, std::string& Error) {
  int32_t Style = 0;
  std::string_view Rest = Value;
  while (true) {
    const size_t Comma = Rest.find(',');
    const std::string_view Item = Rest.substr(0, Comma);
    bool Known = false;
    for (const auto& [Word, Flag] : Spec.Words) {
      if (EqualsIgnoringCase(Item, Word)) {
        Style |= Flag;
        Known = true;
      }
    }
    if (!Known) return Fail(Error, Spec, "a comma-separated list of " + WordList(StyleOrder(Spec)), Value);
    if (Comma == std::string_view::npos) break;
    Rest = Rest.substr(Comma + 1);
  }
  O.Style = Style;
  return true;
}

// N pixels or N% of the image's shorter side, each in its range.
bool SizeOption(const TOptionSpec& Spec, std::string_view Value, double& Field, bool& FieldPercent, std::string& Error) {
  const bool Percent = !Value.empty() && Value.back() == '%';
  double Size = 0;
  if (!ParseReal(Percent ? Value.substr(0, Value.size() - 1) : Value, Size) ||
      !(Percent ? Spec.Percent : Spec.Range).Holds(Size))
    return Fail(Error, Spec,
                "a number of pixels " + RangeText(Spec.Range) + ", or a percentage of the image's shorter side " +
                    RangeText(Spec.Percent, "%") + " such as 8%",
                Value);
  Field = Size;
  FieldPercent = Percent;
  return true;
}

bool ApplySize(const TOptionSpec& Spec, TStampOptions& O, std::string_view Value, std::string& Error) {
  return SizeOption(Spec, Value, O.Size, O.SizePercent, Error);
}

bool ApplyCanvas(const TOptionSpec& Spec, TStampOptions& O, std::string_view Value, std::string& Error) {
  const size_t Cross = Value.find_first_of("xX");
  int64_t Width = 0, Height = 0;
  if (Cross == std::string_view::npos || !ParseWhole(Value.substr(0, Cross), Spec.Range, Width) ||
      !ParseWhole(Value.substr(Cross + 1), Spec.Range, Height))
    return Fail(Error, Spec,
                "the canvas size as WIDTHxHEIGHT in pixels, each " + RangeText(Spec.Range) + ", such as 1024x768",
                Value);
  O.CanvasWidth = static_cast<uint32_t>(Width);
  O.CanvasHeight = static_cast<uint32_t>(Height);
  return true;
}

// N (the longer side), WxH (a box to fit inside) or N%.
bool ApplyResize(const TOptionSpec& Spec, TStampOptions& O, std::string_view Value, std::string& Error) {
  TResize Resize;
  int64_t Width = 0, Height = 0;
  const size_t Cross = Value.find_first_of("xX");
  if (!Value.empty() && Value.back() == '%') {
    Resize.Kind = TResize::TKind::Percent;
    if (!ParseReal(Value.substr(0, Value.size() - 1), Resize.Percent) || !Spec.Percent.Holds(Resize.Percent))
      Resize.Kind = TResize::TKind::None;
  } else if (Cross == std::string_view::npos) {
    if (ParseWhole(Value, Spec.Range, Width)) Resize.Kind = TResize::TKind::Longer;
  } else if (ParseWhole(Value.substr(0, Cross), Spec.Range, Width) &&
             ParseWhole(Value.substr(Cross + 1), Spec.Range, Height)) {
    Resize.Kind = TResize::TKind::Box;
  }
  if (Resize.Kind == TResize::TKind::None)
    return Fail(Error, Spec,
                "N (the longer side in pixels), WxH (a box to fit inside), each side " + RangeText(Spec.Range) +
                    ", or a percentage " + RangeText(Spec.Percent, "%") + ", such as 2048, 1920x1080 or 50%",
                Value);
  Resize.Width = static_cast<uint32_t>(Width);
  Resize.Height = static_cast<uint32_t>(Height);
  O.Resize = Resize;
  return true;
}

// --tile-gap: X or XxY, each N or N%.
bool ApplyTileGap(const TOptionSpec& Spec, TStampOptions& O, std::string_view Value, std::string& Error) {
  const auto Side = [&](std::string_view Text, double& Gap, bool& Percent) {
    Percent = !Text.empty() && Text.back() == '%';
    return ParseReal(Percent ? Text.substr(0, Text.size() - 1) : Text, Gap) &&
           (Percent ? Spec.Percent : Spec.Range).Holds(Gap);
  };
  const size_t Cross = Value.find_first_of("xX");
  const std::string_view First = Value.substr(0, Cross);
  const std::string_view Second = Cross == std::string_view::npos ? First : Value.substr(Cross + 1);
  TStampOptions Parsed;
  if (!Side(First, Parsed.TileGapX, Parsed.TileGapXPercent) || !Side(Second, Parsed.TileGapY, Parsed.TileGapYPercent))
    return Fail(Error, Spec,
                "the space between the marks as X or XxY, each a number of pixels " + RangeText(Spec.Range) +
                    " or a percentage of the image's shorter side " + RangeText(Spec.Percent, "%") +
                    ", such as 40 or 5%x2%",
                Value);
  O.TileGapX = Parsed.TileGapX, O.TileGapY = Parsed.TileGapY;
  O.TileGapXPercent = Parsed.TileGapXPercent, O.TileGapYPercent = Parsed.TileGapYPercent;
  return true;
}

// A gap as --tile-gap takes it.
std::string GapText(double Gap, bool Percent) { return NumberText(Gap) + (Percent ? "%" : ""); }

bool ApplyColor(const TOptionSpec& Spec, std::string_view Value, uint32_t& Field, std::string& Error) {
  if (!ParseColor(Value, Field))
    return Fail(Error, Spec, "#RRGGBB, RRGGBB or a colour name of lumtune's list such as White, Gray or BtnFace",
                Value);
  return true;
}

template <class T>
bool Choice(const TOptionSpec& Spec, std::string_view Value, T& Field, std::string& Error) {
  for (const TWord& Word : Spec.Words) {
    if (EqualsIgnoringCase(Value, Word.first)) {
      Field = static_cast<T>(Word.second);
      return true;
    }
  }
  return Fail(Error, Spec, WordList(ShownWords(Spec)), Value);
}

// The word a choice shows for a value.
std::string WordOf(std::span<const TWord> Words, uint8_t Code) {
  for (const TWord& Word : Words)
    if (Word.second == Code) return Word.first;
  return "";
}

// The style flags as --style takes them: "bold,italic", or "regular".
std::string StyleList(int32_t Style) {
  std::string List;
  for (const auto& [Word, Flag] : watermark::StyleWords)
    if (Style & Flag) List += (List.empty() ? "" : ",") + std::string(Word);
  return List.empty() ? WordOf(watermark::StyleWords, 0) : List;
}

bool SetFlag(bool& Flag) {
  Flag = true;
  return true;
}

// A file or directory named on the command line (What: what it takes): anything but nothing.
bool PathOption(const TOptionSpec& Spec, std::string_view Value, const char* What, std::string& Field, bool& Given,
                std::string& Error) {
  if (Value.empty()) return Fail(Error, Spec, What, Value);
  Field = std::string(Value);
  return SetFlag(Given);
}

constexpr TWord Pivots[] = {{"center", static_cast<uint8_t>(watermark::TPivot::Center)},
                            {"origin", static_cast<uint8_t>(watermark::TPivot::Origin)}};
// The first word of a format is the one shown; the others are its aliases.
constexpr TWord Formats[] = {
    {"jpg", static_cast<uint8_t>(TOutputFormat::Jpeg)},  {"jpeg", static_cast<uint8_t>(TOutputFormat::Jpeg)},
    {"png", static_cast<uint8_t>(TOutputFormat::Png)},   {"bmp", static_cast<uint8_t>(TOutputFormat::Bmp)},
    {"tiff", static_cast<uint8_t>(TOutputFormat::Tiff)}, {"tif", static_cast<uint8_t>(TOutputFormat::Tiff)},
    {"webp", static_cast<uint8_t>(TOutputFormat::Webp)}};

using TSpec = const TOptionSpec&;
using TValue = std::string_view;
using TOpts = TStampOptions;
using enum TOptionGroup;

const TOptionSpec OptionSpecs[] = {
    // Drawing a long text costs time growing faster than its length: every glyph of every line is
    // laid out (Pango reshapes the rest of a word it breaks, per line) and rasterised (cairo, the
    // lines outside the image too). At 200 characters a drawing on a 12 MP image stays within about
    // a second at any size, even for the most intricate glyphs.
    {.Long = "text", .Argument = "TEXT", .Group = Watermark,
     .Help = "the text, {range} characters; \\n starts a new line,\n\\\\ is a backslash; required without --image;\n"
             "{name}, {date}... are each photo's (below)",
     .Apply = &ApplyText, .Range = {1, MaxTextLength}, .Id = TOptionId::Text},
    {.Long = "missing", .Argument = "TEXT", .Group = Watermark,
     .Help = "what a variable of --text becomes where the photo lacks its value",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       TText16 Check;
       if (!Utf8ToUtf16(V, Check)) return Fail(E, S, "a text in UTF-8", V);
       O.Missing = std::string(V);
       return true;
     },
     .DefaultNote = "nothing"},
    {.Long = "font", .Argument = "NAME", .Group = Watermark, .Help = "font family", .Apply = &ApplyFont,
     .Default = [](const TOpts& O) { return O.Font; }, .Id = TOptionId::Font},
    {.Long = "style", .Argument = "LIST", .Group = Watermark,
     .Help = "comma-separated: bold, italic, underline, strikeout, or regular", .Apply = &ApplyStyle,
     .Words = watermark::StyleWords, .Default = [](const TOpts& O) { return StyleList(O.Style); },
     .Completion = TCompletion::Words, .Id = TOptionId::Style},
    // FreeType takes a font's size in whole pixels as a 16-bit number; the percentage keeps the
    // largest image libgdiplus draws on (32767 pixels a side) within it.
    {.Long = "size", .Argument = "N | N%", .Group = Watermark,
     .Help = "em size in pixels, {range}, or percent of the image's\nshorter side, {percent}", .Apply = &ApplySize,
     .Range = {0, MaxEmSize, true}, .Percent = {0, 200, true},
     .Default = [](const TOpts& O) { return NumberText(O.Size); }, .Id = TOptionId::Size},
    {.Long = "angle", .Argument = "DEGREES", .Group = Watermark, .Help = "rotation, clockwise, {range}",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return RealOption(S, V, "an angle in degrees", O.Angle, E); },
     .Range = {-360, 360}, .Default = [](const TOpts& O) { return NumberText(O.Angle); }, .Id = TOptionId::Angle},
    {.Long = "x", .Argument = "N", .Group = Watermark, .Help = "horizontal offset in pixels, {range}",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return RealOption(S, V, "a number of pixels", O.X, E); },
     .Range = {-100'000, 100'000}, .Default = [](const TOpts& O) { return NumberText(O.X); }, .Id = TOptionId::X},
    {.Long = "y", .Argument = "N", .Group = Watermark, .Help = "vertical offset in pixels, {range}",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return RealOption(S, V, "a number of pixels", O.Y, E); },
     .Range = {-100'000, 100'000}, .Default = [](const TOpts& O) { return NumberText(O.Y); }, .Id = TOptionId::Y},
    // 0 draws nothing, as lumtune's zoom at 0 does.
    {.Long = "scale", .Argument = "R", .Group = Watermark, .Help = "scale factor, {range}; 0 draws nothing",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return RealOption(S, V, "a factor", O.Scale, E); },
     .Range = {0, 1'000}, .Default = [](const TOpts& O) { return NumberText(O.Scale); }, .Id = TOptionId::Scale},
    {.Long = "edge-size", .Argument = "R", .Group = Watermark, .Help = "outline width in pixels, {range}",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       return RealOption(S, V, "an outline width in pixels", O.EdgeSize, E);
     },
     .Range = {0, 10'000, true}, .Default = [](const TOpts& O) { return NumberText(O.EdgeSize); },
     .Id = TOptionId::EdgeSize},
    {.Long = "pivot", .Group = Watermark, .Help = "turn about the image's centre or its top-left corner",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return Choice(S, V, O.Pivot, E); },
     .Words = Pivots,
     .Default = [](const TOpts& O) { return WordOf(Pivots, static_cast<uint8_t>(O.Pivot)); },
     .Completion = TCompletion::Words, .Id = TOptionId::Pivot},
    {.Long = "canvas", .Argument = "WxH", .Group = Watermark,
     .Help = "the pixel values were designed for a W x H canvas: size, x, y, edge\nsize, tile gap and the logo's "
             "size and gap are scaled by the image's\nshorter side over the canvas's; W and H {range}",
     .Apply = &ApplyCanvas, .Range = {1, 1'000'000}, .Id = TOptionId::Canvas},
    {.Long = "color", .Argument = "C", .Group = Watermark,
     .Help = "fill colour: #RRGGBB, RRGGBB or a name of lumtune's colour list",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return ApplyColor(S, V, O.Color, E); },
     .Default = [](const TOpts& O) { return ColorName(O.Color); }, .Id = TOptionId::Color},
    {.Long = "edge-color", .Argument = "C", .Group = Watermark, .Help = "outline colour",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return ApplyColor(S, V, O.EdgeColor, E); },
     .Default = [](const TOpts& O) { return ColorName(O.EdgeColor); }, .Id = TOptionId::EdgeColor},
    {.Long = "alpha", .Argument = "N", .Group = Watermark, .Help = "fill opacity, {range}",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return WholeOption(S, V, "a whole number", O.Alpha, E); },
     .Range = {0, 255}, .Default = [](const TOpts& O) { return std::to_string(O.Alpha); }, .Id = TOptionId::Alpha},
    {.Long = "edge-alpha", .Argument = "N", .Group = Watermark, .Help = "outline opacity, {range}",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       return WholeOption(S, V, "a whole number", O.EdgeAlpha, E);
     },
     .Range = {0, 255}, .Default = [](const TOpts& O) { return std::to_string(O.EdgeAlpha); },
     .Id = TOptionId::EdgeAlpha},
    {.Long = "align", .Group = Watermark, .Help = "horizontal alignment",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return Choice(S, V, O.Align, E); },
     .Words = watermark::AlignWords, .Default = [](const TOpts& O) { return WordOf(watermark::AlignWords, O.Align); },
     .Completion = TCompletion::Words, .Id = TOptionId::Align},
    {.Long = "valign", .Group = Watermark, .Help = "vertical alignment",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return Choice(S, V, O.VAlign, E); },
     .Words = watermark::VAlignWords,
     .Default = [](const TOpts& O) { return WordOf(watermark::VAlignWords, O.VAlign); },
     .Completion = TCompletion::Words, .Id = TOptionId::VAlign},
    {.Long = "tile", .Group = Watermark,
     .Help = "repeat the mark over the whole image in a grid turned by --angle, through\nthe mark where "
             "--align, --x and --y put it",
     .Apply = [](TSpec, TOpts& O, TValue, std::string&) { return SetFlag(O.Tile); }},
    {.Long = "tile-gap", .Argument = "X[xY]", .Group = Watermark,
     .Help = "with --tile, the space between the marks across and down: pixels,\n{range}, or percent of the "
             "image's shorter side, {percent}",
     .Apply = &ApplyTileGap, .Range = {0, 100'000}, .Percent = {0, 100},
     .Default = [](const TOpts& O) {
       const std::string X = GapText(O.TileGapX, O.TileGapXPercent), Y = GapText(O.TileGapY, O.TileGapYPercent);
       return X == Y ? X : X + "x" + Y;
     }},
    {.Long = "image", .Argument = "FILE", .Group = Watermark,
     .Help = "a logo drawn above the text, or alone without --text: any format\nlumstamp reads, its transparency kept",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       return PathOption(S, V, "an image file", O.Image, O.HaveImage, E);
     },
     .Completion = TCompletion::File},
    {.Long = "image-size", .Argument = "N | N%", .Group = Watermark,
     .Help = "the logo's width in pixels, {range}, or percent of the image's\nshorter side, {percent}",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       return SizeOption(S, V, O.ImageSize, O.ImageSizePercent, E);
     },
     .Range = {0, 100'000, true}, .Percent = {0, 200, true}, .DefaultNote = "its own width"},
    {.Long = "image-alpha", .Argument = "N", .Group = Watermark, .Help = "logo opacity, {range}, times its own",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       return WholeOption(S, V, "a whole number", O.ImageAlpha, E);
     },
     .Range = {0, 255}, .Default = [](const TOpts& O) { return std::to_string(O.ImageAlpha); }},
    {.Long = "image-gap", .Argument = "N", .Group = Watermark, .Help = "pixels between the logo and the text, {range}",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return RealOption(S, V, "a number of pixels", O.ImageGap, E); },
     .Range = {0, 100'000}, .Default = [](const TOpts& O) { return NumberText(O.ImageGap); }},

    {.Long = "output", .Short = 'o', .Argument = "OUTPUT", .Group = Files, .Help = "output file or directory",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       return PathOption(S, V, "an output file or directory", O.Output, O.HaveOutput, E);
     },
     .Completion = TCompletion::File},
    {.Long = "format", .Group = Files, .Help = "output format when writing into a directory",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) { return Choice(S, V, O.Format, E); },
     .Words = Formats, .Completion = TCompletion::Words},
    {.Long = "quality", .Argument = "N", .Group = Files,
#ifdef _WIN32
     // Windows' own JPEG encoder takes a quality, not tables.
     .Help = "JPEG quality, {range}",
#else
     .Help = "JPEG or lossy WebP quality, {range}; JPEG to JPEG without it keeps the\nsource's own quantisation",
#endif
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       O.QualityGiven = true;
       return WholeOption(S, V, "a JPEG or WebP quality", O.Quality, E);
     },
     .Range = {1, 100},
#ifdef _WIN32
     .Default = [](const TOpts& O) { return std::to_string(O.Quality); }},
#else
     .Default = [](const TOpts& O) { return "a new JPEG or WebP: " + std::to_string(O.Quality); }},
#endif
    {.Long = "reencode", .Group = Files,
#ifdef _WIN32
     .Help = "JPEG to JPEG: decode and encode the whole photo (this build always does)",
#else
     .Help = "JPEG to JPEG: decode and encode the whole photo, not only the blocks\nunder the mark (--quality "
             "implies it)",
#endif
     .Apply = [](TSpec, TOpts& O, TValue, std::string&) { return SetFlag(O.Reencode); }},
    {.Long = "resize", .Argument = "N | WxH | N%", .Group = Files,
     .Help = "output size: the longer side N pixels, fit inside W x H, or N percent;\nsides {range}, "
             "percent {percent};\nnever larger than the input unless --enlarge",
     .Apply = &ApplyResize, .Range = {1, 1'000'000}, .Percent = {0, 1'000, true}, .DefaultNote = "the input's size"},
    {.Long = "enlarge", .Group = Files, .Help = "let --resize make an image larger",
     .Apply = [](TSpec, TOpts& O, TValue, std::string&) { return SetFlag(O.Enlarge); }},
    {.Long = "overwrite", .Group = Files, .Help = "replace existing outputs",
     .Apply = [](TSpec, TOpts& O, TValue, std::string&) { return SetFlag(O.Overwrite); }},
    {.Long = "strip-metadata", .Group = Files,
     .Help = "write no EXIF, XMP, IPTC or comments (JPEG to JPEG keeps them otherwise);\nthe colour profile stays",
     .Apply = [](TSpec, TOpts& O, TValue, std::string&) { return SetFlag(O.StripMetadata); }},
    // A gigapixel: libgdiplus draws on no image larger than 32767 pixels a side, and its 32-bit
    // copy of one takes 4 GB.
    {.Long = "max-pixels", .Argument = "N", .Group = Files,
     .Help = "refuse images larger than N pixels, from their header;\nN {range}",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       return WholeOption(S, V, "a number of pixels", O.MaxPixels, E);
     },
     .Range = {1, 1'000'000'000}, .Default = [](const TOpts& O) { return std::to_string(O.MaxPixels); }},

    {.Long = "jobs", .Short = 'j', .Argument = "N", .Group = Batches, .Help = "images at once, {range}",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       return WholeOption(S, V, "a number of images at once", O.Jobs, E);
     },
     .Range = {1, 1'024}, .DefaultNote = "the processors this process may use"},
    {.Long = "from", .Argument = "FILE", .Group = Batches,
     .Help = "more inputs, one a line (UTF-8; - for standard input)",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       return PathOption(S, V, "a list file, or - for standard input", O.From, O.HaveFrom, E);
     },
     .Completion = TCompletion::File},
    {.Long = "null", .Group = Batches, .Help = "the list's names end with NUL (find -print0)",
     .Apply = [](TSpec, TOpts& O, TValue, std::string&) { return SetFlag(O.NullSeparated); }},
    {.Long = "recursive", .Short = 'r', .Group = Batches,
     .Help = "directories with their subdirectories, mirrored under OUTPUT",
     .Apply = [](TSpec, TOpts& O, TValue, std::string&) { return SetFlag(O.Recursive); }},
    {.Long = "shard", .Argument = "K/N", .Group = Batches,
     .Help = "only the inputs at positions K, K+N, K+2N... of the list",
     .Apply = [](TSpec S, TOpts& O, TValue V, std::string& E) {
       if (!batch::ParseShard(V, O.Shard)) return Fail(E, S, "K/N with 0 <= K < N", V);
       return true;
     }},
    {.Long = "skip-existing", .Group = Batches, .Help = "skip inputs whose output exists (a rerun does the rest)",
     .Apply = [](TSpec, TOpts& O, TValue, std::string&) { return SetFlag(O.SkipExisting); }},
    {.Long = "quiet", .Short = 'q', .Group = Batches, .Help = "no progress line and no summary",
     .Apply = [](TSpec, TOpts& O, TValue, std::string&) { return SetFlag(O.Quiet); }},

    {.Long = "help", .Short = 'h', .Group = Program, .Help = "show this help", .Id = TOptionId::Help},
    {.Long = "version", .Group = Program, .Help = "show the version, the GDI+ and the codecs in use", .Id = TOptionId::Version},
};

// The entry a long option names: its whole name, or the start of exactly one name, as getopt_long
// takes it. An ambiguous start is an error listing the names it could be.
const TOptionSpec* FindLong(std::span<const TOptionSpec> Table, std::string_view Name, std::string& Error) {
  std::vector<const TOptionSpec*> Candidates;
  for (const TOptionSpec& Spec : Table) {
    if (Name == Spec.Long) return &Spec;
    if (!Name.empty() && std::string_view(Spec.Long).starts_with(Name)) Candidates.push_back(&Spec);
  }
  if (Candidates.size() == 1) return Candidates.front();
  if (Candidates.empty()) {
    Error = "unknown option --" + std::string(Name);
  } else {
    std::vector<std::string> Names;
    for (const TOptionSpec* Spec : Candidates) Names.push_back(std::string("--") + Spec->Long);
    Error = "option --" + std::string(Name) + " is ambiguous: it could be " + WordList(Names);
  }
  return nullptr;
}

const TOptionSpec* FindShort(std::span<const TOptionSpec> Table, char Name) {
  for (const TOptionSpec& Spec : Table)
    if (Spec.Short && Spec.Short == Name) return &Spec;
  return nullptr;
}

}  // namespace

std::span<const TOptionSpec> OptionTable() { return OptionSpecs; }

const char* OptionName(TOptionId Id) {
  for (const TOptionSpec& Spec : OptionSpecs)
    if (Spec.Id == Id) return Spec.Long;
  return "";
}

std::vector<std::string> ShownWords(const TOptionSpec& Spec) {
  std::vector<std::string> Shown;
  for (size_t I = 0; I < Spec.Words.size(); ++I) {
    bool Alias = false;
    for (size_t J = 0; J < I; ++J) Alias = Alias || Spec.Words[J].second == Spec.Words[I].second;
    if (!Alias) Shown.push_back(Spec.Words[I].first);
  }
  return Shown;
}

TParseResult ParseCommandLineWith(std::span<const TOptionSpec> Table, const std::vector<std::string>& Args,
                                  TStampOptions& Options, std::string& Error) {
  bool OptionsEnded = false;
  // Applies one option found in the arguments; Value is its attached value, if it has one.
  const auto Take = [&](const TOptionSpec& Spec, const std::string& Shown, const std::string_view* Attached,
                        size_t& I) -> std::optional<TParseResult> {
    std::string_view Value;
    if (!Spec.TakesValue() && Attached) {
      Error = Shown + " takes no value";
      return TParseResult::UsageError;
    }
    if (Spec.TakesValue()) {
      if (Attached) {
        Value = *Attached;
      } else if (I + 1 < Args.size()) {
        Value = Args[++I];
      } else {
        Error = Shown + " needs a value";
        return TParseResult::UsageError;
      }
    }
    if (!Spec.Apply) return Spec.Id == TOptionId::Help ? TParseResult::Help : TParseResult::Version;
    if (!Spec.Apply(Spec, Options, Value, Error)) return TParseResult::UsageError;
    return std::nullopt;
  };
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& Arg = Args[I];
    if (OptionsEnded || Arg.size() < 2 || Arg[0] != '-') {
      Options.Inputs.push_back(Arg);
      continue;
    }
    if (Arg == "--") {
      OptionsEnded = true;
      continue;
    }
    if (Arg[1] == '-') {
      const std::string_view Body = std::string_view(Arg).substr(2);
      const size_t Equals = Body.find('=');
      const TOptionSpec* Spec = FindLong(Table, Body.substr(0, Equals), Error);
      if (!Spec) return TParseResult::UsageError;
      const std::string_view Attached = Equals == std::string_view::npos ? "" : Body.substr(Equals + 1);
      const auto Result =
          Take(*Spec, std::string("--") + Spec->Long, Equals == std::string_view::npos ? nullptr : &Attached, I);
      if (Result) return *Result;
      continue;
    }
    // Short options cluster: "-rq" is -r -q; the first that takes a value takes the rest ("-qj2"),
    // or the next argument when nothing is left.
    for (size_t At = 1; At < Arg.size(); ++At) {
      const std::string Shown = std::string("-") + Arg[At];
      const TOptionSpec* Spec = FindShort(Table, Arg[At]);
      if (!Spec) {
        Error = "unknown option " + Shown;
        return TParseResult::UsageError;
      }
      const std::string_view Rest = std::string_view(Arg).substr(At + 1);
      const bool Attach = Spec->TakesValue() && !Rest.empty();
      const auto Result = Take(*Spec, Shown, Attach ? &Rest : nullptr, I);
      if (Result) return *Result;
      if (Spec->TakesValue()) break;
    }
  }
  if (!Options.HaveText && !Options.HaveImage) {
    Error = "--text is required unless --image gives a logo: the watermark's text";
    return TParseResult::UsageError;
  }
  if (Options.SkipExisting && Options.Overwrite) {
    Error = "--skip-existing and --overwrite exclude each other: an existing output is either kept or replaced";
    return TParseResult::UsageError;
  }
  if (Options.NullSeparated && !Options.HaveFrom) {
    Error = "--null is for the list of --from: it has none";
    return TParseResult::UsageError;
  }
  if (Options.Inputs.empty() && !Options.HaveFrom) {
    Error = "no input image given";
    return TParseResult::UsageError;
  }
  if (!Options.HaveOutput) {
    Error = "-o OUTPUT is required: an output file, or a directory for several inputs";
    return TParseResult::UsageError;
  }
  return TParseResult::Run;
}

TParseResult ParseCommandLine(const std::vector<std::string>& Args, TStampOptions& Options, std::string& Error) {
  return ParseCommandLineWith(OptionSpecs, Args, Options, Error);
}

namespace {

// The extensions an output may have, each with the format of the --format word it spells.
std::vector<std::pair<const char*, TOutputFormat>> WrittenExtensions() {
  std::vector<std::pair<const char*, TOutputFormat>> Written;
  for (const platform::TImageExtension& Image : platform::ImageExtensions) {
    if (!Image.Written) continue;
    for (const TWord& Word : Formats)
      if (std::string_view(Image.Name).substr(1) == Word.first)
        Written.emplace_back(Image.Name, static_cast<TOutputFormat>(Word.second));
  }
  return Written;
}

}  // namespace

std::span<const std::pair<const char*, TOutputFormat>> OutputExtensions() {
  static const std::vector<std::pair<const char*, TOutputFormat>> Extensions = WrittenExtensions();
  return Extensions;
}

std::string OutputExtensionList() {
  std::vector<std::string> Names;
  for (const auto& E : OutputExtensions()) Names.push_back(E.first);
  return WordList(Names);
}

bool FormatFromExtension(std::string_view FileName, TOutputFormat& Format) {
  const size_t Dot = FileName.rfind('.');
  const size_t Slash = FileName.find_last_of("/\\");
  if (Dot == std::string_view::npos || (Slash != std::string_view::npos && Dot < Slash)) return false;
  for (const auto& E : OutputExtensions()) {
    if (EqualsIgnoringCase(FileName.substr(Dot), E.first)) {
      Format = E.second;
      return true;
    }
  }
  return false;
}

const char* ExtensionOf(TOutputFormat Format) {
  switch (Format) {
    case TOutputFormat::Jpeg: return ".jpg";
    case TOutputFormat::Png: return ".png";
    case TOutputFormat::Bmp: return ".bmp";
    case TOutputFormat::Tiff: return ".tif";
    case TOutputFormat::Webp: return ".webp";
    case TOutputFormat::Keep: break;
  }
  return "";
}

const char* UsageText() {
  static const std::string Text = HelpText(OptionSpecs);
  return Text.c_str();
}

}  // namespace lumstamp

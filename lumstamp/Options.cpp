// The command-line parser: one table entry per option, each with the check of its value.
#include "lumstamp/Options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "imagefile/DisplayName.h"
#include "lumstamp/Colors.h"
#include "lumstamp/Text.h"
#include "watermark/OptionWords.h"

namespace lumstamp {

namespace {

struct TOptionSpec;
using TApply = bool (*)(const TOptionSpec& Spec, TStampOptions& Options, std::string_view Value, std::string& Error);

// The values a numeric option takes. Each range is what the drawing, the encoder or the machine
// honours; a value outside it is a usage error, before any work.
struct TRange {
  double Min = 0;
  double Max = 0;
  bool AboveMin = false;  // Min itself is not a value ("above 0")
  bool Holds(double Value) const { return (AboveMin ? Value > Min : Value >= Min) && Value <= Max; }
};

struct TOptionSpec {
  const char* Long;  // without "--"
  char Short;        // 0: none
  bool TakesValue;
  TApply Apply;
  TRange Range{};    // a number's values; for --canvas each side's, for --text its length in characters
  TRange Percent{};  // --size's N% form
};

// Ten significant digits, no exponent for the ranges' whole numbers: 65535, 1000000000, 0.5.
std::string Number(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.10g", Value);
  return Text;
}

// "from -360 to 360", "above 0 and up to 65535", "above 0% and up to 200%".
std::string RangeText(const TRange& Range, const char* Unit = "") {
  const std::string Min = Number(Range.Min) + Unit, Max = Number(Range.Max) + Unit;
  return Range.AboveMin ? "above " + Min + " and up to " + Max : "from " + Min + " to " + Max;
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

// Characters as the text is drawn: code points, a line break (CR LF) one.
size_t CharacterCount(std::string_view Utf8) {
  size_t Count = 0;
  for (size_t I = 0; I < Utf8.size(); ++I) {
    const bool Continuation = (static_cast<uint8_t>(Utf8[I]) & 0xC0) == 0x80;
    const bool LineBreak = Utf8[I] == '\r' && I + 1 < Utf8.size() && Utf8[I + 1] == '\n';
    if (!Continuation && !LineBreak) ++Count;
  }
  return Count;
}

bool ApplyText(const TOptionSpec& Spec, TStampOptions& O, std::string_view Value, std::string& Error) {
  TText16 Check;
  if (!Utf8ToUtf16(Value, Check)) return Fail(Error, Spec, "a text in UTF-8", Value);
  if (Value.empty()) return Fail(Error, Spec, "a text that is not empty", Value);
  std::string Text = UnescapeText(Value);
  const size_t Length = CharacterCount(Text);
  if (!Spec.Range.Holds(static_cast<double>(Length))) {
    Error = "--text takes at most " + Number(Spec.Range.Max) +
            " characters (a line break counts as one); this one has " + std::to_string(Length);
    return false;
  }
  O.Text = std::move(Text);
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
    for (const auto& [Word, Flag] : watermark::StyleWords) {
      if (EqualsIgnoringCase(Item, Word)) {
        Style |= Flag;
        Known = true;
      }
    }
    if (!Known)
      return Fail(Error, Spec, "a comma-separated list of bold, italic, underline, strikeout or regular", Value);
    if (Comma == std::string_view::npos) break;
    Rest = Rest.substr(Comma + 1);
  }
  O.Style = Style;
  return true;
}

bool ApplySize(const TOptionSpec& Spec, TStampOptions& O, std::string_view Value, std::string& Error) {
  const bool Percent = !Value.empty() && Value.back() == '%';
  double Size = 0;
  if (!ParseReal(Percent ? Value.substr(0, Value.size() - 1) : Value, Size) ||
      !(Percent ? Spec.Percent : Spec.Range).Holds(Size))
    return Fail(Error, Spec,
                "a number of pixels " + RangeText(Spec.Range) + ", or a percentage of the image's shorter side " +
                    RangeText(Spec.Percent, "%") + " such as 8%",
                Value);
  O.Size = Size;
  O.SizePercent = Percent;
  return true;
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

bool ApplyColor(const TOptionSpec& Spec, std::string_view Value, uint32_t& Field, std::string& Error) {
  if (!ParseColor(Value, Field))
    return Fail(Error, Spec, "#RRGGBB, RRGGBB or a colour name of lumtune's list such as White, Gray or BtnFace",
                Value);
  return true;
}

template <class T, size_t N>
bool Choice(const TOptionSpec& Spec, std::string_view Value, const char* Allows,
            const std::pair<const char*, T> (&Choices)[N], T& Field, std::string& Error) {
  for (const auto& C : Choices) {
    if (EqualsIgnoringCase(Value, C.first)) {
      Field = C.second;
      return true;
    }
  }
  return Fail(Error, Spec, Allows, Value);
}

const std::pair<const char*, watermark::TPivot> Pivots[] = {{"center", watermark::TPivot::Center},
                                                            {"origin", watermark::TPivot::Origin}};
const std::pair<const char*, TOutputFormat> Formats[] = {{"jpg", TOutputFormat::Jpeg},  {"jpeg", TOutputFormat::Jpeg},
                                                         {"png", TOutputFormat::Png},   {"bmp", TOutputFormat::Bmp},
                                                         {"tiff", TOutputFormat::Tiff}, {"tif", TOutputFormat::Tiff},
                                                         {"webp", TOutputFormat::Webp}};

using TSpec = const TOptionSpec&;
using TValue = std::string_view;

const TOptionSpec OptionSpecs[] = {
    // Drawing a long text costs time growing faster than its length: every glyph of every line is
    // laid out (Pango reshapes the rest of a word it breaks, per line) and rasterised (cairo, the
    // lines outside the image too). At 200 characters a drawing on a 12 MP image stays within about
    // a second at any size, even for the most intricate glyphs.
    {"text", 0, true, &ApplyText, {1, 200}},
    {"font", 0, true, &ApplyFont},
    {"style", 0, true, &ApplyStyle},
    // FreeType takes a font's size in whole pixels as a 16-bit number; the percentage keeps the
    // largest image libgdiplus draws on (32767 pixels a side) within it.
    {"size", 0, true, &ApplySize, {0, MaxEmSize, true}, {0, 200, true}},
    {"angle", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       return RealOption(S, V, "an angle in degrees", O.Angle, E);
     },
     {-360, 360}},
    {"x", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) { return RealOption(S, V, "a number of pixels", O.X, E); },
     {-100'000, 100'000}},
    {"y", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) { return RealOption(S, V, "a number of pixels", O.Y, E); },
     {-100'000, 100'000}},
    // 0 draws nothing, as lumtune's zoom at 0 does.
    {"scale", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) { return RealOption(S, V, "a factor", O.Scale, E); },
     {0, 1'000}},
    {"edge-size", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       return RealOption(S, V, "an outline width in pixels", O.EdgeSize, E);
     },
     {0, 10'000, true}},
    {"pivot", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       return Choice(S, V, "center or origin", Pivots, O.Pivot, E);
     }},
    {"canvas", 0, true, &ApplyCanvas, {1, 1'000'000}},
    {"color", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) { return ApplyColor(S, V, O.Color, E); }},
    {"edge-color", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) { return ApplyColor(S, V, O.EdgeColor, E); }},
    {"alpha", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       return WholeOption(S, V, "a whole number", O.Alpha, E);
     },
     {0, 255}},
    {"edge-alpha", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       return WholeOption(S, V, "a whole number", O.EdgeAlpha, E);
     },
     {0, 255}},
    {"align", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       return Choice(S, V, "left, right or center", watermark::AlignWords, O.Align, E);
     }},
    {"valign", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       return Choice(S, V, "center, top or bottom", watermark::VAlignWords, O.VAlign, E);
     }},
    {"quality", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       O.QualityGiven = true;
       return WholeOption(S, V, "a JPEG or WebP quality", O.Quality, E);
     },
     {1, 100}},
    {"format", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       return Choice(S, V, "jpg, png, bmp, tiff or webp", Formats, O.Format, E);
     }},
    // A gigapixel: libgdiplus draws on no image larger than 32767 pixels a side, and its 32-bit
    // copy of one takes 4 GB.
    {"max-pixels", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       return WholeOption(S, V, "a number of pixels", O.MaxPixels, E);
     },
     {1, 1'000'000'000}},
    {"overwrite", 0, false,
     [](TSpec, TStampOptions& O, TValue, std::string&) {
       O.Overwrite = true;
       return true;
     }},
    {"reencode", 0, false,
     [](TSpec, TStampOptions& O, TValue, std::string&) {
       O.Reencode = true;
       return true;
     }},
    {"strip-metadata", 0, false,
     [](TSpec, TStampOptions& O, TValue, std::string&) {
       O.StripMetadata = true;
       return true;
     }},
    {"jobs", 'j', true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       return WholeOption(S, V, "a number of images at once", O.Jobs, E);
     },
     {1, 1'024}},
    {"from", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       if (V.empty()) return Fail(E, S, "a list file, or - for standard input", V);
       O.From = std::string(V);
       O.HaveFrom = true;
       return true;
     }},
    {"null", 0, false,
     [](TSpec, TStampOptions& O, TValue, std::string&) {
       O.NullSeparated = true;
       return true;
     }},
    {"recursive", 'r', false,
     [](TSpec, TStampOptions& O, TValue, std::string&) {
       O.Recursive = true;
       return true;
     }},
    {"shard", 0, true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       if (!batch::ParseShard(V, O.Shard)) return Fail(E, S, "K/N with 0 <= K < N", V);
       return true;
     }},
    {"quiet", 'q', false,
     [](TSpec, TStampOptions& O, TValue, std::string&) {
       O.Quiet = true;
       return true;
     }},
    {"skip-existing", 0, false,
     [](TSpec, TStampOptions& O, TValue, std::string&) {
       O.SkipExisting = true;
       return true;
     }},
    {"output", 'o', true,
     [](TSpec S, TStampOptions& O, TValue V, std::string& E) {
       if (V.empty()) return Fail(E, S, "an output file or directory", V);
       O.Output = std::string(V);
       O.HaveOutput = true;
       return true;
     }},
    {"help", 'h', false, nullptr},
    {"version", 0, false, nullptr},
};

const TOptionSpec* FindLong(std::string_view Name) {
  for (const TOptionSpec& Spec : OptionSpecs)
    if (Name == Spec.Long) return &Spec;
  return nullptr;
}

const TOptionSpec* FindShort(char Name) {
  for (const TOptionSpec& Spec : OptionSpecs)
    if (Spec.Short && Spec.Short == Name) return &Spec;
  return nullptr;
}

}  // namespace

TParseResult ParseCommandLine(const std::vector<std::string>& Args, TStampOptions& Options, std::string& Error) {
  bool OptionsEnded = false;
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
    const TOptionSpec* Spec = nullptr;
    std::string_view Value;
    bool HaveValue = false;
    std::string Shown;  // the option as the user wrote it, for messages
    if (Arg[1] == '-') {
      const std::string_view Body = std::string_view(Arg).substr(2);
      const size_t Equals = Body.find('=');
      const std::string_view Name = Body.substr(0, Equals);
      Shown = "--" + std::string(Name);
      Spec = FindLong(Name);
      if (Equals != std::string_view::npos) {
        Value = Body.substr(Equals + 1);
        HaveValue = true;
      }
    } else {
      Shown = Arg.substr(0, 2);
      Spec = FindShort(Arg[1]);
      if (Arg.size() > 2) {
        Value = std::string_view(Arg).substr(2);
        HaveValue = true;
      }
    }
    if (!Spec) {
      Error = "unknown option " + Shown;
      return TParseResult::UsageError;
    }
    if (!Spec->TakesValue && HaveValue) {
      Error = Shown + " takes no value";
      return TParseResult::UsageError;
    }
    if (Spec->TakesValue && !HaveValue) {
      if (I + 1 >= Args.size()) {
        Error = Shown + " needs a value";
        return TParseResult::UsageError;
      }
      Value = Args[++I];
    }
    if (!Spec->Apply) return std::string_view(Spec->Long) == "help" ? TParseResult::Help : TParseResult::Version;
    if (!Spec->Apply(*Spec, Options, Value, Error)) return TParseResult::UsageError;
  }
  if (!Options.HaveText) {
    Error = "--text is required: the watermark's text";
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

bool FormatFromExtension(std::string_view FileName, TOutputFormat& Format) {
  const size_t Dot = FileName.rfind('.');
  const size_t Slash = FileName.find_last_of("/\\");
  if (Dot == std::string_view::npos || (Slash != std::string_view::npos && Dot < Slash)) return false;
  static const std::pair<const char*, TOutputFormat> Extensions[] = {
      {".jpg", TOutputFormat::Jpeg}, {".jpeg", TOutputFormat::Jpeg}, {".png", TOutputFormat::Png},
      {".bmp", TOutputFormat::Bmp},  {".tif", TOutputFormat::Tiff},  {".tiff", TOutputFormat::Tiff},
      {".webp", TOutputFormat::Webp}};
  for (const auto& E : Extensions) {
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

namespace {

// The help, each {NAME} standing for that option's range ({size%} for --size's percentage).
constexpr std::string_view UsageTemplate =
    "Usage: lumstamp [OPTIONS] INPUT... -o OUTPUT\n"
    "       lumstamp [OPTIONS] --from LIST -o DIRECTORY\n"
    "Stamps a text watermark, drawn as an outlined and filled path, on image files.\n"
    "\n"
    "With one input, OUTPUT is a file or an existing directory; with several, an existing\n"
    "directory, and each result keeps its input's file name. The output format follows the\n"
    "output file's extension (.jpg .jpeg .png .bmp .tif .tiff .webp), or --format when writing into\n"
    "a directory; otherwise each result keeps its input's format.\n"
    "\n"
    "Watermark (defaults are lumtune's start values; a value outside its range is a usage error):\n"
    "  --text TEXT          the text (required), {text} characters; \\n starts a new line,\n"
    "                       \\\\ is a backslash\n"
    "  --font NAME          font family (Arial Black)\n"
    "  --style LIST         comma-separated: bold, italic, underline, strikeout, or regular\n"
    "                       (bold,italic)\n"
    "  --size N | N%        em size in pixels, {size}, or percent of the image's\n"
    "                       shorter side, {size%} (90)\n"
    "  --angle DEGREES      rotation, clockwise, {angle} (0)\n"
    "  --x N, --y N         offset in pixels, {x} (0, 0)\n"
    "  --scale R            scale factor, {scale}; 0 draws nothing (1)\n"
    "  --edge-size R        outline width in pixels, {edge-size} (6)\n"
    "  --pivot center|origin  turn about the image's centre or its top-left corner (center)\n"
    "  --canvas WxH         the pixel values were designed for a W x H canvas: size, x, y and edge\n"
    "                       size are scaled by the image's shorter side over the canvas's;\n"
    "                       W and H {canvas}\n"
    "  --color C            fill colour: #RRGGBB, RRGGBB or a name of lumtune's colour list (White)\n"
    "  --edge-color C       outline colour (Gray)\n"
    "  --alpha N            fill opacity, {alpha} (30)\n"
    "  --edge-alpha N       outline opacity, {edge-alpha} (70)\n"
    "  --align left|right|center   horizontal alignment (center)\n"
    "  --valign center|top|bottom  vertical alignment (center)\n"
    "\n"
    "Files:\n"
    "  -o, --output OUTPUT  output file or directory\n"
    "  --format jpg|png|bmp|tiff|webp   output format when writing into a directory\n"
    "  --quality N          JPEG or lossy WebP quality, {quality}; JPEG to JPEG without it keeps the\n"
    "                       source's own quantisation (a new JPEG or WebP: 90)\n"
    "  --reencode           JPEG to JPEG: decode and encode the whole photo, not only the blocks\n"
    "                       under the mark (--quality implies it)\n"
    "  --overwrite          replace existing outputs\n"
    "  --strip-metadata     write no EXIF, XMP, IPTC or comments (JPEG to JPEG keeps them otherwise);\n"
    "                       the colour profile stays\n"
    "  --max-pixels N       refuse images larger than N pixels, from their header (300000000);\n"
    "                       N {max-pixels}\n"
    "\n"
    "Batches:\n"
    "  -j, --jobs N         images at once, {jobs} (the processors this process may use)\n"
    "  --from FILE          more inputs, one a line (UTF-8; - for standard input)\n"
    "  --null               the list's names end with NUL (find -print0)\n"
    "  -r, --recursive      directories with their subdirectories, mirrored under OUTPUT\n"
    "  --shard K/N          only the inputs at positions K, K+N, K+2N... of the list\n"
    "  --skip-existing      skip inputs whose output exists (a rerun does the rest)\n"
    "  -q, --quiet          no progress line and no summary\n"
    "\n"
    "  -h, --help           show this help\n"
    "  --version            show the version and the GDI+ in use\n"
    "\n"
    "Exit status: 0 every input stamped, 1 some input failed, 2 usage error;\n"
#ifdef _WIN32
    "interrupted (Ctrl+C, Ctrl+Break, console closed): 0xC000013A (STATUS_CONTROL_C_EXIT).\n";
#else
    "interrupted: it dies of the signal, which a shell shows as 130 (Ctrl+C) or 143 (SIGTERM).\n";
#endif

std::string ExpandRanges(std::string_view Template) {
  std::string Text;
  for (size_t Open; (Open = Template.find('{')) != std::string_view::npos;) {
    const size_t Close = Template.find('}', Open);
    std::string_view Name = Template.substr(Open + 1, Close - Open - 1);
    const bool Percent = !Name.empty() && Name.back() == '%';
    if (Percent) Name.remove_suffix(1);
    Text += Template.substr(0, Open);
    if (const TOptionSpec* Spec = FindLong(Name))
      Text += Percent ? RangeText(Spec->Percent, "%") : RangeText(Spec->Range);
    Template.remove_prefix(Close + 1);
  }
  return Text += Template;
}

}  // namespace

const char* UsageText() {
  static const std::string Text = ExpandRanges(UsageTemplate);
  return Text.c_str();
}

}  // namespace lumstamp

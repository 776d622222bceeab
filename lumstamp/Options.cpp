// The command-line parser: one table entry per option, each with the check of its value.
#include "lumstamp/Options.h"

#include <charconv>
#include <cmath>

#include "lumstamp/Colors.h"
#include "lumstamp/Text.h"
#include "watermark/OptionWords.h"

namespace lumstamp {

namespace {

using TApply = bool (*)(TStampOptions& Options, std::string_view Value, std::string& Error);

struct TOptionSpec {
  const char* Long;  // without "--"
  char Short;        // 0: none
  bool TakesValue;
  TApply Apply;
};

std::string Quoted(std::string_view Value) { return "\"" + std::string(Value) + "\""; }

bool Fail(std::string& Error, const char* Option, const char* Allows, std::string_view Value) {
  Error = std::string("--") + Option + " takes " + Allows + ", not " + Quoted(Value);
  return false;
}

bool ParseReal(std::string_view Text, double& Out) {
  if (Text.empty()) return false;
  const char* First = Text.data();
  const char* Last = First + Text.size();
  if (*First == '+') ++First;
  const auto Result = std::from_chars(First, Last, Out);
  return Result.ec == std::errc() && Result.ptr == Last && std::isfinite(Out);
}

bool ParseWhole(std::string_view Text, int64_t Min, int64_t Max, int64_t& Out) {
  if (Text.empty()) return false;
  const char* First = Text.data();
  const char* Last = First + Text.size();
  if (*First == '+') ++First;
  const auto Result = std::from_chars(First, Last, Out);
  return Result.ec == std::errc() && Result.ptr == Last && Out >= Min && Out <= Max;
}

bool ParseUnsigned(std::string_view Text, uint64_t& Out) {
  if (Text.empty()) return false;
  const auto Result = std::from_chars(Text.data(), Text.data() + Text.size(), Out);
  return Result.ec == std::errc() && Result.ptr == Text.data() + Text.size();
}

template <class T>
bool WholeOption(std::string_view Value, int64_t Min, int64_t Max, const char* Name, const char* Allows, T& Field,
                 std::string& Error) {
  int64_t Parsed = 0;
  if (!ParseWhole(Value, Min, Max, Parsed)) return Fail(Error, Name, Allows, Value);
  Field = static_cast<T>(Parsed);
  return true;
}

bool RealOption(std::string_view Value, bool Positive, const char* Name, const char* Allows, double& Field,
                std::string& Error) {
  double Parsed = 0;
  if (!ParseReal(Value, Parsed) || (Positive && !(Parsed > 0))) return Fail(Error, Name, Allows, Value);
  Field = Parsed;
  return true;
}

bool ApplyText(TStampOptions& O, std::string_view Value, std::string& Error) {
  TText16 Check;
  if (!Utf8ToUtf16(Value, Check)) return Fail(Error, "text", "a text in UTF-8", Value);
  if (Value.empty()) return Fail(Error, "text", "a text that is not empty", Value);
  O.Text = UnescapeText(Value);
  O.HaveText = true;
  return true;
}

bool ApplyFont(TStampOptions& O, std::string_view Value, std::string& Error) {
  TText16 Check;
  if (Value.empty() || !Utf8ToUtf16(Value, Check)) return Fail(Error, "font", "the name of an installed font family", Value);
  O.Font = std::string(Value);
  return true;
}

bool ApplyStyle(TStampOptions& O, std::string_view Value, std::string& Error) {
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
      return Fail(Error, "style", "a comma-separated list of bold, italic, underline, strikeout or regular", Value);
    if (Comma == std::string_view::npos) break;
    Rest = Rest.substr(Comma + 1);
  }
  O.Style = Style;
  return true;
}

bool ApplySize(TStampOptions& O, std::string_view Value, std::string& Error) {
  const bool Percent = !Value.empty() && Value.back() == '%';
  double Size = 0;
  if (!ParseReal(Percent ? Value.substr(0, Value.size() - 1) : Value, Size) || !(Size > 0))
    return Fail(Error, "size", "a number of pixels above 0, or a percentage of the image's shorter side such as 8%",
                Value);
  O.Size = Size;
  O.SizePercent = Percent;
  return true;
}

bool ApplyCanvas(TStampOptions& O, std::string_view Value, std::string& Error) {
  const size_t Cross = Value.find_first_of("xX");
  int64_t Width = 0, Height = 0;
  if (Cross == std::string_view::npos || !ParseWhole(Value.substr(0, Cross), 1, 1'000'000, Width) ||
      !ParseWhole(Value.substr(Cross + 1), 1, 1'000'000, Height))
    return Fail(Error, "canvas", "the canvas size as WIDTHxHEIGHT in pixels, such as 1024x768", Value);
  O.CanvasWidth = static_cast<uint32_t>(Width);
  O.CanvasHeight = static_cast<uint32_t>(Height);
  return true;
}

bool ApplyColor(std::string_view Value, const char* Name, uint32_t& Field, std::string& Error) {
  if (!ParseColor(Value, Field))
    return Fail(Error, Name, "#RRGGBB, RRGGBB or a colour name of lumtune's list such as White, Gray or BtnFace",
                Value);
  return true;
}

template <class T, size_t N>
bool Choice(std::string_view Value, const char* Name, const char* Allows, const std::pair<const char*, T> (&Choices)[N],
            T& Field, std::string& Error) {
  for (const auto& C : Choices) {
    if (EqualsIgnoringCase(Value, C.first)) {
      Field = C.second;
      return true;
    }
  }
  return Fail(Error, Name, Allows, Value);
}

const std::pair<const char*, watermark::TPivot> Pivots[] = {{"center", watermark::TPivot::Center},
                                                            {"origin", watermark::TPivot::Origin}};
const std::pair<const char*, TOutputFormat> Formats[] = {{"jpg", TOutputFormat::Jpeg},  {"jpeg", TOutputFormat::Jpeg},
                                                         {"png", TOutputFormat::Png},   {"bmp", TOutputFormat::Bmp},
                                                         {"tiff", TOutputFormat::Tiff}, {"tif", TOutputFormat::Tiff}};

const TOptionSpec OptionSpecs[] = {
    {"text", 0, true, &ApplyText},
    {"font", 0, true, &ApplyFont},
    {"style", 0, true, &ApplyStyle},
    {"size", 0, true, &ApplySize},
    {"angle", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return RealOption(V, false, "angle", "an angle in degrees", O.Angle, E);
     }},
    {"x", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return RealOption(V, false, "x", "a number of pixels", O.X, E);
     }},
    {"y", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return RealOption(V, false, "y", "a number of pixels", O.Y, E);
     }},
    {"scale", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return RealOption(V, true, "scale", "a factor above 0", O.Scale, E);
     }},
    {"edge-size", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return RealOption(V, true, "edge-size", "an outline width in pixels above 0", O.EdgeSize, E);
     }},
    {"pivot", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return Choice(V, "pivot", "center or origin", Pivots, O.Pivot, E);
     }},
    {"canvas", 0, true, &ApplyCanvas},
    {"color", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) { return ApplyColor(V, "color", O.Color, E); }},
    {"edge-color", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) { return ApplyColor(V, "edge-color", O.EdgeColor, E); }},
    {"alpha", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return WholeOption(V, 0, 255, "alpha", "a whole number from 0 to 255", O.Alpha, E);
     }},
    {"edge-alpha", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return WholeOption(V, 0, 255, "edge-alpha", "a whole number from 0 to 255", O.EdgeAlpha, E);
     }},
    {"align", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return Choice(V, "align", "left, right or center", watermark::AlignWords, O.Align, E);
     }},
    {"valign", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return Choice(V, "valign", "center, top or bottom", watermark::VAlignWords, O.VAlign, E);
     }},
    {"quality", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return WholeOption(V, 1, 100, "quality", "a JPEG quality from 1 to 100", O.Quality, E);
     }},
    {"format", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return Choice(V, "format", "jpg, png, bmp or tiff", Formats, O.Format, E);
     }},
    {"max-pixels", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       uint64_t Pixels = 0;
       if (!ParseUnsigned(V, Pixels) || Pixels == 0) return Fail(E, "max-pixels", "a number of pixels above 0", V);
       O.MaxPixels = Pixels;
       return true;
     }},
    {"overwrite", 0, false,
     [](TStampOptions& O, std::string_view, std::string&) {
       O.Overwrite = true;
       return true;
     }},
    {"strip-metadata", 0, false,
     [](TStampOptions& O, std::string_view, std::string&) {
       O.StripMetadata = true;
       return true;
     }},
    {"jobs", 'j', true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       return WholeOption(V, 1, 1024, "jobs", "a number of images at once from 1 to 1024", O.Jobs, E);
     }},
    {"from", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       if (V.empty()) return Fail(E, "from", "a list file, or - for standard input", V);
       O.From = std::string(V);
       O.HaveFrom = true;
       return true;
     }},
    {"null", 0, false,
     [](TStampOptions& O, std::string_view, std::string&) {
       O.NullSeparated = true;
       return true;
     }},
    {"recursive", 'r', false,
     [](TStampOptions& O, std::string_view, std::string&) {
       O.Recursive = true;
       return true;
     }},
    {"shard", 0, true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       if (!batch::ParseShard(V, O.Shard)) return Fail(E, "shard", "K/N with 0 <= K < N", V);
       return true;
     }},
    {"quiet", 'q', false,
     [](TStampOptions& O, std::string_view, std::string&) {
       O.Quiet = true;
       return true;
     }},
    {"skip-existing", 0, false,
     [](TStampOptions& O, std::string_view, std::string&) {
       O.SkipExisting = true;
       return true;
     }},
    {"output", 'o', true,
     [](TStampOptions& O, std::string_view V, std::string& E) {
       if (V.empty()) return Fail(E, "output", "an output file or directory", V);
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
    if (!Spec->Apply(Options, Value, Error)) return TParseResult::UsageError;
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
      {".bmp", TOutputFormat::Bmp},  {".tif", TOutputFormat::Tiff},  {".tiff", TOutputFormat::Tiff}};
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
    case TOutputFormat::Keep: break;
  }
  return "";
}

const char* UsageText() {
  return "Usage: lumstamp [OPTIONS] INPUT... -o OUTPUT\n"
         "       lumstamp [OPTIONS] --from LIST -o DIRECTORY\n"
         "Stamps a text watermark, drawn as an outlined and filled path, on image files.\n"
         "\n"
         "With one input, OUTPUT is a file or an existing directory; with several, an existing\n"
         "directory, and each result keeps its input's file name. The output format follows the\n"
         "output file's extension (.jpg .jpeg .png .bmp .tif .tiff), or --format when writing into\n"
         "a directory; otherwise each result keeps its input's format.\n"
         "\n"
         "Watermark (defaults are lumtune's start values):\n"
         "  --text TEXT          the text (required); \\n starts a new line, \\\\ is a backslash\n"
         "  --font NAME          font family (Arial Black)\n"
         "  --style LIST         comma-separated: bold, italic, underline, strikeout, or regular\n"
         "                       (bold,italic)\n"
         "  --size N | N%        em size in pixels, or percent of the image's shorter side (90)\n"
         "  --angle DEGREES      rotation, clockwise (0)\n"
         "  --x N, --y N         offset in pixels (0, 0)\n"
         "  --scale R            scale factor, above 0 (1)\n"
         "  --edge-size R        outline width in pixels, above 0 (6)\n"
         "  --pivot center|origin  turn about the image's centre or its top-left corner (center)\n"
         "  --canvas WxH         the pixel values were designed for a W x H canvas: size, x, y and\n"
         "                       edge size are scaled by the image's shorter side over the canvas's\n"
         "  --color C            fill colour: #RRGGBB, RRGGBB or a name of lumtune's colour list (White)\n"
         "  --edge-color C       outline colour (Gray)\n"
         "  --alpha N            fill opacity, 0 to 255 (30)\n"
         "  --edge-alpha N       outline opacity, 0 to 255 (70)\n"
         "  --align left|right|center   horizontal alignment (center)\n"
         "  --valign center|top|bottom  vertical alignment (center)\n"
         "\n"
         "Files:\n"
         "  -o, --output OUTPUT  output file or directory\n"
         "  --format jpg|png|bmp|tiff   output format when writing into a directory\n"
         "  --quality N          JPEG quality, 1 to 100 (90)\n"
         "  --overwrite          replace existing outputs\n"
         "  --strip-metadata     write no metadata (JPEG to JPEG keeps EXIF, XMP, IPTC and ICC otherwise)\n"
         "  --max-pixels N       refuse images larger than N pixels, from their header (300000000)\n"
         "\n"
         "Batches:\n"
         "  -j, --jobs N         images at once (the processors this process may use)\n"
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
         "Exit status: 0 every input stamped, 1 some input failed, 2 usage error,\n"
         "130 interrupted (Ctrl+C), 143 terminated.\n";
}

}  // namespace lumstamp

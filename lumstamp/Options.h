// lumstamp's command line: the options, their defaults (lumtune's start values) and their parser.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/Shard.h"
#include "lumstamp/TextTemplate.h"
#include "watermark/TextAlign.h"
#include "watermark/WatermarkCore.h"
#include "watermark/WatermarkSettings.h"

namespace lumstamp {

struct TLogoImage;

// The format an output is written in; Keep: the input's own (detected from its content).
enum class TOutputFormat : uint8_t { Keep, Jpeg, Png, Bmp, Tiff, Webp };

// --resize: the largest an output may be, upright.
struct TResize {
  enum class TKind : uint8_t { None, Longer, Box, Percent };
  TKind Kind = TKind::None;
  uint32_t Width = 0, Height = 0;  // Longer: the longer side in Width; Box: the box's sides
  double Percent = 0;
};

struct TStampOptions {
  // The watermark, named for the element's properties; it starts as lumtune's.
  TTextTemplate Text;  // UTF-8, escapes resolved (CR LF between lines), its variables filled per photo
  bool HaveText = false;
  std::string Missing;     // --missing: what a variable a photo lacks becomes
  std::string Font = watermark::StartSettings.FontName;
  int32_t Style = watermark::StartSettings.FontStyle;  // GDI+ font style flags, numbered as the element's
  double Size = watermark::StartSettings.FontSize;     // pixels, or percent of the image's shorter side
  bool SizePercent = false;
  double Angle = watermark::StartSettings.Angle;
  double X = watermark::StartSettings.PointX;
  double Y = watermark::StartSettings.PointY;
  double Scale = watermark::StartSettings.Scale;
  double EdgeSize = watermark::StartSettings.EdgingSize;
  watermark::TPivot Pivot = watermark::TPivot::Center;
  uint32_t CanvasWidth = 0;  // 0: the values are in the image's pixels
  uint32_t CanvasHeight = 0;
  uint32_t Color = watermark::StartSettings.FontColor;  // red in the low byte, as the element keeps colours
  uint32_t EdgeColor = watermark::StartSettings.EdgingColor;
  int32_t Alpha = watermark::StartSettings.AlphaFont;
  int32_t EdgeAlpha = watermark::StartSettings.AlphaEdging;
  uint8_t Align = watermark::StartSettings.TextAlign;
  uint8_t VAlign = watermark::StartSettings.VAlign;
  // --tile: the mark repeated over the whole image, TileGap* apart (pixels, or percent of the
  // image's shorter side).
  bool Tile = false;
  double TileGapX = 100;
  double TileGapY = 100;
  bool TileGapXPercent = false;
  bool TileGapYPercent = false;
  // The logo, above the text or alone; decoded once per run (Logo) before any photo is touched.
  std::string Image;  // --image, UTF-8
  bool HaveImage = false;
  double ImageSize = 0;  // pixels of its width, or percent of the image's shorter side; 0: its own width
  bool ImageSizePercent = false;
  int32_t ImageAlpha = 255;
  double ImageGap = 10;  // pixels between the logo and the text
  std::shared_ptr<const TLogoImage> Logo;

  // The files.
  int32_t Quality = 90;
  bool QualityGiven = false;  // --quality: the JPEG is encoded at it, not at the source's own tables
  bool Reencode = false;      // --reencode: JPEG to JPEG decodes and encodes every block
  bool Overwrite = false;
  bool StripMetadata = false;
  TOutputFormat Format = TOutputFormat::Keep;  // --format
  uint64_t MaxPixels = 300'000'000;
  TResize Resize;        // --resize
  bool Enlarge = false;  // --enlarge: --resize may make an image larger
  std::vector<std::string> Inputs;  // as given (UTF-8)

  // The batch.
  unsigned Jobs = 0;  // 0: as many as the processors this process may use
  std::string From;   // --from: a list of inputs, "-" for standard input
  bool HaveFrom = false;
  bool NullSeparated = false;  // --null: the list's names end with NUL, not with a line end
  bool Recursive = false;      // -r: directories with their subdirectories, mirrored under OUTPUT
  batch::TShard Shard;
  bool Quiet = false;
  bool SkipExisting = false;
  std::string Output;
  bool HaveOutput = false;
};

// The most characters --text takes, and a photo's text with its variables filled holds (a line
// break counts as one).
inline constexpr double MaxTextLength = 200;

// The largest em size the drawing honours, in pixels: FreeType takes a font's size in whole pixels
// as a 16-bit number (beyond it libgdiplus prints a Pango warning and draws no text).
inline constexpr double MaxEmSize = 65535;

enum class TParseResult { Run, Help, Version, UsageError };

// Parses the arguments (UTF-8, the program name left out) the GNU way: "--opt value" or
// "--opt=value", a long option's unambiguous start for the option, "-o value" or "-ovalue", short
// options clustered ("-rq", "-qj2"), "--" ends the options, the last of a repeated option wins,
// inputs and options in any order. On UsageError, Error names the option and what it allows.
TParseResult ParseCommandLine(const std::vector<std::string>& Args, TStampOptions& Options, std::string& Error);

// The text --help prints.
const char* UsageText();

// The output files' extensions lumstamp writes, each with its format.
std::span<const std::pair<const char*, TOutputFormat>> OutputExtensions();
// The same as a message lists them: ".jpg, .jpeg, ... or .webp".
std::string OutputExtensionList();
// The format named by an output file's extension (case-insensitive); false for any other.
bool FormatFromExtension(std::string_view FileName, TOutputFormat& Format);
// The usual extension of a format: ".jpg", ".png", ".bmp", ".tif", ".webp".
const char* ExtensionOf(TOutputFormat Format);

}  // namespace lumstamp

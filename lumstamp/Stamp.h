// One file's work: read, check, decode, turn upright, draw the watermark, encode, write safely;
// and the drawing itself on a GDI+ graphics, which the element's drawing core does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "imagefile/DisplayName.h"
#include "imagefile/FileSystem.h"
#include "imagefile/Orientation.h"
#include "imagefile/codec/Codec.h"
#include "lumstamp/Options.h"
#include "lumstamp/Text.h"
#include "watermark/GdiPlusFlat.h"
#include "watermark/WatermarkCore.h"

namespace lumstamp {

// The size, offset and outline width for an upright image of Width x Height: a percentage size
// taken from its shorter side, and with --canvas the pixel values scaled by its shorter side
// over the canvas's; the size rounded to whole pixels (at least 1). The logo's likewise (its own
// width a pixel value), its height keeping its proportions; none without a logo.
struct TScaledMetrics {
  float EmSize = 0;
  float X = 0;
  float Y = 0;
  float EdgeSize = 0;
  float TileGapX = 0;
  float TileGapY = 0;
  float LogoWidth = 0;
  float LogoHeight = 0;
  float LogoGap = 0;
};
TScaledMetrics ScaleForImage(const TStampOptions& Options, uint32_t Width, uint32_t Height);

// The output's upright size for an upright Width x Height image: --resize's (the longer side N, the
// largest that fits inside W x H, or N percent; the other side rounded, at least 1 pixel), or the
// image's own when it has none or it would enlarge the image without --enlarge.
struct TImageSize {
  uint32_t Width = 0, Height = 0;
  bool operator==(const TImageSize&) const = default;
};
TImageSize OutputSize(const TStampOptions& Options, uint32_t Width, uint32_t Height);

// Whether the options draw no watermark at all: a scale of 0 (lumtune's zoom at 0), or one too
// small for GDI+'s single precision; the outputs are then the inputs re-encoded.
bool DrawsNothing(const TStampOptions& Options);

// Draws the watermark the options describe with Text (one photo's, its variables filled; UTF-8)
// on Graphics, the layout rectangle being the whole Width x Height image, through the drawing core
// (nothing when DrawsNothing, or Text is empty without a logo), with --tile a grid of copies;
// the first failing GDI+ status.
gdip::GpStatus DrawStamp(gdip::GpGraphics* Graphics, uint32_t Width, uint32_t Height, const TStampOptions& Options,
                         std::string_view Text);

// A rectangle of an image's pixels.
struct TPixelRegion {
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  bool Empty() const { return !Width || !Height; }
};

// The pixels of an upright Width x Height image that the watermark with Text can change: its
// path's and logo's bounds (with --tile, all its copies') widened by the outline's reach and the
// anti-aliasing, clipped to the image; empty when nothing is drawn (Text empty without a logo
// included). The first failing GDI+ status.
gdip::GpStatus MarkRegion(const TStampOptions& Options, std::string_view Text, uint32_t Width, uint32_t Height,
                          TPixelRegion& Region);

// A region of Pixels as GDI+ draws on and from them: 32-bit premultiplied ARGB, row after row.
void LoadPremultiplied(const imagefile::TPixelBuffer& Pixels, const TPixelRegion& Region, std::vector<uint32_t>& Out);

// What a codec's failure says: our reason, with the library's words where it had any.
std::string CodecReason(const imagefile::TCodecResult& Result);

// With --tile, the offsets of the copies of the mark with Text that touch the upright Width x Height
// image (at most MaxTiles + 1: more is too many); one at 0,0 without; none when nothing is drawn.
// The first failing GDI+ status.
gdip::GpStatus MarkOffsets(const TStampOptions& Options, std::string_view Text, uint32_t Width, uint32_t Height,
                           std::vector<watermark::TMarkOffset>& Offsets);

// A region as large as the image is drawn a part at a time, so that no drawing surface needs the
// whole image: parts at most BandWidth wide (libgdiplus draws on nothing wider than 32767 pixels) and
// of the rows that make about BandPixels pixels.
struct TBands {
  uint64_t BandPixels = uint64_t(1) << 21;
  uint32_t BandWidth = 16384;
};
// The rows of a part Width pixels wide.
uint32_t BandRows(uint32_t Width, const TBands& Bands);

// Draws the watermark with Text on Region of Pixels, which UprightToPixels maps the upright
// picture (UprightWidth x UprightHeight) onto, part by part.
gdip::GpStatus PaintRegion(imagefile::TPixelBuffer& Pixels, const TPixelRegion& Region,
                           const imagefile::TAffine& UprightToPixels, uint32_t UprightWidth, uint32_t UprightHeight,
                           const TStampOptions& Options, std::string_view Text, const TBands& Bands = TBands());

// One input and where its result goes. Format Keep writes the input's own format.
struct TStampJob {
  imagefile::TPath Input;
  imagefile::TPath Output;
  TOutputFormat Format = TOutputFormat::Keep;
  uint64_t Position = 0;  // in the whole input list (all shards), from 0: {index} is one more
};

enum class TStampOutcome : uint8_t { Stamped, Failed };

struct TStampResult {
  TStampOutcome Outcome = TStampOutcome::Failed;
  std::string Message;  // for a failure: "INPUT: the reason in plain words"
  std::string Note;     // something the user should know about a stamped file, or empty
};

// Where one file's time went, in seconds (for the benchmarks).
struct TStampTimings {
  double Read = 0;    // reading the input and checking its header and structure
  double Decode = 0;  // decoding the image into our buffer
  double Orient = 0;  // turning it upright
  double Resize = 0;  // resampling it to --resize's size
  double Draw = 0;    // the watermark, on the region under it
  double Encode = 0;  // encoding into memory, and its bytes checked
  double Write = 0;   // metadata splice, durable write, rename into place
};

// Stamps one input into Job.Output. GDI+ must be running. Never touches the input, and leaves
// either the whole output or none (its temporary file removed). Timings, when given, gets the
// time of each step.
TStampResult StampFile(const TStampJob& Job, const TStampOptions& Options, TStampTimings* Timings = nullptr);

// A path as text for messages (UTF-8, control characters quoted).
using imagefile::DisplayName;
// Why an input is not stamped when its output is already there.
std::string OutputExistsReason(const imagefile::TPath& Output);
// A UTF-8 name as a path.
imagefile::TPath PathFromUtf8(const std::string& Name);

}  // namespace lumstamp

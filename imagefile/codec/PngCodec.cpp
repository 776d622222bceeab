// PNG through libpng: every bit depth and colour type decoded to 8-bit Bgr or Bgra, and Bgr/Bgra
// written as 8-bit RGB/RGBA; libpng's errors and warnings come back to us, never to stderr.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "imagefile/Bytes.h"
#include "imagefile/Exif.h"
#include "imagefile/TiffView.h"
#include "imagefile/codec/CodecSupport.h"
#include "imagefile/codec/Formats.h"

namespace imagefile {

namespace {

// zlib's level for writing, measured on 12-megapixel pictures (adaptive filters, one core): level 6,
// zlib's default, took 4-4.5 times level 3's time (5.8-8.3 s against 1.5-1.9 s) for files 9-12 %
// smaller; level 1 took 0.6-0.7 times as long for files 4-9 % larger. 3 is the trade for stamping.
constexpr int PngCompressionLevel = 3;

// What one read or write learnt through libpng's callbacks. Plain data only: libpng's errors
// longjmp across the frames that use it.
struct TPngState {
  const uint8_t* Data = nullptr;
  size_t Size = 0, Pos = 0;
  std::vector<uint8_t>* Out = nullptr;
  bool RanOut = false;    // the data ended before libpng had what it asked for
  bool Failed = false;
  char Message[200] = {};  // libpng's words for the failure
  char Warning[200] = {};  // its words about metadata it dropped, the first of them
};

TPngState& StateOf(png_structp Png) { return *static_cast<TPngState*>(png_get_error_ptr(Png)); }

void Fail(png_structp Png, const char* Message) {
  TPngState& State = StateOf(Png);
  if (!State.Failed) {
    State.Failed = true;
    std::snprintf(State.Message, sizeof State.Message, "%s", Message);
  }
  png_longjmp(Png, 1);
}

void OnError(png_structp Png, png_const_charp Message) { Fail(Png, Message); }

// A warning about an ancillary chunk (its name starts with a lower-case letter: "iCCP: known
// incorrect sRGB profile", "cHRM: invalid", "tEXt: duplicate", ...) concerns metadata that libpng
// then ignores: the pixels are whole, so it is no failure. Any other warning ("CRC error", "Too much
// image data", "Extra compressed data", ...) says the image data is damaged.
bool IsBenignWarning(const char* Message) {
  const bool AncillaryChunk = std::strlen(Message) > 5 && Message[0] >= 'a' && Message[0] <= 'z' && Message[4] == ':';
  return AncillaryChunk && !std::strstr(Message, "CRC");
}

void OnReadWarning(png_structp Png, png_const_charp Message) {
  if (!IsBenignWarning(Message)) Fail(Png, Message);
  TPngState& State = StateOf(Png);
  if (!State.Warning[0]) std::snprintf(State.Warning, sizeof State.Warning, "%s", Message);
}

void OnWriteWarning(png_structp, png_const_charp) {}

void ReadData(png_structp Png, png_bytep To, size_t Length) {
  TPngState& State = *static_cast<TPngState*>(png_get_io_ptr(Png));
  if (State.Size - State.Pos < Length) {
    State.RanOut = true;
    Fail(Png, "the file ends early");
  }
  std::memcpy(To, State.Data + State.Pos, Length);
  State.Pos += Length;
}

void WriteData(png_structp Png, png_bytep From, size_t Length) {
  std::vector<uint8_t>& Out = *static_cast<TPngState*>(png_get_io_ptr(Png))->Out;
  Out.insert(Out.end(), From, From + Length);
}

void FlushData(png_structp) {}

// The chunks' lengths tell, before anything is decoded or allocated, whether the file is whole (it
// reaches IEND) and whether its image data could hold the pixels IHDR claims even at deflate's best
// (1,032 bytes out for each byte in): a few-KB file claiming 17,000 x 17,000 fails here.
TCodecResult CheckImageData(const uint8_t* Data, size_t Size) {
  if (Size < 33) return {TProblem::Truncated, {}};
  const uint8_t* Header = Data + 16;
  static constexpr uint8_t SamplesOf[] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  const uint8_t Samples = Header[9] < sizeof SamplesOf ? SamplesOf[Header[9]] : 0;
  const uint64_t RowBytes = (uint64_t(LoadBE32(Header)) * Samples * Header[8] + 7) / 8;
  const uint64_t ImageBytes = RowBytes * LoadBE32(Header + 4);
  uint64_t DataBytes = 0;
  for (size_t Pos = 8;;) {
    if (Size - Pos < 12) return {TProblem::Truncated, {}};
    const uint32_t Length = LoadBE32(Data + Pos);
    if (Length > Size - Pos - 12) return {TProblem::Truncated, {}};
    if (std::memcmp(Data + Pos + 4, "IDAT", 4) == 0) DataBytes += Length;
    if (std::memcmp(Data + Pos + 4, "IEND", 4) == 0) break;
    Pos += 12 + size_t(Length);
  }
  if (ImageBytes / 1032 > DataBytes) return {TProblem::Corrupt, "too little image data for the image's size"};
  return {};
}

// The decode proper, between setjmp and libpng's longjmp: no object with a destructor lives here.
bool ReadPng(png_structp Png, png_infop PngInfo, TSourceInfo& Info, TPixelBuffer& Pixels) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_info(Png, PngInfo);
  png_uint_32 Width = 0, Height = 0;
  int Depth = 0, ColourType = 0;
  png_get_IHDR(Png, PngInfo, &Width, &Height, &Depth, &ColourType, nullptr, nullptr, nullptr);
  Info.Width = Width;
  Info.Height = Height;
  const bool Palette = (ColourType & PNG_COLOR_MASK_PALETTE) != 0;
  Info.Model = Palette ? TColourModel::Palette : (ColourType & PNG_COLOR_MASK_COLOR) ? TColourModel::Rgb : TColourModel::Grey;
  Info.BitsPerChannel = Palette ? 8 : uint8_t(Depth);
  Info.Alpha = (ColourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(Png, PngInfo, PNG_INFO_tRNS);
  Info.Frames = 1;
  png_charp Name = nullptr;
  png_bytep Profile = nullptr;
  png_uint_32 ProfileSize = 0;
  int Compression = 0;
  if (png_get_iCCP(Png, PngInfo, &Name, &Compression, &Profile, &ProfileSize))
    Info.Icc.assign(Profile, Profile + ProfileSize);

  png_set_expand(Png);  // palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel
  png_set_strip_16(Png);
  png_set_gray_to_rgb(Png);
  png_set_bgr(Png);
  const int Passes = png_set_interlace_handling(Png);
  png_read_update_info(Png, PngInfo);
  const size_t Channels = Info.Alpha ? 4 : 3;
  if (png_get_channels(Png, PngInfo) != Channels || png_get_rowbytes(Png, PngInfo) != size_t(Width) * Channels)
    png_error(Png, "unexpected row layout");

  Pixels.Reset(Width, Height, Info.Alpha ? TPixelLayout::Bgra : TPixelLayout::Bgr);
  // Each pass of an interlaced image fills in more of the same rows.
  for (int Pass = 0; Pass < Passes; ++Pass)
    for (png_uint_32 Y = 0; Y < Height; ++Y) png_read_row(Png, Pixels.Row(Y), nullptr);
  png_read_end(Png, PngInfo);  // the chunks after the image data (eXIf may be there) and IEND

  png_bytep Exif = nullptr;
  png_uint_32 ExifSize = 0;
  if (png_get_eXIf_1(Png, PngInfo, &ExifSize, &Exif)) Info.Orientation = ReadOrientation(TTiffView(Exif, ExifSize));
  return true;
}

bool WritePng(png_structp Png, png_infop PngInfo, const TPixelBuffer& Pixels, const TEncodeSettings& Settings) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_IHDR(Png, PngInfo, Pixels.Width, Pixels.Height, 8,
               Pixels.Layout == TPixelLayout::Bgra ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(Png, PngCompressionLevel);
  if (Settings.Icc && !Settings.Icc->empty())
    png_set_iCCP(Png, PngInfo, "ICC profile", PNG_COMPRESSION_TYPE_BASE, Settings.Icc->data(),
                 png_uint_32(Settings.Icc->size()));
  png_write_info(Png, PngInfo);
  png_set_bgr(Png);
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y) png_write_row(Png, Pixels.Row(Y));
  png_write_end(Png, nullptr);
  return true;
}

}  // namespace

TCodecResult DecodePng(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels) {
  Info.Format = TImageFormat::Png;
  // The limit straight from IHDR's bytes (always the first chunk), before libpng allocates anything.
  if (Size >= 24 && std::memcmp(Data + 12, "IHDR", 4) == 0) {
    Info.Width = LoadBE32(Data + 16);
    Info.Height = LoadBE32(Data + 20);
    if (ExceedsPixelLimit(Info.Width, Info.Height, MaxPixels)) return {TProblem::TooManyPixels, {}};
  }
  if (const TCodecResult Whole = CheckImageData(Data, Size); !Whole.Ok()) return Whole;
  TPngState State;
  State.Data = Data;
  State.Size = Size;
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &State, OnError, OnReadWarning);
  if (!Png) return {TProblem::Corrupt, "libpng could not start"};
  png_infop PngInfo = png_create_info_struct(Png);
  const png_uint_32 SideLimit = png_uint_32(std::min<uint64_t>(MaxPixels, 0x7FFFFFFF));
  png_set_user_limits(Png, SideLimit, SideLimit);
  png_set_crc_action(Png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);  // a damaged ancillary chunk fails too
  png_set_read_fn(Png, &State, ReadData);
  const bool Ok = PngInfo && ReadPng(Png, PngInfo, Info, Pixels);
  png_destroy_read_struct(&Png, &PngInfo, nullptr);
  if (Ok) {
    ZeroRowPadding(Pixels);
    return {TProblem::None, State.Warning};
  }
  if (State.RanOut) return {TProblem::Truncated, {}};
  return {TProblem::Corrupt, State.Message};
}

TCodecResult EncodePng(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out) {
  Out.clear();
  TPngState State;
  State.Out = &Out;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &State, OnError, OnWriteWarning);
  if (!Png) return {TProblem::CannotWrite, "libpng could not start"};
  png_infop PngInfo = png_create_info_struct(Png);
  // A profile libpng finds unfit is left out with a warning rather than failing the image.
  png_set_benign_errors(Png, 1);
  png_set_write_fn(Png, &State, WriteData, FlushData);
  const bool Ok = PngInfo && WritePng(Png, PngInfo, Pixels, Settings);
  png_destroy_write_struct(&Png, &PngInfo);
  if (Ok) return {};
  Out.clear();
  return {TProblem::CannotWrite, State.Message};
}

}  // namespace imagefile

// The codec layer of the Windows build: Windows' own codecs, through GDI+, decode into and encode
// from a pixel buffer that we own, behind the same DecodeImage and EncodeImage as the native build.
#include <algorithm>
#include <cstring>

#include "imagefile/JpegReader.h"
#include "imagefile/TiffView.h"
#include "imagefile/codec/ByteStream_win.h"
#include "imagefile/codec/Codec.h"
#include "imagefile/codec/CodecSupport.h"
#include "watermark/GdiPlusFlat.h"

namespace imagefile {

namespace {

using namespace gdip;  // the pixel-format names are macros in Windows' headers

// PropertyTagICCProfile: the source's ICC profile, as the file stores it.
constexpr PROPID IccProfileTag = 0x8773;
// PixelFormat32bppCMYK, which only GDI+ 1.1's headers name.
constexpr GpPixelFormat PixelFormatCmyk = 15 | (32 << 8);

// Owns a GDI+ image.
class TImage {
 public:
  TImage() = default;
  ~TImage() {
    if (Image_) GdipDisposeImage(Image_);
  }
  TImage(const TImage&) = delete;
  TImage& operator=(const TImage&) = delete;
  GpImage* Get() const { return Image_; }
  GpImage** Out() { return &Image_; }
  // Decoded images and the bitmaps we make are bitmaps (GDI+ also has metafiles).
  GpBitmap* Bitmap() const { return static_cast<GpBitmap*>(Image_); }
  void Own(GpBitmap* Bitmap) { Image_ = Bitmap; }

 private:
  GpImage* Image_ = nullptr;
};

TCodecResult Failed(TProblem Problem, const char* What, GpStatus Status) {
  return {Problem, std::string(What) + " (GDI+ status " + std::to_string(static_cast<int>(Status)) + ")"};
}

UINT FrameCount(GpImage* Image) {
  UINT Dimensions = 0;
  if (GdipImageGetFrameDimensionsCount(Image, &Dimensions) != Ok || Dimensions == 0) return 1;
  std::vector<GUID> List(Dimensions);
  if (GdipImageGetFrameDimensionsList(Image, List.data(), Dimensions) != Ok) return 1;
  UINT Frames = 1;
  if (GdipImageGetFrameCount(Image, &List[0], &Frames) != Ok || Frames == 0) return 1;
  return Frames;
}

// A JPEG's frame header: its components (1 grey, 3 colour, 4 CMYK or YCCK) and sample precision.
void DescribeJpeg(const uint8_t* Data, size_t Size, TSourceInfo& Info) {
  TJpegReader Reader(Data, Size);
  TJpegSegment Segment;
  while (Reader.Next(Segment)) {
    if (!IsJpegFrameMarker(Segment.Marker) || Segment.PayloadSize < 6) continue;
    const uint8_t Components = Segment.Payload[5];
    Info.Model = Components == 1 ? TColourModel::Grey : Components == 4 ? TColourModel::Cmyk : TColourModel::Rgb;
    Info.BitsPerChannel = Segment.Payload[0];
    return;
  }
}

// A TIFF's first page: its photometric interpretation and bits a sample.
void DescribeTiff(const uint8_t* Data, size_t Size, TSourceInfo& Info) {
  const TTiffView Tiff(Data, Size);
  TTiffEntry Entry;
  uint32_t Value = 0;
  if (Tiff.Find(Tiff.FirstIfd(), 262, Entry) && Tiff.Value(Entry, 0, Value)) {
    // PhotometricInterpretation: 0 and 1 grey, 3 palette, 5 separated (CMYK).
    Info.Model = Value <= 1 ? TColourModel::Grey
                 : Value == 3 ? TColourModel::Palette
                 : Value == 5 ? TColourModel::Cmyk
                              : TColourModel::Rgb;
  }
  if (Tiff.Find(Tiff.FirstIfd(), 258, Entry) && Tiff.Value(Entry, 0, Value)) Info.BitsPerChannel = uint8_t(Value);
}

// The colour model and bits a channel of the source, from the file's own header: GDI+ hands most
// sources over in a format of its own choosing (Wine's a 32-bit one for nearly all), while the headers
// of a JPEG, a PNG (IHDR) and a TIFF, all checked whole by InspectImage, say what the file holds.
// False for the formats whose header is left to GDI+ (BMP and GIF).
bool DescribeFromHeader(const uint8_t* Data, size_t Size, TSourceInfo& Info) {
  switch (Info.Format) {
    case TImageFormat::Jpeg: DescribeJpeg(Data, Size, Info); return true;
    case TImageFormat::Tiff: DescribeTiff(Data, Size, Info); return true;
    case TImageFormat::Png: {
      // IHDR follows the 8-byte signature and the chunk's length and type.
      const uint8_t Depth = Data[24], ColourType = Data[25];
      const bool Palette = ColourType == 3;
      Info.Model = Palette ? TColourModel::Palette : (ColourType & 2) ? TColourModel::Rgb : TColourModel::Grey;
      Info.BitsPerChannel = Palette ? 8 : Depth;
      return true;
    }
    default: return false;
  }
}

// The colour model and bits a channel as GDI+ tells them.
void DescribeFromGdiplus(GpImage* Image, GpPixelFormat Format, TSourceInfo& Info) {
  UINT Flags = 0;
  GdipGetImageFlags(Image, &Flags);
  if (Format == PixelFormatCmyk || (Flags & (ImageFlagsColorSpaceCMYK | ImageFlagsColorSpaceYCCK)))
    Info.Model = TColourModel::Cmyk;
  else if (Format == PixelFormat16bppGrayScale || (Flags & ImageFlagsColorSpaceGRAY))
    Info.Model = TColourModel::Grey;
  else if (Format & PixelFormatIndexed)
    Info.Model = TColourModel::Palette;
  if (Format == PixelFormat16bppGrayScale || Format == PixelFormat48bppRGB || Format == PixelFormat64bppARGB ||
      Format == PixelFormat64bppPARGB)
    Info.BitsPerChannel = 16;
}

// The profile the source embeds, where GDI+ exposes it as a property.
void ReadIccProfile(GpImage* Image, std::vector<uint8_t>& Icc) {
  UINT Size = 0;
  if (GdipGetPropertyItemSize(Image, IccProfileTag, &Size) != Ok || Size <= sizeof(PropertyItem)) return;
  std::vector<uint64_t> Storage((Size + 7) / 8);
  auto* Item = reinterpret_cast<PropertyItem*>(Storage.data());
  if (GdipGetPropertyItem(Image, IccProfileTag, Size, Item) != Ok || !Item->value) return;
  const auto* Bytes = static_cast<const uint8_t*>(Item->value);
  Icc.assign(Bytes, Bytes + Item->length);
}

// Copies the image's pixels into Pixels in Layout, GDI+ converting them on the way.
GpStatus CopyPixels(GpBitmap* Bitmap, TPixelLayout Layout, TPixelBuffer& Pixels, uint32_t Width, uint32_t Height) {
  Pixels.Reset(Width, Height, Layout);
  BitmapData Locked{};
  Locked.Width = Width;
  Locked.Height = Height;
  Locked.Stride = static_cast<INT>(Pixels.Stride);
  Locked.PixelFormat = Layout == TPixelLayout::Bgra ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  Locked.Scan0 = Pixels.Bytes.data();
  const GpRect Whole(0, 0, static_cast<INT>(Width), static_cast<INT>(Height));
  GpStatus Status =
      GdipBitmapLockBits(Bitmap, &Whole, ImageLockModeRead | ImageLockModeUserInputBuf, Locked.PixelFormat, &Locked);
  if (Status == Ok) Status = GdipBitmapUnlockBits(Bitmap, &Locked);
  return Status;
}

bool HasTranslucentPixel(const TPixelBuffer& Pixels) {
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y) {
    const uint8_t* Row = Pixels.Row(Y);
    for (uint32_t X = 0; X < Pixels.Width; ++X)
      if (Row[X * 4 + 3] != 0xFF) return true;
  }
  return false;
}

// Drops the alpha channel of an opaque Bgra buffer in place: each row moves to an offset no later
// than its own.
void DropAlpha(TPixelBuffer& Pixels) {
  const size_t FromStride = Pixels.Stride;
  const size_t ToStride = TPixelBuffer::StrideFor(Pixels.Width, TPixelLayout::Bgr);
  uint8_t* Bytes = Pixels.Bytes.data();
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y) {
    const uint8_t* From = Bytes + Y * FromStride;
    uint8_t* To = Bytes + Y * ToStride;
    for (uint32_t X = 0; X < Pixels.Width; ++X) {
      To[X * 3] = From[X * 4];
      To[X * 3 + 1] = From[X * 4 + 1];
      To[X * 3 + 2] = From[X * 4 + 2];
    }
  }
  Pixels.Layout = TPixelLayout::Bgr;
  Pixels.Stride = ToStride;
  Pixels.Bytes.resize(ToStride * Pixels.Height);
}

const CLSID* EncoderFor(TImageFormat Format) {
  // The built-in encoders' class IDs: image/bmp, image/jpeg, image/tiff, image/png.
  static const CLSID Bmp = {0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  static const CLSID Jpeg = {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  static const CLSID Tiff = {0x557CF405, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  static const CLSID Png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  switch (Format) {
    case TImageFormat::Jpeg: return &Jpeg;
    case TImageFormat::Png: return &Png;
    case TImageFormat::Bmp: return &Bmp;
    case TImageFormat::Tiff: return &Tiff;
    default: return nullptr;
  }
}

}  // namespace

// Windows' codecs decode at the full size whatever Options allow: GDI+ offers no reduced decode.
TCodecResult DecodeImage(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info,
                         TPixelBuffer& Pixels, const TDecodeOptions&) {
  Info = TSourceInfo();
  THeaderInfo Header;
  const TProblem Problem = InspectImage(Data, Size, MaxPixels, Header);
  Info.Format = Header.Format;
  if (Problem != TProblem::None) return {Problem, {}};
  // Neither Windows' GDI+ nor Wine's reads WebP; an icon is not a picture to stamp.
  if (Header.Format == TImageFormat::WebP || Header.Format == TImageFormat::Ico) return {TProblem::Unsupported, {}};

  const bool Described = DescribeFromHeader(Data, Size, Info);

  // GDI+ reads an image's pixels from its stream when they are first asked for: the stream outlives
  // the image.
  const TByteStreamRef Stream(TByteStream::ForReading(Data, Size));
  if (!Stream.Get()) return {TProblem::Unreadable, "out of memory"};
  TImage Image;
  // A CMYK source is loaded with colour management: Windows' GDI+ then turns it into RGB through its
  // embedded profile, as the native build does, where without it applies the plain formula. (Wine's
  // GDI+ applies the plain formula either way.) Other sources keep their pixels as stored, and their
  // profile with them.
  GpStatus Status = Info.Model == TColourModel::Cmyk ? GdipLoadImageFromStreamICM(Stream.Get(), Image.Out())
                                                     : GdipLoadImageFromStream(Stream.Get(), Image.Out());
  if (Status != Ok || !Image.Get()) return Failed(TProblem::Corrupt, "cannot decode it", Status);
  Info.Frames = FrameCount(Image.Get());

  UINT Width = 0, Height = 0;
  GpPixelFormat Format = 0;
  if (GdipGetImageWidth(Image.Get(), &Width) != Ok || GdipGetImageHeight(Image.Get(), &Height) != Ok || !Width ||
      !Height || GdipGetImagePixelFormat(Image.Get(), &Format) != Ok)
    return {TProblem::Corrupt, {}};
  // The header was checked; the decoder's own idea of the first page's size is held to the same limit.
  if (ExceedsPixelLimit(Width, Height, MaxPixels)) return {TProblem::TooManyPixels, {}};
  Info.Width = Width;
  Info.Height = Height;
  // Windows' GDI+ (and Wine's) hand the pixels over as stored: the orientation is still to be applied.
  Info.Orientation = Header.Orientation;
  if (!Described) DescribeFromGdiplus(Image.Get(), Format, Info);
  ReadIccProfile(Image.Get(), Info.Icc);

  // Only formats that can carry transparency are read with alpha, and keep it only where a pixel
  // really is translucent.
  const bool MayHaveAlpha = (Format & PixelFormatAlpha) || (Format & PixelFormatIndexed);
  Status = CopyPixels(Image.Bitmap(), MayHaveAlpha ? TPixelLayout::Bgra : TPixelLayout::Bgr, Pixels, Width, Height);
  if (Status != Ok) return Failed(TProblem::Corrupt, "cannot read its pixels", Status);
  if (MayHaveAlpha && !HasTranslucentPixel(Pixels)) DropAlpha(Pixels);
  Info.Alpha = Pixels.Layout == TPixelLayout::Bgra;
  ZeroRowPadding(Pixels);
  return {};
}

TCodecResult EncodeImage(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out) {
  Out.clear();
  const CLSID* Encoder = EncoderFor(Settings.Format);
  if (!Encoder) return {TProblem::Unsupported, {}};
  // GDI+ only reads the buffer to encode it.
  auto* Scan0 = const_cast<BYTE*>(Pixels.Bytes.data());
  GpBitmap* Made = nullptr;
  GpStatus Status = GdipCreateBitmapFromScan0(
      static_cast<INT>(Pixels.Width), static_cast<INT>(Pixels.Height), static_cast<INT>(Pixels.Stride),
      Pixels.Layout == TPixelLayout::Bgra ? PixelFormat32bppARGB : PixelFormat24bppRGB, Scan0, &Made);
  TImage Bitmap;
  Bitmap.Own(Made);
  if (Status != Ok) return Failed(TProblem::CannotWrite, "cannot hand its pixels to the encoder", Status);
  if (Settings.Icc && !Settings.Icc->empty()) {
    // Windows' encoders write the profile a bitmap carries as a property; Wine's write none.
    PropertyItem Item{};
    Item.id = IccProfileTag;
    Item.length = static_cast<ULONG>(Settings.Icc->size());
    Item.type = PropertyTagTypeUndefined;
    Item.value = const_cast<uint8_t*>(Settings.Icc->data());
    Status = GdipSetPropertyItem(Bitmap.Get(), &Item);
    if (Status != Ok) return Failed(TProblem::CannotWrite, "cannot give the encoder its ICC profile", Status);
  }

  uint32_t QualityValue = static_cast<uint32_t>(std::clamp(Settings.Quality, 1, 100));
  EncoderParameters Parameters;
  Parameters.Count = 1;
  Parameters.Parameter[0].Guid = EncoderQuality;
  Parameters.Parameter[0].NumberOfValues = 1;
  Parameters.Parameter[0].Type = EncoderParameterValueTypeLong;
  Parameters.Parameter[0].Value = &QualityValue;

  const TByteStreamRef Stream(TByteStream::ForWriting());
  if (!Stream.Get()) return {TProblem::CannotWrite, "out of memory"};
  Status = GdipSaveImageToStream(Bitmap.Get(), Stream.Get(), Encoder,
                                 Settings.Format == TImageFormat::Jpeg ? &Parameters : nullptr);
  if (Status != Ok) return Failed(TProblem::CannotWrite, "the encoder failed", Status);
  if (Stream->Bytes().empty()) return {TProblem::CannotWrite, "the encoder wrote nothing"};
  Out = Stream->Bytes();
  return {};
}

}  // namespace imagefile

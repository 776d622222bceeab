// One file's stamping, from the input's bytes to the output renamed into place.
#include "lumstamp/Stamp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imagefile/ImageCheck.h"
#include "imagefile/JpegMetadata.h"
#include "watermark/ColorArgb.h"
#include "watermark/DrawApi.h"
#include "watermark/WatermarkCore.h"

#ifdef _WIN32
#include <objbase.h>  // CreateStreamOnHGlobal
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace lumstamp {

using namespace gdip;  // the pixel-format names are macros in Windows' headers
using imagefile::TImageFormat;
using imagefile::TPath;
using imagefile::TProblem;

TScaledMetrics ScaleForImage(const TStampOptions& Options, uint32_t Width, uint32_t Height) {
  const double Shorter = std::min(Width, Height);
  double Factor = 1;
  if (Options.CanvasWidth && Options.CanvasHeight)
    Factor = Shorter / std::min(Options.CanvasWidth, Options.CanvasHeight);
  const double Size = Options.SizePercent ? Options.Size / 100 * Shorter : Options.Size * Factor;
  TScaledMetrics Metrics;
  Metrics.EmSize = static_cast<float>(std::max(1.0, std::round(Size)));
  Metrics.X = static_cast<float>(Options.X * Factor);
  Metrics.Y = static_cast<float>(Options.Y * Factor);
  Metrics.EdgeSize = static_cast<float>(Options.EdgeSize * Factor);
  return Metrics;
}

bool DrawsNothing(const TStampOptions& Options) { return static_cast<float>(Options.Scale) == 0; }

GpStatus DrawStamp(GpGraphics* Graphics, uint32_t Width, uint32_t Height, const TStampOptions& Options) {
  // GDI+ refuses a world transform that scales by 0.
  if (DrawsNothing(Options)) return Ok;
  TText16 Text, Family;
  if (!Utf8ToUtf16(Options.Text, Text) || !Utf8ToUtf16(Options.Font, Family)) return InvalidParameter;
  const TScaledMetrics Metrics = ScaleForImage(Options, Width, Height);
  watermark::TWatermarkLook Look;
  Look.FontFamily = Family.c_str();
  Look.Style = Options.Style;
  Look.TextAlign = Options.Align;
  Look.VAlign = Options.VAlign;
  Look.EmSize = Metrics.EmSize;
  Look.Angle = static_cast<float>(Options.Angle);
  Look.PointX = Metrics.X;
  Look.PointY = Metrics.Y;
  Look.Scale = static_cast<float>(Options.Scale);
  Look.FillArgb = ColorToARGB(Options.Color, Options.Alpha);
  Look.OutlineArgb = ColorToARGB(Options.EdgeColor, Options.EdgeAlpha);
  Look.OutlineWidth = Metrics.EdgeSize;
  Look.Pivot = Options.Pivot;
  const GpRect Layout(0, 0, static_cast<INT>(Width), static_cast<INT>(Height));
  return watermark::DrawWatermarkPath(Graphics, Layout, Look, Text.c_str());
}

#ifdef _WIN32

TPath PathFromUtf8(const std::string& Name) {
  TText16 Wide;
  Utf8ToUtf16(Name, Wide);
  return Wide;
}

#else

TPath PathFromUtf8(const std::string& Name) { return Name; }

#endif

namespace {

// A name GDI+ can open for a file we know by its path. Natively the file is opened here and
// handed over as /proc/self/fd/N, so that any name the system allows works (libgdiplus wants
// UTF-16, which not every byte string is).
class TGdiplusFileName {
 public:
  TGdiplusFileName() = default;
  TGdiplusFileName(const TGdiplusFileName&) = delete;
  TGdiplusFileName& operator=(const TGdiplusFileName&) = delete;
#ifdef _WIN32
  bool Open(const TPath& Path) {
    Name_ = Path;
    return true;
  }
#else
  ~TGdiplusFileName() {
    if (Fd_ >= 0) close(Fd_);
  }
  bool Open(const TPath& Path) {
    Fd_ = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd_ < 0) return false;
    return Utf8ToUtf16("/proc/self/fd/" + std::to_string(Fd_), Name_);
  }
#endif
  const GpChar* Name() const { return Name_.c_str(); }

 private:
  TText16 Name_;
#ifndef _WIN32
  int Fd_ = -1;
#endif
};

// Owns a GDI+ image.
class TImage {
 public:
  TImage() = default;
  ~TImage() { Reset(nullptr); }
  TImage(const TImage&) = delete;
  TImage& operator=(const TImage&) = delete;
  GpImage* Get() const { return Image_; }
  GpImage** Out() {
    Reset(nullptr);
    return &Image_;
  }
  void Reset(GpImage* Image) {
    if (Image_) GdipDisposeImage(Image_);
    Image_ = Image;
  }

 private:
  GpImage* Image_ = nullptr;
};

// The temporary output file, removed unless it was committed.
class TTempFile {
 public:
  TTempFile() = default;
  ~TTempFile() {
    if (Active_) imagefile::RemoveTemp(Path_);
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  bool Create(const TPath& Final) { return Active_ = imagefile::CreateTempBeside(Final, Path_); }
  const TPath& Path() const { return Path_; }
  void Committed() { Active_ = false; }

 private:
  TPath Path_;
  bool Active_ = false;
};

const CLSID* EncoderFor(TOutputFormat Format) {
  // The built-in encoders' class IDs: image/bmp, image/jpeg, image/tiff, image/png.
  static const CLSID Bmp = {0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  static const CLSID Jpeg = {0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  static const CLSID Tiff = {0x557CF405, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  static const CLSID Png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
  switch (Format) {
    case TOutputFormat::Jpeg: return &Jpeg;
    case TOutputFormat::Png: return &Png;
    case TOutputFormat::Bmp: return &Bmp;
    case TOutputFormat::Tiff: return &Tiff;
    case TOutputFormat::Keep: break;
  }
  return nullptr;
}

bool WritableFormat(TImageFormat Input, TOutputFormat& Out) {
  switch (Input) {
    case TImageFormat::Jpeg: Out = TOutputFormat::Jpeg; return true;
    case TImageFormat::Png: Out = TOutputFormat::Png; return true;
    case TImageFormat::Bmp: Out = TOutputFormat::Bmp; return true;
    case TImageFormat::Tiff: Out = TOutputFormat::Tiff; return true;
    default: return false;
  }
}

// The GDI+ rotation and flip that turns an image stored with EXIF orientation 2..8 upright.
RotateFlipType UprightTurn(uint16_t Orientation) {
  switch (Orientation) {
    case 2: return RotateNoneFlipX;
    case 3: return Rotate180FlipNone;
    case 4: return Rotate180FlipX;  // flipped top to bottom
    case 5: return Rotate90FlipX;   // transposed
    case 6: return Rotate90FlipNone;
    case 7: return Rotate270FlipX;  // transversed
    case 8: return Rotate270FlipNone;
    default: return RotateNoneFlipNone;
  }
}

// The orientation the decoded pixels still have. libgdiplus applies a TIFF's Orientation tag
// while decoding, but only its mirroring: 2 to 4 arrive upright, 5 and 7 arrive transposed (as 5
// stores them) and 6 and 8 transversed (as 7 does). Windows' and Wine's GDI+ hand over the pixels
// as stored.
uint16_t OrientationOfDecoded(const imagefile::THeaderInfo& Info) {
#ifndef _WIN32
  if (Info.Format == TImageFormat::Tiff && Info.Orientation >= 2)
    return Info.Orientation <= 4 ? 1 : Info.Orientation % 2 ? 5 : 7;
#endif
  return Info.Orientation;
}

// Turns the image upright with GDI+, and its size with it.
bool TurnUpright(TImage& Image, uint16_t Orientation, UINT& Width, UINT& Height) {
  if (GdipImageRotateFlip(Image.Get(), UprightTurn(Orientation)) != Ok) return false;
  if (Orientation >= 5) std::swap(Width, Height);
  return true;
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

// Whether a colour of the palette is translucent. Only the file's own colours are asked where it
// says how many (FileColours, else 0): libgdiplus reports a PNG palette of 1 << depth colours and
// leaves those past the file's PLTE chunk unset.
bool PaletteHasAlpha(GpImage* Image, UINT FileColours) {
  INT Size = 0;
  if (GdipGetImagePaletteSize(Image, &Size) != Ok || Size < static_cast<INT>(sizeof(ColorPalette))) return false;
  std::vector<uint64_t> Storage((static_cast<size_t>(Size) + 7) / 8);
  auto* Palette = reinterpret_cast<ColorPalette*>(Storage.data());
  if (GdipGetImagePalette(Image, Palette, Size) != Ok) return false;
  const UINT Colours = FileColours ? std::min(Palette->Count, FileColours) : Palette->Count;
  for (UINT I = 0; I < Colours; ++I)
    if ((Palette->Entries[I] >> 24) != 0xFF) return true;
  return false;
}

// GDI+ draws only on 24- and 32-bit images; grey-scale, palette and the other formats (and the
// first frame of several) are copied into one first, with 32 bits where they carry alpha.
bool MakeDrawable(TImage& Image, UINT Width, UINT Height, bool FirstFrameOnly, UINT FileColours) {
  GpPixelFormat Format = 0;
  if (GdipGetImagePixelFormat(Image.Get(), &Format) != Ok) return false;
  const bool Drawable = Format == PixelFormat24bppRGB || Format == PixelFormat32bppRGB ||
                        Format == PixelFormat32bppARGB || Format == PixelFormat32bppPARGB;
  if (Drawable && !FirstFrameOnly) return true;
  const bool Alpha =
      (Format & PixelFormatAlpha) || ((Format & PixelFormatIndexed) && PaletteHasAlpha(Image.Get(), FileColours));
  GpBitmap* Copy = nullptr;
  if (GdipCreateBitmapFromScan0(static_cast<INT>(Width), static_cast<INT>(Height), 0,
                                Alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB, nullptr, &Copy) != Ok)
    return false;
  GpGraphics* Graphics = nullptr;
  GpStatus Status = GdipGetImageGraphicsContext(Copy, &Graphics);
  if (Status == Ok) {
    GdipSetCompositingMode(Graphics, CompositingModeSourceCopy);
    Status = GdipDrawImageRectI(Graphics, Image.Get(), 0, 0, static_cast<INT>(Width), static_cast<INT>(Height));
    GdipDeleteGraphics(Graphics);
  }
  Image.Reset(Copy);
  return Status == Ok;
}

// The encoder must write pixels only: the source's property items (which libgdiplus's TIFF
// encoder cannot even save, and which Windows' encoders would write with their old
// orientation) go; JPEG metadata is carried over as bytes instead.
void RemovePropertyItems(GpImage* Image) {
  UINT Count = 0;
  if (GdipGetPropertyCount(Image, &Count) != Ok || Count == 0) return;
  std::vector<PROPID> Ids(Count);
  if (GdipGetPropertyIdList(Image, Count, Ids.data()) != Ok) return;
  for (PROPID Id : Ids) GdipRemovePropertyItem(Image, Id);
}

#ifndef _WIN32

// The vector libgdiplus's encoder writes into through the callbacks below, which take no context
// of their own: one thread encodes one image at a time.
thread_local std::vector<uint8_t>* EncodeTarget = nullptr;
thread_local size_t EncodePosition = 0;

int EncodedGet(uint8_t* Buffer, int Size, BOOL Peek) {
  const size_t Left = EncodeTarget->size() - std::min(EncodePosition, EncodeTarget->size());
  const size_t Count = std::min(size_t(std::max(Size, 0)), Left);
  if (Count) std::memcpy(Buffer, EncodeTarget->data() + EncodePosition, Count);
  if (!Peek) EncodePosition += Count;
  return static_cast<int>(Count);
}

int EncodedPut(uint8_t* Buffer, int Size) {
  if (Size <= 0) return 0;
  if (EncodePosition + size_t(Size) > EncodeTarget->size()) EncodeTarget->resize(EncodePosition + size_t(Size));
  std::memcpy(EncodeTarget->data() + EncodePosition, Buffer, size_t(Size));
  EncodePosition += size_t(Size);
  return Size;
}

int64_t EncodedSeek(int Offset, int Whence) {
  const int64_t Base = Whence == SEEK_SET ? 0
                       : Whence == SEEK_CUR ? int64_t(EncodePosition)
                                            : int64_t(EncodeTarget->size());
  if (Base + Offset < 0) return -1;
  EncodePosition = size_t(Base + Offset);
  return Base + Offset;
}

void EncodedClose() {}

int64_t EncodedSize() { return int64_t(EncodeTarget->size()); }

#endif

// Encodes the image into memory, not into the file: the bytes are checked there, and we write them
// ourselves, seeing every error of the writing (a full disk above all), where an encoder writing a
// file may report success for a file it could not finish.
GpStatus Encode(GpImage* Image, TOutputFormat Format, int32_t Quality, std::vector<uint8_t>& Out) {
  uint32_t QualityValue = static_cast<uint32_t>(Quality);
  EncoderParameters Parameters;
  Parameters.Count = 1;
  // EncoderQuality.
  Parameters.Parameter[0].Guid = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
  Parameters.Parameter[0].NumberOfValues = 1;
  Parameters.Parameter[0].Type = EncoderParameterValueTypeLong;
  Parameters.Parameter[0].Value = &QualityValue;
  const EncoderParameters* Settings = Format == TOutputFormat::Jpeg ? &Parameters : nullptr;
  Out.clear();
#ifdef _WIN32
  IStream* Stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &Stream))) return OutOfMemory;
  GpStatus Status = GdipSaveImageToStream(Image, Stream, EncoderFor(Format), Settings);
  STATSTG Stat{};
  HGLOBAL Memory = nullptr;
  if (Status == Ok && SUCCEEDED(Stream->Stat(&Stat, STATFLAG_NONAME)) &&
      SUCCEEDED(GetHGlobalFromStream(Stream, &Memory))) {
    if (const auto* Bytes = static_cast<const uint8_t*>(GlobalLock(Memory))) {
      Out.assign(Bytes, Bytes + Stat.cbSize.QuadPart);
      GlobalUnlock(Memory);
    }
  }
  Stream->Release();
  return Status;
#else
  EncodeTarget = &Out;
  EncodePosition = 0;
  const GpStatus Status = GdipSaveImageToDelegate_linux(Image, EncodedGet, EncodedPut, EncodedSeek, EncodedClose,
                                                        EncodedSize, EncoderFor(Format), Settings);
  EncodeTarget = nullptr;
  return Status;
#endif
}

// Adds the time since the last step to a step's figure.
class TStepClock {
 public:
  explicit TStepClock(TStampTimings* Timings) : Timings_(Timings), Last_(std::chrono::steady_clock::now()) {}
  void Done(double TStampTimings::*Step) {
    if (!Timings_) return;
    const auto Now = std::chrono::steady_clock::now();
    Timings_->*Step += std::chrono::duration<double>(Now - Last_).count();
    Last_ = Now;
  }

 private:
  TStampTimings* Timings_;
  std::chrono::steady_clock::time_point Last_;
};

TStampResult Failure(const TStampJob& Job, const std::string& Reason) {
  TStampResult Result;
  Result.Outcome = TStampOutcome::Failed;
  Result.Message = DisplayName(Job.Input) + ": " + Reason;
  return Result;
}

TStampResult Failure(const TStampJob& Job, TProblem Problem) { return Failure(Job, imagefile::ProblemText(Problem)); }

}  // namespace

std::string OutputExistsReason(const TPath& Output) {
  return std::string(imagefile::ProblemText(TProblem::OutputExists)) + ": " + DisplayName(Output) +
         " (--overwrite replaces it)";
}

TStampResult StampFile(const TStampJob& Job, const TStampOptions& Options, TStampTimings* Timings) {
  TStepClock Clock(Timings);
  // The reason a file cannot be stamped comes from the file system and the file's bytes: GDI+
  // gives one status for all of them.
  std::vector<uint8_t> Source;
  TProblem Problem = TProblem::None;
  if (!imagefile::ReadWholeFile(Job.Input, Source, Problem)) return Failure(Job, Problem);
  imagefile::THeaderInfo Info;
  Problem = imagefile::InspectImage(Source.data(), Source.size(), Options.MaxPixels, Info);
  if (Problem != TProblem::None) return Failure(Job, Problem);
  // Recognised and checked, but not decoded through GDI+ (neither libgdiplus nor Windows' own
  // codecs read it).
  if (Info.Format == TImageFormat::WebP) return Failure(Job, TProblem::Unsupported);
  Clock.Done(&TStampTimings::Read);

  TOutputFormat Format = Job.Format;
  if (Format == TOutputFormat::Keep && !WritableFormat(Info.Format, Format))
    return Failure(Job, std::string(imagefile::FormatName(Info.Format)) +
                            " cannot be written; choose an output format with --format (jpg, png, bmp or tiff)");

  // A percentage or --canvas can ask for a text larger than the drawing honours on this image (the
  // shorter side, all the metrics depend on, is the same upright or not).
  const float EmSize = ScaleForImage(Options, Info.Width, Info.Height).EmSize;
  if (!DrawsNothing(Options) && EmSize > MaxEmSize)
    return Failure(Job, "its text would be " + std::to_string(static_cast<uint64_t>(EmSize)) +
                            " pixels high, above the " + std::to_string(static_cast<uint64_t>(MaxEmSize)) +
                            " the drawing honours; give a smaller --size");

  imagefile::TFileId InputId, OutputId;
  const bool OutputThere = imagefile::GetFileId(Job.Output, OutputId);
  if (OutputThere && imagefile::GetFileId(Job.Input, InputId) && InputId == OutputId)
    return Failure(Job, "the output " + DisplayName(Job.Output) + " is the input itself");
  if (OutputThere && !Options.Overwrite)
    return Failure(Job, OutputExistsReason(Job.Output));

  TImage Image;
  {
    TGdiplusFileName Name;
    if (!Name.Open(Job.Input)) return Failure(Job, TProblem::Unreadable);
    if (GdipLoadImageFromFile(Name.Name(), Image.Out()) != Ok || !Image.Get()) return Failure(Job, TProblem::Corrupt);
  }
  Clock.Done(&TStampTimings::Decode);
  TStampResult Result;
  const UINT Frames = FrameCount(Image.Get());
  if (Frames > 1)
    Result.Note = DisplayName(Job.Input) + ": " + std::to_string(Frames) + " frames; only the first is stamped";

  UINT Width = 0, Height = 0;
  if (GdipGetImageWidth(Image.Get(), &Width) != Ok || GdipGetImageHeight(Image.Get(), &Height) != Ok || !Width ||
      !Height)
    return Failure(Job, TProblem::Corrupt);
  // Turned before it is converted: libgdiplus's RotateFlip frees the pixels of a 24-bit or
  // premultiplied bitmap that has had a graphics (as a converted copy has), then reads and frees
  // them again through the surface that graphics left. Wine's refuses images of fewer than 8 bits
  // a pixel; those are turned once converted, which Wine allows.
  const uint16_t Orientation = OrientationOfDecoded(Info);
  const bool TurnedFirst = Orientation < 2 || TurnUpright(Image, Orientation, Width, Height);
  if (!MakeDrawable(Image, Width, Height, Frames > 1, Info.PaletteSize))
    return Failure(Job, "cannot convert its pixels for drawing");
  if (!TurnedFirst && !TurnUpright(Image, Orientation, Width, Height)) return Failure(Job, "cannot turn it upright");
  Clock.Done(&TStampTimings::Orient);

  GpGraphics* Graphics = nullptr;
  GpStatus Status = GdipGetImageGraphicsContext(Image.Get(), &Graphics);
  if (Status == Ok) {
    Status = DrawStamp(Graphics, Width, Height, Options);
    GdipDeleteGraphics(Graphics);
  }
  if (Status != Ok) return Failure(Job, "drawing failed (GDI+ status " + std::to_string(static_cast<int>(Status)) + ")");
  RemovePropertyItems(Image.Get());
  Clock.Done(&TStampTimings::Draw);

  std::vector<uint8_t> Encoded;
  Status = Encode(Image.Get(), Format, Options.Quality, Encoded);
  Image.Reset(nullptr);
  imagefile::THeaderInfo Written;
  if (Status != Ok || Encoded.empty())
    return Failure(Job, "the encoder failed (GDI+ status " + std::to_string(static_cast<int>(Status)) + ")");
  if (imagefile::InspectImage(Encoded.data(), Encoded.size(), UINT64_MAX, Written) != TProblem::None)
    return Failure(Job, "the encoder wrote an image that is not whole");
  Clock.Done(&TStampTimings::Encode);

  if (Format == TOutputFormat::Jpeg) {
    // JPEG to JPEG keeps the source's metadata, set upright; anything the encoder wrote of its
    // own goes in every case.
    imagefile::TJpegMetadata Metadata;
    if (Info.Format == TImageFormat::Jpeg && !Options.StripMetadata &&
        imagefile::ExtractJpegMetadata(Source.data(), Source.size(), Metadata))
      imagefile::NormaliseJpegMetadata(Metadata, Width, Height);
    std::vector<uint8_t> Spliced;
    if (!imagefile::SpliceJpegMetadata(Encoded, Metadata, Spliced))
      return Failure(Job, "cannot carry its metadata over to the output");
    Encoded.swap(Spliced);
  }
  const std::string CannotWrite =
      std::string(imagefile::ProblemText(TProblem::CannotWrite)) + " " + DisplayName(Job.Output);
  TTempFile Temp;
  if (!Temp.Create(Job.Output)) return Failure(Job, CannotWrite);
  if (!imagefile::WriteDurably(Temp.Path(), Encoded.data(), Encoded.size(), &Problem))
    return Failure(Job, Problem == TProblem::NoSpace ? CannotWrite + ": " + imagefile::ProblemText(Problem)
                                                     : CannotWrite);
  switch (imagefile::CommitTemp(Temp.Path(), Job.Output, Options.Overwrite)) {
    case imagefile::TCommit::Done:
      Temp.Committed();
      Clock.Done(&TStampTimings::Write);
      Result.Outcome = TStampOutcome::Stamped;
      return Result;
    case imagefile::TCommit::Exists:
      return Failure(Job, OutputExistsReason(Job.Output));
    case imagefile::TCommit::Failed: break;
  }
  return Failure(Job, CannotWrite);
}

}  // namespace lumstamp

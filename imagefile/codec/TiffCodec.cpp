// TIFF through libtiff: the first page read from memory (striped or tiled, 1 to 16 bits, grey, RGB,
// palette, with alpha) and RGB(A) written with LZW into memory; libtiff's messages kept, never printed.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "imagefile/codec/CmykToSrgb.h"
#include "imagefile/codec/CodecSupport.h"
#include "imagefile/codec/Formats.h"

namespace imagefile {

namespace {

// The file libtiff reads (Data, mapped whole) or writes (Out, grown as it goes).
struct TMemoryFile {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  std::vector<uint8_t>* Out = nullptr;
  uint64_t Pos = 0;

  const uint8_t* Bytes() const { return Out ? Out->data() : Data; }
  uint64_t Length() const { return Out ? Out->size() : Size; }
};

TMemoryFile& FileOf(thandle_t Handle) { return *static_cast<TMemoryFile*>(Handle); }

tmsize_t ReadProc(thandle_t Handle, void* Buffer, tmsize_t Count) {
  TMemoryFile& File = FileOf(Handle);
  if (Count < 0 || File.Pos >= File.Length()) return 0;
  const uint64_t N = std::min<uint64_t>(uint64_t(Count), File.Length() - File.Pos);
  std::memcpy(Buffer, File.Bytes() + File.Pos, size_t(N));
  File.Pos += N;
  return tmsize_t(N);
}

tmsize_t WriteProc(thandle_t Handle, void* Buffer, tmsize_t Count) {
  TMemoryFile& File = FileOf(Handle);
  if (!File.Out || Count < 0) return -1;
  const uint64_t End = File.Pos + uint64_t(Count);
  if (End > File.Out->size()) File.Out->resize(size_t(End), 0);
  std::memcpy(File.Out->data() + File.Pos, Buffer, size_t(Count));
  File.Pos = End;
  return Count;
}

toff_t SeekProc(thandle_t Handle, toff_t Offset, int Whence) {
  TMemoryFile& File = FileOf(Handle);
  const uint64_t Base = Whence == SEEK_CUR ? File.Pos : Whence == SEEK_END ? File.Length() : 0;
  File.Pos = Base + Offset;
  return File.Pos;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t Handle) { return FileOf(Handle).Length(); }

// A file being read is already in memory: libtiff takes its strips from there without copying.
int MapProc(thandle_t Handle, void** Base, toff_t* Size) {
  TMemoryFile& File = FileOf(Handle);
  if (File.Out) return 0;
  *Base = const_cast<uint8_t*>(File.Data);
  *Size = File.Size;
  return 1;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// What libtiff said about one file. Warnings while the directory is read (unknown or unsorted tags)
// do not stop a file; a warning while its pixels are decoded does.
struct TMessages {
  std::string Error, Warning;
  bool Decoding = false;
  bool DecodeWarning = false;
};

void Record(std::string& To, const char* Module, const char* Format, va_list Args) {
  if (!To.empty()) return;  // the first message says most
  char Text[512];
  std::vsnprintf(Text, sizeof Text, Format, Args);
  To = Module && *Module ? std::string(Module) + ": " + Text : std::string(Text);
}

int OnError(TIFF*, void* User, const char* Module, const char* Format, va_list Args) {
  Record(static_cast<TMessages*>(User)->Error, Module, Format, Args);
  return 1;  // handled: nothing reaches libtiff's default handler (stderr)
}

int OnWarning(TIFF*, void* User, const char* Module, const char* Format, va_list Args) {
  TMessages& Messages = *static_cast<TMessages*>(User);
  if (Messages.Decoding && !Messages.DecodeWarning) {
    Messages.DecodeWarning = true;
    Messages.Warning.clear();
  }
  Record(Messages.Warning, Module, Format, Args);
  return 1;
}

// libtiff's words for data that stops short, as opposed to data that is wrong.
TProblem ProblemOf(const std::string& Text) {
  for (const char* Short : {"Not enough data", "Read error", "Cannot read", "Can not read", "Premature", "end of file", "EOF"})
    if (Text.find(Short) != std::string::npos) return TProblem::Truncated;
  return TProblem::Corrupt;
}

TCodecResult Failure(const TMessages& Messages, TProblem Otherwise) {
  const std::string& Text = Messages.Error.empty() ? Messages.Warning : Messages.Error;
  return {Text.empty() ? Otherwise : ProblemOf(Text), Text};
}

// Opens Data with handlers that keep libtiff's messages in Messages.
TIFF* Open(TMemoryFile& File, const char* Mode, TMessages& Messages) {
  TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
  if (!Options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(Options, OnError, &Messages);
  TIFFOpenOptionsSetWarningHandlerExtR(Options, OnWarning, &Messages);
  TIFF* Tif = TIFFClientOpenExt("TIFF", Mode, &File, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, Options);
  TIFFOpenOptionsFree(Options);
  return Tif;
}

struct TTiffCloser {
  TIFF* Tif;
  ~TTiffCloser() {
    if (Tif) TIFFClose(Tif);
  }
};

// libtiff premultiplies unassociated alpha as it unpacks RGBA; these keep the samples as stored, so
// that nothing is lost to premultiplying and dividing again.
void PutUnassociated8(TIFFRGBAImage* Image, uint32_t* To, uint32_t, uint32_t, uint32_t Width, uint32_t Height,
                      int32_t FromSkew, int32_t ToSkew, unsigned char* From) {
  const int Samples = Image->samplesperpixel;
  for (; Height > 0; --Height) {
    for (uint32_t X = 0; X < Width; ++X, From += Samples)
      *To++ = uint32_t(From[0]) | uint32_t(From[1]) << 8 | uint32_t(From[2]) << 16 | uint32_t(From[3]) << 24;
    To += ToSkew;
    From += FromSkew * Samples;
  }
}

void PutUnassociated16(TIFFRGBAImage* Image, uint32_t* To, uint32_t, uint32_t, uint32_t Width, uint32_t Height,
                       int32_t FromSkew, int32_t ToSkew, unsigned char* FromBytes) {
  const int Samples = Image->samplesperpixel;
  const uint16_t* From = reinterpret_cast<const uint16_t*>(FromBytes);
  auto Narrow = [](uint16_t V) { return (uint32_t(V) * 255 + 32767) / 65535; };
  for (; Height > 0; --Height) {
    for (uint32_t X = 0; X < Width; ++X, From += Samples)
      *To++ = Narrow(From[0]) | Narrow(From[1]) << 8 | Narrow(From[2]) << 16 | Narrow(From[3]) << 24;
    To += ToSkew;
    From += FromSkew * Samples;
  }
}

// 16-bit grey (with its alpha, which libtiff's own routine drops): libtiff's routine steps between a
// partial tile's rows by samples where it must step by bytes, and reads the wrong row.
void PutGrey16(TIFFRGBAImage* Image, uint32_t* To, uint32_t, uint32_t, uint32_t Width, uint32_t Height,
               int32_t FromSkew, int32_t ToSkew, unsigned char* FromBytes) {
  const int Samples = Image->samplesperpixel;
  const bool Alpha = Image->alpha != 0 && Samples >= 2;
  const uint16_t* From = reinterpret_cast<const uint16_t*>(FromBytes);
  for (; Height > 0; --Height) {
    for (uint32_t X = 0; X < Width; ++X, From += Samples) {
      const uint32_t Grey = Image->BWmap[From[0] >> 8][0];
      *To++ = Alpha ? (Grey & 0x00FFFFFF) | uint32_t(From[1] >> 8) << 24 : Grey;
    }
    To += ToSkew;
    From += FromSkew * Samples;
  }
}

// libtiff's decoding state with the CMYK conversion beside it: the put routine is handed the first.
struct TCmykImage {
  TIFFRGBAImage Image{};
  TCmykToSrgb Converter;
  std::vector<uint8_t> Row;
};

// 8-bit CMYK rows (any extra samples ignored) into ABGR words through the converter.
void PutCmyk8(TIFFRGBAImage* Image, uint32_t* To, uint32_t, uint32_t, uint32_t Width, uint32_t Height,
              int32_t FromSkew, int32_t ToSkew, unsigned char* From) {
  auto& Cmyk = *reinterpret_cast<TCmykImage*>(Image);
  const int Samples = Image->samplesperpixel;
  Cmyk.Row.resize(size_t(Width) * 7);  // packed CMYK, then the BGR result
  uint8_t* Packed = Cmyk.Row.data();
  uint8_t* Bgr = Packed + size_t(Width) * 4;
  for (; Height > 0; --Height) {
    for (uint32_t X = 0; X < Width; ++X, From += Samples) std::memcpy(Packed + X * 4, From, 4);
    Cmyk.Converter.ConvertRow(Packed, Bgr, Width);
    for (uint32_t X = 0; X < Width; ++X)
      *To++ = 0xFF000000u | uint32_t(Bgr[X * 3]) << 16 | uint32_t(Bgr[X * 3 + 1]) << 8 | Bgr[X * 3 + 2];
    To += ToSkew;
    From += FromSkew * Samples;
  }
}

uint8_t Unpremultiply(uint8_t Value, uint8_t Alpha) {
  if (Alpha == 0 || Alpha == 255) return Value;
  return uint8_t(std::min(255, (Value * 255 + Alpha / 2) / Alpha));
}

// Turns the ABGR words TIFFRGBAImageGet left in Pixels (Width x Height, 4 bytes each, no padding)
// into the buffer's own layout in place: each pixel is read before anything is written over it.
void ConvertInPlace(TPixelBuffer& Pixels, bool Alpha, bool Premultiplied) {
  const uint32_t Width = Pixels.Width, Height = Pixels.Height;
  uint8_t* Base = Pixels.Bytes.data();
  if (Alpha) {
    for (size_t I = 0, N = size_t(Width) * Height; I < N; ++I) {
      uint8_t* P = Base + I * 4;  // R, G, B, A in memory as libtiff packs them
      const uint8_t R = P[0], G = P[1], B = P[2], A = P[3];
      P[0] = Premultiplied ? Unpremultiply(B, A) : B;
      P[1] = Premultiplied ? Unpremultiply(G, A) : G;
      P[2] = Premultiplied ? Unpremultiply(R, A) : R;
    }
    return;
  }
  const size_t Stride = TPixelBuffer::StrideFor(Width, TPixelLayout::Bgr);  // never more than Width * 4
  for (uint32_t Y = 0; Y < Height; ++Y) {
    const uint8_t* In = Base + size_t(Y) * Width * 4;
    uint8_t* Out = Base + size_t(Y) * Stride;
    for (uint32_t X = 0; X < Width; ++X, In += 4, Out += 3) {
      const uint8_t R = In[0], G = In[1], B = In[2];
      Out[0] = B;
      Out[1] = G;
      Out[2] = R;
    }
    std::fill(Out, Base + size_t(Y + 1) * Stride, uint8_t(0));
  }
  Pixels.Reset(Width, Height, TPixelLayout::Bgr);  // shrinks to the Bgr rows just written
}

// The most bytes a compression gives for one byte of data: Deflate 1,032; LZW 4,096 for a code of at
// least 9 bits; PackBits 128 for 2. 0 where it is not bounded here (no compression, whose strips
// libtiff checks itself; CCITT and JPEG, which can code a whole row in a few bits).
uint64_t MostBytesPerByte(uint16_t Compression) {
  switch (Compression) {
    case COMPRESSION_ADOBE_DEFLATE: case COMPRESSION_DEFLATE: return 1032;
    case COMPRESSION_LZW: return 4096 * 8 / 9 + 1;
    case COMPRESSION_PACKBITS: return 64;
    default: return 0;
  }
}

TColourModel ModelOf(uint16_t Photometric) {
  switch (Photometric) {
    case PHOTOMETRIC_MINISWHITE: case PHOTOMETRIC_MINISBLACK: return TColourModel::Grey;
    case PHOTOMETRIC_PALETTE: return TColourModel::Palette;
    case PHOTOMETRIC_SEPARATED: return TColourModel::Cmyk;
    default: return TColourModel::Rgb;
  }
}

}  // namespace

// Read with TIFFRGBAImage: it knows every photometric, depth, planar layout and subsampling libtiff
// reads; its raster of 4-byte words is our own buffer, converted in place afterwards, so the page
// costs 4 bytes a pixel and one strip or tile row of libtiff's.
TCodecResult DecodeTiff(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels) {
  Info.Format = TImageFormat::Tiff;
  TMessages Messages;
  TMemoryFile File{Data, Size, nullptr, 0};
  TTiffCloser Tif{Open(File, "r", Messages)};
  if (!Tif.Tif) return Failure(Messages, TProblem::Corrupt);

  uint32_t Width = 0, Height = 0;
  TIFFGetField(Tif.Tif, TIFFTAG_IMAGEWIDTH, &Width);
  TIFFGetField(Tif.Tif, TIFFTAG_IMAGELENGTH, &Height);
  Info.Width = Width;
  Info.Height = Height;
  if (Width == 0 || Height == 0) return {TProblem::Corrupt, "no image size"};
  if (ExceedsPixelLimit(Width, Height, MaxPixels)) return {TProblem::TooManyPixels, {}};

  uint16_t Orientation = ORIENTATION_TOPLEFT, Photometric = PHOTOMETRIC_MINISBLACK, Bits = 1;
  TIFFGetFieldDefaulted(Tif.Tif, TIFFTAG_ORIENTATION, &Orientation);
  TIFFGetFieldDefaulted(Tif.Tif, TIFFTAG_BITSPERSAMPLE, &Bits);
  TIFFGetField(Tif.Tif, TIFFTAG_PHOTOMETRIC, &Photometric);
  Info.Orientation = Orientation >= 1 && Orientation <= 8 ? Orientation : 1;
  Info.BitsPerChannel = uint8_t(Bits);
  Info.Model = ModelOf(Photometric);
  // Only whether another page follows, not how many: counting would read every page's directory.
  Info.Frames = TIFFLastDirectory(Tif.Tif) ? 1 : 2;
  uint32_t IccSize = 0;
  void* Icc = nullptr;
  if (TIFFGetField(Tif.Tif, TIFFTAG_ICCPROFILE, &IccSize, &Icc) && Icc && IccSize)
    Info.Icc.assign(static_cast<const uint8_t*>(Icc), static_cast<const uint8_t*>(Icc) + IccSize);

  // Every strip or tile must lie within the file before anything is decoded, and together hold enough
  // data for the page at their compression's best: a few KB claiming 17,000 x 17,000 fails here, before
  // the buffer (and libtiff's own strip buffers, which it fills out when the data ends early).
  const bool Tiled = TIFFIsTiled(Tif.Tif);
  const uint32_t Striles = Tiled ? TIFFNumberOfTiles(Tif.Tif) : TIFFNumberOfStrips(Tif.Tif);
  uint64_t DataBytes = 0;
  for (uint32_t I = 0; I < Striles; ++I) {
    const uint64_t Offset = TIFFGetStrileOffset(Tif.Tif, I), Bytes = TIFFGetStrileByteCount(Tif.Tif, I);
    if (Offset > Size || Bytes > Size - Offset) return {TProblem::Truncated, "a strip or tile lies past the file's end"};
    DataBytes += Bytes;
  }
  uint16_t Compression = COMPRESSION_NONE, Planar = PLANARCONFIG_CONTIG, Samples = 1;
  TIFFGetFieldDefaulted(Tif.Tif, TIFFTAG_COMPRESSION, &Compression);
  TIFFGetFieldDefaulted(Tif.Tif, TIFFTAG_PLANARCONFIG, &Planar);
  TIFFGetFieldDefaulted(Tif.Tif, TIFFTAG_SAMPLESPERPIXEL, &Samples);
  const uint64_t PageBytes = Tiled ? TIFFTileSize64(Tif.Tif) * Striles
                                   : TIFFScanlineSize64(Tif.Tif) * Height * (Planar == PLANARCONFIG_SEPARATE ? Samples : 1);
  if (const uint64_t Most = MostBytesPerByte(Compression); Most && PageBytes / Most > DataBytes)
    return {TProblem::Corrupt, "too little image data for the image's size"};

  // libtiff puts CMYK through its own conversion at 8 bits a sample only.
  if (Photometric == PHOTOMETRIC_SEPARATED && Bits != 8) return {TProblem::Unsupported, "CMYK of 16 bits a sample"};
  char Why[1024] = "";
  if (!TIFFRGBAImageOK(Tif.Tif, Why)) return {TProblem::Unsupported, Why};
  TCmykImage Cmyk;
  TIFFRGBAImage& Image = Cmyk.Image;
  if (!TIFFRGBAImageBegin(&Image, Tif.Tif, 1, Why)) return {TProblem::Corrupt, Why};
  // Rows as stored, top first: the orientation is reported, and applied once, by the caller.
  Image.orientation = ORIENTATION_TOPLEFT;
  Image.req_orientation = ORIENTATION_TOPLEFT;
  const bool Alpha = Image.alpha != 0 && Image.photometric != PHOTOMETRIC_SEPARATED;
  bool Premultiplied = Image.alpha == EXTRASAMPLE_ASSOCALPHA;
  if (Image.alpha == EXTRASAMPLE_UNASSALPHA && Image.isContig && Image.photometric == PHOTOMETRIC_RGB &&
      Image.samplesperpixel >= 4 && (Image.bitspersample == 8 || Image.bitspersample == 16))
    Image.put.contig = Image.bitspersample == 8 ? PutUnassociated8 : PutUnassociated16;
  else if (Image.isContig && Image.bitspersample == 16 &&
           (Image.photometric == PHOTOMETRIC_MINISBLACK || Image.photometric == PHOTOMETRIC_MINISWHITE))
    Image.put.contig = PutGrey16;
  else if (Image.alpha == EXTRASAMPLE_UNASSALPHA && Image.photometric == PHOTOMETRIC_RGB)
    Premultiplied = true;  // libtiff premultiplied it
  else if (Image.photometric == PHOTOMETRIC_SEPARATED && Image.isContig && Image.bitspersample == 8) {
    // CMYK through its profile, as a CMYK JPEG is (libtiff's own conversion is the formula only).
    Cmyk.Converter.Prepare(Info.Icc, false);
    Image.put.contig = PutCmyk8;
  }
  Info.Alpha = Alpha;

  Pixels.Reset(Width, Height, TPixelLayout::Bgra);
  Messages.Decoding = true;
  const int Got = TIFFRGBAImageGet(&Image, reinterpret_cast<uint32_t*>(Pixels.Bytes.data()), Width, Height);
  TIFFRGBAImageEnd(&Image);
  if (!Got || !Messages.Error.empty() || Messages.DecodeWarning) return Failure(Messages, TProblem::Corrupt);
  ConvertInPlace(Pixels, Alpha, Premultiplied);
  return {};
}

// RGB or RGBA (unassociated alpha), 8 bits, LZW with the horizontal predictor: LZW because every TIFF
// reader has it (Deflate would be smaller, but not every viewer reads it). No date or software tag,
// so the same pixels give the same bytes.
TCodecResult EncodeTiff(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out) {
  Out.clear();
  TMessages Messages;
  TMemoryFile File{nullptr, 0, &Out, 0};
  TTiffCloser Tif{Open(File, "wl", Messages)};
  if (!Tif.Tif) return Failure(Messages, TProblem::CannotWrite);
  const bool Alpha = Pixels.Layout == TPixelLayout::Bgra;
  const uint16_t Samples = Alpha ? 4 : 3;
  TIFFSetField(Tif.Tif, TIFFTAG_IMAGEWIDTH, Pixels.Width);
  TIFFSetField(Tif.Tif, TIFFTAG_IMAGELENGTH, Pixels.Height);
  TIFFSetField(Tif.Tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(Tif.Tif, TIFFTAG_SAMPLESPERPIXEL, Samples);
  TIFFSetField(Tif.Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(Tif.Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(Tif.Tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(Tif.Tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(Tif.Tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(Tif.Tif, 0));
  if (Alpha) {
    const uint16_t Extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(Tif.Tif, TIFFTAG_EXTRASAMPLES, 1, Extra);
  }
  if (Settings.Icc && !Settings.Icc->empty())
    TIFFSetField(Tif.Tif, TIFFTAG_ICCPROFILE, uint32_t(Settings.Icc->size()), Settings.Icc->data());

  std::vector<uint8_t> Row(size_t(Pixels.Width) * Samples);
  for (uint32_t Y = 0; Y < Pixels.Height; ++Y) {
    const uint8_t* In = Pixels.Row(Y);
    for (size_t X = 0; X < Pixels.Width; ++X, In += Samples) {
      uint8_t* P = Row.data() + X * Samples;
      P[0] = In[2];
      P[1] = In[1];
      P[2] = In[0];
      if (Alpha) P[3] = In[3];
    }
    if (TIFFWriteScanline(Tif.Tif, Row.data(), Y, 0) < 0) return Failure(Messages, TProblem::CannotWrite);
  }
  if (!TIFFWriteDirectory(Tif.Tif) || !Messages.Error.empty()) return Failure(Messages, TProblem::CannotWrite);
  return {};
}

}  // namespace imagefile

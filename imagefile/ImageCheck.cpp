// Header sizes and structure checks for each readable format, and the problems' plain words.
#include "imagefile/ImageCheck.h"

#include <cstring>
#include <utility>

#include "imagefile/BmpHeader.h"
#include "imagefile/Bytes.h"
#include "imagefile/Exif.h"
#include "imagefile/JpegReader.h"
#include "imagefile/TiffView.h"

namespace imagefile {

const char* ProblemText(TProblem Problem) {
  switch (Problem) {
    case TProblem::None: return "ok";
    case TProblem::NotFound: return "not found";
    case TProblem::NotAFile: return "not a file";
    case TProblem::Empty: return "empty";
    case TProblem::Unreadable: return "cannot read";
    case TProblem::NotAnImage: return "not an image";
    case TProblem::Truncated: return "truncated";
    case TProblem::Corrupt: return "corrupt";
    case TProblem::Unsupported: return "unsupported format";
    case TProblem::TooManyPixels: return "too many pixels";
    case TProblem::OutputExists: return "output exists";
    case TProblem::CannotWrite: return "cannot write";
    case TProblem::SameAsInput: return "output is one of the inputs";
    case TProblem::NoSpace: return "no space left on device";
  }
  return "unknown problem";
}

namespace {

bool TooMany(uint64_t Width, uint64_t Height, uint64_t MaxPixels) { return Width * Height > MaxPixels; }

// The file's EXIF block at Block (Size bytes of Data's) and the orientation it says.
void FoundExif(const uint8_t* Data, const uint8_t* Block, size_t Size, THeaderInfo& Info) {
  Info.ExifOffset = size_t(Block - Data);
  Info.ExifSize = Size;
  Info.Orientation = ReadOrientation(TTiffView(Block, Size));
}

// [SECTION] JPEG

TProblem InspectJpeg(const uint8_t* Data, size_t Size, uint64_t MaxPixels, THeaderInfo& Info) {
  TJpegReader Reader(Data, Size);
  TJpegSegment S;
  bool SawFrame = false, SawExif = false;
  while (Reader.Next(S)) {
    if (IsJpegFrameMarker(S.Marker) && !SawFrame) {
      SawFrame = true;
      if (S.PayloadSize < 6) return TProblem::Corrupt;
      Info.Height = LoadBE16(S.Payload + 1);
      Info.Width = LoadBE16(S.Payload + 3);
      if (Info.Width == 0) return TProblem::Corrupt;
      // A height of 0 defers it to a DNL marker after the first scan, which common decoders refuse.
      if (Info.Height == 0) return TProblem::Unsupported;
      if (TooMany(Info.Width, Info.Height, MaxPixels)) return TProblem::TooManyPixels;
    } else if (S.Marker == JpegApp1 && !SawExif && IsExifPayload(S.Payload, S.PayloadSize)) {
      SawExif = true;
      FoundExif(Data, S.Payload + ExifIdSize, S.PayloadSize - ExifIdSize, Info);
    }
  }
  return Reader.Fault();
}

// [SECTION] PNG

bool ValidPngDepth(uint8_t ColorType, uint8_t Depth) {
  switch (ColorType) {
    case 0: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8 || Depth == 16;
    case 3: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8;
    case 2: case 4: case 6: return Depth == 8 || Depth == 16;
    default: return false;
  }
}

bool IsChunkType(const uint8_t* Type) {
  for (int I = 0; I < 4; ++I) {
    const uint8_t C = Type[I] & ~0x20;  // upper case
    if (C < 'A' || C > 'Z') return false;
  }
  return true;
}

// Walks the chunks (length, type, data, CRC) from IHDR to IEND; the CRCs are left to the decoder.
// The orientation is the first eXIf chunk's (a TIFF block, as JPEG's APP1 holds after its identifier).
TProblem InspectPng(const uint8_t* Data, size_t Size, uint64_t MaxPixels, THeaderInfo& Info) {
  size_t Pos = 8;
  bool First = true, SawData = false, SawExif = false;
  for (;;) {
    if (Size - Pos < 8) return TProblem::Truncated;
    const uint32_t Length = LoadBE32(Data + Pos);
    const uint8_t* Type = Data + Pos + 4;
    if (Length > 0x7FFFFFFF || !IsChunkType(Type)) return TProblem::Corrupt;
    const bool IsHeader = std::memcmp(Type, "IHDR", 4) == 0;
    if (First != IsHeader) return TProblem::Corrupt;
    if (IsHeader) {
      if (Length != 13) return TProblem::Corrupt;
      if (Size - Pos < 8 + 13) return TProblem::Truncated;
      const uint8_t* H = Data + Pos + 8;
      Info.Width = LoadBE32(H);
      Info.Height = LoadBE32(H + 4);
      if (Info.Width == 0 || Info.Height == 0 || Info.Width > 0x7FFFFFFF || Info.Height > 0x7FFFFFFF ||
          !ValidPngDepth(H[9], H[8]))
        return TProblem::Corrupt;
      if (TooMany(Info.Width, Info.Height, MaxPixels)) return TProblem::TooManyPixels;
    }
    if (Size - Pos - 8 < uint64_t(Length) + 4) return TProblem::Truncated;
    First = false;
    if (std::memcmp(Type, "IDAT", 4) == 0) SawData = true;
    if (std::memcmp(Type, "acTL", 4) == 0) Info.MultiFrame = true;
    if (std::memcmp(Type, "PLTE", 4) == 0) Info.PaletteSize = Length / 3;
    if (std::memcmp(Type, "eXIf", 4) == 0 && !SawExif) {
      SawExif = true;
      FoundExif(Data, Data + Pos + 8, Length, Info);
    }
    if (std::memcmp(Type, "IEND", 4) == 0) return SawData ? TProblem::None : TProblem::Corrupt;
    Pos += 12 + size_t(Length);
  }
}

// [SECTION] BMP

TProblem InspectBmp(const uint8_t* Data, size_t Size, uint64_t MaxPixels, THeaderInfo& Info) {
  TBmpHeader Header;
  const TProblem Problem = ReadBmpHeader(Data, Size, MaxPixels, Header);
  Info.Width = Header.Width;
  Info.Height = Header.Height;
  return Problem;
}

// [SECTION] GIF

// Steps over a chain of data sub-blocks ending with an empty one; false when the data ends first.
bool SkipSubBlocks(const uint8_t* Data, size_t Size, size_t& Pos) {
  while (Pos < Size) {
    const uint8_t Length = Data[Pos++];
    if (Length == 0) return true;
    if (Size - Pos < Length) return false;
    Pos += Length;
  }
  return false;
}

// Walks the blocks to the trailer, checking the first frame's size too: it may be larger than the screen.
// Later frames are never decoded, so their sizes do not count.
TProblem InspectGif(const uint8_t* Data, size_t Size, uint64_t MaxPixels, THeaderInfo& Info) {
  if (Size < 13) return TProblem::Truncated;
  Info.Width = LoadLE16(Data + 6);
  Info.Height = LoadLE16(Data + 8);
  if (TooMany(Info.Width, Info.Height, MaxPixels)) return TProblem::TooManyPixels;
  size_t Pos = 13;
  if (Data[10] & 0x80) Pos += 3u << ((Data[10] & 7) + 1);
  int Frames = 0;
  for (;;) {
    if (Pos >= Size) return TProblem::Truncated;
    const uint8_t Block = Data[Pos++];
    if (Block == 0x3B) return Frames > 0 ? TProblem::None : TProblem::Corrupt;
    if (Block == 0x21) {  // extension: label, then sub-blocks
      if (Pos >= Size) return TProblem::Truncated;
      ++Pos;
    } else if (Block == 0x2C) {  // image descriptor, local colour table, LZW code size, sub-blocks
      if (Size - Pos < 9) return TProblem::Truncated;
      const uint32_t Width = LoadLE16(Data + Pos + 4), Height = LoadLE16(Data + Pos + 6);
      if (Frames == 0 && TooMany(Width, Height, MaxPixels)) return TProblem::TooManyPixels;
      if (Info.Width == 0 || Info.Height == 0) {
        Info.Width = Width;
        Info.Height = Height;
      }
      const uint8_t Flags = Data[Pos + 8];
      Pos += 9;
      if (Flags & 0x80) Pos += 3u << ((Flags & 7) + 1);
      if (Pos >= Size) return TProblem::Truncated;
      ++Pos;
      if (++Frames > 1) Info.MultiFrame = true;
    } else {
      return TProblem::Corrupt;
    }
    if (!SkipSubBlocks(Data, Size, Pos)) return TProblem::Truncated;
  }
}

// [SECTION] TIFF

// The strips' or tiles' data must lie within the file (libtiff writers often put the IFD last,
// so a cut file usually loses its IFD first, which reads as truncated too).
TProblem CheckTiffData(const TTiffView& Tiff, uint32_t Ifd) {
  for (const auto& [OffsetsTag, CountsTag] : {std::pair<uint16_t, uint16_t>{273, 279}, {324, 325}}) {
    TTiffEntry Offsets, Counts;
    if (!Tiff.Find(Ifd, OffsetsTag, Offsets) || !Tiff.Find(Ifd, CountsTag, Counts)) continue;
    if (Offsets.Count != Counts.Count) return TProblem::Corrupt;
    for (uint32_t I = 0; I < Offsets.Count; ++I) {
      uint32_t Offset = 0, Bytes = 0;
      if (!Tiff.Value(Offsets, I, Offset) || !Tiff.Value(Counts, I, Bytes)) return TProblem::Truncated;
      if (!Tiff.InRange(Offset, Bytes)) return TProblem::Truncated;
    }
    return TProblem::None;
  }
  return TProblem::Corrupt;
}

TProblem InspectTiff(const uint8_t* Data, size_t Size, uint64_t MaxPixels, THeaderInfo& Info) {
  const TTiffView Tiff(Data, Size);
  if (!Tiff.Valid()) return TProblem::Unsupported;  // BigTIFF
  const uint32_t Ifd = Tiff.FirstIfd();
  uint16_t Count = 0;
  if (Ifd < 8) return TProblem::Corrupt;
  if (!Tiff.IfdCount(Ifd, Count)) return TProblem::Truncated;
  TTiffEntry Width, Height;
  uint32_t W = 0, H = 0;
  if (!Tiff.Find(Ifd, 256, Width) || !Tiff.Find(Ifd, 257, Height) || !Tiff.Value(Width, 0, W) ||
      !Tiff.Value(Height, 0, H) || W == 0 || H == 0)
    return TProblem::Corrupt;
  Info.Width = W;
  Info.Height = H;
  if (TooMany(W, H, MaxPixels)) return TProblem::TooManyPixels;
  FoundExif(Data, Data, Size, Info);
  const size_t NextField = TTiffView::NextIfdField(Ifd, Count);
  if (Tiff.InRange(NextField, 4) && Tiff.U32(NextField) != 0) Info.MultiFrame = true;
  return CheckTiffData(Tiff, Ifd);
}

// [SECTION] ICO

// The directory's largest image; each image's data must lie within the file.
TProblem InspectIco(const uint8_t* Data, size_t Size, uint64_t MaxPixels, THeaderInfo& Info) {
  const uint16_t Count = LoadLE16(Data + 4);
  if (Size - 6 < size_t(Count) * 16) return TProblem::Truncated;
  Info.MultiFrame = Count > 1;
  for (uint16_t I = 0; I < Count; ++I) {
    const uint8_t* E = Data + 6 + size_t(I) * 16;
    const uint32_t Width = E[0] ? E[0] : 256, Height = E[1] ? E[1] : 256;
    if (uint64_t(Width) * Height > uint64_t(Info.Width) * Info.Height) {
      Info.Width = Width;
      Info.Height = Height;
    }
    const uint32_t Bytes = LoadLE32(E + 8), Offset = LoadLE32(E + 12);
    if (Offset > Size || Bytes > Size - Offset) return TProblem::Truncated;
  }
  if (TooMany(Info.Width, Info.Height, MaxPixels)) return TProblem::TooManyPixels;
  return TProblem::None;
}

// [SECTION] WebP

uint32_t LoadLE24(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16; }

// The canvas size from the first chunk: a lossy key frame ("VP8 "), a lossless bitstream ("VP8L")
// or the extended header ("VP8X"). Returns Truncated when the chunk is cut before the size.
TProblem ReadWebpSize(const uint8_t* Chunk, size_t Available, THeaderInfo& Info) {
  const uint8_t* P = Chunk + 8;
  const size_t Have = Available - 8;
  if (std::memcmp(Chunk, "VP8 ", 4) == 0) {
    if (Have < 10) return TProblem::Truncated;
    if ((P[0] & 1) != 0 || P[3] != 0x9D || P[4] != 0x01 || P[5] != 0x2A) return TProblem::Corrupt;  // not a key frame
    Info.Width = LoadLE16(P + 6) & 0x3FFF;
    Info.Height = LoadLE16(P + 8) & 0x3FFF;
  } else if (std::memcmp(Chunk, "VP8L", 4) == 0) {
    if (Have < 5) return TProblem::Truncated;
    if (P[0] != 0x2F) return TProblem::Corrupt;
    const uint32_t Bits = LoadLE32(P + 1);
    Info.Width = (Bits & 0x3FFF) + 1;
    Info.Height = (Bits >> 14 & 0x3FFF) + 1;
  } else if (std::memcmp(Chunk, "VP8X", 4) == 0) {
    if (Have < 10) return TProblem::Truncated;
    Info.Width = LoadLE24(P + 4) + 1;
    Info.Height = LoadLE24(P + 7) + 1;
  } else {
    return TProblem::Corrupt;
  }
  return Info.Width && Info.Height ? TProblem::None : TProblem::Corrupt;
}

// "RIFF", the size of what follows, "WEBP", then chunks (four-character code, size, data padded to
// an even size) to the RIFF's end; each must lie within it, and the file must hold all of it.
TProblem InspectWebp(const uint8_t* Data, size_t Size, uint64_t MaxPixels, THeaderInfo& Info) {
  if (Size < 20) return TProblem::Truncated;
  if (const TProblem Header = ReadWebpSize(Data + 12, Size - 12, Info); Header != TProblem::None) return Header;
  if (TooMany(Info.Width, Info.Height, MaxPixels)) return TProblem::TooManyPixels;
  const uint64_t RiffEnd = 8 + uint64_t(LoadLE32(Data + 4));
  if (RiffEnd < 20) return TProblem::Corrupt;
  if (RiffEnd > Size) return TProblem::Truncated;
  const size_t End = size_t(RiffEnd);
  bool SawImage = false, SawExif = false;
  int Frames = 0;
  for (size_t Pos = 12; Pos < End;) {
    if (End - Pos < 8) return TProblem::Corrupt;
    const uint8_t* Chunk = Data + Pos;
    const size_t Length = LoadLE32(Chunk + 4);
    if (Length > End - Pos - 8) return TProblem::Corrupt;  // runs past the RIFF's end
    if (std::memcmp(Chunk, "VP8 ", 4) == 0 || std::memcmp(Chunk, "VP8L", 4) == 0) SawImage = true;
    if (std::memcmp(Chunk, "ANMF", 4) == 0) {
      SawImage = true;
      ++Frames;
    }
    if (std::memcmp(Chunk, "EXIF", 4) == 0 && !SawExif) {
      SawExif = true;
      const uint8_t* Exif = Chunk + 8;
      size_t ExifSize = Length;
      if (IsExifPayload(Exif, ExifSize)) {  // some writers keep JPEG's identifier
        Exif += ExifIdSize;
        ExifSize -= ExifIdSize;
      }
      FoundExif(Data, Exif, ExifSize, Info);
    }
    Pos += 8 + Length + (Length & 1);
  }
  Info.MultiFrame = Frames > 1;
  return SawImage ? TProblem::None : TProblem::Corrupt;
}

}  // namespace

TProblem InspectImage(const uint8_t* Data, size_t Size, uint64_t MaxPixels, THeaderInfo& Info) {
  Info = THeaderInfo{};
  if (Size == 0) return TProblem::Empty;
  Info.Format = SniffFormat(Data, Size);
  switch (Info.Format) {
    case TImageFormat::Jpeg: return InspectJpeg(Data, Size, MaxPixels, Info);
    case TImageFormat::Png: return InspectPng(Data, Size, MaxPixels, Info);
    case TImageFormat::Bmp: return InspectBmp(Data, Size, MaxPixels, Info);
    case TImageFormat::Gif: return InspectGif(Data, Size, MaxPixels, Info);
    case TImageFormat::Tiff: return InspectTiff(Data, Size, MaxPixels, Info);
    case TImageFormat::Ico: return InspectIco(Data, Size, MaxPixels, Info);
    case TImageFormat::WebP: return InspectWebp(Data, Size, MaxPixels, Info);
    case TImageFormat::Unknown: break;
  }
  return TProblem::NotAnImage;
}

}  // namespace imagefile

// EXIF orientation, pixel dimensions and thumbnail, read and rewritten in the TIFF block in place.
#include "imagefile/Exif.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imagefile/TiffView.h"

namespace imagefile {

namespace {

enum : uint16_t {
  TagOrientation = 0x0112, TagExifIfd = 0x8769, TagGpsIfd = 0x8825, TagInteropIfd = 0xA005,
  TagPixelX = 0xA002, TagPixelY = 0xA003, TagStripOffsets = 0x0111, TagStripBytes = 0x0117,
  TagThumbOffset = 0x0201, TagThumbBytes = 0x0202,
};

// The byte range [Begin, End) an IFD occupies with its out-of-line values; false when unreadable.
bool IfdExtent(const TTiffView& Tiff, uint32_t Ifd, size_t& Begin, size_t& End) {
  uint16_t Count = 0;
  if (!Tiff.IfdCount(Ifd, Count)) return false;
  Begin = Ifd;
  End = TTiffView::NextIfdField(Ifd, Count) + 4;
  for (uint16_t I = 0; I < Count; ++I) {
    size_t Offset = 0, Bytes = 0;
    if (Tiff.ValueSpan(Tiff.Entry(Ifd, I), Offset, Bytes) && Bytes > 4) {
      Begin = std::min(Begin, Offset);
      End = std::max(End, Offset + Bytes);
    }
  }
  return true;
}

// The IFD a pointer tag of Ifd points to, or 0.
uint32_t SubIfd(const TTiffView& Tiff, uint32_t Ifd, uint16_t Tag) {
  TTiffEntry E;
  uint32_t Offset = 0;
  return Tiff.Find(Ifd, Tag, E) && Tiff.Value(E, 0, Offset) ? Offset : 0;
}

// The region of a thumbnail's image data (JPEG or strips) described by IFD1; false when there is none.
bool ThumbnailExtent(const TTiffView& Tiff, uint32_t Ifd1, size_t& Begin, size_t& End) {
  for (const auto& [OffsetTag, BytesTag] : {std::pair<uint16_t, uint16_t>{TagThumbOffset, TagThumbBytes},
                                            {TagStripOffsets, TagStripBytes}}) {
    TTiffEntry Offsets, Counts;
    if (!Tiff.Find(Ifd1, OffsetTag, Offsets) || !Tiff.Find(Ifd1, BytesTag, Counts)) continue;
    bool Any = false;
    for (uint32_t I = 0; I < Offsets.Count && I < Counts.Count; ++I) {
      uint32_t Offset = 0, Bytes = 0;
      if (!Tiff.Value(Offsets, I, Offset) || !Tiff.Value(Counts, I, Bytes)) break;
      // Clamp to the block: a thumbnail running past it is blanked as far as it goes.
      const size_t From = std::min<size_t>(Offset, Tiff.Size());
      const size_t To = From + std::min<size_t>(Bytes, Tiff.Size() - From);
      Begin = Any ? std::min(Begin, From) : From;
      End = Any ? std::max(End, To) : To;
      Any = true;
    }
    if (Any) return true;
  }
  return false;
}

// Unlinks IFD1 and blanks the thumbnail; returns the size to keep: the block is cut where the IFD1
// region starts when it lies after every other IFD and nothing but zero padding follows it.
size_t DropThumbnail(TTiffView& Tiff, uint32_t Ifd0, uint16_t Count0) {
  const size_t NextField = TTiffView::NextIfdField(Ifd0, Count0);
  if (!Tiff.InRange(NextField, 4)) return Tiff.Size();
  const uint32_t Ifd1 = Tiff.U32(NextField);
  if (Ifd1 == 0) return Tiff.Size();
  Tiff.SetU32(NextField, 0);
  size_t Begin = 0, End = 0;
  if (!IfdExtent(Tiff, Ifd1, Begin, End)) return Tiff.Size();
  size_t ThumbBegin = 0, ThumbEnd = 0;
  if (ThumbnailExtent(Tiff, Ifd1, ThumbBegin, ThumbEnd)) {
    std::memset(Tiff.Data() + ThumbBegin, 0, ThumbEnd - ThumbBegin);
    Begin = std::min(Begin, ThumbBegin);
    End = std::max(End, ThumbEnd);
  }
  End = std::min(End, Tiff.Size());
  size_t KeptEnd = 8;
  for (const uint32_t Ifd : {Ifd0, SubIfd(Tiff, Ifd0, TagExifIfd), SubIfd(Tiff, Ifd0, TagGpsIfd),
                             SubIfd(Tiff, SubIfd(Tiff, Ifd0, TagExifIfd), TagInteropIfd)}) {
    size_t From = 0, To = 0;
    if (Ifd != 0 && IfdExtent(Tiff, Ifd, From, To)) KeptEnd = std::max(KeptEnd, To);
  }
  const uint8_t* Data = Tiff.Data();
  const bool OnlyPaddingAfter = std::all_of(Data + End, Data + Tiff.Size(), [](uint8_t B) { return B == 0; });
  return KeptEnd <= Begin && OnlyPaddingAfter ? Begin : Tiff.Size();
}

}  // namespace

bool IsExifPayload(const uint8_t* Payload, size_t Size) {
  return Size >= ExifIdSize + 8 && std::memcmp(Payload, "Exif\0\0", ExifIdSize) == 0;
}

uint16_t ReadOrientation(const TTiffView& Tiff) {
  TTiffEntry E;
  uint32_t Value = 0;
  if (!Tiff.Find(Tiff.FirstIfd(), TagOrientation, E) || !Tiff.Value(E, 0, Value)) return 1;
  return Value >= 1 && Value <= 8 ? uint16_t(Value) : 1;
}

size_t NormaliseExifTiff(uint8_t* Data, size_t Size, uint32_t Width, uint32_t Height) {
  TTiffView Tiff(Data, Size);
  const uint32_t Ifd0 = Tiff.FirstIfd();
  uint16_t Count0 = 0;
  if (!Tiff.IfdCount(Ifd0, Count0)) return Size;
  TTiffEntry E;
  if (Tiff.Find(Ifd0, TagOrientation, E)) Tiff.SetValue(E, 1);
  if (const uint32_t ExifIfd = SubIfd(Tiff, Ifd0, TagExifIfd)) {
    if (Tiff.Find(ExifIfd, TagPixelX, E)) Tiff.SetValue(E, Width);
    if (Tiff.Find(ExifIfd, TagPixelY, E)) Tiff.SetValue(E, Height);
  }
  return DropThumbnail(Tiff, Ifd0, Count0);
}

size_t DropExifThumbnail(uint8_t* Data, size_t Size) {
  TTiffView Tiff(Data, Size);
  const uint32_t Ifd0 = Tiff.FirstIfd();
  uint16_t Count0 = 0;
  if (!Tiff.IfdCount(Ifd0, Count0)) return Size;
  return DropThumbnail(Tiff, Ifd0, Count0);
}

}  // namespace imagefile

// Read and in-place write access to a TIFF structure (a TIFF file, or the EXIF block of a JPEG), in
// either byte order, with every offset checked against the block's end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imagefile {

// Field types of an IFD entry that the code reads.
enum : uint16_t { TiffShort = 3, TiffLong = 4 };

// One 12-byte IFD entry: where it is and what it says.
struct TTiffEntry {
  size_t Offset = 0;  // of the entry itself, from the block's start
  uint16_t Tag = 0, Type = 0;
  uint32_t Count = 0;
};

class TTiffView {
 public:
  // Data must stay alive (and, for the setters, writable) while the view is used.
  TTiffView(uint8_t* Data, size_t Size);
  TTiffView(const uint8_t* Data, size_t Size);

  // False when the block does not start with a classic TIFF header.
  bool Valid() const { return Valid_; }
  uint32_t FirstIfd() const { return Valid_ ? U32(4) : 0; }

  // The number of entries of the IFD at Offset; false when its table does not fit in the block.
  bool IfdCount(uint32_t Offset, uint16_t& Count) const;
  TTiffEntry Entry(uint32_t Ifd, uint16_t Index) const;
  // Offset of the field that holds the next IFD's offset.
  static size_t NextIfdField(uint32_t Ifd, uint16_t Count) { return size_t(Ifd) + 2 + size_t(Count) * 12; }
  // Finds Tag in the IFD at Ifd; false when the IFD is unreadable or has no such tag.
  bool Find(uint32_t Ifd, uint16_t Tag, TTiffEntry& Out) const;

  // The Index-th value of a SHORT or LONG entry; false for other types or when it lies outside the block.
  bool Value(const TTiffEntry& Entry, uint32_t Index, uint32_t& Out) const;
  // Where the entry's values are (inline in the entry or out of line) and how many bytes they take;
  // false when the type is unknown or they lie outside the block.
  bool ValueSpan(const TTiffEntry& Entry, size_t& Offset, size_t& Bytes) const;
  // Replaces the first value of a SHORT or LONG entry; false when it does not fit the type.
  bool SetValue(const TTiffEntry& Entry, uint32_t Value);

  bool InRange(size_t Offset, size_t Bytes) const { return Offset <= Size_ && Bytes <= Size_ - Offset; }
  uint16_t U16(size_t Offset) const;  // callers check InRange first
  uint32_t U32(size_t Offset) const;
  void SetU16(size_t Offset, uint16_t Value);
  void SetU32(size_t Offset, uint32_t Value);
  size_t Size() const { return Size_; }
  uint8_t* Data() { return Data_; }
  const uint8_t* Bytes() const { return Data_; }

 private:
  uint8_t* Data_;
  size_t Size_;
  bool Big_ = false;
  bool Valid_ = false;
};

}  // namespace imagefile

// TIFF header, IFD and entry access for TTiffView.
#include "imagefile/TiffView.h"

#include "imagefile/Bytes.h"

namespace imagefile {

namespace {

// Bytes per value of each TIFF field type (0 for types the format does not define).
size_t TypeSize(uint16_t Type) {
  switch (Type) {
    case 1: case 2: case 6: case 7: return 1;     // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                     // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;   // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;           // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
  }
}

}  // namespace

TTiffView::TTiffView(uint8_t* Data, size_t Size) : Data_(Data), Size_(Size) {
  if (Size < 8) return;
  if (Data[0] == 'I' && Data[1] == 'I') Big_ = false;
  else if (Data[0] == 'M' && Data[1] == 'M') Big_ = true;
  else return;
  Valid_ = U16(2) == 42;
}

// The const view never writes: the setters are only called through non-const views.
TTiffView::TTiffView(const uint8_t* Data, size_t Size) : TTiffView(const_cast<uint8_t*>(Data), Size) {}

uint16_t TTiffView::U16(size_t Offset) const {
  return Big_ ? LoadBE16(Data_ + Offset) : LoadLE16(Data_ + Offset);
}

uint32_t TTiffView::U32(size_t Offset) const {
  return Big_ ? LoadBE32(Data_ + Offset) : LoadLE32(Data_ + Offset);
}

void TTiffView::SetU16(size_t Offset, uint16_t Value) {
  const uint8_t Hi = uint8_t(Value >> 8), Lo = uint8_t(Value);
  Data_[Offset] = Big_ ? Hi : Lo;
  Data_[Offset + 1] = Big_ ? Lo : Hi;
}

void TTiffView::SetU32(size_t Offset, uint32_t Value) {
  for (int I = 0; I < 4; ++I) Data_[Offset + (Big_ ? 3 - I : I)] = uint8_t(Value >> (8 * I));
}

bool TTiffView::IfdCount(uint32_t Offset, uint16_t& Count) const {
  if (!Valid_ || Offset < 8 || !InRange(Offset, 2)) return false;
  Count = U16(Offset);
  // The next-IFD field after the table is checked by whoever reads it.
  return InRange(Offset, 2 + size_t(Count) * 12);
}

TTiffEntry TTiffView::Entry(uint32_t Ifd, uint16_t Index) const {
  TTiffEntry E;
  E.Offset = size_t(Ifd) + 2 + size_t(Index) * 12;
  E.Tag = U16(E.Offset);
  E.Type = U16(E.Offset + 2);
  E.Count = U32(E.Offset + 4);
  return E;
}

bool TTiffView::Find(uint32_t Ifd, uint16_t Tag, TTiffEntry& Out) const {
  uint16_t Count = 0;
  if (!IfdCount(Ifd, Count)) return false;
  for (uint16_t I = 0; I < Count; ++I) {
    const TTiffEntry E = Entry(Ifd, I);
    if (E.Tag == Tag) {
      Out = E;
      return true;
    }
  }
  return false;
}

bool TTiffView::ValueSpan(const TTiffEntry& E, size_t& Offset, size_t& Bytes) const {
  const size_t Unit = TypeSize(E.Type);
  if (Unit == 0 || E.Count > Size_ / Unit) return false;
  Bytes = Unit * E.Count;
  Offset = Bytes <= 4 ? E.Offset + 8 : U32(E.Offset + 8);
  return InRange(Offset, Bytes);
}

bool TTiffView::Value(const TTiffEntry& E, uint32_t Index, uint32_t& Out) const {
  if ((E.Type != TiffShort && E.Type != TiffLong) || Index >= E.Count) return false;
  size_t Offset = 0, Bytes = 0;
  if (!ValueSpan(E, Offset, Bytes)) return false;
  Out = E.Type == TiffShort ? U16(Offset + size_t(Index) * 2) : U32(Offset + size_t(Index) * 4);
  return true;
}

bool TTiffView::SetValue(const TTiffEntry& E, uint32_t Value) {
  size_t Offset = 0, Bytes = 0;
  if (E.Count == 0 || !ValueSpan(E, Offset, Bytes)) return false;
  if (E.Type == TiffShort && Value <= 0xFFFF) SetU16(Offset, uint16_t(Value));
  else if (E.Type == TiffLong) SetU32(Offset, Value);
  else return false;
  return true;
}

}  // namespace imagefile

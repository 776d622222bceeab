// Sequential Huffman-coded JPEG data measured and written on our own: codes from a table's counts,
// a block's symbols counted or coded, bits copied at any offset, and the byte stuffing JPEG asks for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imagefile/codec/JpegSupport.h"

namespace imagefile {

// A block's coefficients in the order they are coded: the natural (row by row) index of each, the
// diagonals taken alternately up and down from the DC.
constexpr std::array<uint8_t, DCTSIZE2> ZigzagOrder() {
  std::array<uint8_t, DCTSIZE2> Order{};
  size_t Next = 0;
  for (int Diagonal = 0; Diagonal < 2 * DCTSIZE - 1; ++Diagonal)
    for (int Step = 0; Step <= Diagonal; ++Step) {
      const int Row = Diagonal % 2 ? Step : Diagonal - Step, Column = Diagonal - Row;
      if (Row < DCTSIZE && Column < DCTSIZE) Order[Next++] = uint8_t(Row * DCTSIZE + Column);
    }
  return Order;
}
inline constexpr std::array<uint8_t, DCTSIZE2> Zigzag = ZigzagOrder();

// The Huffman category of a difference or coefficient: how many bits its magnitude takes.
int Category(int Value);

// A Huffman table as each symbol's code, assigned from the table's counts and symbols as JPEG does.
struct THuffmanCodes {
  uint16_t Code[256];
  uint8_t Length[256];  // 0: no code
};

// False when the table's counts overrun the code space (a broken table).
bool MakeHuffmanCodes(const JHUFF_TBL& Table, THuffmanCodes& Codes);

// Gives each symbol marked in Add a code in the code space Table leaves free after its last code: the
// new symbols go after all others, one length or more longer, so every code the table had stays as
// it was; the all-ones code stays free. False (Table unchanged) when the free space is too small.
bool AddCodesInFreeSpace(JHUFF_TBL& Table, const bool (&Add)[256]);

// Notes in Dc and Ac the symbols a block is coded with after a block whose DC was Predictor (which
// becomes this block's DC); false when a difference or coefficient is too large for any symbol.
bool NoteBlockSymbols(const JCOEF* Block, int& Predictor, bool (&Dc)[256], bool (&Ac)[256]);

// The bits a block is coded in (codes and magnitudes) after a block whose DC was Predictor (which
// becomes this block's DC); Missing is set when a symbol it needs has no code.
uint32_t BlockBits(const JCOEF* Block, int& Predictor, const uint8_t* DcLength, const uint8_t* AcLength,
                   bool& Missing);

// Bits, most significant first, into memory the caller has sized (a block takes at most 1,700 bits;
// stuffing can double the bytes): with Stuff, as entropy-coded data, each 0xFF byte followed by a 0.
class TBitWriter {
 public:
  TBitWriter(uint8_t* Out, bool Stuff) : Out_(Out), Stuff_(Stuff) {}

  void Put(uint32_t Bits, int Length) {  // Length <= 24
    Pending_ = (Pending_ << Length) | (Bits & ((uint32_t(1) << Length) - 1));
    Count_ += Length;
    while (Count_ >= 8) {
      Count_ -= 8;
      Emit(uint8_t(Pending_ >> Count_));
    }
  }

  // False when a symbol has no code.
  bool EncodeBlock(const JCOEF* Block, int& Predictor, const THuffmanCodes& Dc, const THuffmanCodes& Ac);

  // The bits [From, To) of unstuffed data Bytes (which has 8 readable bytes past the last one read).
  void CopyBits(const uint8_t* Bytes, uint64_t From, uint64_t To);

  // Pads the last byte with 1-bits, as JPEG does; the end of what was written.
  uint8_t* Finish() {
    if (Count_ > 0) Put((uint32_t(1) << (8 - Count_)) - 1, 8 - Count_);
    return Out_;
  }
  uint8_t* End() const { return Out_; }
  int PendingBits() const { return Count_; }

 private:
  void Emit(uint8_t Byte) {
    *Out_++ = Byte;
    if (Stuff_ && Byte == 0xFF) *Out_++ = 0;
  }

  uint8_t* Out_;
  bool Stuff_;
  uint64_t Pending_ = 0;
  int Count_ = 0;  // bits waiting in Pending_, fewer than 8 between calls
};

// The 64 bits of Bytes from bit Position on, the first in the top bit (Bytes readable 8 bytes on).
inline uint64_t PeekBits(const uint8_t* Bytes, uint64_t Position) {
  const uint8_t* At = Bytes + (Position >> 3);
  uint64_t Word = 0;
  for (int I = 0; I < 8; ++I) Word = (Word << 8) | At[I];
  const int Shift = int(Position & 7);
  return Shift ? (Word << Shift) | (uint64_t(At[8]) >> (8 - Shift)) : Word;
}

// True when Count bits of A from AFrom equal those of B from BFrom (both readable 9 bytes on).
bool SameBits(const uint8_t* A, uint64_t AFrom, const uint8_t* B, uint64_t BFrom, uint64_t Count);

// The entropy-coded data [Data, Data + Size) of a scan without restart markers with its stuffing
// taken out, into Out (Size bytes and 9 zero bytes after them); false at a 0xFF not followed by 0.
bool UnstuffScan(const uint8_t* Data, size_t Size, std::vector<uint8_t>& Out, size_t& Unstuffed);

// Where unstuffed byte Index begins in the stuffed data Data (of a scan without restart markers).
size_t StuffedOffset(const uint8_t* Data, size_t Size, size_t Index);

}  // namespace imagefile

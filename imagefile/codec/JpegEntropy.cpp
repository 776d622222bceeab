// Sequential Huffman coding of blocks, counted and written; bits and stuffing of entropy-coded data.
#include "imagefile/codec/JpegEntropy.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace imagefile {

bool MakeHuffmanCodes(const JHUFF_TBL& Table, THuffmanCodes& Codes) {
  std::memset(Codes.Length, 0, sizeof(Codes.Length));
  uint32_t Code = 0;
  size_t Next = 0;
  for (int Length = 1; Length <= 16; ++Length) {
    for (int N = 0; N < Table.bits[Length]; ++N) {
      if (Next == sizeof(Table.huffval) || Code >= (uint32_t(1) << Length)) return false;
      const uint8_t Symbol = Table.huffval[Next++];
      Codes.Code[Symbol] = uint16_t(Code++);
      Codes.Length[Symbol] = uint8_t(Length);
    }
    Code <<= 1;
  }
  return true;
}

bool AddCodesInFreeSpace(JHUFF_TBL& Table, const bool (&Add)[256]) {
  // The code space in units of a 16-bit code; the table's codes fill it from the start.
  constexpr uint32_t Space = uint32_t(1) << 16;
  uint32_t Used = 0;
  int Longest = 0;
  size_t Symbols = 0;
  for (int Length = 1; Length <= 16; ++Length) {
    Used += uint32_t(Table.bits[Length]) << (16 - Length);
    Symbols += Table.bits[Length];
    if (Table.bits[Length]) Longest = Length;
  }
  if (Used >= Space) return false;
  JHUFF_TBL Grown = Table;
  int Length = Longest;
  for (int Symbol = 0; Symbol < 256; ++Symbol) {
    if (!Add[Symbol]) continue;
    // The shortest length not before the last one that leaves the all-ones code free.
    while (Length <= 16 && (Length == 0 || Used + (uint32_t(1) << (16 - Length)) > Space - 1)) ++Length;
    if (Length > 16 || Symbols == sizeof(Grown.huffval)) return false;
    Used += uint32_t(1) << (16 - Length);
    ++Grown.bits[Length];
    Grown.huffval[Symbols++] = UINT8(Symbol);
  }
  Table = Grown;
  return true;
}

int LastSymbolOfLength(const JHUFF_TBL& Table, int Length) {
  if (Length < 1 || Length > 16 || Table.bits[Length] == 0) return -1;
  size_t Index = 0;
  for (int L = 1; L <= Length; ++L) Index += Table.bits[L];
  return Index <= sizeof(Table.huffval) ? Table.huffval[Index - 1] : -1;
}

int SplitLastCode(JHUFF_TBL& Table, int Length, uint8_t Symbol) {
  const int Split = LastSymbolOfLength(Table, Length);
  if (Split < 0 || Length >= 16) return -1;
  size_t Symbols = 0, Index = 0;
  for (int L = 1; L <= 16; ++L) {
    Symbols += Table.bits[L];
    if (L <= Length) Index += Table.bits[L];
  }
  if (Symbols >= sizeof(Table.huffval)) return -1;
  // The split symbol keeps its place in the list, now first of the next length; the new one follows it.
  std::memmove(Table.huffval + Index + 1, Table.huffval + Index, Symbols - Index);
  Table.huffval[Index] = Symbol;
  --Table.bits[Length];
  Table.bits[Length + 1] = UINT8(Table.bits[Length + 1] + 2);
  return Split;
}

bool NoteBlockSymbols(const JCOEF* Block, int& Predictor, bool (&Dc)[256], bool (&Ac)[256]) {
  const int DcCategory = Category(Block[0] - Predictor);
  Predictor = Block[0];
  if (DcCategory > 15) return false;
  Dc[DcCategory] = true;
  bool Codable = true;
  ForEachAcSymbol(Block, [&](int Symbol, int, int Size) {
    if (Size > 15) Codable = false;
    else Ac[Symbol] = true;
  });
  return Codable;
}

bool TBitWriter::EncodeBlock(const JCOEF* Block, int& Predictor, const THuffmanCodes& Dc, const THuffmanCodes& Ac) {
  const int Difference = Block[0] - Predictor, DcCategory = Category(Difference);
  Predictor = Block[0];
  if (DcCategory > 15 || !Dc.Length[DcCategory]) return false;
  Put(Dc.Code[DcCategory], Dc.Length[DcCategory]);
  // A negative value is coded as its ones' complement in Size bits.
  if (DcCategory) Put(uint32_t(Difference < 0 ? Difference - 1 : Difference), DcCategory);
  bool Coded = true;
  ForEachAcSymbol(Block, [&](int Symbol, int Value, int Size) {
    if (Size > 15 || !Ac.Length[Symbol & 255]) {
      Coded = false;
      return;
    }
    Put(Ac.Code[Symbol], Ac.Length[Symbol]);
    if (Size) Put(uint32_t(Value < 0 ? Value - 1 : Value), Size);
  });
  return Coded;
}

void TBitWriter::CopyBits(const uint8_t* Bytes, uint64_t From, uint64_t To) {
  // To the source's next byte boundary, then whole bytes, then what is left.
  if (From < To && (From & 7)) {
    const int Offset = int(From & 7), Length = int(std::min<uint64_t>(8 - Offset, To - From));
    Put(uint32_t(Bytes[From >> 3] >> (8 - Offset - Length)), Length);
    From += uint64_t(Length);
  }
  const uint64_t Whole = From < To ? (To - From) >> 3 : 0;
  const uint8_t* In = Bytes + (From >> 3);
  uint64_t I = 0;
  // Eight bytes at a time where none of the eight written is 0xFF (which takes a stuffed 0 after it).
  for (; I + 8 <= Whole; I += 8) {
    uint64_t Word = 0;
    for (int B = 0; B < 8; ++B) Word = (Word << 8) | In[I + B];
    const uint64_t Written = Count_ ? (Pending_ << (64 - Count_)) | (Word >> Count_) : Word;
    const uint64_t Inverted = ~Written;
    if (((Inverted - 0x0101010101010101u) & ~Inverted & 0x8080808080808080u) != 0) {
      for (int B = 0; B < 8; ++B) Emit(uint8_t(Written >> (56 - 8 * B)));
    } else {
      for (int B = 0; B < 8; ++B) Out_[B] = uint8_t(Written >> (56 - 8 * B));
      Out_ += 8;
    }
    Pending_ = Word;
  }
  for (; I < Whole; ++I) {
    Pending_ = (Pending_ << 8) | In[I];
    Emit(uint8_t(Pending_ >> Count_));
  }
  From += Whole * 8;
  if (From < To) {
    const int Length = int(To - From);
    Put(uint32_t(Bytes[From >> 3] >> (8 - Length)), Length);
  }
}

uint8_t* TByteBuffer::Reserve(size_t Size, bool* New) {
  if (New) *New = false;
#if defined(LUMENO_SANITIZE)
  // A heap block of exactly the size asked for, so that the sanitizer sees a read past its end.
  if (Size == Size_ && Data_) return Data_;
#else
  if (Size <= Size_ && Data_) return Data_;
#endif
  Release();
  if (New) *New = true;
#if defined(__linux__) && !defined(LUMENO_SANITIZE)
  constexpr size_t HugePage = size_t(2) << 20;
  const size_t Bytes = (std::max<size_t>(Size, 1) + HugePage - 1) / HugePage * HugePage;
  void* Memory = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Memory == MAP_FAILED) return nullptr;
  madvise(Memory, Bytes, MADV_HUGEPAGE);
  Data_ = static_cast<uint8_t*>(Memory);
  Mapped_ = Bytes;
#else
  Data_ = new (std::nothrow) uint8_t[Size];
  if (!Data_) return nullptr;
#endif
  Size_ = Size;
  return Data_;
}

void TByteBuffer::Release() {
  if (!Data_) return;
#if defined(__linux__) && !defined(LUMENO_SANITIZE)
  munmap(Data_, Mapped_);
#else
  delete[] Data_;
#endif
  Data_ = nullptr;
  Size_ = Mapped_ = 0;
}

}  // namespace imagefile

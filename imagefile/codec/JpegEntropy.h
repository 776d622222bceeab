// Sequential Huffman-coded JPEG data written on our own: codes from a table's counts, a table grown
// without changing the codes it has, a block's symbols noted or coded, bits copied at any offset,
// and the byte stuffing JPEG asks for.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagefile/codec/JpegSupport.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LUMENO_SSE2 1
#endif
#if defined(_MSC_VER)
#include <stdlib.h>  // _byteswap_uint64
#endif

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
inline int Category(int Value) { return int(std::bit_width(unsigned(std::abs(Value)))); }

inline constexpr int ZeroRun = 0xF0, EndOfBlock = 0x00;  // AC symbols

// For each row of a block and each pattern of its nonzero coefficients, the same coefficients as
// bits of zigzag positions: eight lookups turn a block's nonzero mask from natural to coding order.
using TRowMasks = std::array<std::array<uint64_t, 256>, DCTSIZE>;
constexpr TRowMasks MakeRowMasks() {
  std::array<int, DCTSIZE2> PositionOf{};
  for (int K = 0; K < DCTSIZE2; ++K) PositionOf[Zigzag[K]] = K;
  TRowMasks Masks{};
  for (int Row = 0; Row < DCTSIZE; ++Row)
    for (int Pattern = 0; Pattern < 256; ++Pattern)
      for (int Column = 0; Column < DCTSIZE; ++Column)
        if (Pattern & (1 << Column)) Masks[Row][Pattern] |= uint64_t(1) << PositionOf[Row * DCTSIZE + Column];
  return Masks;
}
inline constexpr TRowMasks RowMasks = MakeRowMasks();

// Bit K set where the block's coefficient K in coding order is not zero.
inline uint64_t NonzeroInCodingOrder(const JCOEF* Block) {
  uint64_t Natural = 0;
#if defined(LUMENO_SSE2)
  const __m128i Zero = _mm_setzero_si128();
  for (int I = 0; I < 4; ++I) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 16 * I));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 16 * I + 8));
    // Saturating: a coefficient that is not zero stays not zero.
    const __m128i Bytes = _mm_packs_epi16(A, B);
    const uint32_t Zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, Zero)));
    Natural |= uint64_t(~Zeros & 0xFFFF) << (16 * I);
  }
#else
  for (int I = 0; I < DCTSIZE2; ++I) Natural |= uint64_t(Block[I] != 0) << I;
#endif
  uint64_t Coded = 0;
  for (int Row = 0; Row < DCTSIZE; ++Row) Coded |= RowMasks[Row][(Natural >> (8 * Row)) & 255];
  return Coded;
}

// Calls Visit(Symbol, Value, Size) for each AC symbol of a block in coding order: sixteen zeros
// (Size 0), a run of zeros and the coefficient after it, and the end of the block when zeros end it.
template <typename TVisit>
inline void ForEachAcSymbol(const JCOEF* Block, TVisit&& Visit) {
  uint64_t Nonzero = NonzeroInCodingOrder(Block) & ~uint64_t(1);
  int Last = 0;
  while (Nonzero) {
    const int K = std::countr_zero(Nonzero);
    Nonzero &= Nonzero - 1;
    int Run = K - Last - 1;
    for (; Run > 15; Run -= 16) Visit(ZeroRun, 0, 0);
    const int Value = Block[Zigzag[K]], Size = Category(Value);
    Visit((Run << 4) | Size, Value, Size);
    Last = K;
  }
  if (Last < DCTSIZE2 - 1) Visit(EndOfBlock, 0, 0);
}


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

// Gives Symbol a code split from the code of the last symbol of length Length (15 at most): that
// symbol's code takes a 0 after it, Symbol's a 1, both first among the codes one bit longer, so every
// other code of the table stays as it was. The symbol split is returned; -1 when there is none.
int SplitLastCode(JHUFF_TBL& Table, int Length, uint8_t Symbol);

// The symbol whose code is the last of length Length, or -1.
int LastSymbolOfLength(const JHUFF_TBL& Table, int Length);

// Notes in Dc and Ac the symbols a block is coded with after a block whose DC was Predictor (which
// becomes this block's DC); false when a difference or coefficient is too large for any symbol.
bool NoteBlockSymbols(const JCOEF* Block, int& Predictor, bool (&Dc)[256], bool (&Ac)[256]);

// Bits, most significant first, into memory the caller has sized (a block takes at most 1,984 bits;
// stuffing can double the bytes), as entropy-coded data: each 0xFF byte followed by a 0.
class TBitWriter {
 public:
  explicit TBitWriter(uint8_t* Out) : Out_(Out) {}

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
  // A marker (a restart marker after Finish), as bytes without stuffing.
  void PutMarker(uint8_t Code) {
    *Out_++ = 0xFF;
    *Out_++ = Code;
  }

 private:
  void Emit(uint8_t Byte) {
    *Out_++ = Byte;
    if (Byte == 0xFF) *Out_++ = 0;
  }

  uint8_t* Out_;
  uint64_t Pending_ = 0;
  int Count_ = 0;  // bits waiting in Pending_, fewer than 8 between calls
};

// Eight bytes as a big-endian number.
inline uint64_t LoadBigEndian(const uint8_t* At) {
  uint64_t Word = 0;
  std::memcpy(&Word, At, sizeof(Word));
  if constexpr (std::endian::native == std::endian::big) return Word;
#if defined(__GNUC__)
  return __builtin_bswap64(Word);
#elif defined(_MSC_VER)
  return _byteswap_uint64(Word);
#else
  Word = ((Word & 0x00FF00FF00FF00FFull) << 8) | ((Word >> 8) & 0x00FF00FF00FF00FFull);
  Word = ((Word & 0x0000FFFF0000FFFFull) << 16) | ((Word >> 16) & 0x0000FFFF0000FFFFull);
  return (Word << 32) | (Word >> 32);
#endif
}

// The bits of Bytes from bit Position on, the first in the top bit; at least the first 57 are
// right (Bytes readable 8 bytes on).
inline uint64_t PeekBits(const uint8_t* Bytes, uint64_t Position) {
  return LoadBigEndian(Bytes + (Position >> 3)) << (Position & 7);
}

// Memory kept from one use to the next, grown without being initialised: its pages are touched only
// as they are written. On Linux it asks for huge pages: 50 MB then cost a few dozen page faults rather
// than some 12,000, which on a virtual machine take longer than decoding a picture.
class TByteBuffer {
 public:
  TByteBuffer() = default;
  TByteBuffer(const TByteBuffer&) = delete;
  TByteBuffer& operator=(const TByteBuffer&) = delete;
  ~TByteBuffer() { Release(); }

  // Memory new from the system reads as zero here (pages mapped fresh), not elsewhere, nor in the
  // sanitizer build (a heap block of the exact size).
#if defined(__linux__) && !defined(LUMENO_SANITIZE)
  static constexpr bool NewMemoryIsZero = true;
#else
  static constexpr bool NewMemoryIsZero = false;
#endif

  // Room for Size bytes (the contents undefined), or null when there is no memory for them. New
  // (when given) is set when the memory was allocated for this call rather than kept.
  uint8_t* Reserve(size_t Size, bool* New = nullptr);
  uint8_t* Data() const { return Data_; }
  void Release();

 private:
  uint8_t* Data_ = nullptr;
  size_t Size_ = 0;    // asked for
  size_t Mapped_ = 0;  // held
};

}  // namespace imagefile

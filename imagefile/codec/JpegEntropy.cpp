// Sequential Huffman coding of blocks, counted and written; bits and stuffing of entropy-coded data.
#include "imagefile/codec/JpegEntropy.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LUMENO_SSE2 1
#endif

namespace imagefile {

namespace {

constexpr int ZeroRun = 0xF0, EndOfBlock = 0x00;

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
constexpr TRowMasks RowMasks = MakeRowMasks();

// Bit K set where the block's coefficient K in coding order is not zero.
uint64_t NonzeroInCodingOrder(const JCOEF* Block) {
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

}  // namespace

int Category(int Value) { return int(std::bit_width(unsigned(std::abs(Value)))); }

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

uint32_t BlockBits(const JCOEF* Block, int& Predictor, const uint8_t* DcLength, const uint8_t* AcLength,
                   bool& Missing) {
  const int DcCategory = Category(Block[0] - Predictor);
  Predictor = Block[0];
  if (DcCategory > 15 || !DcLength[DcCategory]) Missing = true;
  uint32_t Bits = DcCategory <= 15 ? DcLength[DcCategory] + DcCategory : 0;
  ForEachAcSymbol(Block, [&](int Symbol, int, int Size) {
    if (Size > 15 || !AcLength[Symbol & 255]) Missing = true;
    Bits += AcLength[Symbol & 255] + Size;
  });
  return Bits;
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
  for (uint64_t I = 0; I < Whole; ++I) {
    Pending_ = (Pending_ << 8) | In[I];
    Emit(uint8_t(Pending_ >> Count_));
  }
  From += Whole * 8;
  if (From < To) {
    const int Length = int(To - From);
    Put(uint32_t(Bytes[From >> 3] >> (8 - Length)), Length);
  }
}

bool SameBits(const uint8_t* A, uint64_t AFrom, const uint8_t* B, uint64_t BFrom, uint64_t Count) {
  for (; Count >= 32; Count -= 32, AFrom += 32, BFrom += 32)
    if ((PeekBits(A, AFrom) >> 32) != (PeekBits(B, BFrom) >> 32)) return false;
  return Count == 0 || (PeekBits(A, AFrom) >> (64 - Count)) == (PeekBits(B, BFrom) >> (64 - Count));
}

bool UnstuffScan(const uint8_t* Data, size_t Size, std::vector<uint8_t>& Out, size_t& Unstuffed) {
  if (Out.size() < Size + 9) Out.resize(Size + 9);
  uint8_t* To = Out.data();
  size_t At = 0;
  while (At < Size) {
    const void* Ff = std::memchr(Data + At, 0xFF, Size - At);
    const size_t Next = Ff ? size_t(static_cast<const uint8_t*>(Ff) - Data) : Size;
    std::memcpy(To, Data + At, Next - At);
    To += Next - At;
    if (Next == Size) break;
    if (Next + 1 >= Size || Data[Next + 1] != 0) return false;
    *To++ = 0xFF;
    At = Next + 2;
  }
  Unstuffed = size_t(To - Out.data());
  std::memset(To, 0, 9);
  return true;
}

size_t StuffedOffset(const uint8_t* Data, size_t Size, size_t Index) {
  size_t At = 0, Count = 0;
  while (At < Size) {
    const void* Ff = std::memchr(Data + At, 0xFF, Size - At);
    const size_t Next = Ff ? size_t(static_cast<const uint8_t*>(Ff) - Data) : Size;
    if (Count + (Next - At) > Index) return At + (Index - Count);
    Count += Next - At;
    if (Next == Size || Count == Index) return Next;
    ++Count;  // the 0xFF and its stuffed 0
    At = Next + 2;
  }
  return Size;
}

}  // namespace imagefile

// One pass over a sequential Huffman-coded scan: unstuffed, walked MCU by MCU, checked.
#include "imagefile/codec/JpegScan.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "imagefile/JpegHeader.h"

namespace imagefile {

uint32_t THuffmanDecoder::Entry(int Symbol, int Length) const {
  const int Magnitude = Class_ == 0 ? std::min(Symbol, 15) : Symbol & 15;
  const int Advance = Class_ == 0 ? 0 : Magnitude ? (Symbol >> 4) + 1 : Symbol == 0xF0 ? 16 : 0;
  return uint32_t(Symbol) | uint32_t(Length) << 8 | uint32_t(Length + Magnitude) << 16 | uint32_t(Advance) << 24 |
         (Watched_[Symbol] ? WatchedBit : 0);
}

bool THuffmanDecoder::Build(const JHUFF_TBL& Table, int Class, const bool* Watched) {
  Class_ = Class;
  std::memset(Fast_, 0, sizeof(Fast_));
  for (int Symbol = 0; Symbol < 256; ++Symbol) Watched_[Symbol] = Watched && Watched[Symbol];
  uint32_t Code = 0;
  size_t Next = 0;
  for (int Length = 1; Length <= 16; ++Length) {
    const int Count = Table.bits[Length];
    MaxCode_[Length] = -1;
    if (Count) {
      if (Next + size_t(Count) > sizeof(Table.huffval) || Code + uint32_t(Count) > (uint32_t(1) << Length))
        return false;
      Offset_[Length] = int32_t(Next) - int32_t(Code);
      for (int N = 0; N < Count; ++N, ++Code, ++Next) {
        Symbols_[Next] = Table.huffval[Next];
        if (Length <= FastBits) {
          const uint32_t First = Code << (FastBits - Length), Span = uint32_t(1) << (FastBits - Length);
          for (uint32_t I = 0; I < Span; ++I) Fast_[First + I] = Entry(Table.huffval[Next], Length);
        }
      }
      MaxCode_[Length] = int32_t(Code) - 1;
    }
    Code <<= 1;
  }
  MakePairs();
  return true;
}

void THuffmanDecoder::MakePairs() {
  std::memset(Pairs_, 0, sizeof(Pairs_));
  if (Class_ == 0) return;
  for (uint32_t Pattern = 0; Pattern < (uint32_t(1) << PairBits); ++Pattern) {
    const uint64_t Bits = uint64_t(Pattern) << (64 - PairBits);
    const uint32_t First = Look(Bits);
    const int FirstLength = TotalLength(First);
    if (First == 0 || (First & WatchedBit) || FirstLength > PairBits) continue;
    uint32_t Pair = uint32_t(FirstLength) | uint32_t(Advance(First)) << 4;
    if (Advance(First) == 0) {
      Pairs_[Pattern] = uint16_t(Pair | PairEndsBlock);
      continue;
    }
    // A second symbol only where all its bits are in the pattern (the code found there is then the
    // same whatever follows).
    const uint32_t Second = FirstLength < PairBits ? Look(Bits << FirstLength) : 0;
    if (Second && !(Second & WatchedBit) && TotalLength(Second) <= PairBits - FirstLength)
      Pair = uint32_t(FirstLength + TotalLength(Second)) | uint32_t(Advance(First) + Advance(Second)) << 4 |
             (Advance(Second) == 0 ? PairEndsBlock : 0);
    Pairs_[Pattern] = uint16_t(Pair);
  }
}

uint32_t THuffmanDecoder::LookLong(uint64_t Bits) const {
  for (int Length = FastBits + 1; Length <= 16; ++Length) {
    const int32_t Code = int32_t(Bits >> (64 - Length));
    if (Code <= MaxCode_[Length]) return Entry(Symbols_[Code + Offset_[Length]], Length);
  }
  return 0;
}

namespace {

// A magnitude's Size bits as the value they code: the top half positive, the bottom half negative.
inline int Extend(uint32_t Bits, int Size) {
  return Bits < (uint32_t(1) << (Size - 1)) ? int(Bits) - (1 << Size) + 1 : int(Bits);
}

// Notes that MCU Mcu uses Symbol of table Slot of Class; not inlined: a watched symbol is rare.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void NoteUse(TScanMap& Map, int Class, int Slot, int Symbol, uint32_t Mcu) {
  std::vector<uint32_t>& Uses = Map.Uses[Class][Slot][Symbol];
  if (!Uses.empty() && Uses.back() == Mcu) return;
  if (Uses.size() == TScanMap::MaxUses) Map.Overflow[Class][Slot][Symbol] = true;
  else Uses.push_back(Mcu);
}

// Bits read from the top of a 64-bit buffer, refilled a few bytes at a time (Bytes is readable 8
// bytes past any byte read).
struct TBitReader {
  const uint8_t* Bytes;
  const uint8_t* Next;
  uint64_t Buffer = 0;  // the next Count bits at the top, zeros below
  int Count = 0;

  void Seek(uint64_t Byte) {
    Next = Bytes + Byte;
    Buffer = 0;
    Count = 0;
  }
  // At least 56 bits in the buffer.
  void Fill() {
    Buffer |= LoadBigEndian(Next) >> Count;
    Next += (63 - Count) >> 3;
    Count |= 56;
  }
  uint64_t Position() const { return uint64_t(Next - Bytes) * 8 - uint64_t(Count); }
  void Skip(int Bits) {
    Buffer <<= Bits;
    Count -= Bits;
  }
};

// One block: the DC difference added to Predictor, the AC coefficients skipped or, with Keep, stored
// in Block (zeroed first). False where the data is broken.
template <bool Keep>
inline bool ReadBlock(TBitReader& In, const THuffmanDecoder& Dc, const THuffmanDecoder& Ac, int DcSlot, int AcSlot,
                      int& Predictor, JCOEF* Block, uint32_t Mcu, TScanMap& Map) {
  using D = THuffmanDecoder;
  if (In.Count < 32) In.Fill();
  uint32_t Entry = Dc.Look(In.Buffer);
  const int Category = int(Entry & D::SymbolMask);
  if (Entry == 0 || Category > 15) return false;
  if (Entry & D::WatchedBit) NoteUse(Map, 0, DcSlot, Category, Mcu);
  if (Category) Predictor += Extend(uint32_t((In.Buffer << D::CodeLength(Entry)) >> (64 - Category)), Category);
  In.Skip(D::TotalLength(Entry));
  // A DC outside what a coefficient holds: libjpeg would keep a predictor its coefficients lack.
  if (Predictor < -32768 || Predictor > 32767) return false;
  if constexpr (Keep) {
    std::memset(static_cast<void*>(Block), 0, sizeof(JBLOCK));
    Block[0] = JCOEF(Predictor);
  }
  int K = 1;
  while (K < DCTSIZE2) {
    if (In.Count < 32) In.Fill();
    if constexpr (!Keep) {
      // Two symbols at once while neither can reach the block's end (one moves 16 at most).
      const uint32_t Pair = K <= DCTSIZE2 - 17 ? Ac.LookPair(In.Buffer) : 0;
      if (Pair) {
        In.Skip(D::PairLength(Pair));
        K += D::PairAdvance(Pair);
        if (Pair & D::PairEndsBlock) break;
        continue;
      }
    }
    Entry = Ac.Look(In.Buffer);
    if (Entry == 0) return false;
    if (Entry & D::WatchedBit) NoteUse(Map, 1, AcSlot, int(Entry & D::SymbolMask), Mcu);
    const int Advance = D::Advance(Entry);
    if constexpr (Keep) {
      const int Size = int(Entry & 15);
      if (Size && K + Advance <= DCTSIZE2)
        Block[Zigzag[size_t(K + Advance - 1)]] =
            JCOEF(Extend(uint32_t((In.Buffer << D::CodeLength(Entry)) >> (64 - Size)), Size));
    }
    In.Skip(D::TotalLength(Entry));
    if (Advance == 0) break;  // the end of the block
    K += Advance;
  }
  return K <= DCTSIZE2;  // past it: a coefficient beyond the block's last
}

// The data without stuffing into Map.Unstuffed, each restart interval's end noted (in bytes, in
// IntervalBytes); false unless the data ends at the end of the image, after Intervals intervals whose
// restart markers come in order.
bool Unstuff(const uint8_t* Data, size_t Size, size_t Intervals, TScanMap& Map, std::vector<uint64_t>& IntervalBytes) {
  // An MCU read past the data's end reads zeros here: 10 blocks of at most 1,984 bits each.
  constexpr size_t Slack = 4096;
  uint8_t* Out = Map.Unstuffed.Reserve(Size + Slack);
  if (!Out) return false;
  IntervalBytes.clear();
  uint8_t* To = Out;
  size_t At = 0;
  while (true) {
    const void* Ff = std::memchr(Data + At, 0xFF, Size - At);
    if (!Ff) return false;  // no end marker: the file is cut short
    const size_t Next = size_t(static_cast<const uint8_t*>(Ff) - Data);
    std::memcpy(To, Data + At, Next - At);
    To += Next - At;
    size_t Marker = Next + 1;
    while (Marker < Size && Data[Marker] == 0xFF) ++Marker;  // fill bytes
    if (Marker >= Size) return false;
    const uint8_t Code = Data[Marker];
    At = Marker + 1;
    if (Code == 0) {
      // Fill bytes belong before markers only. libjpeg-turbo's reading of 0xFF 0xFF 0x00 in the data is
      // not the one stuffed 0xFF ours would make of it: such data is left to libjpeg, whose reading decides.
      if (Marker != Next + 1) return false;
      *To++ = 0xFF;
      continue;
    }
    IntervalBytes.push_back(uint64_t(To - Out));
    if (Code == JPEG_EOI) {
      Map.DataEnd = Next;
      break;
    }
    if (Code != JPEG_RST0 + (IntervalBytes.size() - 1) % 8 || IntervalBytes.size() >= Intervals) return false;
  }
  if (IntervalBytes.size() != Intervals) return false;
  Map.UnstuffedSize = size_t(To - Out);
  std::memset(To, 0, Slack);
  return true;
}

}  // namespace

bool ReadScan(const uint8_t* Data, size_t Size, const TScanLayout& Layout, TScanMap& Map) {
  for (auto& Class : Map.Uses)
    for (auto& Slot : Class)
      for (std::vector<uint32_t>& Uses : Slot) Uses.clear();
  std::memset(Map.Overflow, 0, sizeof(Map.Overflow));
  const uint64_t Total = uint64_t(Layout.McusAcross) * Layout.McusDown;
  if (Total == 0 || Total > UINT32_MAX || Layout.Components < 1 || Layout.Components > MaxScanComponents) return false;
  uint64_t BlocksPerMcu = 0;
  for (int C = 0; C < Layout.Components; ++C) BlocksPerMcu += uint64_t(Layout.Comps[C].McuColumns) * Layout.Comps[C].McuRows;
  if (BlocksPerMcu > D_MAX_BLOCKS_IN_MCU) return false;
  const uint64_t Interval = Layout.RestartInterval ? Layout.RestartInterval : Total;
  const size_t Intervals = size_t((Total + Interval - 1) / Interval);
  std::vector<uint64_t> IntervalBytes;
  if (!Unstuff(Data, Size, Intervals, Map, IntervalBytes)) return false;
  // Every block takes 2 bits at least (a DC code and the end of the block): data too short for the
  // MCUs the header claims is cut, and costs no offsets for them.
  if (uint64_t(Map.UnstuffedSize) * 8 < Total * BlocksPerMcu * 2) return false;
  const uint8_t* Bytes = Map.Unstuffed.Data();
  Map.McuStart.resize(size_t(Total));
  Map.IntervalEnd.resize(Intervals);

  int Predictors[MaxScanComponents] = {};
  TBitReader In{Bytes, Bytes};
  In.Fill();
  uint64_t Limit = IntervalBytes[0] * 8;
  size_t IntervalIndex = 0;
  uint32_t Mcu = 0;
  // Where an interval ends: its data may hold no more than the last byte's padding.
  const auto EndInterval = [&]() {
    const uint64_t Position = In.Position();
    if ((Position + 7) / 8 != IntervalBytes[IntervalIndex]) return false;
    Map.IntervalEnd[IntervalIndex] = Position;
    In.Seek(IntervalBytes[IntervalIndex]);
    In.Fill();
    ++IntervalIndex;
    if (IntervalIndex < Intervals) Limit = IntervalBytes[IntervalIndex] * 8;
    std::fill(std::begin(Predictors), std::end(Predictors), 0);
    return true;
  };
  for (uint32_t Row = 0; Row < Layout.McusDown; ++Row) {
    const bool Keep = Row >= Layout.BandFirst && Row < Layout.BandEnd;
    for (uint32_t Column = 0; Column < Layout.McusAcross; ++Column, ++Mcu) {
      if (Mcu && Mcu % Interval == 0 && !EndInterval()) return false;
      Map.McuStart[Mcu] = In.Position();
      for (int C = 0; C < Layout.Components; ++C) {
        const TScanComponent& Comp = Layout.Comps[C];
        const THuffmanDecoder &Dc = *Comp.Dc, &Ac = *Comp.Ac;
        for (uint32_t Y = 0; Y < Comp.McuRows; ++Y)
          for (uint32_t X = 0; X < Comp.McuColumns; ++X) {
            const bool Read =
                Keep ? ReadBlock<true>(In, Dc, Ac, Comp.DcSlot, Comp.AcSlot, Predictors[C],
                                       Comp.BandRows[(Row - Layout.BandFirst) * Comp.McuRows + Y][Column * Comp.McuColumns + X],
                                       Mcu, Map)
                     : ReadBlock<false>(In, Dc, Ac, Comp.DcSlot, Comp.AcSlot, Predictors[C], nullptr, Mcu, Map);
            if (!Read) return false;
          }
      }
      if (In.Position() > Limit) return false;  // ran past the data
    }
  }
  return EndInterval();
}

bool SequentialScanReadsBack(const uint8_t* Data, size_t Size, TScanMap& Map,
                             THuffmanDecoder (&Decoders)[2][NUM_HUFF_TBLS]) {
  TJpegHeader Header;
  std::string Reason;
  if (ReadJpegHeader(Data, Size, Header, Reason) != TProblem::None) return false;
  if (!Header.IsSimpleSequential()) return true;
  TScanLayout Layout;
  Layout.Components = Header.ComponentCount;
  Layout.McusAcross = Header.McusAcross;
  Layout.McusDown = Header.McusDown;
  Layout.RestartInterval = Header.RestartInterval;
  for (int C = 0; C < Header.ComponentCount; ++C) {
    const TJpegScanComponent& In = Header.Scan[C];
    TScanComponent& Comp = Layout.Comps[C];
    const int Slots[2] = {In.DcTable, In.AcTable};
    for (int Class : {0, 1}) {
      const JHUFF_TBL Table = LibjpegHuffmanTable(Header.Huffman[Class][Slots[Class]]);
      if (!Decoders[Class][Slots[Class]].Build(Table, Class, nullptr)) return false;
    }
    Comp.Dc = &Decoders[0][In.DcTable];
    Comp.Ac = &Decoders[1][In.AcTable];
    Comp.DcSlot = In.DcTable;
    Comp.AcSlot = In.AcTable;
    Comp.McuColumns = Header.Components[C].McuColumns;
    Comp.McuRows = Header.Components[C].McuRows;
  }
  return ReadScan(Data + Header.ScanData, Size - Header.ScanData, Layout, Map);
}

}  // namespace imagefile

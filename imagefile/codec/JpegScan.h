// A sequential Huffman-coded JPEG scan read on our own, in one pass over its entropy-coded data:
// the data checked to its end, where each MCU begins, the DC predictions followed through, the
// coefficients kept for a band of MCU rows only, and the MCUs noted that use symbols asked about.
// The block editor copies the untouched MCUs' bits from what this pass finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imagefile/codec/JpegEntropy.h"

namespace imagefile {

// A Huffman table for decoding: codes up to FastBits long found with one lookup, longer ones by length.
class THuffmanDecoder {
 public:
  static constexpr int FastBits = 10;
  // What a lookup finds: the symbol, its code's length, the code's and the magnitude's bits together
  // (a DC symbol is the magnitude's length, an AC symbol's low four bits are), for an AC symbol how
  // far it moves through the block (0: it ends the block), and whether the symbol is watched; 0 where
  // no code matches.
  static constexpr uint32_t SymbolMask = 0xFF, WatchedBit = uint32_t(1) << 31;
  static int CodeLength(uint32_t Entry) { return int(Entry >> 8) & 0x1F; }
  static int TotalLength(uint32_t Entry) { return int(Entry >> 16) & 0x3F; }
  static int Advance(uint32_t Entry) { return int(Entry >> 24) & 0x1F; }

  // For table Table of class Class (0 DC, 1 AC), with the symbols in Watched watched (null: none).
  // False for a table whose counts overrun the code space.
  bool Build(const JHUFF_TBL& Table, int Class, const bool* Watched);

  // The entry for the code at the top of Bits.
  uint32_t Look(uint64_t Bits) const {
    const uint32_t Entry = Fast_[Bits >> (64 - FastBits)];
    return Entry ? Entry : LookLong(Bits);
  }

  bool Watched(int Symbol) const { return Watched_[Symbol]; }

  // For skipping an AC table's symbols: up to two at once whose codes and magnitudes fit in PairBits,
  // neither watched. What a pair lookup finds: the bits they take (the low four), how far they move
  // through the block, and whether the second ends it; 0 where the single lookup must do.
  static constexpr int PairBits = 12;
  static constexpr uint32_t PairEndsBlock = uint32_t(1) << 10;
  static int PairLength(uint32_t Pair) { return int(Pair & 15); }
  static int PairAdvance(uint32_t Pair) { return int(Pair >> 4) & 63; }
  uint32_t LookPair(uint64_t Bits) const { return Pairs_[Bits >> (64 - PairBits)]; }

 private:
  uint32_t Entry(int Symbol, int Length) const;
  uint32_t LookLong(uint64_t Bits) const;
  void MakePairs();

  int Class_ = 0;
  uint32_t Fast_[1 << FastBits] = {};
  int32_t MaxCode_[17] = {};  // the largest code of each length, -1 where there is none
  int32_t Offset_[17] = {};   // a code of each length plus this: its symbol's index
  uint8_t Symbols_[256] = {};
  bool Watched_[256] = {};
  uint16_t Pairs_[1 << PairBits] = {};
};

// One component of the scan, in the scan's order.
struct TScanComponent {
  const THuffmanDecoder* Dc = nullptr;
  const THuffmanDecoder* Ac = nullptr;
  int DcSlot = 0, AcSlot = 0;
  uint32_t McuColumns = 1, McuRows = 1;  // its blocks in one MCU (1 x 1 in a scan of one component)
  // The kept band's block rows, McuRows for each MCU row of the band, each row from the image's first
  // column; null when no band is kept.
  JBLOCKROW* BandRows = nullptr;
};

inline constexpr int MaxScanComponents = 4;

struct TScanLayout {
  int Components = 0;
  TScanComponent Comps[MaxScanComponents];
  uint32_t McusAcross = 0, McusDown = 0;
  uint32_t RestartInterval = 0;      // in MCUs; 0: none
  uint32_t BandFirst = 0, BandEnd = 0;  // the MCU rows whose coefficients are kept
};

// What the pass found, kept by a worker from image to image (its memory reused).
struct TScanMap {
  TByteBuffer Unstuffed;  // the data without its stuffing and markers, each restart interval on a byte
  size_t UnstuffedSize = 0;
  std::vector<uint64_t> McuStart;     // each MCU's first bit in Unstuffed
  std::vector<uint64_t> IntervalEnd;  // where each restart interval's last MCU ends (one interval without)
  // The MCUs, in order, that use a watched symbol of each class (0 DC, 1 AC) and table slot; Overflow
  // where there were more than MaxUses.
  static constexpr size_t MaxUses = 20000;
  std::vector<uint32_t> Uses[2][NUM_HUFF_TBLS][256];
  bool Overflow[2][NUM_HUFF_TBLS][256] = {};
  size_t DataEnd = 0;  // where the end-of-image marker after the data begins, from the scan's start
};

// Reads the scan whose entropy-coded data begins at Data (Size bytes: to the end of the file) into
// Map. False where anything is not as a clean file has it: a code no table has, a coefficient past
// the block's end, data that ends early or runs on past the last MCU, restart markers missing or out
// of order, or anything but the end of the image after the scan. The caller then leaves the file to
// libjpeg, whose error or warning says what is wrong.
bool ReadScan(const uint8_t* Data, size_t Size, const TScanLayout& Layout, TScanMap& Map);

// Whether Data, a whole JPEG, reads back as a decoder reads it where it is sequential and
// Huffman-coded in one scan: a sound header, every MCU decoded, the data ending at the last MCU and
// the end of the image after it. A file coded any other way is not looked at (true). Map and Decoders
// are working memory.
bool SequentialScanReadsBack(const uint8_t* Data, size_t Size, TScanMap& Map,
                             THuffmanDecoder (&Decoders)[2][NUM_HUFF_TBLS]);

}  // namespace imagefile

// The JPEG header read and checked field by field, up to the first scan.
#include "imagefile/JpegHeader.h"

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstdio>

#include "imagefile/Bytes.h"

namespace imagefile {

namespace {

constexpr uint8_t Dht = 0xC4, Jpg = 0xC8, Dac = 0xCC, Dqt = 0xDB, Dri = 0xDD;
constexpr uint32_t MaxSide = 65500;  // libjpeg's limit of a side
constexpr int MaxBlocksInMcu = 10;
constexpr int MaxSamplingFactor = 4;

// The coding order's natural index of each coefficient, as a DQT lists them.
constexpr uint8_t NaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The tables a scan is read with where the file defines none in slots 0 and 1, as libjpeg-turbo does
// for motion-JPEG frames: the JPEG standard's example tables (DC and AC, luminance and chrominance).
struct TStandardTable {
  uint8_t Counts[16];
  uint8_t Symbols[162];
};
const TStandardTable StandardTables[2][2] = {{
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b}},
    {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b}},
  }, {
    {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125},
     {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
      0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
      0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
      0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
      0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
      0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
      0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
      0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
      0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
      0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
      0xf9, 0xfa}},
    {{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 119},
     {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
      0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
      0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
      0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
      0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
      0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
      0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
      0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
      0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
      0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
      0xf9, 0xfa}}}};

class THeaderReader {
 public:
  THeaderReader(TJpegHeader& Out, std::string& Reason) : Out_(Out), Reason_(Reason) {}

  TProblem Read(const uint8_t* Data, size_t Size) {
    // Everything from an earlier call is discarded first, so a failed read never leaves stale
    // tables or a stale reason behind; on success Reason_ stays empty, because only Fail writes
    // it.
    Out_ = TJpegHeader{};
    Reason_.clear();
    if (Size == 0) return Fail(TProblem::Empty, "Empty input file");
    TJpegReader Reader(Data, Size);
    TJpegSegment S;
    while (Reader.Next(S)) {
      // Any bytes between segments fail the file; the count is clamped to UINT_MAX so it fits the
      // %u conversion.
      if (S.StrayBytes)
        return Fail(TProblem::Corrupt, "Corrupt JPEG data: %u extraneous bytes before marker 0x%02x",
                    unsigned(std::min<size_t>(S.StrayBytes, UINT_MAX)), S.Marker);
      const uint8_t M = S.Marker;
      TProblem Problem = TProblem::None;
      // Segments are handled in file order, so a DQT or DHT that comes later replaces the earlier
      // table in the same slot.
      if (M == Dqt) Problem = ReadQuantisation(S);
      else if (M == Dht) Problem = ReadHuffman(S);
      else if (M == Dri) Problem = ReadRestartInterval(S);
      else if (M == JpegSos) Problem = ReadScan(S);
      else if (IsJpegFrameMarker(M) && M != Dac) Problem = ReadFrame(S);
      else if (M == Dac || (M >= JpegApp0 && M <= JpegApp0 + 15) || M == JpegCom || M == JpegDnl || M == 0x01 ||
               (M >= 0xD0 && M <= 0xD7))
        continue;  // arithmetic conditioning, application data, comments, markers without data
      else
        return Fail(TProblem::Corrupt, "Unsupported marker type 0x%02x", M);
      // Fail has already set Reason_, so the first failing segment's message is the one the caller
      // sees.
      if (Problem != TProblem::None) return Problem;
      // Coding segments are kept in file order, ending with the first SOS, so a decoder can be fed
      // the tables and frame as the file gave them.
      if (M == Dqt || M == Dht || M == Dri || M == JpegSos || IsJpegFrameMarker(M)) Out_.CodingSegments.push_back(S);
      if (M == JpegSos) {
        // The first scan's entropy-coded data begins right after the SOS segment; reading stops
        // there and later scans are never parsed.
        Out_.ScanData = S.Offset + S.Size;
        // The first SOS ends the header walk: its result is whatever the first-scan checks decide.
        return CheckFirstScan();
      }
    }
    // The segment walk ended before any SOS, so the reader's fault is mapped to a message; any
    // other ending falls through to Corrupt at the last return.
    if (Reader.Fault() == TProblem::Truncated) return Fail(TProblem::Truncated, "Premature end of JPEG file");
    if (Reader.Fault() == TProblem::NotAnImage)
      return Fail(TProblem::NotAnImage, "Not a JPEG file: starts with 0x%02x 0x%02x", Data[0], Size > 1 ? Data[1] : 0);
    // A frame seen without a scan reads as a broken structure; with no frame at all, the stream
    // holds no image.
    return Fail(TProblem::Corrupt, Out_.FrameMarker ? "Invalid JPEG file structure" : "JPEG datastream contains no image");
  }

 private:
#if defined(__GNUC__)
  // Lets GCC and Clang check the arguments against Format; the indices 3 and 4 count the implicit
  // this as argument 1.
  __attribute__((format(printf, 3, 4)))
#endif
  TProblem Fail(TProblem Problem, const char* Format, ...) {
    // vsnprintf always terminates Text, so a message longer than 159 characters is cut short
    // rather than overflowing.
    char Text[160];
    va_list Arguments;
    va_start(Arguments, Format);
    std::vsnprintf(Text, sizeof(Text), Format, Arguments);
    va_end(Arguments);
    Reason_ = Text;
    return Problem;
  }

  // One DQT may hold several tables, each a precision/index byte followed by 64 entries of one
  // byte, or two when the precision nibble is nonzero. Example: precision 1 with 100 bytes left
  // gives Count = min(64, 50) = 50, Left drops to 0, and entries 50..63 stay 1.
  TProblem ReadQuantisation(const TJpegSegment& S) {
    const uint8_t* P = S.Payload;
    size_t Left = S.PayloadSize;
    while (Left > 0) {
      const int Precision = P[0] >> 4, Table = P[0] & 15;
      ++P, --Left;
      // The index is checked before Out_.Quant[Table] is touched.
      if (Table >= TJpegHeader::MaxTables) return Fail(TProblem::Corrupt, "Bogus DQT index %d", Table);
      // A short table is read as far as it goes, the rest 1, as libjpeg does.
      const size_t EntrySize = Precision ? 2 : 1;
      const size_t Count = std::min<size_t>(64, Left / EntrySize);
      uint16_t(&Values)[64] = Out_.Quant[Table];
      std::fill(std::begin(Values), std::end(Values), uint16_t(1));
      for (size_t I = 0; I < Count; ++I, P += EntrySize) Values[NaturalOrder[I]] = Precision ? LoadBE16(P) : P[0];
      Left -= Count * EntrySize;
      Out_.QuantDefined[Table] = true;
      // A zero entry is only recorded here, not refused; callers decide what a zero quantiser
      // means.
      Out_.QuantHasZero[Table] = std::find(std::begin(Values), std::end(Values), 0) != std::end(Values);
      // A short table is accepted only when it uses up the segment. Example: 3 bytes left at
      // 16-bit precision gives Count 1 and leaves 1 byte, which is Corrupt.
      if (Count < 64 && Left > 0) return Fail(TProblem::Corrupt, "Bogus marker length");
    }
    return TProblem::None;
  }

  // Each table is an index byte, 16 code-length counts, then the symbols. Bytes left over that are
  // too few for another header (1 to 16) are refused after the loop.
  TProblem ReadHuffman(const TJpegSegment& S) {
    const uint8_t* P = S.Payload;
    size_t Left = S.PayloadSize;
    // More than 16 bytes left guarantees P[0] through P[16] can be read, and the subtraction of 17
    // below cannot wrap.
    while (Left > 16) {
      const int Index = P[0];
      size_t Count = 0;
      for (int Length = 1; Length <= 16; ++Length) Count += P[Length];
      Left -= 17;
      // The symbols must fit in what remains of the segment, and there can be at most 256 of them.
      if (Count > 256 || Count > Left) return Fail(TProblem::Corrupt, "Bogus Huffman table definition");
      // Bit 0x10 selects the AC class; any other high bit leaves Slot at 16 or above, which the
      // next check refuses.
      const int Class = Index & 0x10 ? 1 : 0, Slot = Index & ~0x10;
      if (Slot >= TJpegHeader::MaxTables) return Fail(TProblem::Corrupt, "Bogus DHT index %d", Slot);
      TJpegHuffmanTable& Table = Out_.Huffman[Class][Slot];
      // A redefinition replaces the slot wholly, clearing the old counts, symbols and flags.
      Table = TJpegHuffmanTable{};
      Table.Defined = true;
      std::copy(P + 1, P + 17, Table.Counts + 1);
      std::copy(P + 17, P + 17 + Count, Table.Symbols);
      Table.SymbolCount = uint16_t(Count);
      // Repeated symbols are only flagged in Duplicates; the table is still accepted.
      bool Seen[256] = {};
      for (size_t I = 0; I < Count; ++I) {
        Table.Duplicates = Table.Duplicates || Seen[Table.Symbols[I]];
        Seen[Table.Symbols[I]] = true;
      }
      P += 17 + Count;
      Left -= Count;
    }
    if (Left != 0) return Fail(TProblem::Corrupt, "Bogus marker length");
    return TProblem::None;
  }

  TProblem ReadRestartInterval(const TJpegSegment& S) {
    // A DRI payload must be exactly the two bytes of the interval; 0 is stored as given.
    if (S.PayloadSize != 2) return Fail(TProblem::Corrupt, "Bogus marker length");
    Out_.RestartInterval = LoadBE16(S.Payload);
    return TProblem::None;
  }

  TProblem ReadFrame(const TJpegSegment& S) {
    // A second frame marker is refused, so Out_ always describes the first frame.
    if (Out_.FrameMarker) return Fail(TProblem::Corrupt, "Invalid JPEG file structure: two SOF markers");
    const uint8_t M = S.Marker;
    // Lossless, hierarchical and the reserved JPG frame: what libjpeg does not decode.
    if (M == 0xC3 || M == Jpg || (M >= 0xC5 && M <= 0xC7) || M == 0xCB || M >= 0xCD)
      return Fail(TProblem::Unsupported, "Unsupported JPEG process: SOF type 0x%02x", M);
    Out_.FrameMarker = M;
    Out_.Progressive = M == 0xC2 || M == 0xCA;
    Out_.Arithmetic = M >= 0xC9;
    // This check guarantees P[0] through P[5] exist before they are read.
    if (S.PayloadSize < 6) return Fail(TProblem::Corrupt, "Bogus marker length");
    const uint8_t* P = S.Payload;
    Out_.Precision = P[0];
    Out_.Height = LoadBE16(P + 1);
    Out_.Width = LoadBE16(P + 3);
    const int Components = P[5];
    // A zero side or component count is reported as Unsupported, not Corrupt.
    if (Out_.Width == 0 || Out_.Height == 0 || Components == 0)
      return Fail(TProblem::Unsupported, "Empty JPEG image (DNL not supported)");
    // Each component takes three bytes after the six fixed ones. Example: 3 components need
    // exactly 15.
    if (S.PayloadSize != 6 + size_t(Components) * 3) return Fail(TProblem::Corrupt, "Bogus marker length");
    if (Out_.Precision != 8) return Fail(TProblem::Unsupported, "Unsupported JPEG data precision %d", Out_.Precision);
    if (Out_.Width > MaxSide || Out_.Height > MaxSide)
      return Fail(TProblem::Unsupported, "Maximum supported image dimension is %u pixels", MaxSide);
    if (Components > TJpegHeader::MaxComponents)
      return Fail(TProblem::Unsupported, "Too many color components: %d, max %d", Components,
                  TJpegHeader::MaxComponents);
    Out_.ComponentCount = Components;
    for (int C = 0; C < Components; ++C) {
      const uint8_t* Q = P + 6 + 3 * C;
      TJpegFrameComponent& Comp = Out_.Components[C];
      Comp.Id = Q[0];
      Comp.H = Q[1] >> 4;
      Comp.V = Q[1] & 15;
      Comp.QuantTable = Q[2];
      if (Comp.H < 1 || Comp.H > MaxSamplingFactor || Comp.V < 1 || Comp.V > MaxSamplingFactor)
        return Fail(TProblem::Corrupt, "Bogus sampling factors");
      // Only the range is checked here: a DQT may still follow the frame, so whether the table is
      // defined is checked when the first scan starts.
      if (Comp.QuantTable >= TJpegHeader::MaxTables)
        return Fail(TProblem::Corrupt, "Quantization table 0x%02x was not defined", Comp.QuantTable);
      Out_.MaxH = std::max(Out_.MaxH, Comp.H);
      Out_.MaxV = std::max(Out_.MaxV, Comp.V);
    }
    const bool Single = Components == 1;
    // A single-component frame is not interleaved, so its MCU is one 8x8 block whatever its
    // sampling factors.
    Out_.McuWidth = Single ? 8 : 8 * uint32_t(Out_.MaxH);
    Out_.McuHeight = Single ? 8 : 8 * uint32_t(Out_.MaxV);
    // Rounded up. Example: 100x75 with MaxH = MaxV = 2 gives 16x16 MCUs, (100 + 15) / 16 = 7
    // across and (75 + 15) / 16 = 5 down.
    Out_.McusAcross = (Out_.Width + Out_.McuWidth - 1) / Out_.McuWidth;
    Out_.McusDown = (Out_.Height + Out_.McuHeight - 1) / Out_.McuHeight;
    for (int C = 0; C < Components; ++C) {
      TJpegFrameComponent& Comp = Out_.Components[C];
      Comp.McuColumns = Single ? 1 : Comp.H;
      Comp.McuRows = Single ? 1 : Comp.V;
      // As libjpeg sizes a component: its share of the image, in whole blocks.
      const uint64_t Across = uint64_t(8) * Out_.MaxH, Down = uint64_t(8) * Out_.MaxV;
      // Example: width 100 with MaxH 2 gives Across 16; H = 1 gives (100 + 15) / 16 = 7 blocks,
      // and H = 2 gives (200 + 15) / 16 = 13.
      Comp.WidthInBlocks = uint32_t((uint64_t(Out_.Width) * Comp.H + Across - 1) / Across);
      Comp.HeightInBlocks = uint32_t((uint64_t(Out_.Height) * Comp.V + Down - 1) / Down);
    }
    return TProblem::None;
  }

  TProblem ReadScan(const TJpegSegment& S) {
    // A scan needs the frame's components to match against, so an SOS before any frame is refused.
    if (!Out_.FrameMarker) return Fail(TProblem::Corrupt, "Invalid JPEG file structure: SOS before SOF");
    if (S.PayloadSize < 1) return Fail(TProblem::Corrupt, "Bogus marker length");
    const uint8_t* P = S.Payload;
    const int Count = P[0];
    // The payload is the count byte, two bytes per component, then three bytes (Ss, Se and the
    // Ah/Al byte). Example: 3 components need exactly 10.
    if (Count < 1 || Count > TJpegHeader::MaxComponents || S.PayloadSize != 4 + size_t(Count) * 2)
      return Fail(TProblem::Corrupt, "Bogus marker length");
    bool Taken[TJpegHeader::MaxComponents] = {};
    for (int I = 0; I < Count; ++I) {
      const uint8_t Id = P[1 + 2 * I], Tables = P[2 + 2 * I];
      int Found = -1;
      // Each scan entry matches the first frame component with its Id that is not already taken,
      // so naming the same component twice fails unless the frame repeats that Id.
      for (int C = 0; C < Out_.ComponentCount && Found < 0; ++C)
        if (Out_.Components[C].Id == Id && !Taken[C]) Found = C;
      if (Found < 0) return Fail(TProblem::Corrupt, "Invalid component ID %d in SOS", Id);
      Taken[Found] = true;
      // Scan entries hold the frame component's index rather than its Id; the DC and AC slots are
      // checked only in CheckFirstScan.
      Out_.Scan[I] = {uint8_t(Found), uint8_t(Tables >> 4), uint8_t(Tables & 15)};
    }
    Out_.ScanComponentCount = Count;
    const uint8_t* Tail = P + 1 + 2 * Count;
    Out_.Ss = Tail[0];
    Out_.Se = Tail[1];
    Out_.Ah = Tail[2] >> 4;
    Out_.Al = Tail[2] & 15;
    return TProblem::None;
  }

  // A table as a decoder builds it: the counts within the code space, the all-ones code unused.
  bool HuffmanTableIsSound(const TJpegHuffmanTable& Table, bool Dc) {
    // Canonical code assignment: after each length's codes are added, Code must stay below
    // 2^Length so the all-ones code stays free. Example: Counts[1] = 2 gives Code 2, which is not
    // below 2, so the table is refused.
    uint32_t Code = 0;
    for (int Length = 1; Length <= 16; ++Length) {
      Code += Table.Counts[Length];
      if (Code >= (uint32_t(1) << Length)) return false;
      Code <<= 1;
    }
    // Symbols in a DC table above 15 are refused.
    if (Dc)
      for (int I = 0; I < Table.SymbolCount; ++I)
        if (Table.Symbols[I] > 15) return false;
    return true;
  }

  // What the first scan needs is there and sound: as a decoder checks when the scan starts.
  TProblem CheckFirstScan() {
    // libjpeg upsamples by whole factors only: every image is decoded to pixels to be stamped.
    for (int C = 0; C < Out_.ComponentCount; ++C)
      if (Out_.MaxH % Out_.Components[C].H != 0 || Out_.MaxV % Out_.Components[C].V != 0)
        return Fail(TProblem::Unsupported, "Fractional sampling not implemented yet");
    // Empty DC and AC slots 0 and 1 get the standard tables, marked Standard. This happens only
    // here, at the first SOS, so any DHT before it takes precedence.
    for (int Class : {0, 1})
      for (int Slot : {0, 1}) {
        TJpegHuffmanTable& Table = Out_.Huffman[Class][Slot];
        if (Table.Defined) continue;
        const TStandardTable& Standard = StandardTables[Class][Slot];
        Table.Defined = Table.Standard = true;
        std::copy(std::begin(Standard.Counts), std::end(Standard.Counts), Table.Counts + 1);
        // SymbolCount is the sum of the 16 counts, which is how many symbols are then copied.
        for (const uint8_t Count : Standard.Counts) Table.SymbolCount = uint16_t(Table.SymbolCount + Count);
        std::copy(Standard.Symbols, Standard.Symbols + Table.SymbolCount, Table.Symbols);
      }
    for (int C = 0; C < Out_.ComponentCount; ++C) {
      const int Table = Out_.Components[C].QuantTable;
      // Every frame component's quantisation table must be defined by now, at the first scan.
      if (!Out_.QuantDefined[Table]) return Fail(TProblem::Corrupt, "Quantization table 0x%02x was not defined", Table);
    }
    // Only interleaved scans are limited. Example: factors 2x2, 1x1 and 1x1 give 6 blocks, which
    // passes; a 4x4 component alone gives 16, which fails.
    if (Out_.ScanComponentCount > 1 && Out_.BlocksPerMcu() > MaxBlocksInMcu)
      return Fail(TProblem::Corrupt, "Sampling factors too large for interleaved scan");
    // Arithmetic-coded scans use no Huffman tables, so nothing further is checked.
    if (Out_.Arithmetic) return TProblem::None;  // conditioning tables have defaults
    if (Out_.Progressive) {
      // Each scan's parameters are the progressive decoder's to check; the tables a DC scan uses here.
      if (Out_.Ss != 0 || Out_.Ah != 0) return TProblem::None;
      for (int I = 0; I < Out_.ScanComponentCount; ++I)
        if (TProblem Problem = CheckHuffmanTable(0, Out_.Scan[I].DcTable); Problem != TProblem::None) return Problem;
      return TProblem::None;
    }
    // A sequential scan must cover coefficients 0 to 63 in a single pass with no successive
    // approximation.
    if (Out_.Ss != 0 || Out_.Se != 63 || Out_.Ah != 0 || Out_.Al != 0)
      return Fail(TProblem::Corrupt, "Invalid SOS parameters for sequential JPEG");
    for (int I = 0; I < Out_.ScanComponentCount; ++I)
      for (int Class : {0, 1})
        if (TProblem Problem = CheckHuffmanTable(Class, Class ? Out_.Scan[I].AcTable : Out_.Scan[I].DcTable);
            Problem != TProblem::None)
          return Problem;
    return TProblem::None;
  }

  TProblem CheckHuffmanTable(int Class, int Slot) {
    // The Slot test comes first, so an out-of-range slot never indexes Huffman.
    if (Slot >= TJpegHeader::MaxTables || !Out_.Huffman[Class][Slot].Defined)
      return Fail(TProblem::Corrupt, "Huffman table 0x%02x was not defined", Slot);
    // Class 0 tables are checked as DC tables, so their symbols are range-checked too.
    if (!HuffmanTableIsSound(Out_.Huffman[Class][Slot], Class == 0))
      return Fail(TProblem::Corrupt, "Bogus Huffman table definition");
    return TProblem::None;
  }

  // Both references are the caller's, and they must outlive the reader.
  TJpegHeader& Out_;
  std::string& Reason_;
};

}  // namespace

bool TJpegHeader::IsSimpleSequential() const {
  // True only for an 8-bit Huffman sequential first scan that covers every frame component.
  if (Progressive || Arithmetic || Precision != 8 || ScanComponentCount != ComponentCount) return false;
  for (int I = 0; I < ScanComponentCount; ++I)
    if (Scan[I].Component != I) return false;
  return true;
}

int TJpegHeader::BlocksPerMcu() const {
  // A single-component scan is non-interleaved: one block per MCU whatever its factors.
  if (ScanComponentCount == 1) return 1;
  int Blocks = 0;
  for (int I = 0; I < ScanComponentCount; ++I) {
    const TJpegFrameComponent& Comp = Components[Scan[I].Component];
    // Each component adds H x V blocks. Example: 2x2, 1x1 and 1x1 give 6.
    Blocks += Comp.H * Comp.V;
  }
  return Blocks;
}

TProblem ReadJpegHeader(const uint8_t* Data, size_t Size, TJpegHeader& Out, std::string& Reason) {
  // A fresh reader is used for each call. Out and Reason are overwritten, and Reason is empty
  // unless a problem is returned.
  return THeaderReader(Out, Reason).Read(Data, Size);
}

}  // namespace imagefile

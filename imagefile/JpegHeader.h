// A JPEG's coding as its header declares it, up to the first scan, with every field checked against
// JPEG's ranges and against what the file defines before anything may index with it: table numbers,
// sampling factors and blocks per MCU, quantisation and Huffman tables, the restart interval, the
// first scan's components and parameters. Made once; the block editor, the re-encoder's reuse of the
// source's coding and the metadata code read it instead of the raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imagefile/ImageCheck.h"
#include "imagefile/JpegReader.h"

namespace imagefile {

struct TJpegHuffmanTable {
  bool Defined = false;
  uint8_t Counts[17] = {};   // [1..16]: how many codes of each length
  uint8_t Symbols[256] = {};
  uint16_t SymbolCount = 0;
  bool Duplicates = false;  // a symbol listed twice (a decoder reads it; an encoder refuses it)
  bool Standard = false;    // not in the file: slots 0 and 1 default to the standard's tables
};

struct TJpegFrameComponent {
  uint8_t Id = 0;
  uint8_t H = 1, V = 1;  // as the frame says, 1..4
  uint8_t QuantTable = 0;
  // Blocks of this component in one MCU of an interleaved scan; 1 x 1 in an image of one component,
  // whose scan is never interleaved whatever its factors say.
  uint8_t McuColumns = 1, McuRows = 1;
  uint32_t WidthInBlocks = 0, HeightInBlocks = 0;  // blocks holding pixels, as decoders size them
};

struct TJpegScanComponent {
  uint8_t Component = 0;  // its index in the frame
  uint8_t DcTable = 0, AcTable = 0;
};

struct TJpegHeader {
  static constexpr int MaxComponents = 4, MaxTables = 4;

  uint8_t FrameMarker = 0;  // SOF0..SOF15
  bool Progressive = false, Arithmetic = false;
  uint8_t Precision = 8;
  uint32_t Width = 0, Height = 0;
  int ComponentCount = 0;
  TJpegFrameComponent Components[MaxComponents];
  uint8_t MaxH = 1, MaxV = 1;
  // Pixels an MCU covers, and MCUs in the image, of a scan holding every component (8 x 8 for one).
  uint32_t McuWidth = 8, McuHeight = 8, McusAcross = 0, McusDown = 0;

  bool QuantDefined[MaxTables] = {};
  uint16_t Quant[MaxTables][64] = {};  // in natural (row by row) order
  bool QuantHasZero[MaxTables] = {};

  // The tables in force when the first scan starts: [0] DC, [1] AC.
  TJpegHuffmanTable Huffman[2][MaxTables];
  uint32_t RestartInterval = 0;  // in MCUs; 0: none

  // The first scan.
  int ScanComponentCount = 0;
  TJpegScanComponent Scan[MaxComponents];
  uint8_t Ss = 0, Se = 63, Ah = 0, Al = 0;
  size_t ScanData = 0;  // where its entropy-coded data begins

  // The segments that say how the picture is coded (DQT, SOF, DHT, DRI, SOS), in file order.
  std::vector<TJpegSegment> CodingSegments;

  // Huffman-coded, sequential, 8-bit, one scan holding every component in the frame's order.
  bool IsSimpleSequential() const;
  int BlocksPerMcu() const;
};

// Reads Data's header to its first scan into Out. None, or the problem with the reason in the words
// libjpeg uses for it in Reason: what libjpeg refuses or warns about is refused here too (an
// undefined or out-of-range table, bad sampling, more than 10 blocks an MCU, a broken or complete
// Huffman table, a DC symbol above 15, a sequential scan with progressive parameters, a segment of the
// wrong length, bytes between segments).
TProblem ReadJpegHeader(const uint8_t* Data, size_t Size, TJpegHeader& Out, std::string& Reason);

}  // namespace imagefile

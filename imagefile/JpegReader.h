// Steps through a JPEG's marker segments to the end marker of its main image, over the entropy-coded
// data of each scan, so that a file cut short or a broken marker structure is seen without decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagefile/ImageCheck.h"

namespace imagefile {

// JPEG marker codes (the byte after 0xFF) the library looks at.
enum : uint8_t {
  JpegSoi = 0xD8, JpegEoi = 0xD9, JpegSos = 0xDA, JpegDnl = 0xDC,
  JpegApp0 = 0xE0, JpegApp1 = 0xE1, JpegApp2 = 0xE2, JpegApp13 = 0xED, JpegCom = 0xFE,
};

// True for the start-of-frame markers (SOF0..SOF15 without DHT, JPG and DAC).
inline bool IsJpegFrameMarker(uint8_t Marker) {
  return Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC;
}

// One marker segment as it stands in the file.
struct TJpegSegment {
  uint8_t Marker = 0;
  size_t Offset = 0;  // of its 0xFF
  size_t Size = 0;    // 0xFF, marker, length field and payload (2 for a marker without a length)
  const uint8_t* Payload = nullptr;  // after the length field
  size_t PayloadSize = 0;
  size_t StrayBytes = 0;  // bytes before its 0xFF that belong to no segment (stepped over)
};

class TJpegReader {
 public:
  // Data must stay alive while the reader is used.
  TJpegReader(const uint8_t* Data, size_t Size);

  // The next segment after SOI, SOS included (its header: the call after steps over the scan's
  // entropy-coded data). False at the main image's end marker, with Fault() None, or when the data
  // ends early (Truncated) or breaks the marker structure (Corrupt, NotAnImage without SOI).
  bool Next(TJpegSegment& Out);
  TProblem Fault() const { return Fault_; }
  // The offset just past the end marker once Next has returned false with no fault.
  size_t EndOffset() const { return Pos_; }

 private:
  bool Fail(TProblem Why);
  // Moves Pos_ to the 0xFF of the marker that ends the current scan; false when the data ends first.
  bool SkipEntropyData();

  const uint8_t* Data_;
  size_t Size_;
  size_t Pos_ = 2;
  TProblem Fault_ = TProblem::None;
  bool Done_ = false;
  bool InScan_ = false;
  bool SawFrame_ = false;
  bool SawScan_ = false;
};

}  // namespace imagefile

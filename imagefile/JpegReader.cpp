// The JPEG marker walk: segment lengths, scans with stuffed bytes and restart markers, end marker.
#include "imagefile/JpegReader.h"

#include <cstring>

#include "imagefile/Bytes.h"

namespace imagefile {

TJpegReader::TJpegReader(const uint8_t* Data, size_t Size) : Data_(Data), Size_(Size) {
  if (Size < 2 || Data[0] != 0xFF || Data[1] != JpegSoi) Fail(TProblem::NotAnImage);
}

bool TJpegReader::Fail(TProblem Why) {
  Fault_ = Why;
  Done_ = true;
  return false;
}

bool TJpegReader::SkipEntropyData() {
  while (Pos_ < Size_) {
    const void* Ff = std::memchr(Data_ + Pos_, 0xFF, Size_ - Pos_);
    if (!Ff) break;
    size_t At = size_t(static_cast<const uint8_t*>(Ff) - Data_);
    // 0xFF fill bytes may repeat before the byte that says what the 0xFF was.
    size_t Next = At + 1;
    while (Next < Size_ && Data_[Next] == 0xFF) ++Next;
    if (Next >= Size_) break;
    const uint8_t Code = Data_[Next];
    // A stuffed zero is a data byte 0xFF; restart markers sit inside the scan.
    if (Code == 0x00 || (Code >= 0xD0 && Code <= 0xD7)) {
      Pos_ = Next + 1;
      continue;
    }
    Pos_ = Next - 1;
    return true;
  }
  Pos_ = Size_;
  return false;
}

bool TJpegReader::Next(TJpegSegment& Out) {
  if (Done_) return false;
  if (InScan_) {
    InScan_ = false;
    if (!SkipEntropyData()) return Fail(TProblem::Truncated);
  }
  // Like common decoders, step over stray bytes between segments; fill bytes 0xFF may precede a marker.
  const size_t Stray = Pos_;
  while (Pos_ < Size_ && Data_[Pos_] != 0xFF) ++Pos_;
  const size_t StrayBytes = Pos_ - Stray;
  while (Pos_ + 1 < Size_ && Data_[Pos_ + 1] == 0xFF) ++Pos_;
  if (Pos_ + 2 > Size_) return Fail(TProblem::Truncated);
  Out = TJpegSegment{};
  Out.StrayBytes = StrayBytes;
  Out.Offset = Pos_;
  Out.Marker = Data_[Pos_ + 1];
  const uint8_t M = Out.Marker;
  if (M == JpegEoi) {
    Pos_ += 2;
    Done_ = true;
    // An image without a frame or a scan has no pixels to show.
    if (!SawFrame_ || !SawScan_) Fault_ = TProblem::Corrupt;
    return false;
  }
  if (M == JpegSoi || M == 0x00) return Fail(TProblem::Corrupt);
  if (M == 0x01 || (M >= 0xD0 && M <= 0xD7)) {  // TEM and stray restart markers carry no length
    Out.Size = 2;
    Pos_ += 2;
    return true;
  }
  if (Pos_ + 4 > Size_) return Fail(TProblem::Truncated);
  size_t Length = LoadBE16(Data_ + Pos_ + 2);
  if (Length < 2) {
    // A segment libjpeg steps over (application data, a comment, DNL) whose length says less than its
    // own two bytes is empty to it, and it carries on after them; any other is broken.
    if (!((M >= JpegApp0 && M <= JpegApp0 + 15) || M == JpegCom || M == JpegDnl)) return Fail(TProblem::Corrupt);
    Length = 2;
  }
  if (Length > Size_ - Pos_ - 2) return Fail(TProblem::Truncated);
  Out.Size = 2 + Length;
  Out.Payload = Data_ + Pos_ + 4;
  Out.PayloadSize = Length - 2;
  Pos_ += Out.Size;
  if (IsJpegFrameMarker(M)) SawFrame_ = true;
  if (M == JpegSos) {
    if (!SawFrame_) return Fail(TProblem::Corrupt);
    SawScan_ = true;
    InScan_ = true;
  }
  return true;
}

}  // namespace imagefile

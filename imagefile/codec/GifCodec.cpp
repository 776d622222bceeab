// GIF through giflib, record by record: the first frame only, placed on the logical screen. Later
// frames are never decoded; their image descriptors are only noticed, to tell "more than one".
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "imagefile/codec/CodecSupport.h"
#include "imagefile/codec/Formats.h"

namespace imagefile {

namespace {

struct TGifInput {
  const uint8_t* Data;
  size_t Size, Pos = 0;
  bool RanOut = false;  // giflib asked for bytes past the end
};

int ReadGifData(GifFileType* Gif, GifByteType* To, int Length) {
  TGifInput& In = *static_cast<TGifInput*>(Gif->UserData);
  const size_t Count = std::min(size_t(std::max(Length, 0)), In.Size - In.Pos);
  if (Count < size_t(Length)) In.RanOut = true;
  std::memcpy(To, In.Data + In.Pos, Count);
  In.Pos += Count;
  return int(Count);
}

struct TGifCloser {
  GifFileType* Gif;
  ~TGifCloser() {
    int Ignored = 0;
    DGifCloseFile(Gif, &Ignored);
  }
};

// A premature end (the file's, or the image data's sub-blocks ending before all its pixels) is
// truncation; every other giflib error is corruption, in giflib's words (giflib also reports some
// bad values as a failed read: only a read past the end counts as one).
TCodecResult GifFailure(int Code, const TGifInput& In) {
  if (In.RanOut || Code == D_GIF_ERR_EOF_TOO_SOON) return {TProblem::Truncated, {}};
  const char* Words = GifErrorString(Code);
  return {TProblem::Corrupt, Words ? Words : "GIF error"};
}

// Reads one extension block and its sub-blocks; a graphic control block's transparent index goes
// to Transparent. False on a giflib error.
bool ReadExtension(GifFileType* Gif, int& Transparent) {
  int Code = 0;
  GifByteType* Block = nullptr;
  if (DGifGetExtension(Gif, &Code, &Block) == GIF_ERROR) return false;
  if (Code == GRAPHICS_EXT_FUNC_CODE && Block && Block[0] == 4) {
    GraphicsControlBlock Control;
    DGifExtensionToGCB(4, Block + 1, &Control);
    Transparent = Control.TransparentColor;
  }
  while (Block)
    if (DGifGetExtensionNext(Gif, &Block) == GIF_ERROR) return false;
  return true;
}

// The rows of an interlaced frame arrive in four passes: every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
constexpr struct {
  uint32_t First, Step;
} InterlacePasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

}  // namespace

TCodecResult DecodeGif(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels) {
  Info.Format = TImageFormat::Gif;
  Info.Model = TColourModel::Palette;
  Info.BitsPerChannel = 8;
  TGifInput In{Data, Size};
  int Error = 0;
  GifFileType* Gif = DGifOpen(&In, ReadGifData, &Error);
  if (!Gif) return GifFailure(Error, In);
  const TGifCloser Closer{Gif};
  Info.Width = uint32_t(Gif->SWidth);
  Info.Height = uint32_t(Gif->SHeight);
  if (ExceedsPixelLimit(Info.Width, Info.Height, MaxPixels)) return {TProblem::TooManyPixels, {}};

  // The extensions before the first image: only the graphic control block matters (transparency).
  int Transparent = NO_TRANSPARENT_COLOR;
  for (GifRecordType Record = UNDEFINED_RECORD_TYPE; Record != IMAGE_DESC_RECORD_TYPE;) {
    if (DGifGetRecordType(Gif, &Record) == GIF_ERROR) return GifFailure(Gif->Error, In);
    if (Record == TERMINATE_RECORD_TYPE) return {TProblem::Corrupt, "no image in the file"};
    if (Record == EXTENSION_RECORD_TYPE && !ReadExtension(Gif, Transparent)) return GifFailure(Gif->Error, In);
  }
  if (DGifGetImageDesc(Gif) == GIF_ERROR) return GifFailure(Gif->Error, In);
  const GifImageDesc& Frame = Gif->Image;
  if (Frame.Width <= 0 || Frame.Height <= 0) return {TProblem::Corrupt, "an empty frame"};
  if (ExceedsPixelLimit(uint32_t(Frame.Width), uint32_t(Frame.Height), MaxPixels)) return {TProblem::TooManyPixels, {}};
  // A screen of 0 x 0 (some writers leave it so) takes the frame's extent.
  if (Info.Width == 0 || Info.Height == 0) {
    Info.Width = uint32_t(Frame.Left + Frame.Width);
    Info.Height = uint32_t(Frame.Top + Frame.Height);
    if (ExceedsPixelLimit(Info.Width, Info.Height, MaxPixels)) return {TProblem::TooManyPixels, {}};
  }
  // The frame's data is a chain of sub-blocks whose length the file tells without decoding (giflib
  // has read up to its first block): a chain that runs past the end is truncated, and one too short
  // for the frame even at LZW's best (a code of at least 2 bits stands for at most 4,096 pixels) is
  // corrupt, both before the buffer is allocated.
  uint64_t DataBytes = 0;
  for (size_t Pos = In.Pos;;) {
    if (Pos >= Size) return {TProblem::Truncated, {}};
    const uint8_t Length = Data[Pos++];
    if (Length == 0) break;
    if (Size - Pos < Length) return {TProblem::Truncated, {}};
    Pos += Length;
    DataBytes += Length;
  }
  if (uint64_t(Frame.Width) * uint64_t(Frame.Height) / 16384 > DataBytes)
    return {TProblem::Corrupt, "too little image data for the frame's size"};
  const ColorMapObject* Map = Frame.ColorMap ? Frame.ColorMap : Gif->SColorMap;
  if (!Map) return {TProblem::Corrupt, "no colour table"};

  // Where the frame leaves the screen uncovered, the screen is transparent.
  const bool Covers = Frame.Left == 0 && Frame.Top == 0 && uint32_t(Frame.Width) >= Info.Width &&
                      uint32_t(Frame.Height) >= Info.Height;
  Info.Alpha = Transparent != NO_TRANSPARENT_COLOR || !Covers;
  // Indices past the table's end are black, the transparent index clear.
  uint8_t Colours[256][4] = {};
  for (int I = 0; I < 256; ++I) {
    if (I < Map->ColorCount) {
      Colours[I][0] = Map->Colors[I].Blue;
      Colours[I][1] = Map->Colors[I].Green;
      Colours[I][2] = Map->Colors[I].Red;
    }
    Colours[I][3] = I == Transparent ? 0 : 255;
    if (I == Transparent) std::memset(Colours[I], 0, 3);
  }

  Pixels.Reset(Info.Width, Info.Height, Info.Alpha ? TPixelLayout::Bgra : TPixelLayout::Bgr);
  std::fill(Pixels.Bytes.begin(), Pixels.Bytes.end(), uint8_t(0));
  const size_t Channels = Pixels.Channels();
  const uint32_t Left = uint32_t(Frame.Left), Top = uint32_t(Frame.Top);
  const uint32_t Visible = Left < Info.Width ? std::min(uint32_t(Frame.Width), Info.Width - Left) : 0;
  std::vector<GifPixelType> Line(size_t(Frame.Width));
  const auto Place = [&](uint32_t Y) {
    if (Top + Y >= Info.Height) return;
    uint8_t* To = Pixels.Row(Top + Y) + size_t(Left) * Channels;
    for (uint32_t X = 0; X < Visible; ++X, To += Channels) std::memcpy(To, Colours[Line[X]], Channels);
  };
  const uint32_t FrameHeight = uint32_t(Frame.Height);
  if (Frame.Interlace) {
    for (const auto& Pass : InterlacePasses)
      for (uint32_t Y = Pass.First; Y < FrameHeight; Y += Pass.Step) {
        if (DGifGetLine(Gif, Line.data(), Frame.Width) == GIF_ERROR) return GifFailure(Gif->Error, In);
        Place(Y);
      }
  } else {
    for (uint32_t Y = 0; Y < FrameHeight; ++Y) {
      if (DGifGetLine(Gif, Line.data(), Frame.Width) == GIF_ERROR) return GifFailure(Gif->Error, In);
      Place(Y);
    }
  }

  // Another image descriptor before the trailer means more than one frame (Frames = 2 stands for
  // "several": counting them all would mean reading through every frame's data). What follows the
  // first frame is only looked at: damage there does not fail the frame we have.
  Info.Frames = 1;
  for (GifRecordType Record = UNDEFINED_RECORD_TYPE; Record != TERMINATE_RECORD_TYPE;) {
    if (DGifGetRecordType(Gif, &Record) == GIF_ERROR) break;
    if (Record == IMAGE_DESC_RECORD_TYPE) {
      Info.Frames = 2;
      break;
    }
    int Ignored = NO_TRANSPARENT_COLOR;
    if (Record == EXTENSION_RECORD_TYPE && !ReadExtension(Gif, Ignored)) break;
  }
  return {};
}

}  // namespace imagefile

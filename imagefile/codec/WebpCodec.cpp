// WebP through libwebp: still images and the first frame of an animation decoded straight into our
// buffer, the profile and orientation from the container's chunks; Bgr/Bgra encoded lossy or
// lossless, with an ICC profile through the muxer.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>

#include "imagefile/Exif.h"
#include "imagefile/TiffView.h"
#include "imagefile/codec/CodecSupport.h"
#include "imagefile/codec/Formats.h"

namespace imagefile {

namespace {

// The format's own bound on each side (14-bit sizes in its headers).
constexpr uint32_t WebpMaxSide = 16383;

TCodecResult WebpFailure(VP8StatusCode Status) {
  switch (Status) {
    case VP8_STATUS_NOT_ENOUGH_DATA: return {TProblem::Truncated, {}};
    case VP8_STATUS_UNSUPPORTED_FEATURE: return {TProblem::Unsupported, "unsupported WebP feature"};
    case VP8_STATUS_OUT_OF_MEMORY: return {TProblem::Corrupt, "out of memory"};
    default: return {TProblem::Corrupt, "WebP bitstream error"};
  }
}

struct TDemuxCloser {
  WebPDemuxer* Demux;
  ~TDemuxCloser() { WebPDemuxDelete(Demux); }
};

// The payload of a chunk of the container ("ICCP", "EXIF"), empty without one.
WebPData FindChunk(WebPDemuxer* Demux, const char* FourCc) {
  WebPChunkIterator Chunk;
  WebPData Found{nullptr, 0};
  if (WebPDemuxGetChunk(Demux, FourCc, 1, &Chunk)) Found = Chunk.chunk;  // points into the file
  WebPDemuxReleaseChunkIterator(&Chunk);
  return Found;
}

}  // namespace

TCodecResult DecodeWebp(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels) {
  Info.Format = TImageFormat::WebP;
  Info.Model = TColourModel::Rgb;
  Info.BitsPerChannel = 8;
  WebPBitstreamFeatures Whole;
  if (const VP8StatusCode Status = WebPGetFeatures(Data, Size, &Whole); Status != VP8_STATUS_OK)
    return WebpFailure(Status);
  Info.Width = uint32_t(Whole.width);  // the canvas, for an animation
  Info.Height = uint32_t(Whole.height);
  if (ExceedsPixelLimit(Info.Width, Info.Height, MaxPixels)) return {TProblem::TooManyPixels, {}};

  // The container: whether it is whole (the RIFF size against the data), its chunks and frames.
  const WebPData File{Data, Size};
  WebPDemuxState State = WEBP_DEMUX_PARSING_HEADER;
  WebPDemuxer* Demux = WebPDemuxPartial(&File, &State);
  if (!Demux) return {State == WEBP_DEMUX_PARSE_ERROR ? TProblem::Corrupt : TProblem::Truncated, {}};
  const TDemuxCloser Closer{Demux};
  if (State == WEBP_DEMUX_PARSE_ERROR) return {TProblem::Corrupt, "WebP container error"};
  if (State != WEBP_DEMUX_DONE) return {TProblem::Truncated, {}};
  Info.Frames = std::max<uint32_t>(WebPDemuxGetI(Demux, WEBP_FF_FRAME_COUNT), 1);
  const WebPData Icc = FindChunk(Demux, "ICCP");
  Info.Icc.assign(Icc.bytes, Icc.bytes + Icc.size);
  WebPData Exif = FindChunk(Demux, "EXIF");
  // Some writers keep JPEG's "Exif\0\0" before the TIFF block.
  if (IsExifPayload(Exif.bytes, Exif.size)) {
    Exif.bytes += ExifIdSize;
    Exif.size -= ExifIdSize;
  }
  if (Exif.size) Info.Orientation = ReadOrientation(TTiffView(Exif.bytes, Exif.size));

  // The first frame (the image itself when not animated), decoded where it lies on the canvas.
  WebPIterator Frame;
  if (!WebPDemuxGetFrame(Demux, 1, &Frame)) return {TProblem::Corrupt, "no image in the file"};
  const WebPIterator First = Frame;
  WebPDemuxReleaseIterator(&Frame);
  if (!First.complete) return {TProblem::Truncated, {}};
  WebPDecoderConfig Config;
  if (!WebPInitDecoderConfig(&Config)) return {TProblem::Corrupt, "libwebp version mismatch"};
  if (const VP8StatusCode Status = WebPGetFeatures(First.fragment.bytes, First.fragment.size, &Config.input);
      Status != VP8_STATUS_OK)
    return WebpFailure(Status);
  Info.Lossless = Config.input.format == 2;
  const uint32_t Left = uint32_t(First.x_offset), Top = uint32_t(First.y_offset);
  const uint32_t Width = uint32_t(Config.input.width), Height = uint32_t(Config.input.height);
  if (Left + uint64_t(Width) > Info.Width || Top + uint64_t(Height) > Info.Height)
    return {TProblem::Corrupt, "a frame outside the canvas"};
  // Where the first frame leaves the canvas uncovered, the canvas is transparent.
  const bool Covers = Width == Info.Width && Height == Info.Height;
  Info.Alpha = Config.input.has_alpha || !Covers;

  Pixels.Reset(Info.Width, Info.Height, Info.Alpha ? TPixelLayout::Bgra : TPixelLayout::Bgr);
  if (!Covers) std::fill(Pixels.Bytes.begin(), Pixels.Bytes.end(), uint8_t(0));
  const size_t Offset = size_t(Top) * Pixels.Stride + size_t(Left) * Pixels.Channels();
  Config.output.colorspace = Info.Alpha ? MODE_BGRA : MODE_BGR;
  Config.output.is_external_memory = 1;
  Config.output.u.RGBA.rgba = Pixels.Bytes.data() + Offset;
  Config.output.u.RGBA.stride = int(Pixels.Stride);
  Config.output.u.RGBA.size = Pixels.Bytes.size() - Offset;
  const VP8StatusCode Status = WebPDecode(First.fragment.bytes, First.fragment.size, &Config);
  WebPFreeDecBuffer(&Config.output);
  if (Status != VP8_STATUS_OK) return WebpFailure(Status);
  ZeroRowPadding(Pixels);
  return {};
}

TCodecResult EncodeWebp(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out) {
  Out.clear();
  if (Pixels.Width > WebpMaxSide || Pixels.Height > WebpMaxSide)
    return {TProblem::Unsupported, "WebP holds at most 16383 pixels a side"};
  const uint8_t* Rows = Pixels.Bytes.data();
  const int Width = int(Pixels.Width), Height = int(Pixels.Height), Stride = int(Pixels.Stride);
  const float Quality = float(std::clamp(Settings.Quality, 0, 100));
  const bool Alpha = Pixels.Layout == TPixelLayout::Bgra;
  uint8_t* Encoded = nullptr;
  const size_t Size = Settings.Lossless
                          ? (Alpha ? WebPEncodeLosslessBGRA(Rows, Width, Height, Stride, &Encoded)
                                   : WebPEncodeLosslessBGR(Rows, Width, Height, Stride, &Encoded))
                          : (Alpha ? WebPEncodeBGRA(Rows, Width, Height, Stride, Quality, &Encoded)
                                   : WebPEncodeBGR(Rows, Width, Height, Stride, Quality, &Encoded));
  if (Size == 0) {
    WebPFree(Encoded);
    return {TProblem::CannotWrite, "libwebp could not encode the image"};
  }
  if (!Settings.Icc || Settings.Icc->empty()) {
    Out.assign(Encoded, Encoded + Size);
    WebPFree(Encoded);
    return {};
  }
  // The profile goes into an extended container around the same bitstream.
  WebPMux* Mux = WebPMuxNew();
  const WebPData Image{Encoded, Size};
  const WebPData Profile{Settings.Icc->data(), Settings.Icc->size()};
  WebPData Assembled;
  WebPDataInit(&Assembled);
  const bool Ok = Mux && WebPMuxSetImage(Mux, &Image, 0) == WEBP_MUX_OK &&
                  WebPMuxSetChunk(Mux, "ICCP", &Profile, 0) == WEBP_MUX_OK &&
                  WebPMuxAssemble(Mux, &Assembled) == WEBP_MUX_OK;
  if (Ok) Out.assign(Assembled.bytes, Assembled.bytes + Assembled.size);
  WebPDataClear(&Assembled);
  WebPMuxDelete(Mux);
  WebPFree(Encoded);
  if (!Ok) return {TProblem::CannotWrite, "libwebp could not add the ICC profile"};
  return {};
}

}  // namespace imagefile

// JPEG through libjpeg-turbo: grey, YCbCr and RGB decoded to Bgr (in full, or scaled down by halves in
// the inverse DCT), CMYK and YCCK turned into sRGB through their ICC profile with Little CMS; Bgr and
// Bgra encoded as YCbCr 4:2:0.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "imagefile/Exif.h"
#include "imagefile/JpegHeader.h"
#include "imagefile/TiffView.h"
#include "imagefile/codec/CmykToSrgb.h"
#include "imagefile/codec/CodecSupport.h"
#include "imagefile/codec/Formats.h"
#include "imagefile/codec/JpegSupport.h"

namespace imagefile {

namespace {

// Rows handed to libjpeg per call: enough to cover an MCU row of 4:2:0 (16 rows) in one go.
constexpr int RowsPerCall = 16;

// One decode: libjpeg's state and Little CMS's, released by the destructor whichever way Run ended.
class TJpegDecoder {
 public:
  TJpegDecoder(const uint8_t* Data, size_t Size, uint64_t MaxPixels, const TDecodeOptions& Options, TSourceInfo& Info,
               TPixelBuffer& Pixels)
      : Data_(Data), Size_(Size), MaxPixels_(MaxPixels), Options_(Options), Info_(Info), Pixels_(Pixels) {}
  ~TJpegDecoder() {
    if (Created_) jpeg_destroy_decompress(&Jpeg_);
  }
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;

  // No object with a destructor lives in this frame: libjpeg's longjmp lands here.
  TProblem Run() {
    // The header's fields checked on our own first, with the verdict the block editor gives.
    if (const TProblem Problem = ReadJpegHeader(Data_, Size_, Header_, HeaderFault_); Problem != TProblem::None)
      return Problem;
    Info_.Width = Header_.Width;
    Info_.Height = Header_.Height;
    if (ExceedsPixelLimit(Header_.Width, Header_.Height, MaxPixels_)) return TProblem::TooManyPixels;
    InstallJpegErrors(Errors_);
    Jpeg_.err = &Errors_.Manager;
    if (setjmp(Errors_.Return)) return JpegDecodeProblem(Errors_);
    jpeg_create_decompress(&Jpeg_);
    Created_ = true;
    jpeg_mem_src(&Jpeg_, Data_, static_cast<unsigned long>(Size_));
    jpeg_save_markers(&Jpeg_, JPEG_APP0 + 1, 0xFFFF);  // EXIF
    jpeg_save_markers(&Jpeg_, JPEG_APP0 + 2, 0xFFFF);  // ICC profile chunks
    jpeg_read_header(&Jpeg_, TRUE);
    Info_.BitsPerChannel = uint8_t(Jpeg_.data_precision);
    ReadMetadata();
    ReadCoding();
    switch (Jpeg_.jpeg_color_space) {
      case JCS_GRAYSCALE: Info_.Model = TColourModel::Grey; Jpeg_.out_color_space = JCS_EXT_BGR; break;
      case JCS_YCbCr: case JCS_RGB: Info_.Model = TColourModel::Rgb; Jpeg_.out_color_space = JCS_EXT_BGR; break;
      case JCS_CMYK: case JCS_YCCK: Info_.Model = TColourModel::Cmyk; Jpeg_.out_color_space = JCS_CMYK; break;
      default: return TProblem::Unsupported;
    }
    // libjpeg's scaled inverse DCTs: the smallest size the caller allows, for a fraction of the work.
    Jpeg_.scale_num = JpegScaleEighths(Info_.Width, Info_.Height, Options_.MinWidth, Options_.MinHeight);
    Jpeg_.scale_denom = 8;
    jpeg_start_decompress(&Jpeg_);
    const uint32_t Width = Jpeg_.output_width, Height = Jpeg_.output_height;
    Pixels_.Reset(Width, 0, TPixelLayout::Bgr);
    Pixels_.Height = Height;
    // Address space for the whole image, but rows are only written (and their pages touched) as the
    // data delivers them: a small file claiming a huge image fails before it costs its memory.
    Pixels_.Bytes.reserve(Pixels_.Stride * Height);
    JSAMPARRAY CmykRows = nullptr;
    if (Info_.Model == TColourModel::Cmyk) {
      // Adobe's CMYK and YCCK (an APP14 marker) store inverted samples; libjpeg turns YCCK into CMYK.
      Cmyk_.Prepare(Info_.Icc, Jpeg_.saw_Adobe_marker);
      CmykRows = (*Jpeg_.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&Jpeg_), JPOOL_IMAGE, Width * 4,
                                            RowsPerCall);
    }
    while (Jpeg_.output_scanline < Height) {
      const uint32_t First = Jpeg_.output_scanline;
      const uint32_t Count = std::min<uint32_t>(RowsPerCall, Height - First);
      Pixels_.Bytes.resize(Pixels_.Stride * (First + Count));
      JSAMPROW Rows[RowsPerCall];
      for (uint32_t I = 0; I < Count; ++I) Rows[I] = CmykRows ? CmykRows[I] : Pixels_.Row(First + I);
      const uint32_t Got = jpeg_read_scanlines(&Jpeg_, Rows, Count);
      if (CmykRows)
        for (uint32_t I = 0; I < Got; ++I) Cmyk_.ConvertRow(CmykRows[I], Pixels_.Row(First + I), Width);
    }
    // To the end marker: a file cut after the last scan, or with bytes broken there, fails too.
    jpeg_finish_decompress(&Jpeg_);
    ZeroRowPadding(Pixels_);
    return TProblem::None;
  }

  const char* LibraryText() const { return HeaderFault_.empty() ? Errors_.Text : HeaderFault_.c_str(); }

 private:
  // The first EXIF segment's orientation (read as the header check reads it) and the ICC profile.
  void ReadMetadata() {
    for (jpeg_saved_marker_ptr M = Jpeg_.marker_list; M; M = M->next) {
      if (M->marker == JPEG_APP0 + 1 && IsExifPayload(M->data, M->data_length)) {
        Info_.Orientation = ReadOrientation(TTiffView(M->data + ExifIdSize, M->data_length - ExifIdSize));
        break;
      }
    }
    JOCTET* Icc = nullptr;
    unsigned int IccSize = 0;
    Errors_.TolerateWarnings = true;
    const bool HasIcc = jpeg_read_icc_profile(&Jpeg_, &Icc, &IccSize);
    Errors_.TolerateWarnings = false;
    if (HasIcc) Info_.Icc.assign(Icc, Icc + IccSize);
    std::free(Icc);
  }

  // The quantisation tables the header defined, each component's sampling (one component: 1 x 1, as
  // its scan is coded whatever the frame says) and table, the mode.
  void ReadCoding() {
    TJpegCoding& Coding = Info_.JpegCoding;
    static_assert(TJpegCoding::MaxTables == TJpegHeader::MaxTables && TJpegCoding::MaxComponents == TJpegHeader::MaxComponents);
    for (int T = 0; T < TJpegCoding::MaxTables; ++T) {
      Coding.HasTable[T] = Header_.QuantDefined[T];
      std::copy(std::begin(Header_.Quant[T]), std::end(Header_.Quant[T]), Coding.Tables[T]);
    }
    Coding.ComponentCount = Header_.ComponentCount;
    for (int C = 0; C < Coding.ComponentCount; ++C) {
      const TJpegFrameComponent& Comp = Header_.Components[C];
      Coding.Components[C] = {Comp.McuColumns, Comp.McuRows, Comp.QuantTable};
    }
    Coding.Progressive = Header_.Progressive;
  }

  const uint8_t* Data_;
  size_t Size_;
  uint64_t MaxPixels_;
  const TDecodeOptions& Options_;
  TSourceInfo& Info_;
  TPixelBuffer& Pixels_;
  jpeg_decompress_struct Jpeg_{};
  TJpegErrors Errors_;
  TJpegHeader Header_;
  std::string HeaderFault_;
  bool Created_ = false;
  TCmykToSrgb Cmyk_;
};

class TJpegEncoder {
 public:
  TJpegEncoder(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out)
      : Pixels_(Pixels), Settings_(Settings), Out_(Out) {}
  ~TJpegEncoder() {
    if (Created_) jpeg_destroy_compress(&Jpeg_);
  }
  TJpegEncoder(const TJpegEncoder&) = delete;
  TJpegEncoder& operator=(const TJpegEncoder&) = delete;

  // No object with a destructor lives in this frame: libjpeg's longjmp lands here.
  bool Run() {
    InstallJpegErrors(Errors_);
    Jpeg_.err = &Errors_.Manager;
    if (setjmp(Errors_.Return)) return false;
    jpeg_create_compress(&Jpeg_);
    Created_ = true;
    UseVectorDestination(&Jpeg_, Destination_, Out_);
    Jpeg_.image_width = Pixels_.Width;
    Jpeg_.image_height = Pixels_.Height;
    // JPEG holds no alpha: Bgra's fourth byte is skipped as padding.
    const bool Alpha = Pixels_.Layout == TPixelLayout::Bgra;
    Jpeg_.input_components = Alpha ? 4 : 3;
    Jpeg_.in_color_space = Alpha ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&Jpeg_);  // YCbCr, luma sampled 2 x 2 (4:2:0), a JFIF header without any time
    if (Settings_.SourceCoding && Settings_.SourceCoding->ComponentCount > 0)
      UseSourceCoding(*Settings_.SourceCoding);
    else
      jpeg_set_quality(&Jpeg_, Settings_.Quality, TRUE);
    // The standard Huffman tables, streamed: optimised ones save about 9% of the bytes of a
    // 12-megapixel photo at quality 90 but take 2.5 times as long and hold every coefficient of the
    // image (3 bytes a pixel at 4:2:0) for a second pass.
    Jpeg_.optimize_coding = FALSE;
    jpeg_start_compress(&Jpeg_, TRUE);
    if (Settings_.Icc && !Settings_.Icc->empty())
      jpeg_write_icc_profile(&Jpeg_, Settings_.Icc->data(), static_cast<unsigned int>(Settings_.Icc->size()));
    while (Jpeg_.next_scanline < Jpeg_.image_height) {
      const uint32_t First = Jpeg_.next_scanline;
      const uint32_t Count = std::min<uint32_t>(RowsPerCall, Jpeg_.image_height - First);
      JSAMPROW Rows[RowsPerCall];
      for (uint32_t I = 0; I < Count; ++I) Rows[I] = const_cast<JSAMPROW>(Pixels_.Row(First + I));
      jpeg_write_scanlines(&Jpeg_, Rows, Count);
    }
    jpeg_finish_compress(&Jpeg_);
    return true;
  }

  const char* LibraryText() const { return Errors_.Text; }

 private:
  // The source's tables as they are (no scaling, 16-bit entries kept) on Y, Cb and Cr, with its
  // sampling; a grey source's one component lends its table to all three, at 1 x 1 for Cb and Cr.
  void UseSourceCoding(const TJpegCoding& Coding) {
    for (int T = 0; T < TJpegCoding::MaxTables; ++T) {
      if (!Coding.HasTable[T]) continue;
      unsigned int Table[DCTSIZE2];
      std::copy(Coding.Tables[T], Coding.Tables[T] + DCTSIZE2, Table);
      jpeg_add_quant_table(&Jpeg_, T, Table, 100, FALSE);
    }
    for (int C = 0; C < Jpeg_.num_components; ++C) {
      const bool Own = C < Coding.ComponentCount;
      const TJpegCoding::TComponent& From = Coding.Components[Own ? C : 0];
      Jpeg_.comp_info[C].h_samp_factor = Own ? From.H : 1;
      Jpeg_.comp_info[C].v_samp_factor = Own ? From.V : 1;
      Jpeg_.comp_info[C].quant_tbl_no = From.Table < TJpegCoding::MaxTables && Coding.HasTable[From.Table] ? From.Table : 0;
    }
    if (Coding.Progressive) jpeg_simple_progression(&Jpeg_);
  }

  const TPixelBuffer& Pixels_;
  const TEncodeSettings& Settings_;
  std::vector<uint8_t>& Out_;
  jpeg_compress_struct Jpeg_{};
  TJpegErrors Errors_;
  TVectorDestination Destination_{};
  bool Created_ = false;
};

}  // namespace

TCodecResult DecodeJpeg(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels,
                        const TDecodeOptions& Options) {
  Info = TSourceInfo{};
  Info.Format = TImageFormat::Jpeg;
  TJpegDecoder Decoder(Data, Size, MaxPixels, Options, Info, Pixels);
  TCodecResult Result;
  Result.Problem = Decoder.Run();
  if (Result.Ok()) return Result;
  Result.Detail = Decoder.LibraryText();  // empty where the problem is ours, not libjpeg's
  // No partial picture is left for anyone to use; the memory stays for the next image.
  Pixels.Width = Pixels.Height = 0;
  Pixels.Stride = 0;
  Pixels.Bytes.clear();
  return Result;
}

TCodecResult EncodeJpeg(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out) {
  Out.clear();
  if (Pixels.Stride < size_t(Pixels.Width) * Pixels.Channels() || Pixels.Bytes.size() < Pixels.Stride * Pixels.Height)
    return {TProblem::CannotWrite, "the pixel buffer is smaller than its size says"};
  TJpegEncoder Encoder(Pixels, Settings, Out);
  if (Encoder.Run()) return {};
  Out.clear();
  return {TProblem::CannotWrite, Encoder.LibraryText()};
}

}  // namespace imagefile

// JPEG through libjpeg-turbo: grey, YCbCr and RGB decoded to Bgr, CMYK and YCCK turned into sRGB
// through their ICC profile with Little CMS; Bgr and Bgra encoded as YCbCr 4:2:0.
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h wants FILE and size_t declared first
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>
#include <lcms2.h>

#include "imagefile/Exif.h"
#include "imagefile/TiffView.h"
#include "imagefile/codec/CodecSupport.h"
#include "imagefile/codec/Formats.h"

namespace imagefile {

namespace {

// Rows handed to libjpeg per call: enough to cover an MCU row of 4:2:0 (16 rows) in one go.
constexpr int RowsPerCall = 16;

// libjpeg's error manager: an error or any warning ends the work at once (longjmp back to the call
// that started it) with the library's words kept; nothing is printed and nothing exits. The frames a
// longjmp crosses are libjpeg's and the callbacks below, which hold no objects with destructors.
struct TJpegErrors {
  jpeg_error_mgr Manager;  // first: libjpeg hands out a pointer to it
  std::jmp_buf Return;
  int Code = 0;
  bool Warning = false;
  // While the ICC chunks are read: a broken chunk sequence drops the profile rather than the image.
  bool TolerateWarnings = false;
  char Text[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void StopWork(j_common_ptr Common, bool Warning) {
  TJpegErrors& Errors = *reinterpret_cast<TJpegErrors*>(Common->err);
  Errors.Code = Common->err->msg_code;
  Errors.Warning = Warning;
  (*Common->err->format_message)(Common, Errors.Text);
  std::longjmp(Errors.Return, 1);
}

void ErrorExit(j_common_ptr Common) { StopWork(Common, false); }

// Level -1 is a warning (all of libjpeg's are about corrupt or cut data); 0 and up are trace messages.
void EmitMessage(j_common_ptr Common, int Level) {
  if (Level >= 0) return;
  if (reinterpret_cast<TJpegErrors*>(Common->err)->TolerateWarnings) return;
  StopWork(Common, true);
}

void OutputMessage(j_common_ptr) {}

void InstallErrors(TJpegErrors& Errors) {
  jpeg_std_error(&Errors.Manager);
  Errors.Manager.error_exit = ErrorExit;
  Errors.Manager.emit_message = EmitMessage;
  Errors.Manager.output_message = OutputMessage;
}

// What a failed decode means in plain words: data that ends early (the memory source warns when asked
// for bytes past the end) is truncated, every other warning corrupt; errors by kind.
TProblem DecodeProblem(const TJpegErrors& Errors) {
  if (Errors.Warning) return Errors.Code == JWRN_JPEG_EOF ? TProblem::Truncated : TProblem::Corrupt;
  switch (Errors.Code) {
    case JERR_INPUT_EMPTY: return TProblem::Empty;
    case JERR_INPUT_EOF: return TProblem::Truncated;
    case JERR_NO_SOI: return TProblem::NotAnImage;
    case JERR_BAD_PRECISION: case JERR_SOF_UNSUPPORTED: case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED: case JERR_ARITH_NOTIMPL: case JERR_IMAGE_TOO_BIG: case JERR_NO_ARITH_TABLE:
    case JERR_EMPTY_IMAGE:  // a height of 0, left to a DNL marker
      return TProblem::Unsupported;
    case JERR_OUT_OF_MEMORY: return TProblem::Unreadable;
    default: return TProblem::Corrupt;
  }
}

void SilentCmsLog(cmsContext, cmsUInt32Number, const char*) {}

// CMYK to sRGB without a usable profile: the plain formula on ink amounts (0 = no ink).
// Adobe's inverted samples store 255 - ink, so their product needs no complement.
void CmykToBgrByFormula(const uint8_t* Cmyk, uint8_t* Bgr, uint32_t Width, bool Inverted) {
  for (uint32_t X = 0; X < Width; ++X, Cmyk += 4, Bgr += 3) {
    const unsigned Mask = Inverted ? 0 : 255;
    const unsigned C = Cmyk[0] ^ Mask, M = Cmyk[1] ^ Mask, Y = Cmyk[2] ^ Mask, K = Cmyk[3] ^ Mask;
    Bgr[0] = uint8_t((Y * K + 127) / 255);
    Bgr[1] = uint8_t((M * K + 127) / 255);
    Bgr[2] = uint8_t((C * K + 127) / 255);
  }
}

// One decode: libjpeg's state and Little CMS's, released by the destructor whichever way Run ended.
class TJpegDecoder {
 public:
  TJpegDecoder(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels)
      : Data_(Data), Size_(Size), MaxPixels_(MaxPixels), Info_(Info), Pixels_(Pixels) {}
  ~TJpegDecoder() {
    if (Created_) jpeg_destroy_decompress(&Jpeg_);
    if (Transform_) cmsDeleteTransform(Transform_);
    if (Cms_) cmsDeleteContext(Cms_);
  }
  TJpegDecoder(const TJpegDecoder&) = delete;
  TJpegDecoder& operator=(const TJpegDecoder&) = delete;

  // No object with a destructor lives in this frame: libjpeg's longjmp lands here.
  TProblem Run() {
    InstallErrors(Errors_);
    Jpeg_.err = &Errors_.Manager;
    if (setjmp(Errors_.Return)) return DecodeProblem(Errors_);
    jpeg_create_decompress(&Jpeg_);
    Created_ = true;
    jpeg_mem_src(&Jpeg_, Data_, static_cast<unsigned long>(Size_));
    jpeg_save_markers(&Jpeg_, JPEG_APP0 + 1, 0xFFFF);  // EXIF
    jpeg_save_markers(&Jpeg_, JPEG_APP0 + 2, 0xFFFF);  // ICC profile chunks
    jpeg_read_header(&Jpeg_, TRUE);
    Info_.Width = Jpeg_.image_width;
    Info_.Height = Jpeg_.image_height;
    Info_.BitsPerChannel = uint8_t(Jpeg_.data_precision);
    if (ExceedsPixelLimit(Jpeg_.image_width, Jpeg_.image_height, MaxPixels_)) return TProblem::TooManyPixels;
    ReadMetadata();
    switch (Jpeg_.jpeg_color_space) {
      case JCS_GRAYSCALE: Info_.Model = TColourModel::Grey; Jpeg_.out_color_space = JCS_EXT_BGR; break;
      case JCS_YCbCr: case JCS_RGB: Info_.Model = TColourModel::Rgb; Jpeg_.out_color_space = JCS_EXT_BGR; break;
      case JCS_CMYK: case JCS_YCCK: Info_.Model = TColourModel::Cmyk; Jpeg_.out_color_space = JCS_CMYK; break;
      default: return TProblem::Unsupported;
    }
    jpeg_start_decompress(&Jpeg_);
    const uint32_t Width = Jpeg_.output_width, Height = Jpeg_.output_height;
    Pixels_.Reset(Width, 0, TPixelLayout::Bgr);
    Pixels_.Height = Height;
    // Address space for the whole image, but rows are only written (and their pages touched) as the
    // data delivers them: a small file claiming a huge image fails before it costs its memory.
    Pixels_.Bytes.reserve(Pixels_.Stride * Height);
    JSAMPARRAY CmykRows = nullptr;
    if (Info_.Model == TColourModel::Cmyk) {
      PrepareCmyk();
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
        for (uint32_t I = 0; I < Got; ++I) ConvertCmykRow(CmykRows[I], Pixels_.Row(First + I), Width);
    }
    // To the end marker: a file cut after the last scan, or with bytes broken there, fails too.
    jpeg_finish_decompress(&Jpeg_);
    ZeroRowPadding(Pixels_);
    return TProblem::None;
  }

  const char* LibraryText() const { return Errors_.Text; }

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

  // Adobe's CMYK and YCCK (an APP14 marker) store inverted samples; libjpeg turns YCCK into CMYK.
  // The embedded profile, when Little CMS takes it as a CMYK profile, maps to sRGB; otherwise the
  // plain formula does.
  void PrepareCmyk() {
    Inverted_ = Jpeg_.saw_Adobe_marker;
    if (Info_.Icc.empty()) return;
    Cms_ = cmsCreateContext(nullptr, nullptr);
    if (!Cms_) return;
    cmsSetLogErrorHandlerTHR(Cms_, SilentCmsLog);
    cmsHPROFILE Source = cmsOpenProfileFromMemTHR(Cms_, Info_.Icc.data(), cmsUInt32Number(Info_.Icc.size()));
    if (!Source) return;
    if (cmsGetColorSpace(Source) == cmsSigCmykData) {
      cmsHPROFILE Srgb = cmsCreate_sRGBProfileTHR(Cms_);
      if (Srgb) {
        Transform_ = cmsCreateTransformTHR(Cms_, Source, Inverted_ ? TYPE_CMYK_8_REV : TYPE_CMYK_8, Srgb,
                                           TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(Srgb);
      }
    }
    cmsCloseProfile(Source);
  }

  void ConvertCmykRow(const uint8_t* Cmyk, uint8_t* Bgr, uint32_t Width) {
    if (Transform_)
      cmsDoTransform(Transform_, Cmyk, Bgr, Width);
    else
      CmykToBgrByFormula(Cmyk, Bgr, Width, Inverted_);
  }

  const uint8_t* Data_;
  size_t Size_;
  uint64_t MaxPixels_;
  TSourceInfo& Info_;
  TPixelBuffer& Pixels_;
  jpeg_decompress_struct Jpeg_{};
  TJpegErrors Errors_;
  bool Created_ = false;
  bool Inverted_ = false;
  cmsContext Cms_ = nullptr;
  cmsHTRANSFORM Transform_ = nullptr;
};

// libjpeg's output written straight into the caller's vector, grown as needed; its memory is reused
// from image to image.
struct TVectorDestination {
  jpeg_destination_mgr Manager;  // first: libjpeg hands out a pointer to it
  std::vector<uint8_t>* Out;
};

TVectorDestination& DestinationOf(j_compress_ptr Jpeg) { return *reinterpret_cast<TVectorDestination*>(Jpeg->dest); }

void InitDestination(j_compress_ptr Jpeg) {
  std::vector<uint8_t>& Out = *DestinationOf(Jpeg).Out;
  Out.resize(std::max<size_t>(Out.capacity(), 64 * 1024));
  Jpeg->dest->next_output_byte = Out.data();
  Jpeg->dest->free_in_buffer = Out.size();
}

// Called when the buffer is full: double it and carry on after what is there.
boolean EmptyOutputBuffer(j_compress_ptr Jpeg) {
  std::vector<uint8_t>& Out = *DestinationOf(Jpeg).Out;
  const size_t Used = Out.size();
  Out.resize(Used * 2);
  Jpeg->dest->next_output_byte = Out.data() + Used;
  Jpeg->dest->free_in_buffer = Out.size() - Used;
  return TRUE;
}

void TermDestination(j_compress_ptr Jpeg) {
  std::vector<uint8_t>& Out = *DestinationOf(Jpeg).Out;
  Out.resize(Out.size() - Jpeg->dest->free_in_buffer);
}

class TJpegEncoder {
 public:
  TJpegEncoder(const TPixelBuffer& Pixels, const TEncodeSettings& Settings, std::vector<uint8_t>& Out)
      : Pixels_(Pixels), Settings_(Settings) {
    Destination_.Out = &Out;
  }
  ~TJpegEncoder() {
    if (Created_) jpeg_destroy_compress(&Jpeg_);
  }
  TJpegEncoder(const TJpegEncoder&) = delete;
  TJpegEncoder& operator=(const TJpegEncoder&) = delete;

  // No object with a destructor lives in this frame: libjpeg's longjmp lands here.
  bool Run() {
    InstallErrors(Errors_);
    Jpeg_.err = &Errors_.Manager;
    if (setjmp(Errors_.Return)) return false;
    jpeg_create_compress(&Jpeg_);
    Created_ = true;
    Destination_.Manager.init_destination = InitDestination;
    Destination_.Manager.empty_output_buffer = EmptyOutputBuffer;
    Destination_.Manager.term_destination = TermDestination;
    Jpeg_.dest = &Destination_.Manager;
    Jpeg_.image_width = Pixels_.Width;
    Jpeg_.image_height = Pixels_.Height;
    // JPEG holds no alpha: Bgra's fourth byte is skipped as padding.
    const bool Alpha = Pixels_.Layout == TPixelLayout::Bgra;
    Jpeg_.input_components = Alpha ? 4 : 3;
    Jpeg_.in_color_space = Alpha ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&Jpeg_);  // YCbCr, luma sampled 2 x 2 (4:2:0), a JFIF header without any time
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
  const TPixelBuffer& Pixels_;
  const TEncodeSettings& Settings_;
  jpeg_compress_struct Jpeg_{};
  TJpegErrors Errors_;
  TVectorDestination Destination_{};
  bool Created_ = false;
};

}  // namespace

TCodecResult DecodeJpeg(const uint8_t* Data, size_t Size, uint64_t MaxPixels, TSourceInfo& Info, TPixelBuffer& Pixels) {
  Info = TSourceInfo{};
  Info.Format = TImageFormat::Jpeg;
  TJpegDecoder Decoder(Data, Size, MaxPixels, Info, Pixels);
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

// libjpeg-turbo's error manager made silent, failures named, and output into a vector.
#include "imagefile/codec/JpegSupport.h"

#include <algorithm>

#include <jerror.h>

namespace imagefile {

namespace {

// Stores the message code, whether it was a warning, and libjpeg's formatted text in the
// TJpegErrors around Common->err, then longjmps back to the setjmp that began the work; the cast
// holds because Manager is that struct's first member.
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
  // Trace levels 0 and up are dropped without a word.
  if (Level >= 0) return;
  // While the ICC chunks are read, a warning lets libjpeg carry on instead of ending the decode.
  if (reinterpret_cast<TJpegErrors*>(Common->err)->TolerateWarnings) return;
  StopWork(Common, true);
}

// Left empty so that no message is ever printed.
void OutputMessage(j_common_ptr) {}

TVectorDestination& DestinationOf(j_compress_ptr Jpeg) { return *reinterpret_cast<TVectorDestination*>(Jpeg->dest); }

void InitDestination(j_compress_ptr Jpeg) {
  std::vector<uint8_t>& Out = *DestinationOf(Jpeg).Out;
  // The first buffer is the vector's whole capacity or 64 KiB, whichever is larger, so a vector
  // reused from a bigger image needs no early regrowth: a capacity of 1 MiB gives a 1 MiB buffer.
  Out.resize(std::max<size_t>(Out.capacity(), 64 * 1024));
  Jpeg->dest->next_output_byte = Out.data();
  Jpeg->dest->free_in_buffer = Out.size();
}

// Called when the buffer is full: double it and carry on after what is there.
boolean EmptyOutputBuffer(j_compress_ptr Jpeg) {
  std::vector<uint8_t>& Out = *DestinationOf(Jpeg).Out;
  const size_t Used = Out.size();
  // The whole buffer is full here, so Used equals its size: 64 KiB grows to 128 KiB and the free
  // space handed back is the new upper half.
  Out.resize(Used * 2);
  Jpeg->dest->next_output_byte = Out.data() + Used;
  Jpeg->dest->free_in_buffer = Out.size() - Used;
  return TRUE;
}

void TermDestination(j_compress_ptr Jpeg) {
  std::vector<uint8_t>& Out = *DestinationOf(Jpeg).Out;
  // Cuts off the unwritten tail, leaving exactly the compressed bytes.
  Out.resize(Out.size() - Jpeg->dest->free_in_buffer);
}

}  // namespace

void InstallJpegErrors(TJpegErrors& Errors) {
  jpeg_std_error(&Errors.Manager);
  Errors.Manager.error_exit = ErrorExit;
  Errors.Manager.emit_message = EmitMessage;
  Errors.Manager.output_message = OutputMessage;
}

TProblem JpegDecodeProblem(const TJpegErrors& Errors) {
  // The memory source warns when asked for bytes past the end.
  if (Errors.Warning) return Errors.Code == JWRN_JPEG_EOF ? TProblem::Truncated : TProblem::Corrupt;
  switch (Errors.Code) {
    case JERR_INPUT_EMPTY: return TProblem::Empty;
    case JERR_INPUT_EOF: return TProblem::Truncated;
    case JERR_NO_SOI: return TProblem::NotAnImage;
    case JERR_BAD_PRECISION: case JERR_SOF_UNSUPPORTED: case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED: case JERR_ARITH_NOTIMPL: case JERR_IMAGE_TOO_BIG: case JERR_NO_ARITH_TABLE:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_EMPTY_IMAGE:  // a height of 0, left to a DNL marker
      return TProblem::Unsupported;
    case JERR_OUT_OF_MEMORY: return TProblem::Unreadable;
    default: return TProblem::Corrupt;
  }
}

unsigned JpegScaleEighths(uint32_t Width, uint32_t Height, uint32_t MinWidth, uint32_t MinHeight) {
  // No minimum on either side means the full size.
  if (!MinWidth && !MinHeight) return 8;
  const auto Scaled = [](uint32_t Side, unsigned Eighths) { return (uint64_t(Side) * Eighths + 7) / 8; };
  for (unsigned Eighths = 1; Eighths < 8; Eighths *= 2)
    if (Scaled(Width, Eighths) >= MinWidth && Scaled(Height, Eighths) >= MinHeight) return Eighths;
  return 8;
}

JHUFF_TBL LibjpegHuffmanTable(const TJpegHuffmanTable& Table) {
  JHUFF_TBL Out{};
  std::copy(std::begin(Table.Counts), std::end(Table.Counts), Out.bits);
  std::copy(std::begin(Table.Symbols), std::end(Table.Symbols), Out.huffval);
  return Out;
}

void UseVectorDestination(j_compress_ptr Jpeg, TVectorDestination& Destination, std::vector<uint8_t>& Out) {
  Destination.Out = &Out;
  Destination.Manager.init_destination = InitDestination;
  Destination.Manager.empty_output_buffer = EmptyOutputBuffer;
  Destination.Manager.term_destination = TermDestination;
  // libjpeg calls the three callbacks through this pointer, so it must be set before compression
  // starts.
  Jpeg->dest = &Destination.Manager;
}

}  // namespace imagefile

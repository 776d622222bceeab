// The logo of --image: read and decoded through the codec layer, kept as premultiplied pixels.
#include "lumstamp/Logo.h"

#include "imagefile/DisplayName.h"
#include "imagefile/FileSystem.h"
#include "imagefile/ImageCheck.h"
#include "imagefile/InputFile.h"
#include "imagefile/Orientation.h"
#include "imagefile/codec/Codec.h"
#include "lumstamp/Stamp.h"

namespace lumstamp {

using namespace gdip;  // the pixel-format names are macros in Windows' headers

namespace {

// Builds the message as "--image NAME: reason", with the file as DisplayName shows it, and returns
// false so each failed step of LoadLogo ends in a single return.
bool Refuse(const std::string& FileName, const std::string& Reason, std::string& Error) {
  Error = "--image " + imagefile::DisplayName(PathFromUtf8(FileName)) + ": " + Reason;
  return false;
}

}  // namespace

// Steps run in this order: open, inspect the header against MaxPixels, decode, turn upright,
// premultiply. Logo is assigned only after every step succeeds, so on failure it keeps whatever it
// held and Error holds the reason.
bool LoadLogo(const std::string& FileName, uint64_t MaxPixels, std::shared_ptr<const TLogoImage>& Logo,
              std::string& Error) {
  imagefile::TInputFile Source;
  imagefile::TProblem Problem = imagefile::TProblem::None;
  if (!Source.Open(PathFromUtf8(FileName), Problem)) return Refuse(FileName, imagefile::ProblemText(Problem), Error);
  imagefile::THeaderInfo Header;
  // The header is checked against MaxPixels before DecodeImage runs, so an image refused by its
  // header is never decoded.
  Problem = imagefile::InspectImage(Source.Data(), Source.Size(), MaxPixels, Header);
  if (Problem != imagefile::TProblem::None) return Refuse(FileName, imagefile::ProblemText(Problem), Error);
  imagefile::TSourceInfo Info;
  imagefile::TPixelBuffer Pixels, Spare;
  const imagefile::TCodecResult Decoded = imagefile::DecodeImage(Source.Data(), Source.Size(), MaxPixels, Info, Pixels);
  if (!Decoded.Ok()) return Refuse(FileName, CodecReason(Decoded), Error);
  // Spare is scratch space for the turn. Width and Height are read from Pixels only after this
  // call, so a quarter turn swaps them: 300x100 becomes 100x300.
  imagefile::TurnUpright(Pixels, Info.Orientation, Spare);

  auto Image = std::make_shared<TLogoImage>();
  Image->Width = Pixels.Width;
  Image->Height = Pixels.Height;
  // The region covers the whole image, so every decoded pixel is converted to premultiplied ARGB.
  LoadPremultiplied(Pixels, TPixelRegion{0, 0, Pixels.Width, Pixels.Height}, Image->Pixels);
  Logo = std::move(Image);
  return true;
}

TLogoBitmap::TLogoBitmap(const TLogoImage& Logo) {
  // GDI+ takes Scan0 as writable, but drawing from a bitmap only reads it.
  auto* Scan0 = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(Logo.Pixels.data()));
  // Stride is Width*4 because each pixel is one uint32_t and rows are packed with no padding. The
  // status is kept for Status(), and the caller checks it before using Image().
  Status_ = GdipCreateBitmapFromScan0(static_cast<INT>(Logo.Width), static_cast<INT>(Logo.Height),
                                      static_cast<INT>(Logo.Width * 4), PixelFormat32bppPARGB, Scan0, &Bitmap_);
}

TLogoBitmap::~TLogoBitmap() {
  // Disposes only a bitmap GDI+ actually created, since Bitmap_ starts as nullptr.
  if (Bitmap_) GdipDisposeImage(Bitmap_);
}

}  // namespace lumstamp

// The Windows build's codecs, for --version: Windows' own, behind GDI+ (GdiplusCodec_win.cpp).
#include "imagefile/codec/Codec.h"

namespace imagefile {

std::string DescribeCodecLibraries() { return "Windows' own codecs through GDI+"; }

}  // namespace imagefile

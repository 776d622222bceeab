// Text conversions lumstamp needs at its edges: UTF-8 and UTF-16, the --text escapes, and
// case-insensitive ASCII comparison.
#pragma once

#include <string>
#include <string_view>

#include "watermark/GdiPlusFlat.h"

namespace lumstamp {

using TText16 = std::basic_string<gdip::GpChar>;

// False when Text is not well-formed UTF-8 (overlong forms and surrogates included).
bool Utf8ToUtf16(std::string_view Text, TText16& Out);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const gdip::GpChar* Text, size_t Length);

// "\n" becomes CR LF (the watermark's line break), "\\" one backslash; a backslash before
// anything else stays as it is ("C:\temp").
std::string UnescapeText(std::string_view Text);

bool EqualsIgnoringCase(std::string_view A, std::string_view B);
std::string LowerAscii(std::string_view Text);

}  // namespace lumstamp

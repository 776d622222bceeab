// Text conversions lumstamp needs at its edges: UTF-8 and UTF-16, the --text escapes, and
// case-insensitive ASCII comparison.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Utf.h"
#include "watermark/GdiPlusFlat.h"

namespace lumstamp {

// GDI+'s strings are the platform's UTF-16, converted by the platform library.
static_assert(std::is_same_v<gdip::GpChar, platform::TChar16>);
using platform::TText16;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// "\n" becomes CR LF (the watermark's line break), "\\" one backslash; a backslash before
// anything else stays as it is ("C:\temp").
std::string UnescapeText(std::string_view Text);

// Characters as the text is drawn: code points, a line break (CR LF) one.
size_t CharacterCount(std::string_view Utf8);
// The first Count characters of Utf8 (as CharacterCount counts them).
std::string_view FirstCharacters(std::string_view Utf8, size_t Count);

// Whether Text is not empty and holds only the digits 0 to 9.
bool IsDigits(std::string_view Text);

bool EqualsIgnoringCase(std::string_view A, std::string_view B);
std::string LowerAscii(std::string_view Text);

}  // namespace lumstamp

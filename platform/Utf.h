// UTF-8 and UTF-16, decoded and converted one way for every library: file names, messages, the
// command line and the watermark's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A UTF-16 code unit as the platform's wide functions (and GDI+) take it.
#ifdef _WIN32
using TChar16 = wchar_t;
#else
using TChar16 = char16_t;
#endif
using TText16 = std::basic_string<TChar16>;

// The length of the well-formed UTF-8 sequence at Text[At] (overlong forms, surrogates and code
// points above U+10FFFF are not), or 0; Code receives its code point.
size_t Utf8SequenceAt(std::string_view Text, size_t At, uint32_t& Code);

// False when Text is not well-formed UTF-8.
bool Utf8ToUtf16(std::string_view Text, TText16& Out);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const TChar16* Text, size_t Length);

}  // namespace platform

// Paths as the platform's file functions take them: UTF-8 bytes on POSIX, UTF-16 on Windows.
#pragma once

#include <string>
#include <string_view>

namespace platform {

#ifdef _WIN32
using TPathChar = wchar_t;
inline constexpr TPathChar PathSeparator = L'\\';
#else
using TPathChar = char;
inline constexpr TPathChar PathSeparator = '/';
#endif
using TPath = std::basic_string<TPathChar>;
using TPathView = std::basic_string_view<TPathChar>;

// Dir and Name joined with one separator (Dir may already end with one, or be empty).
TPath JoinPath(TPathView Dir, TPathView Name);

}  // namespace platform

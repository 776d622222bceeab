// Reading the names of a list file (--from FILE, or standard input for "-").
#pragma once

#include <string>
#include <string_view>

#include "platform/Path.h"

namespace batch {

enum class TListFormat { Lines, NulSeparated };

// Reads the whole list; on failure false and Error holds the reason (the system's words).
bool ReadListFile(const platform::TPath& File, std::string& Content, std::string& Error);

// The line (counted from 1) of a Lines list that first holds a NUL byte, or 0 when none does. No
// file name holds one: such a list is NUL-separated (find -print0's) and was not read as such.
size_t FirstLineWithNul(std::string_view Content);

// Calls Sink(Name) for each name of Content in order. Lines: LF or CR LF ends, a UTF-8 byte order
// mark at the start ignored, blank lines (nothing but spaces and tabs) skipped. NulSeparated: NUL
// ends, empty names skipped, every other byte kept.
template <class TSink>
void ForEachListName(std::string_view Content, TListFormat Format, TSink&& Sink) {
  const char End = Format == TListFormat::Lines ? '\n' : '\0';
  if (Format == TListFormat::Lines && Content.substr(0, 3) == "\xEF\xBB\xBF") Content.remove_prefix(3);
  while (!Content.empty()) {
    size_t Stop = Content.find(End);
    std::string_view Name = Content.substr(0, Stop);
    Content.remove_prefix(Stop == std::string_view::npos ? Content.size() : Stop + 1);
    if (Format == TListFormat::Lines) {
      if (!Name.empty() && Name.back() == '\r') Name.remove_suffix(1);
      if (Name.find_first_not_of(" \t") == std::string_view::npos) continue;
    }
    if (!Name.empty()) Sink(Name);
  }
}

}  // namespace batch

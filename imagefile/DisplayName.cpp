// Quoting file names for messages.
#include "imagefile/DisplayName.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace imagefile {

namespace {

// The length of the well-formed UTF-8 sequence at Text[At] (overlong forms, surrogates and code
// points above U+10FFFF are not), or 0; Code receives its code point.
size_t SequenceAt(std::string_view Text, size_t At, uint32_t& Code) {
  const auto Byte = [&](size_t I) { return static_cast<uint8_t>(Text[I]); };
  const uint8_t Lead = Byte(At);
  size_t Length;
  uint32_t Min;
  if (Lead < 0x80) {
    Code = Lead;
    return 1;
  } else if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2, Min = 0x80, Code = Lead & 0x1Fu;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3, Min = 0x800, Code = Lead & 0x0Fu;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4, Min = 0x10000, Code = Lead & 0x07u;
  } else {
    return 0;
  }
  if (Text.size() - At < Length) return 0;
  for (size_t I = 1; I < Length; ++I) {
    if ((Byte(At + I) & 0xC0) != 0x80) return 0;
    Code = Code << 6 | (Byte(At + I) & 0x3Fu);
  }
  if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return 0;
  return Length;
}

bool IsControl(uint32_t Code) { return Code < 0x20 || (Code >= 0x7F && Code <= 0x9F); }

// Whether Text shows as it is: well-formed UTF-8 without control characters.
bool Printable(std::string_view Text) {
  for (size_t At = 0; At < Text.size();) {
    uint32_t Code = 0;
    const size_t Length = SequenceAt(Text, At, Code);
    if (Length == 0 || IsControl(Code)) return false;
    At += Length;
  }
  return true;
}

void AppendByte(std::string& Out, uint8_t Byte) {
  static const char Hex[] = "0123456789abcdef";
  switch (Byte) {
    case '\a': Out += "\\a"; return;
    case '\b': Out += "\\b"; return;
    case '\t': Out += "\\t"; return;
    case '\n': Out += "\\n"; return;
    case '\v': Out += "\\v"; return;
    case '\f': Out += "\\f"; return;
    case '\r': Out += "\\r"; return;
    default: break;
  }
  // Always two digits: bash reads at most two after \x, so a following digit stays itself.
  Out += "\\x";
  Out += Hex[Byte >> 4];
  Out += Hex[Byte & 0xF];
}

}  // namespace

std::string QuotedName(std::string_view Utf8) {
  if (Printable(Utf8)) return std::string(Utf8);
  std::string Out = "$'";
  for (size_t At = 0; At < Utf8.size();) {
    uint32_t Code = 0;
    const size_t Length = SequenceAt(Utf8, At, Code);
    if (Length == 0 || IsControl(Code)) {
      // A C1 control is two bytes in UTF-8: both escaped, so that it reads back as they are.
      const size_t Bytes = Length == 0 ? 1 : Length;
      for (size_t I = 0; I < Bytes; ++I) AppendByte(Out, static_cast<uint8_t>(Utf8[At + I]));
      At += Bytes;
      continue;
    }
    if (Code == '\\' || Code == '\'') Out += '\\';
    Out.append(Utf8, At, Length);
    At += Length;
  }
  return Out + "'";
}

std::string QuotedValue(std::string_view Utf8) {
  return Printable(Utf8) ? "\"" + std::string(Utf8) + "\"" : QuotedName(Utf8);
}

#ifdef _WIN32

std::string DisplayName(TPathView Path) {
  const int Wide = static_cast<int>(Path.size());
  const int Length = WideCharToMultiByte(CP_UTF8, 0, Path.data(), Wide, nullptr, 0, nullptr, nullptr);
  std::string Utf8(static_cast<size_t>(Length > 0 ? Length : 0), '\0');
  if (Length > 0) WideCharToMultiByte(CP_UTF8, 0, Path.data(), Wide, Utf8.data(), Length, nullptr, nullptr);
  return QuotedName(Utf8);
}

#else

std::string DisplayName(TPathView Path) { return QuotedName(Path); }

#endif

}  // namespace imagefile

// Quoting file names for messages.
#include "imagefile/DisplayName.h"

#include <cstdint>

#include "platform/Utf.h"

namespace imagefile {

namespace {

bool IsControl(uint32_t Code) { return Code < 0x20 || (Code >= 0x7F && Code <= 0x9F); }

// Whether Text shows as it is: well-formed UTF-8 without control characters.
bool Printable(std::string_view Text) {
  for (size_t At = 0; At < Text.size();) {
    uint32_t Code = 0;
    const size_t Length = platform::Utf8SequenceAt(Text, At, Code);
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
    const size_t Length = platform::Utf8SequenceAt(Utf8, At, Code);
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

std::string DisplayName(TPathView Path) { return QuotedName(platform::Utf16ToUtf8(Path.data(), Path.size())); }

#else

std::string DisplayName(TPathView Path) { return QuotedName(Path); }

#endif

}  // namespace imagefile

// The UTF-8 decoder and the conversions between UTF-8 and UTF-16.
#include "platform/Utf.h"

namespace platform {

size_t Utf8SequenceAt(std::string_view Text, size_t At, uint32_t& Code) {
  const auto Byte = [&](size_t I) { return static_cast<uint8_t>(Text[I]); };
  const uint8_t Lead = Byte(At);
  size_t Length;
  uint32_t Min;
  if (Lead < 0x80) {
    Code = Lead;
    return 1;
  } else if (Lead >= 0xC2 && Lead <= 0xDF) {
    // Leads C0 and C1 are left out because they could only start overlong two-byte forms;
    // continuation bytes 80 to BF and leads above F4 fall to the final else.
    Length = 2, Min = 0x80, Code = Lead & 0x1Fu;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3, Min = 0x800, Code = Lead & 0x0Fu;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4, Min = 0x10000, Code = Lead & 0x07u;
  } else {
    return 0;
  }
  // Checked before any follower is read, so a sequence cut off by the end of Text returns 0
  // instead of reading past it; At itself must be below Text.size().
  if (Text.size() - At < Length) return 0;
  for (size_t I = 1; I < Length; ++I) {
    if ((Byte(At + I) & 0xC0) != 0x80) return 0;
    Code = Code << 6 | (Byte(At + I) & 0x3Fu);
  }
  // Min catches the overlong forms the lead ranges let through, e.g. E0 80 80 decodes to 0, below
  // 0x800; F4 90 80 80 passes the lead check but decodes above 0x10FFFF.
  if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return 0;
  return Length;
}

bool Utf8ToUtf16(std::string_view Text, TText16& Out) {
  Out.clear();
  // UTF-16 never needs more units than UTF-8 has bytes, so one reservation covers the whole
  // conversion.
  Out.reserve(Text.size());
  for (size_t At = 0; At < Text.size();) {
    uint32_t Code = 0;
    const size_t Length = Utf8SequenceAt(Text, At, Code);
    // On failure Out keeps the units converted so far.
    if (Length == 0) return false;
    // Worked example: U+1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 +
    // 0x200 = 0xDE00.
    if (Code >= 0x10000) {
      Code -= 0x10000;
      Out.push_back(static_cast<TChar16>(0xD800 + (Code >> 10)));
      Out.push_back(static_cast<TChar16>(0xDC00 + (Code & 0x3FF)));
    } else {
      Out.push_back(static_cast<TChar16>(Code));
    }
    At += Length;
  }
  return true;
}

std::string Utf16ToUtf8(const TChar16* Text, size_t Length) {
  std::string Out;
  Out.reserve(Length);
  for (size_t I = 0; I < Length; ++I) {
    uint32_t Code = static_cast<uint16_t>(Text[I]);
    if (Code >= 0xD800 && Code <= 0xDBFF && I + 1 < Length) {
      const uint32_t Low = static_cast<uint16_t>(Text[I + 1]);
      if (Low >= 0xDC00 && Low <= 0xDFFF) {
        Code = 0x10000 + ((Code - 0xD800) << 10) + (Low - 0xDC00);
        ++I;
      }
    }
    if (Code >= 0xD800 && Code <= 0xDFFF) Code = 0xFFFD;
    if (Code < 0x80) {
      Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
      Out += static_cast<char>(0xC0 | (Code >> 6));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      Out += static_cast<char>(0xE0 | (Code >> 12));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | (Code >> 18));
      Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
  }
  return Out;
}

}  // namespace platform

// UTF-8 and UTF-16 conversions, the --text escapes and ASCII case folding.
#include "lumstamp/Text.h"

namespace lumstamp {

bool Utf8ToUtf16(std::string_view Text, TText16& Out) {
  Out.clear();
  Out.reserve(Text.size());
  size_t I = 0;
  while (I < Text.size()) {
    const unsigned char Lead = static_cast<unsigned char>(Text[I]);
    uint32_t Code;
    size_t More;
    if (Lead < 0x80) { Code = Lead; More = 0; }
    else if (Lead >= 0xC2 && Lead <= 0xDF) { Code = Lead & 0x1F; More = 1; }
    else if (Lead >= 0xE0 && Lead <= 0xEF) { Code = Lead & 0x0F; More = 2; }
    else if (Lead >= 0xF0 && Lead <= 0xF4) { Code = Lead & 0x07; More = 3; }
    else return false;
    if (I + More >= Text.size()) return false;  // cut short
    for (size_t K = 1; K <= More; ++K) {
      const unsigned char Next = static_cast<unsigned char>(Text[I + K]);
      if ((Next & 0xC0) != 0x80) return false;
      Code = (Code << 6) | (Next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if ((More == 2 && Code < 0x800) || (More == 3 && (Code < 0x10000 || Code > 0x10FFFF)) ||
        (Code >= 0xD800 && Code <= 0xDFFF))
      return false;
    if (Code >= 0x10000) {
      Code -= 0x10000;
      Out.push_back(static_cast<gdip::GpChar>(0xD800 + (Code >> 10)));
      Out.push_back(static_cast<gdip::GpChar>(0xDC00 + (Code & 0x3FF)));
    } else {
      Out.push_back(static_cast<gdip::GpChar>(Code));
    }
    I += More + 1;
  }
  return true;
}

std::string Utf16ToUtf8(const gdip::GpChar* Text, size_t Length) {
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

std::string UnescapeText(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '\\' && I + 1 < Text.size() && (Text[I + 1] == 'n' || Text[I + 1] == '\\')) {
      Out += Text[I + 1] == 'n' ? "\r\n" : "\\";
      ++I;
    } else {
      Out += Text[I];
    }
  }
  return Out;
}

std::string LowerAscii(std::string_view Text) {
  std::string Out(Text);
  for (char& C : Out)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Out;
}

bool EqualsIgnoringCase(std::string_view A, std::string_view B) { return LowerAscii(A) == LowerAscii(B); }

}  // namespace lumstamp

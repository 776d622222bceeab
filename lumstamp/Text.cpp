// The --text escapes and ASCII case folding.
#include "lumstamp/Text.h"

namespace lumstamp {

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

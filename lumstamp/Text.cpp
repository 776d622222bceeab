// The --text escapes and ASCII case folding.
#include "lumstamp/Text.h"

#include <cstdint>

namespace lumstamp {

// Walks Text once and consumes only the pairs "\n" and "\\"; every other byte is copied as it is,
// including a lone backslash at the end. Example: the four characters a, \, n, b give "a", CR, LF,
// "b".
std::string UnescapeText(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    // The I + 1 bound stops a final backslash from reading past the end.
    if (Text[I] == '\\' && I + 1 < Text.size() && (Text[I + 1] == 'n' || Text[I + 1] == '\\')) {
      Out += Text[I + 1] == 'n' ? "\r\n" : "\\";
      // Skips the escape's second character, which has already been written.
      ++I;
    } else {
      Out += Text[I];
    }
  }
  return Out;
}

namespace {

// Whether a character starts at Utf8[I]: not a UTF-8 continuation byte, nor the LF of a CR LF.
bool StartsCharacter(std::string_view Utf8, size_t I) {
  const bool Continuation = (static_cast<uint8_t>(Utf8[I]) & 0xC0) == 0x80;
  const bool EndOfLineBreak = Utf8[I] == '\n' && I > 0 && Utf8[I - 1] == '\r';
  return !Continuation && !EndOfLineBreak;
}

}  // namespace

size_t CharacterCount(std::string_view Utf8) {
  size_t Count = 0;
  // Adds one per byte that starts a character. Example: "é\r\n" is four bytes, and only é's first
  // byte and the CR count, so the result is 2.
  for (size_t I = 0; I < Utf8.size(); ++I) Count += StartsCharacter(Utf8, I);
  return Count;
}

std::string_view FirstCharacters(std::string_view Utf8, size_t Count) {
  size_t Seen = 0;
  for (size_t I = 0; I < Utf8.size(); ++I)
    if (StartsCharacter(Utf8, I) && Seen++ == Count) return Utf8.substr(0, I);
  // Reached when the text has no more than Count characters, so all of it is returned.
  return Utf8;
}

bool IsDigits(std::string_view Text) {
  for (const char C : Text)
    if (C < '0' || C > '9') return false;
  // The loop accepts an empty text, so emptiness is rejected here.
  return !Text.empty();
}

std::string LowerAscii(std::string_view Text) {
  std::string Out(Text);
  for (char& C : Out)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Out;
}

// Folds ASCII letters only; bytes above 127 must match exactly.
bool EqualsIgnoringCase(std::string_view A, std::string_view B) { return LowerAscii(A) == LowerAscii(B); }

}  // namespace lumstamp

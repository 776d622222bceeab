// Unique names for temporary files: a hidden name derived from the output's, with a random part.
#pragma once

#include <cstdint>
#include <string>

namespace imagefile {

// Mixes a seed into 64 well-spread bits (splitmix64's finaliser).
inline uint64_t MixBits(uint64_t X) {
  X += 0x9E3779B97F4A7C15ull;
  X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ull;
  X = (X ^ (X >> 27)) * 0x94D049BB133111EBull;
  return X ^ (X >> 31);
}

// "." + the start of BaseName + "." + eight random letters and digits + ".tmp". The base name is
// shortened (on a character boundary) so that the result stays well within name length limits.
template <class TChar>
std::basic_string<TChar> TempFileName(const std::basic_string<TChar>& BaseName, uint64_t Random) {
  constexpr size_t MaxBase = 64;
  size_t Keep = BaseName.size() < MaxBase ? BaseName.size() : MaxBase;
  // Do not split a UTF-8 sequence (continuation bytes 10xxxxxx) or a UTF-16 surrogate pair.
  const auto Continues = [&](size_t At) {
    const uint32_t C = uint32_t(BaseName[At]) & (sizeof(TChar) == 1 ? 0xFFu : 0xFFFFu);
    return sizeof(TChar) == 1 ? (C & 0xC0) == 0x80 : (C >= 0xDC00 && C <= 0xDFFF);
  };
  while (Keep > 0 && Keep < BaseName.size() && Continues(Keep)) --Keep;
  std::basic_string<TChar> Name(1, TChar('.'));
  Name.append(BaseName, 0, Keep);
  Name.push_back(TChar('.'));
  const char* Alphabet = "abcdefghijklmnopqrstuvwxyz234567";
  for (int I = 0; I < 8; ++I, Random >>= 5) Name.push_back(TChar(Alphabet[Random & 31]));
  for (const char C : {'.', 't', 'm', 'p'}) Name.push_back(TChar(C));
  return Name;
}

}  // namespace imagefile

// Names of temporary files: hidden, derived from the output's name, and carrying their owner (the
// process id, its start time and a tag of the host) so that a later run can tell the files of a
// run that is gone from those of a live one. The one place that writes and reads the pattern.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace imagefile {

// Mixes a seed into 64 well-spread bits (splitmix64's finaliser).
inline uint64_t MixBits(uint64_t X) {
  X += 0x9E3779B97F4A7C15ull;
  X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ull;
  X = (X ^ (X >> 27)) * 0x94D049BB133111EBull;
  return X ^ (X >> 31);
}

// The process a temporary file belongs to. A process id alone names another process once it is
// reused; with the start time it names one process for good. The host tag keeps apart machines
// sharing a directory (and, natively, pid namespaces): their processes cannot be asked about.
struct TTempOwner {
  uint64_t Process = 0;
  uint64_t Started = 0;  // clock ticks since boot natively, a FILETIME on Windows
  uint32_t Host = 0;     // HostTagBits bits

  bool operator==(const TTempOwner& Other) const {
    return Process == Other.Process && Started == Other.Started && Host == Other.Host;
  }
};

constexpr int HostTagBits = 30;  // six letters of TempAlphabet
constexpr const char* TempAlphabet = "abcdefghijklmnopqrstuvwxyz234567";
// One process may write several temporary files beside one output at once (threads): the attempt
// number tells them apart.
constexpr unsigned MaxTempAttempts = 16;

// The host tag of a text naming the host (and the process namespace).
inline uint32_t HostTagOf(std::string_view Identity) {
  uint64_t Hash = 0;
  for (const char C : Identity) Hash = MixBits(Hash ^ uint8_t(C));
  return uint32_t(MixBits(Hash) & ((1u << HostTagBits) - 1));
}

namespace tempname {

constexpr size_t MaxBase = 64;
constexpr size_t HostLetters = HostTagBits / 5;

template <class TChar>
void AppendDecimal(std::basic_string<TChar>& Name, uint64_t Value) {
  TChar Digits[20];
  int Count = 0;
  do {
    Digits[Count++] = TChar('0' + Value % 10);
    Value /= 10;
  } while (Value);
  while (Count) Name.push_back(Digits[--Count]);
}

template <class TChar>
void AppendAscii(std::basic_string<TChar>& Name, const char* Text) {
  for (; *Text; ++Text) Name.push_back(TChar(*Text));
}

// Reads a decimal number without leading zeros of at most MaxDigits digits from the start of Text.
template <class TChar>
bool ParseDecimal(std::basic_string_view<TChar> Text, size_t MaxDigits, uint64_t& Value) {
  if (Text.empty() || Text.size() > MaxDigits || (Text[0] == TChar('0') && Text.size() > 1)) return false;
  Value = 0;
  for (const TChar C : Text) {
    if (C < TChar('0') || C > TChar('9')) return false;
    if (Value > (UINT64_MAX - uint64_t(C - TChar('0'))) / 10) return false;
    Value = Value * 10 + uint64_t(C - TChar('0'));
  }
  return true;
}

}  // namespace tempname

// "." + BaseName + "." + PROCESS-STARTED-HOST + ("-" + ATTEMPT when not 0) + ".tmp", e.g.
// ".photo.jpg.48213-9134522-k3x9qa.tmp". A base name longer than 64 units is cut (on a character
// boundary) and followed by "~" and a hash of the whole, so that outputs differing only after the
// cut get names of their own.
template <class TChar>
std::basic_string<TChar> TempFileName(const std::basic_string<TChar>& BaseName, const TTempOwner& Owner,
                                      unsigned Attempt) {
  using namespace tempname;
  size_t Keep = BaseName.size() < MaxBase ? BaseName.size() : MaxBase;
  // Do not split a UTF-8 sequence (continuation bytes 10xxxxxx) or a UTF-16 surrogate pair.
  const auto Continues = [&](size_t At) {
    const uint32_t C = uint32_t(BaseName[At]) & (sizeof(TChar) == 1 ? 0xFFu : 0xFFFFu);
    return sizeof(TChar) == 1 ? (C & 0xC0) == 0x80 : (C >= 0xDC00 && C <= 0xDFFF);
  };
  while (Keep > 0 && Keep < BaseName.size() && Continues(Keep)) --Keep;
  std::basic_string<TChar> Name(1, TChar('.'));
  Name.append(BaseName, 0, Keep);
  if (Keep < BaseName.size()) {
    uint64_t Hash = 0;
    for (const TChar C : BaseName) Hash = MixBits(Hash ^ uint64_t(C));
    Name.push_back(TChar('~'));
    for (int I = 0; I < 6; ++I, Hash >>= 5) Name.push_back(TChar(TempAlphabet[Hash & 31]));
  }
  Name.push_back(TChar('.'));
  AppendDecimal(Name, Owner.Process);
  Name.push_back(TChar('-'));
  AppendDecimal(Name, Owner.Started);
  Name.push_back(TChar('-'));
  for (size_t I = HostLetters; I-- > 0;) Name.push_back(TChar(TempAlphabet[(Owner.Host >> (5 * I)) & 31]));
  if (Attempt) {
    Name.push_back(TChar('-'));
    AppendDecimal(Name, Attempt);
  }
  AppendAscii(Name, ".tmp");
  return Name;
}

// Whether Name is exactly a name TempFileName makes, and whose: a leading ".", a base, and the
// owner part as above; anything else (".photo.jpg.tmp", "x.1-2-abcdef.tmp", a differing letter
// count, leading zeros, an attempt of 0 or beyond the limit) is not one of ours.
template <class TChar>
bool ParseTempFileName(std::basic_string_view<TChar> Name, TTempOwner& Owner) {
  using namespace tempname;
  using TView = std::basic_string_view<TChar>;
  const TChar Suffix[] = {TChar('.'), TChar('t'), TChar('m'), TChar('p')};
  if (Name.size() < 2 + 4 || Name[0] != TChar('.') || Name.substr(Name.size() - 4) != TView(Suffix, 4)) return false;
  Name.remove_suffix(4);
  const size_t OwnerStart = Name.rfind(TChar('.'));
  if (OwnerStart == TView::npos || OwnerStart == 0) return false;
  // PROCESS-STARTED-HOST[-ATTEMPT]
  TView Part = Name.substr(OwnerStart + 1);
  TView Fields[4];
  size_t Count = 0;
  for (;;) {
    if (Count == 4) return false;
    const size_t Dash = Part.find(TChar('-'));
    Fields[Count++] = Part.substr(0, Dash);
    if (Dash == TView::npos) break;
    Part.remove_prefix(Dash + 1);
  }
  if (Count < 3) return false;
  TTempOwner Parsed;
  if (!ParseDecimal(Fields[0], 19, Parsed.Process) || !ParseDecimal(Fields[1], 20, Parsed.Started)) return false;
  if (Fields[2].size() != HostLetters) return false;
  for (const TChar C : Fields[2]) {
    uint32_t Letter = 0;
    while (Letter < 32 && TChar(TempAlphabet[Letter]) != C) ++Letter;
    if (Letter == 32) return false;
    Parsed.Host = Parsed.Host << 5 | Letter;
  }
  uint64_t Attempt = 0;
  if (Count == 4 && (!ParseDecimal(Fields[3], 2, Attempt) || Attempt == 0 || Attempt >= MaxTempAttempts)) return false;
  Owner = Parsed;
  return true;
}

}  // namespace imagefile

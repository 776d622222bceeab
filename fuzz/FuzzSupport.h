// What every fuzz target shares: the input in a heap block of exactly its size, the pixel limit, and a
// check whose failure is a finding (it aborts, so libFuzzer keeps the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fuzz {

// A small limit, so that a file claiming a large picture is refused (or cheap) instead of slowing the
// fuzzer with big buffers; large enough for every seed.
inline constexpr uint64_t MaxPixels = 4'000'000;

// libFuzzer's bytes copied into a block of their exact size: a read one byte past the end is a heap
// overflow that AddressSanitizer reports, whatever libFuzzer's own buffer looks like.
class TInput {
 public:
  TInput(const uint8_t* Data, size_t Size) : Bytes_(new uint8_t[Size]), Size_(Size) {
    if (Size) std::memcpy(Bytes_.get(), Data, Size);
  }
  // Never null: no caller of ours passes a null pointer with no bytes (an empty file is refused first).
  const uint8_t* Data() const { return Bytes_.get(); }
  uint8_t* MutableData() { return Bytes_.get(); }
  size_t Size() const { return Size_; }

 private:
  std::unique_ptr<uint8_t[]> Bytes_;
  size_t Size_;
};

// A promise of the code under test that this input breaks: says which, and aborts.
inline void Require(bool Holds, const char* What) {
  if (Holds) return;
  std::fprintf(stderr, "fuzz: broken promise: %s\n", What);
  std::abort();
}

}  // namespace fuzz

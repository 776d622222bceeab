// One machine's part of a list shared by several: the positions that are K modulo N.
#pragma once

#include <cstdint>
#include <string_view>

namespace batch {

struct TShard {
  uint64_t Index = 0;
  uint64_t Count = 1;

  bool Includes(uint64_t Position) const { return Position % Count == Index; }
  // The position in the whole list of this shard's item at InShard (counted from 0).
  uint64_t Position(uint64_t InShard) const { return Index + InShard * Count; }
};

// Reads "K/N" (decimal, 0 <= K < N); false for anything else.
bool ParseShard(std::string_view Text, TShard& Out);

}  // namespace batch

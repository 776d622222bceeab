// Reading a shard given as "K/N".
#include "batch/Shard.h"

namespace batch {

namespace {

// Reads the decimal number that is the whole of Text; false on anything else or an overflow.
bool ParseCount(std::string_view Text, uint64_t& Out) {
  if (Text.empty() || Text.size() > 18) return false;
  uint64_t Value = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return false;
    Value = Value * 10 + uint64_t(C - '0');
  }
  Out = Value;
  return true;
}

}  // namespace

bool ParseShard(std::string_view Text, TShard& Out) {
  size_t Slash = Text.find('/');
  if (Slash == std::string_view::npos) return false;
  TShard Shard;
  if (!ParseCount(Text.substr(0, Slash), Shard.Index) || !ParseCount(Text.substr(Slash + 1), Shard.Count)) return false;
  if (Shard.Count == 0 || Shard.Index >= Shard.Count) return false;
  Out = Shard;
  return true;
}

}  // namespace batch

// The temporary files a process has not yet committed or removed, kept where an interrupt handler can
// delete them: fixed slots of atomic pointers, so that the handler neither locks nor allocates.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace imagefile {

template <class TChar>
class TTempRegistry {
 public:
  // Copies Path into a free slot; false when every slot is taken.
  bool Remember(const std::basic_string<TChar>& Path) {
    const size_t Bytes = (Path.size() + 1) * sizeof(TChar);
    TChar* Copy = static_cast<TChar*>(std::malloc(Bytes));
    if (!Copy) return false;
    std::memcpy(Copy, Path.c_str(), Bytes);
    for (std::atomic<TChar*>& Slot : Slots_) {
      TChar* Empty = nullptr;
      if (Slot.compare_exchange_strong(Empty, Copy)) return true;
    }
    std::free(Copy);
    return false;
  }

  // Empties the slot holding Path. A path the handler has claimed meanwhile is left to it (and leaked:
  // the process is ending).
  void Forget(const std::basic_string<TChar>& Path) {
    for (std::atomic<TChar*>& Slot : Slots_) {
      TChar* Held = Slot.load();
      if (Held && Path == Held && Slot.compare_exchange_strong(Held, nullptr)) {
        std::free(Held);
        return;
      }
    }
  }

  // Claims every remembered path and passes it to Delete. Only atomic exchanges: async-signal-safe.
  template <class TDelete>
  void DeleteAll(TDelete Delete) {
    for (std::atomic<TChar*>& Slot : Slots_)
      if (TChar* Held = Slot.exchange(nullptr)) Delete(Held);
  }

 private:
  // Enough for one temporary file per thread of any sensible number of writing threads.
  std::atomic<TChar*> Slots_[64]{};
};

static_assert(std::atomic<char*>::is_always_lock_free, "the interrupt handler needs lock-free slots");

}  // namespace imagefile

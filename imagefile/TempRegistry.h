// The temporary files a process has not yet committed or removed, kept where an interrupt handler can
// delete them: slots of atomic pointers in blocks that are only ever added to, so that the handler
// neither locks nor allocates, however many threads write at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace imagefile {

template <class TChar>
class TTempRegistry {
 public:
  TTempRegistry() = default;
  ~TTempRegistry() {
    ForEachSlot([](TSlot& Slot) {
      std::free(Slot.Path.load());
      return false;
    });
    for (TBlock* Block = First_.Next.load(); Block;) {
      TBlock* Next = Block->Next.load();
      delete[] Block->Slots;
      delete Block;
      Block = Next;
    }
  }
  TTempRegistry(const TTempRegistry&) = delete;
  TTempRegistry& operator=(const TTempRegistry&) = delete;

  // Keeps a copy of Path in a slot the calling thread owns (a block of slots is added when every slot
  // is taken) while Create() makes the file; forgets it again when Create returns false. False when
  // Create fails, memory is short or DeleteAll has run (then Create is not called: no file appears
  // after the handler has passed).
  template <class TCreate>
  bool Remember(const std::basic_string<TChar>& Path, TCreate Create) {
    Creating_.fetch_add(1);
    // Paired with DeleteAll's store and load: either it sees this creation or this sees the seal.
    bool Made = false;
    if (!Sealed_.load() && Hold(Path)) {
      Made = Create();
      if (!Made) Forget(Path);
    }
    Creating_.fetch_sub(1);
    return Made;
  }

  // Empties the calling thread's slot holding Path, unless the handler has claimed it meanwhile (then
  // the slot stays as it is: the process is ending). Only the calling thread's own slots are read:
  // no other thread ever frees their copies, and the handler reads a copy only once it has claimed it.
  void Forget(const std::basic_string<TChar>& Path) {
    const void* Me = ThisThread();
    ForEachSlot([&](TSlot& Slot) {
      if (Slot.Owner.load() != Me || Slot.State.load() != TSlotState::Held || Path != Slot.Path.load()) return false;
      TSlotState Held = TSlotState::Held;
      if (!Slot.State.compare_exchange_strong(Held, TSlotState::Empty)) return false;
      std::free(Slot.Path.exchange(nullptr));
      Slot.Owner.store(nullptr);
      return true;
    });
  }

  // Claims every remembered path and passes it to Delete; Remember fails from then on. Atomic
  // operations only: async-signal-safe, for a signal handler that then ends the process (it may have
  // interrupted a creation on its own thread, so it cannot wait for one).
  template <class TDelete>
  void DeleteAll(TDelete Delete) {
    Sealed_.store(true);
    ForEachSlot([&](TSlot& Slot) {
      TSlotState Held = TSlotState::Held;
      if (Slot.State.compare_exchange_strong(Held, TSlotState::Claimed))
        Delete(static_cast<const TChar*>(Slot.Path.load()));
      return false;
    });
  }

  // The same for a handler on a thread of its own (a Windows console handler): first waits, calling
  // Pause() between looks, for files other threads are creating, so that those are deleted too. Pause
  // returns false to stop waiting (a creation that hangs).
  template <class TDelete, class TPause>
  void DeleteAll(TDelete Delete, TPause Pause) {
    Sealed_.store(true);
    while (Creating_.load() > 0 && Pause()) {
    }
    DeleteAll(Delete);
  }

 private:
  enum class TSlotState { Empty, Held, Claimed };  // a claimed slot is the handler's for good
  struct TSlot {
    std::atomic<const void*> Owner{nullptr};  // the thread holding the slot
    std::atomic<TChar*> Path{nullptr};        // its copy of the path, freed when forgotten
    std::atomic<TSlotState> State{TSlotState::Empty};
  };
  struct TBlock {
    TSlot* Slots = nullptr;
    size_t Count = 0;
    std::atomic<TBlock*> Next{nullptr};
  };
  // Each thread holds one temporary file at a time: the first block serves a few writing threads
  // without allocating, later blocks double the slots.
  static constexpr size_t FirstCount = 16;
  struct TFirstBlock {
    TSlot Slots[FirstCount];
    std::atomic<TBlock*> Next{nullptr};
  };

  // Something that tells the calling thread from every other thread alive.
  static const void* ThisThread() {
    static thread_local char Key;
    return &Key;
  }

  // Calls Visit on every slot until it returns true.
  template <class TVisit>
  void ForEachSlot(TVisit Visit) {
    for (TSlot& Slot : First_.Slots)
      if (Visit(Slot)) return;
    for (TBlock* Block = First_.Next.load(); Block; Block = Block->Next.load())
      for (size_t N = 0; N < Block->Count; ++N)
        if (Visit(Block->Slots[N])) return;
  }

  bool Claim(TSlot& Slot, const void* Me) {
    const void* Free = nullptr;
    return Slot.Owner.compare_exchange_strong(Free, Me);
  }

  // Takes a free slot for the calling thread and puts a copy of Path in it.
  bool Hold(const std::basic_string<TChar>& Path) {
    const size_t Bytes = (Path.size() + 1) * sizeof(TChar);
    TChar* Copy = static_cast<TChar*>(std::malloc(Bytes));
    if (!Copy) return false;
    std::memcpy(Copy, Path.c_str(), Bytes);
    const void* Me = ThisThread();
    TSlot* Taken = nullptr;
    while (!Taken) {
      size_t Count = FirstCount;
      std::atomic<TBlock*>* Tail = &First_.Next;
      ForEachSlot([&](TSlot& Slot) {
        if (!Claim(Slot, Me)) return false;
        Taken = &Slot;
        return true;
      });
      if (Taken) break;
      for (TBlock* Block = Tail->load(); Block; Block = Tail->load()) {
        Count += Block->Count;
        Tail = &Block->Next;
      }
      // Every slot taken: add a block as large as all before it. Should another thread add one
      // first, this one is dropped and the search starts again.
      TBlock* Added = new (std::nothrow) TBlock;
      TSlot* Slots = Added ? new (std::nothrow) TSlot[Count] : nullptr;
      if (!Slots) {
        delete Added;
        std::free(Copy);
        return false;
      }
      Added->Slots = Slots;
      Added->Count = Count;
      Claim(Slots[0], Me);
      TBlock* None = nullptr;
      if (Tail->compare_exchange_strong(None, Added)) {
        Taken = &Slots[0];
      } else {
        delete[] Slots;
        delete Added;
      }
    }
    Taken->Path.store(Copy);
    Taken->State.store(TSlotState::Held);
    return true;
  }

  TFirstBlock First_;
  std::atomic<bool> Sealed_{false};
  std::atomic<int> Creating_{0};  // Remember calls under way
};

static_assert(std::atomic<char*>::is_always_lock_free, "the interrupt handler needs lock-free slots");
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the interrupt handler needs lock-free counters");

}  // namespace imagefile

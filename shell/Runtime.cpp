// The programs' replacements for the C++ runtime's throwing helpers. The programs are
// built without exceptions: where the standard library would throw (out of memory, a
// length error), the process ends at once instead, and none of the runtime's exception
// machinery is linked in.
#include <cstdlib>
#include <new>

#if defined(__GLIBCXX__)

namespace std {
void __throw_bad_alloc() { abort(); }
void __throw_bad_array_new_length() { abort(); }
void __throw_length_error(const char*) { abort(); }
void __throw_logic_error(const char*) { abort(); }
void __throw_out_of_range(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
void __throw_invalid_argument(const char*) { abort(); }
}  // namespace std

void* operator new(std::size_t Size) {
  void* Block = std::malloc(Size ? Size : 1);
  if (!Block) std::abort();
  return Block;
}
void* operator new[](std::size_t Size) { return operator new(Size); }
void operator delete(void* Block) noexcept { std::free(Block); }
void operator delete[](void* Block) noexcept { std::free(Block); }
void operator delete(void* Block, std::size_t) noexcept { std::free(Block); }
void operator delete[](void* Block, std::size_t) noexcept { std::free(Block); }
#endif

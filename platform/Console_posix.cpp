// Terminal check and whole writes on POSIX.
#include <unistd.h>

#include <cerrno>

#include "platform/Console.h"

namespace platform {

bool IsTerminal(int Fd) { return isatty(Fd) == 1; }

bool WriteText(int Fd, std::string_view Text) {
  while (!Text.empty()) {
    ssize_t Written = write(Fd, Text.data(), Text.size());
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return false;
    Text.remove_prefix(size_t(Written));
  }
  return true;
}

}  // namespace platform

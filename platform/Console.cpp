// What both platforms' consoles share: lines and the program's prefix.
#include "platform/Console.h"

#ifdef _WIN32
#include <io.h>
#define LUM_FILENO _fileno
#else
#define LUM_FILENO fileno
#endif

namespace platform {

bool PrintLine(FILE* Stream, std::string_view Line) {
  std::string Whole(Line);
  Whole += '\n';
  const bool Flushed = std::fflush(Stream) == 0;
  return WriteText(LUM_FILENO(Stream), Whole) && Flushed;
}

std::string ProgramLine(std::string_view Program, std::string_view Message) {
  std::string Line(Program);
  Line += ": ";
  Line += Message;
  return Line;
}

}  // namespace platform

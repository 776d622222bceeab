// The failure side of the checks: the replaceable handler and its default.
#include "classlib/Check.h"

#include <stdio.h>
#include <stdlib.h>

namespace lumeno {

namespace {
void ReportAndEnd(const char* File, int Line, const char* Condition, const char* Why) {
  fprintf(stderr, "%s:%d: check failed: %s (%s)\n", File, Line, Why, Condition);
  fflush(stderr);
  abort();
}

TCheckHandler Handler = &ReportAndEnd;
}  // namespace

TCheckHandler SetCheckHandler(TCheckHandler NewHandler) {
  const TCheckHandler Previous = Handler;
  Handler = NewHandler ? NewHandler : &ReportAndEnd;
  return Previous;
}

void CheckFailed(const char* File, int Line, const char* Condition, const char* Why) {
  Handler(File, Line, Condition, Why);
}

}  // namespace lumeno

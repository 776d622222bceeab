// Checks for programming errors: active in the checked libraries the tests link, compiled
// out of the shipped programs. A failed check names the rule that was broken; the tests'
// handler records it and the call goes on as it does in the shipped programs.
#pragma once

namespace lumeno {

// Called with the place, the condition and the reason of a failed check.
using TCheckHandler = void (*)(const char* File, int Line, const char* Condition, const char* Why);
// Installs Handler (null: the default, which prints the failure and ends the process) and
// returns the one it replaces.
TCheckHandler SetCheckHandler(TCheckHandler Handler);
void CheckFailed(const char* File, int Line, const char* Condition, const char* Why);

}  // namespace lumeno

#if defined(LUMENO_CHECKS) && LUMENO_CHECKS
// Checks Condition; Why says, for whoever reads the failure, what rule was broken.
#define LUM_CHECK(Condition, Why) \
  ((Condition) ? static_cast<void>(0) : ::lumeno::CheckFailed(__FILE__, __LINE__, #Condition, Why))
#else
#define LUM_CHECK(Condition, Why) static_cast<void>(0)
#endif

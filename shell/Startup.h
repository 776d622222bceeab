// The start-up routine shared by both programs: the information switch, the container,
// the start-up step, the message loop and the teardown.
#pragma once

#include <string>

#include "classlib/Application.h"
#include "classlib/CommandLine.h"

// True when the first argument is exactly the information switch "/ih".
bool IsInfoSwitch(const std::string& FirstArgument);
// Shows the information box (no owner, one OK button) and returns once it is closed.
void ShowInfoBox();

// Runs a program whose container class is TContainer. Instance is the program-wide
// container variable (the constructor records itself there too).
template <class TContainer>
int RunProgram(TContainer*& Instance) {
  if (IsInfoSwitch(ParamStr(1))) {
    ShowInfoBox();
    return 0;
  }
  Instance = new TContainer();
  Instance->Form->Start();
  RunMessageLoop();
  // The loop has ended: the application window goes, and every window with it.
  Instance->Form->Application()->DestroyWnd();
  delete Instance;
  Instance = nullptr;
  return 0;
}

// The main-window block both containers start with: the main form element created and
// given the settings every program's main window shares, with the per-program values.
#pragma once

#include <cstdint>

#include "elements/MainForm.h"

// Creates the main form element, assigns its settings in order and initialises it; the
// main window then exists, hidden, at its place.
TMainForm* CreateMainForm(int Width, int Height, uint32_t Color, TFormPosition Position);

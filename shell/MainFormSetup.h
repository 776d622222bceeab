// The settings blocks both containers share: the main form element created and given the
// settings every program's main window shares, and the settings common to every control.
#pragma once

#include <cstdint>

#include "elements/MainForm.h"

// Creates the main form element, assigns its settings in order and initialises it; the
// main window then exists, hidden, at its place.
TMainForm* CreateMainForm(int Width, int Height, uint32_t Color, TFormPosition Position);

// Assigns the settings every window element of a form shares: place, size, colour (or the
// parent's), the control font, visible, enabled and the tab order.
void SetWindowSettings(TWinElement* Element, int Left, int Top, int Width, int Height,
                       TColorSetting Color = clParentColor, int TabOrder = 0);

// The application window that carries the program's taskbar button, the message loop
// and Tab-key focus navigation.
#pragma once

#include "classlib/Window.h"

class TApplicationWindow : public TWindow {
 public:
  // Creates the (hidden, zero-sized) application window with a caption.
  bool Create(const char* Caption);
  // The program's main window: the application window's first child. Closing the
  // application window (from the taskbar) closes it.
  HWND MainWindow = nullptr;

  // Minimises the whole program, as its one taskbar button shows it: the main window is
  // hidden (no minimised stub of it anywhere) and the application window minimised.
  void Minimize();
  // Restores the application window and brings the main window back as it was (place,
  // size, maximised or not), active.
  void Restore();

 protected:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;

 private:
  void ShowMainWindow();

  // The main window is hidden because the program is minimised.
  bool MainHidden_ = false;
  bool Minimizing_ = false;
};

// Dispatches every queued message until WM_QUIT arrives; returns its exit code.
int RunMessageLoop();
// Dispatches the messages queued now, without waiting (paints included). Returns false
// when WM_QUIT was taken.
bool ProcessMessages();

// Calls Handler(Context) when Ctrl+Key (Key a virtual-key code, no Shift or Alt) is pressed
// while the keyboard focus is in Form or one of its controls, instead of the focused control
// seeing the key.
void AddCtrlShortcut(HWND Form, UINT Key, void (*Handler)(void* Context), void* Context);
// Forgets every shortcut registered with Context.
void RemoveCtrlShortcuts(void* Context);

// Turns on Tab / Shift+Tab navigation among the tab stops of Form's children.
void EnableTabNavigation(HWND Form);
void DisableTabNavigation(HWND Form);
// Moves the keyboard focus to the next (or previous) tab stop of Form, wrapping around.
// Returns the newly focused window, or null when Form has no tab stop.
HWND MoveFocusByTab(HWND Form, bool Backward);

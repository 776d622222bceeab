// The window base of the class library: one object per window, messages through a
// virtual WndProc, control notifications reflected back to the control's own object.
#pragma once

#include <windows.h>

class TWindow {
 public:
  TWindow() = default;
  // Destroys the window if it still exists.
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  HWND Wnd() const { return Wnd_; }

  // Creates the window and attaches this object to it. Returns false on failure. A window
  // that exists already is kept (creating it again with another class is a programming error).
  bool CreateWnd(DWORD ExStyle, const char* ClassName, const char* Text, DWORD Style, int X, int Y,
                 int Width, int Height, HWND Parent, HMENU MenuOrId);
  void DestroyWnd();

  // The object attached to a window of ours, or null.
  static TWindow* FromHandle(HWND Wnd);

  // Registers a window class of ours once; its procedure is the default one, since every
  // window of ours is driven through WndProc.
  static const char* RegisterOwnClass(const char* Name, UINT ClassStyle);

 protected:
  // Called for every message the window receives once it is attached.
  virtual LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam);
  // The window class's own handling of a message.
  LRESULT DefaultProc(UINT Msg, WPARAM WParam, LPARAM LParam);
  // Called when the parent reflects one of this control's notifications (WM_COMMAND,
  // WM_NOTIFY, WM_HSCROLL, WM_VSCROLL, WM_DRAWITEM, WM_MEASUREITEM, WM_CTLCOLOR*).
  // Returns true when handled, with the parent's answer in Result.
  virtual bool OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result);
  // Called once the window has been destroyed; Wnd() is null from then on.
  virtual void OnWindowGone() {}

 private:
  // The procedure of every window with an object attached: reflection, then WndProc.
  static LRESULT CALLBACK ObjectProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  static bool ReflectToChild(HWND Parent, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result);

  HWND Wnd_ = nullptr;
  WNDPROC ClassProc_ = nullptr;  // the window class's own procedure
};

// Invalidates Wnd and every descendant window, each with its background to be erased.
void InvalidateWithChildren(HWND Wnd);

// Test helper: a stand-in program with the programs' title and a few common controls, for testing the rig itself.
// Usage: rigwin [/ih] [/code N]. "/ih" shows an information box instead of the window;
// "/code N" makes the program end with exit code N once its window is closed.
#include "wintools.h"

#include <commctrl.h>

namespace {

// Window caption shared by the hidden owner window and the main window, so both can be found by
// the same title.
constexpr wchar_t kTitle[] = L"Lumeno v1.0";
constexpr COLORREF kBackground = RGB(166, 202, 240);
// Colour box colours picked by g_pushes % 2: entry 0 after an even number of pushes, entry 1 after
// an odd number.
constexpr COLORREF kBoxColors[2] = {RGB(192, 220, 192), RGB(200, 40, 40)};
// Child control IDs; MainProc and GetDlgItem find the push button and the colour box through
// kPushId and kBoxId.
constexpr int kPushId = 1, kBoxId = 2, kComboId = 3, kTrackId = 4, kUpDownId = 5, kBuddyId = 6, kCheckId = 7;

// Count of push button clicks. Only its parity matters for drawing: after three pushes, 3 % 2 = 1
// selects the second box colour.
int g_pushes = 0;
// Brush of kBackground, created in main before any window and deleted after the loop. MainProc
// hands it out for erasing and for control colours, so it must not be deleted per message.
HBRUSH g_background = nullptr;

// Called for the colour box: its colour flips on every push of the button.
LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    // A fresh brush on each paint, deleted before EndPaint, so no GDI object outlives the message.
    HBRUSH brush = CreateSolidBrush(kBoxColors[g_pushes % 2]);
    RECT rect;
    GetClientRect(hwnd, &rect);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &paint);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Creates a visible child with `id` as its control ID, so GetDlgItem and WM_COMMAND can identify
// it, and gives it the stock GUI font.
HWND Control(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
  HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return hwnd;
}

// Runs from WM_CREATE, so the controls exist before the main window is first shown. The box class
// must already be registered by RegisterClasses.
void CreateControls(HWND hwnd) {
  Control(hwnd, WC_BUTTONW, L"Push", WS_TABSTOP | BS_PUSHBUTTON, 20, 20, 80, 24, kPushId);
  Control(hwnd, L"LumenoRigBox", L"", 0, 300, 20, 200, 150, kBoxId);
  HWND combo = Control(hwnd, WC_COMBOBOXW, L"", WS_TABSTOP | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 20, 60, 120, 200, kComboId);
  for (const wchar_t* item : {L"Left", L"Center", L"Right"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  // Selects index 1, "Center", of the three strings just added.
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  HWND track = Control(hwnd, TRACKBAR_CLASSW, L"", WS_TABSTOP | TBS_HORZ, 20, 100, 200, 30, kTrackId);
  SendMessageW(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  SendMessageW(track, TBM_SETPOS, TRUE, 30);
  // The static is the up-down's buddy. With UDS_SETBUDDYINT the up-down writes its position into
  // it as text, so it starts as "3" to match the position set below.
  HWND buddy = Control(hwnd, WC_STATICW, L"3", 0, 20, 150, 40, 20, kBuddyId);
  HWND updown = Control(hwnd, UPDOWN_CLASSW, L"", WS_TABSTOP | UDS_SETBUDDYINT, 60, 145, 20, 30, kUpDownId);
  SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  // Range 0 to 10 with position 3, matching the buddy's starting text.
  SendMessageW(updown, UDM_SETRANGE32, 0, 10);
  SendMessageW(updown, UDM_SETPOS32, 0, 3);
  HWND check = Control(hwnd, WC_BUTTONW, L"Check", WS_TABSTOP | BS_AUTOCHECKBOX, 20, 190, 100, 20, kCheckId);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateControls(hwnd);
      return 0;
    case WM_COMMAND:
      // Only clicks of the push button count; notifications from the combo box or check box are
      // ignored.
      if (LOWORD(wParam) == kPushId && HIWORD(wParam) == BN_CLICKED) {
        ++g_pushes;
        // Invalidating the box makes BoxProc repaint it with the colour for the new push count.
        InvalidateRect(GetDlgItem(hwnd, kBoxId), nullptr, TRUE);
      }
      return 0;
    // The window class has no background brush, so erasing is done here with g_background;
    // returning 1 reports the background as erased.
    case WM_ERASEBKGND: {
      RECT rect;
      GetClientRect(hwnd, &rect);
      FillRect(reinterpret_cast<HDC>(wParam), &rect, g_background);
      return 1;
    }
    // Static and button controls get the window's background colour and brush, so their
    // backgrounds match it.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetBkColor(reinterpret_cast<HDC>(wParam), kBackground);
      return reinterpret_cast<LRESULT>(g_background);
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Fills one WNDCLASSW and reuses it; the three classes differ only in window procedure and name,
// and none has a background brush.
void RegisterClasses(HINSTANCE instance) {
  WNDCLASSW cls{};
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  cls.lpfnWndProc = MainProc;
  cls.lpszClassName = L"LumenoRig";
  RegisterClassW(&cls);
  // The owner window only needs default handling; it is never shown.
  cls.lpfnWndProc = DefWindowProcW;
  cls.lpszClassName = L"LumenoRigApp";
  RegisterClassW(&cls);
  cls.lpfnWndProc = BoxProc;
  cls.lpszClassName = L"LumenoRigBox";
  RegisterClassW(&cls);
}

// The track bar and up-down classes live in comctl32, which the tools do not link.
void LoadCommonControls() {
  // The module is kept loaded for the life of the process.
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  // When the function cannot be found, no classes are registered here and the program still goes
  // on to create its window.
  if (init) init(&controls);
}

}  // namespace

int main() {
  std::vector<std::wstring> args = wintools::Arguments();
  int code = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    // "/ih" ends the program with exit code 0 once the box is closed, before any class or window
    // is created; later arguments are not read.
    if (args[i] == L"/ih") {
      MessageBoxW(nullptr, L"\u0421\u0434\u0435\u043b\u0430\u043d\u043e \u0432 Ulmora.", L"Ulmora Info", MB_OK);
      return 0;
    }
    // "/code 7" sets the exit code to 7. A trailing "/code" without a value is ignored, and _wtoi
    // turns a non-number into 0.
    if (args[i] == L"/code" && i + 1 < args.size()) code = _wtoi(args[++i].c_str());
  }
  LoadCommonControls();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterClasses(instance);
  g_background = CreateSolidBrush(kBackground);
  // Like the programs, a hidden application window with the same caption owns the main window.
  HWND app = CreateWindowExW(0, L"LumenoRigApp", kTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  // Owned by the hidden app window rather than having no owner.
  HWND main = CreateWindowExW(0, L"LumenoRig", kTitle, WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, app, nullptr, instance, nullptr);
  ShowWindow(main, SW_SHOWNORMAL);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // IsDialogMessageW gives Tab and arrow navigation between WS_TABSTOP controls; a message it
    // handles must not be dispatched again.
    if (IsDialogMessageW(main, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // When the loop ends the main window is already destroyed, since its WM_DESTROY posted the quit.
  // The owner window is not, so it is destroyed here before the brush is freed.
  DestroyWindow(app);
  DeleteObject(g_background);
  return code;
}

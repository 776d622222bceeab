// Benchmark floor of the push-to-draw program, written as plainly as Win32 allows: the same owner
// window and main window, a "Push" button and a 450 x 400 picture kept in a bitmap, the same icon
// and DLLs; each push draws the watermark into the bitmap with direct GDI+ calls and repaints
// the picture, which a repaint only copies. Not shipped.
#include <windows.h>
#include <commctrl.h>

#include "floorwatermark.h"

namespace {

// Both colours are COLORREF values with red in the low byte: the form colour paints the form's
// background and the button's, and the picture colour fills the bitmap once at start-up.
constexpr COLORREF kFormColor = 0xF0CAA6, kPictureColor = 0xC0DCC0;
constexpr int kPictureWidth = 450, kPictureHeight = 400;
constexpr int kPushId = 100, kPictureId = 101;

// Both window procedures share this: FormProc draws into it, and PictureProc copies from it.
// WinMain keeps the bitmap selected from before the windows exist until after the message loop
// ends.
HDC g_canvas = nullptr;  // holds the picture's bitmap
HBRUSH g_formBrush = nullptr;

// Never draws the watermark itself. It always copies the full 450 x 400 bitmap, whatever part of
// the window needs repainting.
LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the bitmap covers the whole window
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      BitBlt(dc, 0, 0, kPictureWidth, kPictureHeight, g_canvas, 0, 0, SRCCOPY);
      EndPaint(hwnd, &paint);
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

// A click draws the watermark into the bitmap and then invalidates the picture child, whose
// WM_PAINT copies the new pixels. The canvas is never refilled, so each push lays another
// translucent drawing over the earlier ones.
LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kPushId && HIWORD(wParam) == BN_CLICKED) {
        floors::DrawWatermark(g_canvas, kPictureWidth, kPictureHeight, floors::kPushWatermark);
        InvalidateRect(GetDlgItem(hwnd, kPictureId), nullptr, TRUE);
      }
      return 0;
    // Returning the form's brush gives the button the form's background colour instead of the
    // default one.
    case WM_CTLCOLORBTN:
      return reinterpret_cast<LRESULT>(g_formBrush);
    // Ends the message loop rather than destroying the window here; WinMain destroys the windows
    // once the loop returns.
    case WM_CLOSE:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const ULONG_PTR gdiplus = floors::StartGdiplus();
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  g_formBrush = CreateSolidBrush(kFormColor);

  // One WNDCLASSA is reused for all three classes, so each registration keeps the fields set
  // before it. The application and picture classes get no background brush; only the form class
  // gets CS_DBLCLKS and the form brush.
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.lpszClassName = "PushFloorApplication";
  RegisterClassA(&windowClass);
  windowClass.lpfnWndProc = PictureProc;
  windowClass.lpszClassName = "PushFloorPicture";
  RegisterClassA(&windowClass);
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = FormProc;
  windowClass.hbrBackground = g_formBrush;
  windowClass.lpszClassName = "PushFloorForm";
  RegisterClassA(&windowClass);

  // The picture: a 32-bit top-down bitmap, filled once.
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kPictureWidth;
  // A negative height makes the bitmap top-down, so row 0 is the top row, as BitBlt from (0, 0)
  // expects.
  info.bmiHeader.biHeight = -kPictureHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  g_canvas = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(g_canvas, bitmap);
  const RECT all = {0, 0, kPictureWidth, kPictureHeight};
  HBRUSH pictureBrush = CreateSolidBrush(kPictureColor);
  FillRect(g_canvas, &all, pictureBrush);
  DeleteObject(pictureBrush);

  // The owner window carries the taskbar button; the main window sits at the top-left corner.
  HWND application = CreateWindowExA(0, "PushFloorApplication", "Lumeno v1.0",
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, 0, 0, 0,
                                     0, nullptr, nullptr, instance, nullptr);
  // Owned by the application window. Destroying that owner therefore also destroys the form and
  // its children.
  HWND form = CreateWindowExA(0, "PushFloorForm", "Lumeno v1.0", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                              0, 0, 939, 562, application, nullptr, instance, nullptr);
  HICON icon = static_cast<HICON>(
      LoadImageA(instance, "OPAL", IMAGE_ICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  SendMessageA(form, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageA(application, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

  HDC screen = GetDC(nullptr);
  // An 8-point height in pixels, negative to ask for character height. At 96 dpi, MulDiv(8, 96,
  // 72) rounds 10.67 up to 11, giving -11.
  HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           1, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
  ReleaseDC(nullptr, screen);
  HWND push = CreateWindowExA(0, "BUTTON", "Push",
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, 35,
                              230, 55, 20, form, reinterpret_cast<HMENU>(kPushId), instance, nullptr);
  SendMessageA(push, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  CreateWindowExA(0, "PushFloorPicture", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 435, 35, kPictureWidth,
                  kPictureHeight, form, reinterpret_cast<HMENU>(kPictureId), instance, nullptr);

  // Shown without activation so that the form, shown next, becomes the active window.
  ShowWindow(application, SW_SHOWNOACTIVATE);
  ShowWindow(form, SW_SHOWNORMAL);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // The windows go first, so no paint reaches the canvas after it is freed. GDI+ shuts down last,
  // after every drawing has finished.
  DestroyWindow(application);
  SelectObject(g_canvas, oldBitmap);
  DeleteDC(g_canvas);
  DeleteObject(bitmap);
  DeleteObject(font);
  DeleteObject(g_formBrush);
  DestroyIcon(icon);
  Gdiplus::GdiplusShutdown(gdiplus);
  return 0;
}

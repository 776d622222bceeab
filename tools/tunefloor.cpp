// Benchmark floor of the tuning program, written as plainly as Win32 allows: the same owner
// window and main window, the same thirty controls (classes, styles, positions, sizes, texts,
// start values, one shared font), the same manifest and DLLs, and the same watermark drawn with
// direct GDI+ calls at every paint. A track bar change stores its value and invalidates the
// window and every control, as the tuning program does. Not shipped.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include "floorwatermark.h"

namespace {

// Outer size of the main window in pixels, also used to centre it on the screen.
constexpr int kFormWidth = 858, kFormHeight = 614;
// Control IDs are kFirstId plus the control's index in kControls, so index = ID - kFirstId maps a
// notification back to its entry: ID 126 is index 26, the "Image Form" button.
constexpr int kFirstId = 100;
// Drop-down lists are made tall enough to show this many entries without scrolling.
constexpr int kDroppedEntries = 8;
// Owner-drawn colour list geometry in pixels: each entry is 20 high and its swatch 12 high and
// twice as wide. The swatch sits 6 from the left edge, with the name 4 after it.
constexpr int kEntryHeight = 20, kSwatchHeight = 12, kSwatchLeft = 6, kTextGap = 4;

enum Kind { kTrack, kLabel, kColorBox, kCombo, kCheck, kUpDown, kButton };

// One entry of the control table; which fields matter depends on kind.
struct Control {
  Kind kind;
  int x, y, width, height;
  const char* text;  // caption, or the combo box's entries separated by '\n'
  // For a colour box, start holds a 24-bit colour or kButtonFace.
  int min, max, start;  // track bar and up-down range and position; colour box start colour
};

// -1 cannot be a 24-bit colour, so it can mark "use the system button face colour" in the start
// field.
constexpr int kButtonFace = -1;  // start colour of the form-colour box

// In creation order, which is also the Tab and drawing order.
const Control kControls[] = {
    {kTrack, 10, 25, 100, 30, "", 20, 150, 90},          {kLabel, 15, 5, 45, 17, "FontSize", 0, 0, 0},
    {kTrack, 10, 115, 100, 30, "", 0, 360, 0},           {kLabel, 15, 95, 31, 17, "Angle", 0, 0, 0},
    {kTrack, 10, 160, 100, 30, "", -1000, 1000, 0},      {kLabel, 15, 145, 35, 17, "PointX", 0, 0, 0},
    {kTrack, 10, 210, 100, 30, "", -1000, 1000, 0},      {kLabel, 15, 190, 35, 17, "PointY", 0, 0, 0},
    {kTrack, 10, 70, 100, 30, "", 1, 10, 6},             {kLabel, 15, 55, 57, 17, "EdgingSize", 0, 0, 0},
    {kColorBox, 155, 25, 155, 21, "", 0, 0, kButtonFace}, {kLabel, 155, 5, 54, 17, "Form Color", 0, 0, 0},
    {kColorBox, 15, 260, 85, 21, "", 0, 0, 0xFFFFFF},    {kLabel, 15, 240, 49, 17, "FontColor", 0, 0, 0},
    {kColorBox, 15, 310, 85, 21, "", 0, 0, 0x808080},    {kLabel, 15, 290, 64, 17, "EdgingColor", 0, 0, 0},
    {kTrack, 10, 355, 100, 30, "", 0, 255, 30},          {kLabel, 15, 340, 62, 17, "AlphaFont", 0, 0, 0},
    {kTrack, 10, 400, 100, 30, "", 0, 255, 70},          {kLabel, 15, 385, 64, 17, "AlphaEdging", 0, 0, 0},
    {kCombo, 15, 455, 85, 21, "taLeft\ntaRight\ntaCenter", 0, 0, 0},
    {kLabel, 15, 435, 51, 17, "Text Align", 0, 0, 0},
    {kCombo, 15, 485, 85, 21, "vaCenter\nvaTop\nvaBottom", 0, 0, 0},
    {kCheck, 335, 25, 140, 20, "Draw Form Brush Stule", 0, 0, 0},
    {kUpDown, 470, 20, 20, 20, "", 0, 52, 47},           {kLabel, 510, 20, 15, 15, "47", 0, 0, 0},
    {kButton, 535, 25, 110, 20, "Image Form", 0, 0, 0},  {kTrack, 10, 530, 100, 30, "", 0, 200, 100},
    {kLabel, 15, 515, 31, 17, "Zoom", 0, 0, 0},
};
// 29 for the table above; WM_HSCROLL and WM_COMMAND reject any index outside 0 to kControlCount -
// 1.
constexpr int kControlCount = sizeof kControls / sizeof kControls[0];

// The colour list: 24-bit colours, two special values and system colours (0x80000000 + index).
struct NamedColor {
  const char* name;
  DWORD value;
};
// Marks a system colour index with the high bit: Sys(15) is 0x8000000F, which Resolved turns into
// GetSysColor(15).
constexpr DWORD Sys(int index) { return 0x80000000u + static_cast<DWORD>(index); }
// 47 entries, all added to each colour box in this order; the first entry whose resolved value
// equals a box's start colour is selected.
const NamedColor kColors[] = {
    {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000}, {"Purple", 0x800080}, {"Teal", 0x808000}, {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF}, {"Lime", 0x00FF00}, {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000}, {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
    {"MoneyGreen", 0xC0DCC0}, {"SkyBlue", 0xF0CAA6}, {"Cream", 0xF0FBFF}, {"MedGray", 0xA4A0A0},
    {"ActiveBorder", Sys(10)}, {"ActiveCaption", Sys(2)}, {"AppWorkSpace", Sys(12)}, {"Background", Sys(1)},
    {"BtnFace", Sys(15)}, {"BtnHighlight", Sys(20)}, {"BtnShadow", Sys(16)}, {"BtnText", Sys(18)},
    {"CaptionText", Sys(9)}, {"Default", 0x20000000}, {"GrayText", Sys(17)}, {"Highlight", Sys(13)},
    {"HighlightText", Sys(14)}, {"InactiveBorder", Sys(11)}, {"InactiveCaption", Sys(3)},
    {"InactiveCaptionText", Sys(19)}, {"InfoBk", Sys(24)}, {"InfoText", Sys(23)}, {"Menu", Sys(4)},
    {"MenuText", Sys(7)}, {"None", 0x1FFFFFFF}, {"ScrollBar", Sys(0)}, {"3DDkShadow", Sys(21)},
    {"3DLight", Sys(22)}, {"Window", Sys(5)}, {"WindowFrame", Sys(6)}, {"WindowText", Sys(8)},
};

// Current watermark settings, starting from floors::kTuneWatermark. Track bars change fields here,
// and every paint draws from it.
floors::Watermark g_watermark = floors::kTuneWatermark;
// The one font used by all controls and by the colour list text; created in WinMain before
// CreateControls and deleted after the loop.
HFONT g_font = nullptr;

// Values with the high bit set are system colours and are looked up at call time. All others,
// including "Default" 0x20000000 and "None" 0x1FFFFFFF, pass through unchanged.
DWORD Resolved(DWORD color) { return (color & 0x80000000u) ? GetSysColor(static_cast<int>(color & 0xFF)) : color; }

// Invalidates the form and, through EnumChildWindows, every descendant, so the controls repaint as
// well as the watermark under them.
void InvalidateAll(HWND form) {
  InvalidateRect(form, nullptr, TRUE);
  // The lambda has no captures, so it converts to the plain callback type; returning TRUE keeps
  // the enumeration going.
  EnumChildWindows(
      form,
      [](HWND child, LPARAM) -> BOOL {
        InvalidateRect(child, nullptr, TRUE);
        return TRUE;
      },
      0);
}

// The watermark value each track bar sets, by position in the creation order.
void TakeTrackPosition(int index, int position) {
  // index is the track bar's position in kControls, not its ID. The first track bar (index 0,
  // range 20 to 150) at 90 sets fontSize to 90; an index with no case leaves the watermark as it
  // was.
  switch (index) {
    case 0: g_watermark.fontSize = position; break;
    case 2: g_watermark.angle = static_cast<float>(position); break;
    case 4: g_watermark.pointX = position; break;
    case 6: g_watermark.pointY = position; break;
    case 8: g_watermark.edgeWidth = static_cast<float>(position); break;
    case 16: g_watermark.fillAlpha = static_cast<unsigned>(position); break;
    case 18: g_watermark.edgeAlpha = static_cast<unsigned>(position); break;
    case 28: g_watermark.scale = static_cast<float>(position) * 0.01f; break;
    default: break;
  }
}

// Draws one entry of an owner-drawn colour box: background, a framed swatch from the item data,
// the colour's name, then the focus rectangle.
void DrawColorEntry(const DRAWITEMSTRUCT& item) {
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // itemID is -1 when there is no item to draw; then only the background and focus rectangle are
  // drawn.
  if (item.itemID != static_cast<UINT>(-1)) {
    RECT swatch;
    swatch.left = item.rcItem.left + kSwatchLeft;
    // Centres the swatch vertically: in a 20 pixel entry its top is 4 pixels below the entry's top
    // and its bottom 16. Horizontally it spans from left + 6 to left + 30.
    swatch.top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - kSwatchHeight) / 2;
    swatch.right = swatch.left + 2 * kSwatchHeight;
    swatch.bottom = swatch.top + kSwatchHeight;
    // Item data may carry bits above the colour, as "None" 0x1FFFFFFF does; masking to the low 24
    // bits gives 0xFFFFFF for it.
    HBRUSH fill = CreateSolidBrush(static_cast<COLORREF>(item.itemData) & 0xFFFFFF);
    FillRect(item.hDC, &swatch, fill);
    DeleteObject(fill);
    FrameRect(item.hDC, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT text = item.rcItem;
    text.left = swatch.right + kTextGap;
    HGDIOBJ oldFont = SelectObject(item.hDC, g_font);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    char name[64] = {};
    // The name comes back from the combo box's own string list; 64 bytes hold the longest name in
    // kColors.
    SendMessageA(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(name));
    DrawTextA(item.hDC, name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(item.hDC, oldFont);
  }
  // Drawn last so the focus rectangle lies over the fill and the text.
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
}

void OpenImageDialog(HWND owner) {
  // The file name field starts as "nul", and the dialog opens in the current directory.
  char file[MAX_PATH] = "nul";
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  // Description and pattern pairs, ended by the extra terminator the string literal adds.
  dialog.lpstrFilter = "jpg\0*.jpg\0";
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrInitialDir = ".";
  dialog.lpstrTitle = "Open Dialog";
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
  GetOpenFileNameA(&dialog);
}

// Window procedure of the main window; the owner window uses DefWindowProcA.
LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint and EndPaint validate the update region so WM_PAINT is not sent again; the
      // watermark is drawn from the window handle, not the paint DC.
      BeginPaint(hwnd, &paint);
      floors::DrawWatermarkOnWindow(hwnd, g_watermark);
      EndPaint(hwnd, &paint);
      return 0;
    }
    // Resizing invalidates the form and all controls, so everything repaints at the new size.
    case WM_SIZE:
      InvalidateAll(hwnd);
      return 0;
    case WM_HSCROLL: {
      // lParam is the sending track bar. For the window's own scroll bar it is null, GetDlgCtrlID
      // gives 0 and the index becomes -100, which is rejected.
      const int index = GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) - kFirstId;
      // TB_ENDTRACK follows a position notification that was already taken, so it is skipped
      // rather than repainting twice.
      if (LOWORD(wParam) == TB_ENDTRACK || index < 0 || index >= kControlCount) return 0;
      // Reads the position from the bar rather than from wParam, which carries it only for some
      // notification codes.
      TakeTrackPosition(index, static_cast<int>(SendMessageA(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0)));
      InvalidateAll(hwnd);
      return 0;
    }
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // itemID -1 asks for the selection field's height: 21 - 6 = 15, leaving room for the border
      // inside a 21 pixel closed box. List entries are kEntryHeight high.
      item->itemHeight = item->itemID == static_cast<UINT>(-1) ? 21 - 6 : kEntryHeight;
      return TRUE;
    }
    case WM_DRAWITEM:
      DrawColorEntry(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND: {
      // Maps the command's ID back to the table; only a click on a kButton entry opens the dialog.
      const int index = LOWORD(wParam) - kFirstId;
      if (HIWORD(wParam) == BN_CLICKED && index >= 0 && index < kControlCount && kControls[index].kind == kButton)
        OpenImageDialog(hwnd);
      return 0;
    }
    // Closing posts quit instead of destroying the form. WinMain destroys the owner window after
    // the loop, which also destroys the form it owns.
    case WM_CLOSE:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

// The closed height of a drop-down list is its selection field's height plus a border that
// differs between systems (and need not follow the field one for one): correct the field by
// the measured difference until they agree.
void FitClosedHeight(HWND combo, int height) {
  // Starts from the current selection field height, which wParam -1 selects.
  LRESULT field = SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  // At most three corrections. Wanting 21 and measuring 23 gives a difference of -2 and a field 2
  // pixels lower; the loop ends once a later measurement gives 0.
  for (int round = 0; round < 3; ++round) {
    RECT rect;
    GetWindowRect(combo, &rect);
    const int difference = height - static_cast<int>(rect.bottom - rect.top);
    if (difference == 0) return;
    // The field and the window height are both in pixels, but the border need not follow the field
    // one for one, hence the repeat.
    field += difference;
    SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
}

// Creates the child for kControls[index] at the table's position. Width and height are passed
// separately because labels and combo boxes use measured sizes instead of the table's.
HWND CreateChild(HWND form, int index, const char* cls, const char* text, DWORD style, int width, int height) {
  const Control& c = kControls[index];
  // WS_CLIPSIBLINGS keeps overlapping siblings from drawing over one another.
  HWND hwnd = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, c.x, c.y, width, height,
                              form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + index)),
                              GetModuleHandleA(nullptr), nullptr);
  // Each control uses g_font; FALSE because the controls are not shown yet.
  SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
  return hwnd;
}

void CreateControls(HWND form) {
  // The screen DC with g_font selected measures label text in the font the labels will use.
  HDC screen = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(screen, g_font);
  for (int i = 0; i < kControlCount; ++i) {
    const Control& c = kControls[i];
    switch (c.kind) {
      case kTrack: {
        HWND bar = CreateChild(form, i, TRACKBAR_CLASSA, "", TBS_HORZ | TBS_FIXEDLENGTH | TBS_NOTICKS, c.width, c.height);
        // TBM_SETTHUMBLENGTH takes effect only with TBS_FIXEDLENGTH.
        SendMessageA(bar, TBM_SETTHUMBLENGTH, 16, 0);
        // The range is set without redraw; TBM_SETPOS below redraws once.
        SendMessageA(bar, TBM_SETRANGEMIN, FALSE, c.min);
        SendMessageA(bar, TBM_SETRANGEMAX, FALSE, c.max);
        SendMessageA(bar, TBM_SETPOS, TRUE, c.start);
        break;
      }
      case kLabel: {  // sized to its text
        RECT text = {0, 0, 0, 0};
        // DT_CALCRECT only measures: text.right and text.bottom become the text's width and
        // height.
        DrawTextA(screen, c.text, -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        CreateChild(form, i, "STATIC", c.text, SS_LEFT | SS_NOPREFIX, text.right, text.bottom);
        break;
      }
      case kColorBox: {
        // Created tall enough for the closed box plus eight 20 pixel entries and 2 pixels of
        // border: 21 + 160 + 2 = 183 for the 21 pixel boxes.
        HWND box = CreateChild(form, i, "COMBOBOX", "",
                               WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                               c.width, c.height + kDroppedEntries * kEntryHeight + 2);
        // Fitted after creation, so the closed part becomes 21 pixels while the dropped height
        // stays as created.
        FitClosedHeight(box, c.height);
        // kButtonFace resolves to the current button face colour. The font colour box's 0xFFFFFF
        // matches "White" at entry 15.
        const DWORD start = c.start == kButtonFace ? GetSysColor(COLOR_BTNFACE) : static_cast<DWORD>(c.start);
        int selected = -1;
        for (int entry = 0; entry < 47; ++entry) {
          const DWORD value = Resolved(kColors[entry].value);
          SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kColors[entry].name));
          SendMessageA(box, CB_SETITEMDATA, static_cast<WPARAM>(entry), value);
          // Only the first match is kept, so a system colour equal to an earlier 24-bit entry
          // selects that earlier entry.
          if (selected < 0 && value == start) selected = entry;
        }
        // No match falls back to entry 0.
        SendMessageA(box, CB_SETCURSEL, selected < 0 ? 0 : static_cast<WPARAM>(selected), 0);
        break;
      }
      case kCombo: {
        // Created at the closed height first, because the entry height needed to size the
        // drop-down is only known once the box exists.
        HWND box = CreateChild(form, i, "COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, c.width, c.height);
        FitClosedHeight(box, c.height);
        const LRESULT entry = SendMessageA(box, CB_GETITEMHEIGHT, 0, 0);
        // Grows the window to the closed height plus eight entries and a 2 pixel border, without
        // moving it.
        SetWindowPos(box, nullptr, 0, 0, c.width, c.height + kDroppedEntries * static_cast<int>(entry) + 2,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        char entries[64];
        // Copied into a writable buffer of at most 63 characters, because the loop below
        // overwrites each '\n' with a terminator.
        lstrcpynA(entries, c.text, sizeof entries);
        // Splits "taLeft\ntaRight\ntaCenter" into three entries. end steps past each overwritten
        // '\n', or stays on the final terminator, which stops the loop.
        for (char *line = entries, *end; *line; line = end) {
          end = line;
          while (*end && *end != '\n') ++end;
          if (*end) *end++ = '\0';
          SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        }
        // Every list starts on its first entry.
        SendMessageA(box, CB_SETCURSEL, 0, 0);
        break;
      }
      case kCheck:
        CreateChild(form, i, "BUTTON", c.text, WS_TABSTOP | BS_AUTOCHECKBOX, c.width, c.height);
        break;
      case kUpDown: {
        HWND updown = CreateChild(form, i, UPDOWN_CLASSA, "", UDS_ARROWKEYS, c.width, c.height);
        RECT rect;
        GetWindowRect(updown, &rect);
        if (rect.right - rect.left != c.width)  // a vertical up-down may narrow itself to a default width
          SetWindowPos(updown, nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // wParam is the lower bound and lParam the upper: 0 to 52 for the table's up-down, at
        // position 47.
        SendMessageA(updown, UDM_SETRANGE32, static_cast<WPARAM>(c.min), c.max);
        SendMessageA(updown, UDM_SETPOS32, 0, c.start);
        // One acceleration step of 1 starting at zero seconds, so holding an arrow always moves by
        // one.
        UDACCEL step = {0, 1};
        SendMessageA(updown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&step));
        break;
      }
      case kButton:
        CreateChild(form, i, "BUTTON", c.text, WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, c.width, c.height);
        break;
    }
  }
  // Restores the DC's font before release, so g_font is not left selected in the screen DC.
  SelectObject(screen, oldFont);
  ReleaseDC(nullptr, screen);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // GDI+ is started before any window can paint the watermark and is shut down only after the
  // loop.
  const ULONG_PTR gdiplus = floors::StartGdiplus();
  // Registers the track bar and up-down classes before CreateControls uses them.
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&classes);

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.lpszClassName = "TuneFloorApplication";
  RegisterClassA(&windowClass);
  // The form class reuses the same structure, changing only style, procedure, background and name.
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = FormProc;
  // COLOR_BTNFACE + 1 is the system colour form of a class background brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "TuneFloorForm";
  RegisterClassA(&windowClass);

  // The owner window carries the taskbar button; the main window sits centred on the screen.
  HWND application = CreateWindowExA(0, "TuneFloorApplication", "Lumeno v1.0",
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, 0, 0, 0,
                                     0, nullptr, nullptr, instance, nullptr);
  // Centred on the screen: on a 1920 by 1080 screen the window starts at (531, 233).
  HWND form = CreateWindowExA(0, "TuneFloorForm", "Lumeno v1.0", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                              (GetSystemMetrics(SM_CXSCREEN) - kFormWidth) / 2,
                              (GetSystemMetrics(SM_CYSCREEN) - kFormHeight) / 2, kFormWidth, kFormHeight, application,
                              nullptr, instance, nullptr);
  // The "OPAL" icon from this program's resources at the system's large icon size; it is set on
  // both windows and destroyed after the loop.
  HICON icon = static_cast<HICON>(
      LoadImageA(instance, "OPAL", IMAGE_ICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  SendMessageA(form, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageA(application, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

  HDC screen = GetDC(nullptr);
  // A negative height asks for an 8 point character height: at 96 DPI, MulDiv(8, 96, 72) is 11, so
  // the height is -11.
  g_font = CreateFontA(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, 1,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       "MS Sans Serif");
  ReleaseDC(nullptr, screen);
  CreateControls(form);

  // The owner is shown without activating, so the form shown next becomes the active window.
  ShowWindow(application, SW_SHOWNOACTIVATE);
  ShowWindow(form, SW_SHOWNORMAL);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Destroying the owner also destroys the form it owns, so the form handle is not destroyed
  // separately.
  DestroyWindow(application);
  DeleteObject(g_font);
  DestroyIcon(icon);
  // Shutdown takes back the token StartGdiplus returned.
  Gdiplus::GdiplusShutdown(gdiplus);
  return 0;
}

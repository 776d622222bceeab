// Test helper: prints what a test needs to know about a top-level window and its controls, as JSON (UTF-8).
// Usage:
//   wininfo TITLE [CLASS]       the window with that exact title: geometry, styles, focus, owner, children
//   wininfo --msgbox CAPTION    the message text of the message box with that caption, as plain text
//   wininfo --list              every top-level window, one JSON object a line
//   wininfo --screen            the screen size the programs see, as JSON
// Exit code 0 when the window was found, 1 when not, 2 on bad usage.
#include "wintools.h"

#include <commctrl.h>

namespace {

using wintools::Utf8;

// A window that does not answer within this time is reported with what is known without it.
constexpr UINT kReplyTimeoutMs = 2000;

// Sends with a timeout. On failure or timeout it returns false and leaves *result untouched, so
// callers report their starting values, such as count 0 or selected -1.
bool Ask(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  DWORD_PTR answer = 0;
  // SMTO_ABORTIFHUNG returns at once for a hung window instead of waiting the full 2000 ms.
  if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, kReplyTimeoutMs, &answer))
    return false;
  *result = static_cast<LRESULT>(answer);
  return true;
}

// Minimal JSON object writer: keys in order of writing, strings escaped.
class Json {
 public:
  // Opens an object as a value. The comma is skipped after a key or at the start, and the first
  // member inside gets none.
  void Open() { Separator(); out_ += '{'; first_ = true; }
  void Close() { out_ += '}'; first_ = false; }
  void OpenArray(const char* key) { Key(key); out_ += '['; first_ = true; }
  void CloseArray() { out_ += ']'; first_ = false; }
  // After the colon first_ is true, so the value written next gets no comma. Open, Int("a",1),
  // Int("b",2), Close gives {"a":1,"b":2}.
  void Key(const char* key) { Separator(); String(key); out_ += ':'; first_ = true; }
  void Int(const char* key, long long value) { Key(key); out_ += std::to_string(value); first_ = false; }
  void Bool(const char* key, bool value) { Key(key); out_ += value ? "true" : "false"; first_ = false; }
  void Null(const char* key) { Key(key); out_ += "null"; first_ = false; }
  void Text(const char* key, const std::wstring& value) { Key(key); String(Utf8(value)); first_ = false; }
  // An array element with no key, separated from the previous element by a comma.
  void TextItem(const std::wstring& value) { Separator(); String(Utf8(value)); first_ = false; }
  void Rect(const char* key, long a, long b, long c, long d) {
    Key(key);
    // Written as [a,b,c,d]; the caller decides whether these are edges or an origin and a size.
    out_ += '[' + std::to_string(a) + ',' + std::to_string(b) + ',' + std::to_string(c) + ',' + std::to_string(d) + ']';
    first_ = false;
  }
  const std::string& Result() const { return out_; }
  // Resets for a new top-level value, so ListProc can reuse one writer for each line.
  void Clear() { out_.clear(); first_ = true; }

 private:
  // Writes a comma before every item except the first in the current object or array.
  void Separator() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  // Escapes quote, backslash and control bytes; bytes from 0x80 up are copied as they are, so
  // UTF-8 sequences pass through.
  void String(const std::string& value) {
    out_ += '"';
    for (unsigned char c : value) {
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += static_cast<char>(c);
      } else if (c < 0x20) {
        char escape[8];
        snprintf(escape, sizeof escape, "\\u%04x", c);
        out_ += escape;
      } else {
        out_ += static_cast<char>(c);
      }
    }
    out_ += '"';
  }
  std::string out_;
  bool first_ = true;
};

// Memory inside the window's process, for messages whose arguments are pointers that the
// system does not carry across processes (up-down range, track bar rectangles).
class RemoteBuffer {
 public:
  // Allocates size bytes in the process that owns hwnd. If the process cannot be opened or the
  // allocation fails, Valid() is false and nothing else is done.
  RemoteBuffer(HWND hwnd, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  // VirtualFreeEx with size 0 and MEM_RELEASE frees the whole allocation.
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  bool Valid() const { return address_ != nullptr; }
  // An address in the other process, usable only as a message argument to its window; it is never
  // dereferenced here.
  LPARAM At(size_t offset) const { return reinterpret_cast<LPARAM>(static_cast<char*>(address_) + offset); }
  // Copies the whole buffer, size_ bytes, into target, which must be at least that large; a short
  // read counts as failure.
  bool Read(void* target) const {
    SIZE_T got = 0;
    return ReadProcessMemory(process_, address_, target, size_, &got) && got == size_;
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
};

// Asks the window for its text; when it does not answer in time, the text comes from
// wintools::CaptionOf instead.
std::wstring TextOf(HWND hwnd) {
  LRESULT length = 0;
  if (!Ask(hwnd, WM_GETTEXTLENGTH, 0, 0, &length) || length < 0) return wintools::CaptionOf(hwnd);
  // One extra character for the terminator WM_GETTEXT writes: a length of 5 gives a buffer of 6,
  // passed as wParam 6.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  LRESULT got = 0;
  if (!Ask(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &got)) return wintools::CaptionOf(hwnd);
  // Keeps only the characters reported as copied.
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// Class names are compared without regard to case.
bool IsClass(const std::wstring& cls, const wchar_t* name) { return _wcsicmp(cls.c_str(), name) == 0; }

void ComboState(Json& json, HWND hwnd, LONG style) {
  LRESULT count = 0, selected = -1;
  Ask(hwnd, CB_GETCOUNT, 0, 0, &count);
  Ask(hwnd, CB_GETCURSEL, 0, 0, &selected);
  json.Int("count", count);
  json.Int("selected", selected);
  // Owner-drawn lists without strings keep item data, not text.
  bool hasStrings = (style & CBS_HASSTRINGS) || !(style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
  if (!hasStrings) return;
  // Returns an empty string when either step fails or CB_GETLBTEXT answers CB_ERR.
  auto item = [&](LRESULT index) {
    LRESULT length = 0;
    if (!Ask(hwnd, CB_GETLBTEXTLEN, index, 0, &length) || length < 0) return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT got = 0;
    if (!Ask(hwnd, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()), &got) || got < 0) return std::wstring();
    text.resize(static_cast<size_t>(got));
    return text;
  };
  if (selected >= 0) json.Text("selected_text", item(selected));
  else json.Null("selected_text");
  // One element per item, in list order; an unanswered CB_GETCOUNT leaves count at 0 and the array
  // empty.
  json.OpenArray("items");
  for (LRESULT i = 0; i < count; ++i) json.TextItem(item(i));
  json.CloseArray();
}

void TrackBarState(Json& json, HWND hwnd) {
  LRESULT pos = 0, low = 0, high = 0;
  Ask(hwnd, TBM_GETPOS, 0, 0, &pos);
  Ask(hwnd, TBM_GETRANGEMIN, 0, 0, &low);
  Ask(hwnd, TBM_GETRANGEMAX, 0, 0, &high);
  json.Int("pos", pos);
  json.Int("min", low);
  json.Int("max", high);
  // Both rectangles sit side by side in one remote buffer and come back in one read: the thumb at
  // offset 0, the channel at sizeof(RECT).
  RemoteBuffer buffer(hwnd, 2 * sizeof(RECT));
  LRESULT ignored = 0;
  RECT rects[2]{};
  // thumb and channel are written only when every step succeeds; otherwise they are left out.
  if (buffer.Valid() && Ask(hwnd, TBM_GETTHUMBRECT, 0, buffer.At(0), &ignored) &&
      Ask(hwnd, TBM_GETCHANNELRECT, 0, buffer.At(sizeof(RECT)), &ignored) && buffer.Read(rects)) {
    json.Rect("thumb", rects[0].left, rects[0].top, rects[0].right, rects[0].bottom);
    json.Rect("channel", rects[1].left, rects[1].top, rects[1].right, rects[1].bottom);
  }
}

void UpDownState(Json& json, HWND hwnd) {
  LRESULT pos = 0, buddy = 0;
  Ask(hwnd, UDM_GETPOS32, 0, 0, &pos);
  Ask(hwnd, UDM_GETBUDDY, 0, 0, &buddy);
  // The int cast keeps the 32-bit position.
  json.Int("pos", static_cast<int>(pos));
  // The buddy handle as a number, 0 when there is none.
  json.Int("buddy", buddy);
  RemoteBuffer buffer(hwnd, 2 * sizeof(int));
  LRESULT ignored = 0;
  int range[2]{};
  // UDM_GETRANGE32 writes the lower bound through wParam and the upper through lParam, so min and
  // max land in range[0] and range[1].
  if (buffer.Valid() && Ask(hwnd, UDM_GETRANGE32, buffer.At(0), buffer.At(sizeof(int)), &ignored) && buffer.Read(range)) {
    json.Int("min", range[0]);
    json.Int("max", range[1]);
  }
}

void ButtonState(Json& json, HWND hwnd, LONG style) {
  // Only check box and radio button types carry a check state; other buttons get no extra key.
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
    case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: {
      LRESULT check = 0;
      Ask(hwnd, BM_GETCHECK, 0, 0, &check);
      json.Int("check", check);
      break;
    }
    default:
      break;
  }
}

// Writes the direct children of `parent` in Z order (top first), then recurses into each.
void Children(Json& json, HWND parent) {
  // Screen position of the parent's client origin, subtracted below so child rectangles are given
  // relative to the parent.
  POINT origin{0, 0};
  ClientToScreen(parent, &origin);
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    std::wstring cls = wintools::ClassOf(child);
    LONG style = GetWindowLongW(child, GWL_STYLE);
    RECT rect{};
    GetWindowRect(child, &rect);
    json.Open();
    json.Int("hwnd", reinterpret_cast<INT_PTR>(child));
    json.Int("parent", reinterpret_cast<INT_PTR>(parent));
    json.Text("class", cls);
    json.Text("text", TextOf(child));
    json.Int("id", GetDlgCtrlID(child));
    json.Int("style", static_cast<unsigned long>(style));
    json.Int("exstyle", static_cast<unsigned long>(GetWindowLongW(child, GWL_EXSTYLE)));
    json.Bool("visible", IsWindowVisible(child));
    json.Bool("enabled", IsWindowEnabled(child));
    // A parent client origin at (100, 200) and a child at screen left 120, top 230 give rect
    // [20,30,...].
    json.Rect("rect", rect.left - origin.x, rect.top - origin.y, rect.right - origin.x, rect.bottom - origin.y);
    json.Rect("screen", rect.left, rect.top, rect.right, rect.bottom);
    if (IsClass(cls, WC_COMBOBOXW)) ComboState(json, child, style);
    else if (IsClass(cls, TRACKBAR_CLASSW)) TrackBarState(json, child);
    else if (IsClass(cls, UPDOWN_CLASSW)) UpDownState(json, child);
    else if (IsClass(cls, WC_BUTTONW)) ButtonState(json, child, style);
    json.Close();
    // Descendants follow their parent as further elements of the same flat array; each carries its
    // "parent" handle, so the tree can be rebuilt.
    Children(json, child);
  }
}

// True when the window or any visible descendant still has an invalid region waiting for WM_PAINT;
// hidden children and their descendants are skipped.
bool UpdatePending(HWND hwnd) {
  if (GetUpdateRect(hwnd, nullptr, FALSE)) return true;
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child) && UpdatePending(child)) return true;
  return false;
}

void Describe(Json& json, HWND hwnd) {
  RECT rect{}, client{};
  GetWindowRect(hwnd, &rect);
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  DWORD pid = 0;
  DWORD thread = GetWindowThreadProcessId(hwnd, &pid);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  // If this call fails, the structure stays zeroed and focus, active and capture are reported as
  // 0.
  GetGUIThreadInfo(thread, &gui);

  json.Open();
  json.Int("hwnd", reinterpret_cast<INT_PTR>(hwnd));
  json.Text("class", wintools::ClassOf(hwnd));
  json.Text("text", wintools::CaptionOf(hwnd));
  json.Int("pid", pid);
  json.Bool("visible", IsWindowVisible(hwnd));
  json.Bool("enabled", IsWindowEnabled(hwnd));
  json.Bool("iconic", IsIconic(hwnd));
  json.Bool("zoomed", IsZoomed(hwnd));
  json.Int("style", static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)));
  json.Int("exstyle", static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  json.Rect("rect", rect.left, rect.top, rect.right, rect.bottom);
  // Unlike "rect", "client" is the client origin in screen coordinates followed by the client
  // width and height, since GetClientRect's left and top are 0.
  json.Rect("client", origin.x, origin.y, client.right, client.bottom);
  json.Int("focus", reinterpret_cast<INT_PTR>(gui.hwndFocus));
  json.Int("active", reinterpret_cast<INT_PTR>(gui.hwndActive));
  json.Int("capture", reinterpret_cast<INT_PTR>(gui.hwndCapture));
  json.Bool("update_pending", UpdatePending(hwnd));
  // Only a summary of the owner is written, without its children.
  HWND owner = GetWindow(hwnd, GW_OWNER);
  if (owner) {
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    json.Key("owner");
    json.Open();
    json.Int("hwnd", reinterpret_cast<INT_PTR>(owner));
    json.Text("class", wintools::ClassOf(owner));
    json.Text("text", wintools::CaptionOf(owner));
    json.Bool("visible", IsWindowVisible(owner));
    json.Rect("rect", ownerRect.left, ownerRect.top, ownerRect.right, ownerRect.bottom);
    json.Close();
  } else {
    json.Null("owner");
  }
  json.OpenArray("children");
  Children(json, hwnd);
  json.CloseArray();
  json.Close();
}

// EnumWindows callback: writes one JSON line per top-level window and returns TRUE so the
// enumeration goes through all of them.
BOOL CALLBACK ListProc(HWND hwnd, LPARAM param) {
  auto* json = reinterpret_cast<Json*>(param);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  json->Clear();
  json->Open();
  json->Int("hwnd", reinterpret_cast<INT_PTR>(hwnd));
  json->Text("class", wintools::ClassOf(hwnd));
  json->Text("text", wintools::CaptionOf(hwnd));
  json->Int("pid", pid);
  json->Bool("visible", IsWindowVisible(hwnd));
  json->Int("owner", reinterpret_cast<INT_PTR>(GetWindow(hwnd, GW_OWNER)));
  json->Rect("rect", rect.left, rect.top, rect.right, rect.bottom);
  json->Close();
  wintools::Write(json->Result() + "\n");
  return TRUE;
}

// A message box is a dialog of class #32770; its message is the static control with text
// (the icon is a static without text).
int MessageBoxText(const std::wstring& caption) {
  // When no such box is found, the exit code is 1 and nothing is printed.
  HWND box = wintools::FindTopLevel(caption, L"#32770");
  if (!box) return 1;
  std::string out;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsClass(wintools::ClassOf(child), WC_STATICW)) continue;
    std::wstring text = TextOf(child);
    // The icon static has no text and is skipped; each remaining static gives one line.
    if (text.empty()) continue;
    out += Utf8(text) + "\n";
  }
  wintools::Write(out);
  return 0;
}

}  // namespace

int main() {
  wintools::BinaryStdout();
  std::vector<std::wstring> args = wintools::Arguments();
  // The options are checked before the title form, so a window titled "--list" cannot be looked
  // up.
  if (args.size() == 1 && args[0] == L"--list") {
    Json json;
    EnumWindows(ListProc, reinterpret_cast<LPARAM>(&json));
    return 0;
  }
  if (args.size() == 1 && args[0] == L"--screen") {
    Json json;
    json.Open();
    json.Int("width", GetSystemMetrics(SM_CXSCREEN));
    json.Int("height", GetSystemMetrics(SM_CYSCREEN));
    json.Close();
    wintools::Write(json.Result() + "\n");
    return 0;
  }
  if (args.size() == 2 && args[0] == L"--msgbox") return MessageBoxText(args[1]);
  // Any other first argument starting with "--" is rejected too: "--msgbox" without a caption
  // gives the usage text and exit code 2.
  if (args.empty() || args.size() > 2 || args[0].starts_with(L"--")) {
    fputs("usage: wininfo TITLE [CLASS] | wininfo --msgbox CAPTION | wininfo --list | wininfo --screen\n", stderr);
    return 2;
  }
  // Without a class argument, an empty string is passed as the class.
  HWND hwnd = wintools::FindTopLevel(args[0], args.size() > 1 ? args[1] : std::wstring());
  if (!hwnd) return 1;
  Json json;
  Describe(json, hwnd);
  wintools::Write(json.Result() + "\n");
  return 0;
}

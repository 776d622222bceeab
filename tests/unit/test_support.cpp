// Shared helpers of the unit tests.
#include "tests/unit/test_support.h"

#include "classlib/Application.h"

namespace testing_support {

// Each read overwrites the caller's Data with Value and keeps the requested index. Log is shared
// with other helpers, so its entries show when a read happened relative to the other logged calls.
void TValueSource::Get(TData& Data, uint16_t Index) {
  ++Reads;
  LastIndex = Index;
  Data = Value;
  if (Log) Log->push_back(std::string("read ") + Name);
}

// Keeps a copy of the delivered value and its index, so a test can check what the element sent.
// The Name entry lands in the same shared Log as source reads and recorded drawing calls.
void TEventSink::Take(TData& Data, uint16_t Index) {
  ++Calls;
  Last = Data;
  LastIndex = Index;
  if (Log) Log->push_back(Name);
}

namespace {
const char kTestWindowClass[] = "LumenoUnitTestWindow";
}

TTestWindow::TTestWindow() {
  WNDCLASSA Class = {};
  Class.lpfnWndProc = &TTestWindow::WindowProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.lpszClassName = kTestWindowClass;
  RegisterClassA(&Class);  // fails harmlessly when already registered
  // The object pointer goes in as the creation parameter. WindowProc can then store it at
  // WM_NCCREATE, before any WM_SIZE arrives.
  Handle_ = CreateWindowExA(0, kTestWindowClass, "test", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                            nullptr, nullptr, GetModuleHandleA(nullptr), this);
  // Creation itself sends WM_SIZE; only the later ones count.
  SizeMessages = 0;
}

TTestWindow::~TTestWindow() {
  if (Handle_) DestroyWindow(Handle_);
}

// Messages that arrive before WM_NCCREATE find a null Self in the user data and only go to
// DefWindowProcA. From WM_NCCREATE on, every WM_SIZE is counted and its parameters kept.
LRESULT CALLBACK TTestWindow::WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_NCCREATE) {
    const auto* Create = reinterpret_cast<const CREATESTRUCTA*>(LParam);
    SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto* Self = reinterpret_cast<TTestWindow*>(GetWindowLongPtrA(Window, GWLP_USERDATA));
  if (Message == WM_SIZE && Self) {
    ++Self->SizeMessages;
    Self->LastSizeWParam = WParam;
    Self->LastSizeLParam = LParam;
  }
  return DefWindowProcA(Window, Message, WParam, LParam);
}

// Width, Height, caption and border style are set before Init. ProcessMessages then drains what
// showing the window queued, so the form is settled when it is returned.
std::unique_ptr<TMainForm> NewShownForm() {
  auto Form = std::make_unique<TMainForm>();
  Form->Width = 400;
  Form->Height = 300;
  Form->SetCaption("t");
  Form->SetBorderStyle(2);
  Form->Init();
  ShowWindow(Form->Wnd(), SW_SHOW);
  ProcessMessages();
  return Form;
}

}  // namespace testing_support

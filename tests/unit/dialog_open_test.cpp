// The open-file dialog element: its filter conversion, the dialog object it fills, and real
// executions answered from a second thread (cancel, confirm, and the file-name source).
#include <gtest/gtest.h>
#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "elements/MainForm.h"
#include "elements/OpenDialog.h"
#include "tests/unit/test_support.h"

using testing_support::TDeliveryScope;
using testing_support::TEventSink;
using testing_support::TValueSource;

namespace {

TEST(SystemFilter, SeparatesByZerosAndEndsWithTwo) {
  const struct {
    const char* Filter;
    std::string System;
  } Cases[] = {
      {"jpg|*.jpg", std::string("jpg\0*.jpg\0\0", 11)},
      {"Pictures|*.jpg;*.png|All|*.*", std::string("Pictures\0*.jpg;*.png\0All\0*.*\0\0", 30)},
      {"", std::string("\0\0", 2)},
  };
  for (const auto& Case : Cases) EXPECT_EQ(SystemFilter(Case.Filter), Case.System) << Case.Filter;
}

// A shown main form to own the dialogs, shared by the suite (hiding a shown window costs
// Wine seconds), with event delivery on for each test.
class OpenDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Form = testing_support::NewShownForm();
  }
  static void TearDownTestSuite() { Form.reset(); }

  // Gives the dialog the tuning form's settings and links both events.
  void Set(TOpenDialog& Dialog) {
    Dialog.Title = "Open Dialog";
    Dialog.Filter = "jpg|*.jpg";
    Dialog.InitialDir = ".";
    Dialog.FileName = "nul";
    Dialog.onExecute = Executed.Link();
    Dialog.onCancel = Cancelled.Link();
  }

  inline static std::unique_ptr<TMainForm> Form;
  TDeliveryScope Delivery{true};
  TEventSink Executed;
  TEventSink Cancelled;
};

TEST_F(OpenDialogTest, FillsTheDialogObjectFromTheSettings) {
  TOpenDialog Dialog(Form.get());
  Set(Dialog);
  EXPECT_FALSE(Dialog.DialogCreated());
  Dialog.Prepare("nul");
  ASSERT_TRUE(Dialog.DialogCreated());
  const OPENFILENAMEA* Object = Dialog.DialogObject();
  EXPECT_EQ(Object->lStructSize, sizeof(OPENFILENAMEA));
  EXPECT_EQ(Object->hwndOwner, Form->Wnd());
  EXPECT_STREQ(Object->lpstrTitle, "Open Dialog");
  EXPECT_EQ(std::string(Object->lpstrFilter, 11), std::string("jpg\0*.jpg\0\0", 11));
  EXPECT_STREQ(Object->lpstrInitialDir, ".");
  EXPECT_STREQ(Object->lpstrFile, "nul");
  EXPECT_GE(Object->nMaxFile, static_cast<DWORD>(MAX_PATH));
  EXPECT_EQ(Object->Flags,
            static_cast<DWORD>(OFN_EXPLORER | OFN_ENABLESIZING | OFN_LONGNAMES | OFN_NOVALIDATE | OFN_NOCHANGEDIR));

  // The object is kept; the next preparation puts the new name into the same buffer size.
  Dialog.Prepare("other.jpg");
  EXPECT_EQ(Dialog.DialogObject(), Object);
  EXPECT_STREQ(Object->lpstrFile, "other.jpg");
  EXPECT_EQ(Executed.Calls + Cancelled.Calls, 0);
}

TEST_F(OpenDialogTest, CutsANameToTheBufferSizeTheDialogIsTold) {
  TOpenDialog Dialog(Form.get());
  Set(Dialog);
  Dialog.Prepare("");
  const size_t Told = Dialog.DialogObject()->nMaxFile;
  ASSERT_GE(Told, static_cast<size_t>(MAX_PATH));
  // Lengths around the buffer's size, each followed by a short name that must not keep its tail.
  const size_t Lengths[] = {0, 1, Told - 2, Told - 1, Told, Told + 1, 5000};
  for (const size_t Length : Lengths) {
    std::string Name(Length, 'n');
    for (size_t I = 0; I < Length; ++I) Name[I] = static_cast<char>('a' + I % 26);
    Dialog.Prepare(Name);
    const OPENFILENAMEA* Object = Dialog.DialogObject();
    EXPECT_EQ(Object->nMaxFile, Told) << Length;
    const size_t Kept = std::min(Length, Told - 1);
    EXPECT_EQ(strlen(Object->lpstrFile), Kept) << Length;
    EXPECT_EQ(std::string(Object->lpstrFile), Name.substr(0, Kept)) << Length;
    Dialog.Prepare("short.jpg");
    EXPECT_STREQ(Dialog.DialogObject()->lpstrFile, "short.jpg") << Length;
  }
}

// What the answering thread saw of the dialog.
struct TSeenDialog {
  bool Found = false;
  std::string Title;
  std::string FileNameBox;
  HWND Owner = nullptr;
};

HWND FindDialog(DWORD ThreadId) {
  HWND Found = nullptr;
  EnumThreadWindows(
      ThreadId,
      [](HWND Wnd, LPARAM Out) {
        char Class[16] = {};
        GetClassNameA(Wnd, Class, sizeof Class);
        if (std::string(Class) != "#32770" || !IsWindowVisible(Wnd)) return TRUE;
        *reinterpret_cast<HWND*>(Out) = Wnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&Found));
  return Found;
}

// Runs beside the modal dialog: waits for it, records it, then types Typed into the
// file-name box and confirms, or cancels when Typed is null.
void AnswerDialog(DWORD ThreadId, const char* Typed, TSeenDialog& Seen) {
  HWND Dialog = nullptr;
  for (int Wait = 0; Wait < 400 && !Dialog; ++Wait) {
    Dialog = FindDialog(ThreadId);
    if (!Dialog) Sleep(50);
  }
  if (!Dialog) return;
  Sleep(100);  // let the dialog finish its initialisation
  Seen.Found = true;
  char Text[MAX_PATH] = {};
  GetWindowTextA(Dialog, Text, sizeof Text);
  Seen.Title = Text;
  Seen.Owner = GetWindow(Dialog, GW_OWNER);
  HWND Box = GetDlgItem(Dialog, cmb13);
  if (!Box) Box = GetDlgItem(Dialog, edt1);
  Text[0] = '\0';
  if (Box) GetWindowTextA(Box, Text, sizeof Text);
  Seen.FileNameBox = Text;
  if (Typed && Box) {
    SetWindowTextA(Box, Typed);
    PostMessageA(Dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, IDOK)));
  } else {
    PostMessageA(Dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
}

// Executes the dialog with a second thread answering it.
TSeenDialog Execute(TOpenDialog& Dialog, const char* Typed) {
  TSeenDialog Seen;
  std::thread Answer(&AnswerDialog, GetCurrentThreadId(), Typed, std::ref(Seen));
  TData Empty;
  Dialog.doExecute(Empty, 0);
  Answer.join();
  return Seen;
}

TEST_F(OpenDialogTest, ShowsTheModalDialogAndReportsTheAnswer) {
  char TempDir[MAX_PATH] = {};
  GetTempPathA(sizeof TempDir, TempDir);
  const std::string Chosen = std::string(TempDir) + "lumeno_open_dialog_test.jpg";
  HANDLE File = CreateFileA(Chosen.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  CloseHandle(File);

  TOpenDialog Dialog(Form.get());
  Set(Dialog);
  TValueSource Source;
  Source.Value = TData::FromString("other.jpg");
  const struct {
    const char* Name;
    bool FromSource;
    const char* Typed;  // null cancels
    const char* Box;    // the file-name box at the start
  } Steps[] = {
      {"confirm", false, Chosen.c_str(), "nul"},
      {"cancel, the name reset", false, nullptr, "nul"},
      {"name from the source", true, nullptr, "other.jpg"},
  };
  const OPENFILENAMEA* Object = nullptr;
  for (const auto& Step : Steps) {
    if (Step.FromSource) Dialog.FileNameSource = Source.Link();
    const int Executes = Executed.Calls, Cancels = Cancelled.Calls;
    const TSeenDialog Seen = Execute(Dialog, Step.Typed);
    ASSERT_TRUE(Seen.Found) << Step.Name;
    EXPECT_EQ(Seen.Title, "Open Dialog") << Step.Name;
    EXPECT_EQ(Seen.Owner, Form->Wnd()) << Step.Name;
    EXPECT_EQ(Seen.FileNameBox, Step.Box) << Step.Name;
    if (!Object) Object = Dialog.DialogObject();
    EXPECT_EQ(Dialog.DialogObject(), Object) << Step.Name << ": the object is kept";
    if (Step.Typed) {
      EXPECT_EQ(Executed.Calls, Executes + 1) << Step.Name;
      EXPECT_EQ(Cancelled.Calls, Cancels) << Step.Name;
      EXPECT_EQ(Executed.Last.Kind, dkString);
      EXPECT_EQ(Executed.Last.String, Chosen);
    } else {
      EXPECT_EQ(Cancelled.Calls, Cancels + 1) << Step.Name;
      EXPECT_EQ(Cancelled.Last.Kind, dkNone);
      EXPECT_EQ(Executed.Calls, Executes) << Step.Name;
    }
  }
  EXPECT_EQ(Source.Reads, 1);
  DeleteFileA(Chosen.c_str());
}

}  // namespace

// The open-file dialog element: fills the system's open-file dialog from its settings and
// turns the user's answer into onExecute or onCancel.
#include "elements/OpenDialog.h"

#include <commdlg.h>

#include <algorithm>

namespace {
constexpr size_t FileBufferSize = 1024;
constexpr DWORD DialogFlags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_LONGNAMES | OFN_NOVALIDATE | OFN_NOCHANGEDIR;

const char* OrNull(const std::string& Text) { return Text.empty() ? nullptr : Text.c_str(); }
}  // namespace

std::string SystemFilter(const std::string& Filter) {
  std::string Result = Filter;
  for (char& C : Result)
    if (C == '|') C = '\0';
  Result.append(2, '\0');
  return Result;
}

TOpenDialog::~TOpenDialog() { delete Dialog_; }

void TOpenDialog::Prepare(const std::string& Name) {
  if (!Dialog_) Dialog_ = new OPENFILENAMEA{};
  SystemFilter_ = Filter.empty() ? std::string() : SystemFilter(Filter);
  // The buffer is exactly the size the dialog is told; a longer name is cut, keeping the
  // terminating zero.
  FileBuffer_.assign(FileBufferSize, '\0');
  FileBuffer_.replace(0, std::min(Name.size(), FileBufferSize - 1), Name, 0, FileBufferSize - 1);

  OPENFILENAMEA& Dialog = *Dialog_;
  Dialog = OPENFILENAMEA{};
  Dialog.lStructSize = sizeof Dialog;
  Dialog.hwndOwner = Owner_ ? Owner_->Wnd() : nullptr;
  Dialog.hInstance = GetModuleHandleA(nullptr);
  Dialog.lpstrFilter = SystemFilter_.empty() ? nullptr : SystemFilter_.data();
  Dialog.nFilterIndex = 1;
  Dialog.lpstrFile = FileBuffer_.data();
  Dialog.nMaxFile = static_cast<DWORD>(FileBufferSize);
  Dialog.lpstrInitialDir = OrNull(InitialDir);
  Dialog.lpstrTitle = OrNull(Title);
  // OFN_NOCHANGEDIR keeps the process directory, so "." names the same place each time.
  Dialog.Flags = DialogFlags;
}

void TOpenDialog::doExecute(TData&, uint16_t) {
  std::string Name = FileName;
  if (FileNameSource.Linked()) {
    TData Source;
    elements::Read(FileNameSource, Source);
    Name = Source.ToText();
  }
  Prepare(Name);
  if (GetOpenFileNameA(Dialog_)) {
    TData Chosen = TData::FromString(FileBuffer_.c_str());
    elements::Fire(onExecute, Chosen);
  } else {
    elements::FireEmpty(onCancel);
  }
}

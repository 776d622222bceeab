// The open-file dialog element: shows the system's modal open dialog on doExecute.
#pragma once

#include <string>

#include "elements/Data.h"
#include "elements/WinElement.h"

struct tagOFNA;

class TOpenDialog {
 public:
  explicit TOpenDialog(TWinElement* Owner) : Owner_(Owner) {}
  ~TOpenDialog();
  TOpenDialog(const TOpenDialog&) = delete;
  TOpenDialog& operator=(const TOpenDialog&) = delete;

  std::string Title;
  std::string Filter;  // "description|pattern|description|pattern..."
  std::string InitialDir;
  std::string FileName;  // put into the file-name box at each execution

  // Shows the dialog, modal to the owner's window. Confirmed: onExecute fires with the
  // chosen file's full name (string); cancelled: onCancel fires.
  void doExecute(TData& Data, uint16_t Index);
  TEventLink onExecute;
  TEventLink onCancel;
  TDataLink FileNameSource;  // read, when linked, in place of FileName

  // True once the dialog object exists (made at the first execution and kept).
  bool DialogCreated() const { return Dialog_ != nullptr; }

  // Makes the dialog object when missing and fills it from the settings, with Name in the
  // file-name box; doExecute calls it before showing the dialog.
  void Prepare(const std::string& Name);
  const tagOFNA* DialogObject() const { return Dialog_; }

 private:
  TWinElement* Owner_;
  tagOFNA* Dialog_ = nullptr;
  std::string SystemFilter_;  // the buffers the dialog object points into
  std::string FileBuffer_;
};

// The filter in the system's form: "jpg|*.jpg" becomes "jpg\0*.jpg\0\0".
std::string SystemFilter(const std::string& Filter);

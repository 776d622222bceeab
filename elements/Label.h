// The label element: a left-aligned, opaque text that sizes itself to its caption.
#pragma once

#include <string>

#include "elements/Data.h"
#include "elements/WinElement.h"

class TLabel : public TWinElement {
 public:
  explicit TLabel(TWinElement* Parent) : TWinElement(Parent) {}
  ~TLabel() override;

  std::string Caption;
  bool AutoSize = true;
  bool Transparent = false;  // only the opaque look is drawn; true is not supported

  void Init() override;
  // Changes the caption; with AutoSize the label takes the size of the new text.
  void SetCaption(const std::string& Text);
  // Method point: the value as text (integer in decimal, real in the library's form,
  // string unchanged, empty value empty) becomes the caption.
  void doText(TData& Data, uint16_t Index);

 private:
  void FitToText();
};

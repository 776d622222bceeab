// The check box element: fires onCheck with its new state after each click.
#pragma once

#include <string>

#include "elements/Data.h"
#include "elements/WinElement.h"

class TCheckBox : public TWinElement {
 public:
  explicit TCheckBox(TWinElement* Parent) : TWinElement(Parent) {}
  ~TCheckBox() override;

  std::string Caption;
  bool State = false;  // checked at start
  bool Transparent = false;  // only the opaque look is drawn; true is not supported
  bool Flat = false;

  void Init() override;

  // Fired after each click with the new state, 1 checked or 0 unchecked.
  TEventLink onCheck;
  TEventLink onClick;  // the second click event, fired after onCheck with the same state
  // Getter: the current state, 1 or 0 (integer).
  void Checked(TData& Data, uint16_t Index);

 protected:
  bool OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
};

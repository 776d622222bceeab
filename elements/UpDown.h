// The up-down element: vertical arrows without a buddy that step a position.
#pragma once

#include "elements/Data.h"
#include "elements/WinElement.h"

class TUpDown : public TWinElement {
 public:
  explicit TUpDown(TWinElement* Parent) : TWinElement(Parent) {}
  ~TUpDown() override;

  int Min = 0;
  int Max = 100;
  int StartPosition = 0;
  int Increment = 1;  // one acceleration step, from the first moment on

  void Init() override;

  // Fired at every step with the new position; the end of a scroll fires nothing.
  TEventLink onPosition;
  // Getter: the current position (integer).
  void Position(TData& Data, uint16_t Index);
  int CurrentPosition() const;

 protected:
  bool OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

 private:
  int Before_ = 0;  // the position before the current step
};

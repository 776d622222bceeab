// The track bar element: a horizontal track bar without ticks that fires onPosition.
#pragma once

#include "elements/Data.h"
#include "elements/WinElement.h"

class TTrackBar : public TWinElement {
 public:
  explicit TTrackBar(TWinElement* Parent) : TWinElement(Parent) {}
  ~TTrackBar() override;

  int Min = 0;
  int Max = 10;
  int StartPosition = 0;
  int ThumbLength = 16;
  int Frequency = 1;
  bool TickMarks = false;

  // Creates the control and sets range and position without notifying anyone.
  void Init() override;

  // Fired with the position on every scroll notification except the end of a move.
  TEventLink onPosition;
  // Fired with the position at the first notification of a move and at its end
  // (TB_ENDTRACK); our programs leave both unlinked.
  TEventLink onStartMove;
  TEventLink onEndMove;

  int CurrentPosition() const;

 protected:
  bool OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

 private:
  bool Moving_ = false;  // between the first notification of a move and its TB_ENDTRACK
};

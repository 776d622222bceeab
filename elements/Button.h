// The button element: a push button with a caption that fires onClick.
#pragma once

#include <string>

#include "elements/Data.h"
#include "elements/WinElement.h"

class TButton : public TWinElement {
 public:
  explicit TButton(TWinElement* Parent) : TWinElement(Parent) {}
  ~TButton() override;

  std::string Caption;
  bool DefaultButton = false;  // pressed by Enter
  bool Flat = false;
  // Icon shown beside the caption: 0 shows none (the caption only).
  int IconMode = 0;
  int SystemIconIndex = -1;
  TData Data;  // the value onClick carries

  // Loads an icon group resource into the button's icon slot (shown only with IconMode 1).
  void LoadIcon(const char* ResourceName);
  void Init() override;

  TEventLink onClick;

 protected:
  bool OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

 private:
  HICON Icon_ = nullptr;
};

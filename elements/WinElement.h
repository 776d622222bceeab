// The base of every element with a window: the common settings, creation of the window
// with them, its font, and its own background colour.
#pragma once

#include <cstdint>
#include <optional>

#include "classlib/Colors.h"
#include "classlib/Window.h"
#include "elements/FontRec.h"

// A window element's colour: a colour value, or empty for "take the parent's colour when the
// window is created". Kept apart from the values so that no colour (0x1FFFFFFF, the colour
// list's "None", among them) can be mistaken for it.
using TColorSetting = std::optional<uint32_t>;
constexpr std::nullopt_t clParentColor = std::nullopt;

class TWinElement : public TWindow {
 public:
  // Parent is the element whose window becomes this one's parent (null for a form).
  explicit TWinElement(TWinElement* Parent);
  ~TWinElement() override;

  // Settings, assigned by the container before Init.
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  TColorSetting Color = clParentColor;
  TFontRec Font = ControlFont;
  bool Visible = true;
  bool Enabled = true;
  // -1 takes the control out of Tab navigation; 0 keeps its kind's tab-stop style.
  int TabOrder = 0;

  // Creates the window and applies the settings.
  virtual void Init() = 0;
  // Attaches hints and manager elements; none of ours has either, so there is nothing to do.
  void Finish() {}

  TWinElement* ParentElement() const { return Parent_; }

 protected:
  // Creates the control window as a child of the parent element's window with the
  // common settings; Style gets WS_CHILD, visibility, enabled state and tab stop added.
  bool CreateControl(const char* ClassName, const char* Text, DWORD Style, DWORD ExStyle = 0);
  // Makes the window use this element's font.
  void ApplyFont();
  HFONT FontHandle() const { return FontHandle_; }
  // A solid brush of the element's own colour, made once.
  HBRUSH BackgroundBrush();
  void DropBackgroundBrush();
  // Answers WM_CTLCOLOR* with the element's own colours.
  bool OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

 private:
  TWinElement* Parent_;
  HFONT FontHandle_ = nullptr;
  HBRUSH Brush_ = nullptr;
};

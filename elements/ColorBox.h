// The colour box element: an owner-drawn, read-only drop-down list of named colours.
#pragma once

#include <cstdint>

#include "elements/Data.h"
#include "elements/NamedColors.h"
#include "elements/WinElement.h"

// A colour as the list stores it: a system colour (top bit set) becomes its current RGB
// value, anything else stays as it stands.
uint32_t StoredColorValue(uint32_t Color);

class TColorBox : public TWinElement {
 public:
  explicit TColorBox(TWinElement* Parent) : TWinElement(Parent) {}
  ~TColorBox() override;

  int ListChoice = 0;    // 0 the whole list, 1 its first 16 entries, 2 none
  int Output = 1;        // 1 the colour value, 0 the entry index
  int OutputFormat = 0;  // 0 an integer
  int SwatchHeight = 12;
  int ItemHeight = 20;
  uint32_t StartColor = 0;

  // Fills the list (values stored resolved) and selects the first entry whose value
  // equals the resolved start colour, else the first entry.
  void Init() override;

  // Fired whenever the user changes the selection, with the entry's stored colour.
  TEventLink onSelect;

  // The stored value of entry Index, for callers that inspect the list.
  uint32_t EntryValue(int Index) const;

 protected:
  bool OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

 private:
  // Draws one entry (or the empty selection field): swatch, name, highlight and focus.
  void DrawEntry(const DRAWITEMSTRUCT& Item);
};

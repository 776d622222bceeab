// The combo box element: a read-only, unsorted drop-down list that fires the index chosen.
#pragma once

#include <string>

#include "elements/Data.h"
#include "elements/WinElement.h"

class TComboBox : public TWinElement {
 public:
  explicit TComboBox(TWinElement* Parent) : TWinElement(Parent) {}
  ~TComboBox() override;

  std::string Items;  // entries separated by CR LF, added in that order
  std::string Text;   // applied after the items
  bool ReadOnly = true;
  bool Sorted = false;

  // Fills the items, applies Text, then (read-only and not empty) selects the first entry.
  void Init() override;

  // Fired whenever the user changes the selection, with its index counted from 0.
  TEventLink onSelect;

 protected:
  bool OnReflect(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
};

// Splits a CR LF separated text into its entries (a last empty entry is dropped).
void SplitLines(const std::string& Text, void (*Add)(void* Context, const std::string& Line), void* Context);

// Makes a drop-down combo box Height pixels high when closed and tall enough for Entries
// entries when dropped.
void SizeDropDown(HWND Combo, int Width, int Height, int Entries);

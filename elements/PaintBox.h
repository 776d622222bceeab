// The paint box element: a window that shows a bitmap of its own size, kept off screen.
#pragma once

#include "classlib/Bitmap.h"
#include "elements/Data.h"
#include "elements/WinElement.h"

class TPaintBox : public TWinElement {
 public:
  explicit TPaintBox(TWinElement* Parent) : TWinElement(Parent) {}
  ~TPaintBox() override;

  uint32_t BackColor = 0;
  bool ClearOnPaint = true;

  // Creates the window, makes the bitmap the window's outer size and fills it with BackColor.
  void Init() override;

  // Method point: invalidates the whole window (value ignored).
  void doRefresh(TData& Data, uint16_t Index);
  // Getter: the bitmap, the same object on every read (object value, TBitmap*).
  void Image(TData& Data, uint16_t Index);
  TEventLink onPaint;  // fired on each repaint before the bitmap is copied

  TBitmap& Picture() { return Picture_; }

 protected:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;

 private:
  void FitPictureToWindow();
  void Clear();

  TBitmap Picture_;
};

// The push-to-draw program's container: main window, watermark, "Push" button and paint box.
#pragma once

#include "elements/Button.h"
#include "elements/MainForm.h"
#include "elements/PaintBox.h"
#include "watermark/umWatermark.h"

class TClassMainForm_34A8020 {
 public:
  // Creates, sets up and links the elements; the main window exists but is still hidden.
  TClassMainForm_34A8020();
  // Frees the elements in the reverse order of their creation.
  virtual ~TClassMainForm_34A8020();
  TClassMainForm_34A8020(const TClassMainForm_34A8020&) = delete;
  TClassMainForm_34A8020& operator=(const TClassMainForm_34A8020&) = delete;

  TMainForm* Form;
  TUMWatermark* Watermark;
  TButton* Button;
  TPaintBox* PaintBox;
};

// The program-wide container variable.
extern TClassMainForm_34A8020* ClassMainForm_34A8020;

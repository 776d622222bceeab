// The tuning program's container: the main form, the watermark and every control that
// feeds it, the image-form branch and the zoom control.
#pragma once

#include "elements/Button.h"
#include "elements/CheckBox.h"
#include "elements/ColorBox.h"
#include "elements/ComboBox.h"
#include "elements/Hub.h"
#include "elements/IfElse.h"
#include "elements/Label.h"
#include "elements/MainForm.h"
#include "elements/Math.h"
#include "elements/OpenDialog.h"
#include "elements/TrackBar.h"
#include "elements/UpDown.h"
#include "lumtune/umInlineCode_380F790.h"
#include "watermark/umWatermark.h"

class TClassMainForm_34A8700 {
 public:
  // Creates, sets up and links the elements; the main window exists but is still hidden.
  TClassMainForm_34A8700();
  // Frees the elements in the reverse order of their creation.
  virtual ~TClassMainForm_34A8700();
  TClassMainForm_34A8700(const TClassMainForm_34A8700&) = delete;
  TClassMainForm_34A8700& operator=(const TClassMainForm_34A8700&) = delete;

  // In creation order.
  TMainForm* Form;
  TUMWatermark* Watermark;
  TTrackBar* FontSizeBar;
  TLabel* FontSizeLabel;
  TTrackBar* AngleBar;
  TLabel* AngleLabel;
  TTrackBar* PointXBar;
  TLabel* PointXLabel;
  TTrackBar* PointYBar;
  TLabel* PointYLabel;
  TTrackBar* EdgingSizeBar;
  TLabel* EdgingSizeLabel;
  TColorBox* FormColorBox;
  TLabel* FormColorLabel;
  TColorBox* FontColorBox;
  TLabel* FontColorLabel;
  TColorBox* EdgingColorBox;
  TLabel* EdgingColorLabel;
  TTrackBar* AlphaFontBar;
  TLabel* AlphaFontLabel;
  TTrackBar* AlphaEdgingBar;
  TLabel* AlphaEdgingLabel;
  TComboBox* TextAlignBox;
  TLabel* TextAlignLabel;
  TComboBox* VAlignBox;
  TumInlineCode_380F790* InlineCode;
  THub* PaintHub;
  TCheckBox* BrushStyleCheck;
  TIfElse* BrushStyleTest;
  TUpDown* Counter;
  TLabel* DigitLabel;
  THub* CounterHub;
  TButton* ImageFormButton;
  TOpenDialog* ImageDialog;
  TTrackBar* ZoomBar;
  TMath* ZoomMath;
  TLabel* ZoomLabel;

 private:
  // Ctrl+C: the lumstamp options for the current watermark, to the clipboard as text.
  static void CopyStampOptions(void* Container);
};

// The program-wide container variable.
extern TClassMainForm_34A8700* ClassMainForm_34A8700;

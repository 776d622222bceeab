// The push-to-draw program's container.
#include "lumpush/umMainForm_34A8020.h"

#include "shell/MainFormSetup.h"

// Set by the constructor to the instance being built, so other code can reach the elements through
// it.
TClassMainForm_34A8020* ClassMainForm_34A8020 = nullptr;

TClassMainForm_34A8020::TClassMainForm_34A8020() {
  ClassMainForm_34A8020 = this;

  Form = CreateMainForm(939, 562, 0xF0CAA6, poDesigned);

  Watermark = new TUMWatermark();
  Watermark->Font = TFontRec{"Arial Black", 8, fsBold, 0, 204};
  Watermark->Text = "Watermark Text\r\nMultiline";
  Watermark->TextAlign = taCenter;
  Watermark->VAlign = vaCenter;
  Watermark->FontSize = 50;
  Watermark->Angle = 45.0;
  Watermark->PointX = 200;
  Watermark->PointY = -100;
  Watermark->Scale = 1.0;
  Watermark->FontColor = 0xFFFFFF;
  Watermark->EdgingColor = 0x808080;
  Watermark->AlphaFont = 30;
  Watermark->AlphaEdging = 50;
  Watermark->EdgingSize = 4.0;

  Button = new TButton(Form);
  SetWindowSettings(Button, 35, 230, 55, 20);
  Button->Caption = "Push";
  Button->DefaultButton = false;
  Button->Flat = false;
  Button->IconMode = 0;
  Button->SystemIconIndex = -1;
  Button->LoadIcon("OPAL");
  Button->Init();

  PaintBox = new TPaintBox(Form);
  SetWindowSettings(PaintBox, 435, 35, 450, 400);
  PaintBox->BackColor = 0xC0DCC0;
  PaintBox->ClearOnPaint = false;
  PaintBox->Init();

  // A click on the button calls the watermark's doDraw. The watermark's Bitmap reads the paint
  // box's Image, and its onDraw calls the paint box's doRefresh.
  Watermark->onDraw = elements::MakeLink<&TPaintBox::doRefresh>(PaintBox, 0);
  Watermark->Bitmap = elements::MakeLink<&TPaintBox::Image>(PaintBox, 0);
  Button->onClick = elements::MakeLink<&TUMWatermark::doDraw>(Watermark, 1);

  // Finish runs only after every property and link is set, the form before its two children.
  Form->Finish();
  Button->Finish();
  PaintBox->Finish();
  EnableTabNavigation(Form->Wnd());
}

// Elements are deleted in the reverse order of their creation, so the form, which the button and
// paint box were created with, goes last.
TClassMainForm_34A8020::~TClassMainForm_34A8020() {
  delete PaintBox;
  delete Button;
  delete Watermark;
  delete Form;
}

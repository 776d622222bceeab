// The tuning program's container: creates the elements in order, sets them up, links
// their points and frees them in reverse order.
#include "lumtune/umMainForm_34A8700.h"

#include "classlib/Clipboard.h"
#include "lumtune/StampOptions.h"
#include "shell/MainFormSetup.h"
#include "watermark/WatermarkSettings.h"

using elements::MakeLink;

// Set by the constructor to the instance being built. CopyStampOptions does not read it, because
// it receives its container as an argument.
TClassMainForm_34A8700* ClassMainForm_34A8700 = nullptr;

namespace {

// Track bars are taken out of Tab navigation with tab order -1, except the zoom bar,
// which keeps its kind's style (no tab stop either).
TTrackBar* NewTrackBar(TMainForm* Form, int Left, int Top, int Min, int Max, int Position, int TabOrder) {
  // Every bar is 100 by 30 pixels. Init comes after all properties are set, so the bar starts with
  // them.
  auto* Bar = new TTrackBar(Form);
  SetWindowSettings(Bar, Left, Top, 100, 30, clBtnFace, TabOrder);
  Bar->Min = Min;
  Bar->Max = Max;
  Bar->StartPosition = Position;
  Bar->TickMarks = false;
  Bar->ThumbLength = 16;
  Bar->Frequency = 1;
  Bar->Init();
  return Bar;
}

TLabel* NewLabel(TMainForm* Form, int Left, int Top, int Width, int Height, const char* Caption) {
  // AutoSize is set, so the Width and Height given are only the starting size.
  auto* Label = new TLabel(Form);
  SetWindowSettings(Label, Left, Top, Width, Height, clBtnFace);
  Label->Caption = Caption;
  Label->AutoSize = true;
  Label->Transparent = false;
  Label->Init();
  return Label;
}

TColorBox* NewColorBox(TMainForm* Form, int Left, int Top, int Width, uint32_t StartColor) {
  auto* Box = new TColorBox(Form);
  SetWindowSettings(Box, Left, Top, Width, 21, clWindow);
  Box->ListChoice = 0;
  Box->Output = 1;
  Box->OutputFormat = 0;
  Box->SwatchHeight = 12;
  Box->ItemHeight = 20;
  Box->StartColor = StartColor;
  // Init comes last, after StartColor and the other properties.
  Box->Init();
  return Box;
}

TComboBox* NewComboBox(TMainForm* Form, int Left, int Top, const char* Items, const char* Text) {
  auto* Box = new TComboBox(Form);
  SetWindowSettings(Box, Left, Top, 85, 21, clWindow);
  // Items is a CR LF separated list, and Text is the entry shown at start.
  Box->ReadOnly = true;
  Box->Sorted = false;
  Box->Items = Items;
  Box->Text = Text;
  Box->Init();
  return Box;
}

}  // namespace

TClassMainForm_34A8700::TClassMainForm_34A8700() {
  ClassMainForm_34A8700 = this;

  // An 858 by 614 form, centered on the screen.
  Form = CreateMainForm(858, 614, clBtnFace, poScreenCenter);

  Watermark = new TUMWatermark();
  // The start values as plain settings of the element.
  const watermark::TWatermarkSettings& Start = watermark::StartSettings;
  Watermark->Font = TFontRec{Start.FontName, 8, Start.FontStyle, 0, 204};
  Watermark->Text = Start.Text;
  Watermark->TextAlign = Start.TextAlign;
  Watermark->VAlign = Start.VAlign;
  Watermark->FontSize = Start.FontSize;
  Watermark->Angle = Start.Angle;
  Watermark->PointX = Start.PointX;
  Watermark->PointY = Start.PointY;
  Watermark->Scale = Start.Scale;
  Watermark->FontColor = Start.FontColor;
  Watermark->EdgingColor = Start.EdgingColor;
  Watermark->AlphaFont = Start.AlphaFont;
  Watermark->AlphaEdging = Start.AlphaEdging;
  Watermark->EdgingSize = Start.EdgingSize;

  FontSizeBar = NewTrackBar(Form, 10, 25, 20, 150, Start.FontSize, -1);
  FontSizeLabel = NewLabel(Form, 15, 5, 45, 17, "FontSize");
  // Angle and EdgingSize are narrowed to int for the bars, whose ranges are 0 to 360 and 1 to 10.
  AngleBar = NewTrackBar(Form, 10, 115, 0, 360, static_cast<int>(Start.Angle), -1);
  AngleLabel = NewLabel(Form, 15, 95, 31, 17, "Angle");
  PointXBar = NewTrackBar(Form, 10, 160, -1000, 1000, Start.PointX, -1);
  PointXLabel = NewLabel(Form, 15, 145, 35, 17, "PointX");
  PointYBar = NewTrackBar(Form, 10, 210, -1000, 1000, Start.PointY, -1);
  PointYLabel = NewLabel(Form, 15, 190, 35, 17, "PointY");
  EdgingSizeBar = NewTrackBar(Form, 10, 70, 1, 10, static_cast<int>(Start.EdgingSize), -1);
  EdgingSizeLabel = NewLabel(Form, 15, 55, 57, 17, "EdgingSize");
  // Starts at clBtnFace, the same colour the form was created with.
  FormColorBox = NewColorBox(Form, 155, 25, 155, clBtnFace);
  FormColorLabel = NewLabel(Form, 155, 5, 54, 17, "Form Color");
  FontColorBox = NewColorBox(Form, 15, 260, 85, Start.FontColor);
  FontColorLabel = NewLabel(Form, 15, 240, 49, 17, "FontColor");
  EdgingColorBox = NewColorBox(Form, 15, 310, 85, Start.EdgingColor);
  EdgingColorLabel = NewLabel(Form, 15, 290, 64, 17, "EdgingColor");
  AlphaFontBar = NewTrackBar(Form, 10, 355, 0, 255, Start.AlphaFont, -1);
  AlphaFontLabel = NewLabel(Form, 15, 340, 62, 17, "AlphaFont");
  AlphaEdgingBar = NewTrackBar(Form, 10, 400, 0, 255, Start.AlphaEdging, -1);
  AlphaEdgingLabel = NewLabel(Form, 15, 385, 64, 17, "AlphaEdging");
  TextAlignBox = NewComboBox(Form, 15, 455, "taLeft\r\ntaRight\r\ntaCenter", "taCenter");
  TextAlignLabel = NewLabel(Form, 15, 435, 51, 17, "Text Align");
  VAlignBox = NewComboBox(Form, 15, 485, "vaCenter\r\nvaTop\r\nvaBottom", "vaCenter");

  InlineCode = new TumInlineCode_380F790();
  PaintHub = new THub();

  BrushStyleCheck = new TCheckBox(Form);
  SetWindowSettings(BrushStyleCheck, 335, 25, 140, 20, clBtnFace);
  BrushStyleCheck->Caption = "Draw Form Brush Stule";
  BrushStyleCheck->State = false;
  BrushStyleCheck->Transparent = false;
  BrushStyleCheck->Flat = false;
  BrushStyleCheck->Init();

  // Compares Op1, which is linked below to the check box's Checked, with 1. onTrue is reached when
  // they are equal.
  BrushStyleTest = new TIfElse();
  BrushStyleTest->Compare = ckEqual;
  BrushStyleTest->Op1Default = TData();
  BrushStyleTest->Op2Default = TData::FromInteger(1);

  Counter = new TUpDown(Form);
  SetWindowSettings(Counter, 470, 20, 20, 20, clBtnFace);
  Counter->Min = 0;
  Counter->Max = 52;
  // The counter runs from 0 to 52 and starts at 47, the caption DigitLabel is given below.
  Counter->StartPosition = 47;
  Counter->Increment = 1;
  Counter->Init();

  DigitLabel = NewLabel(Form, 510, 20, 15, 15, "47");
  CounterHub = new THub();

  ImageFormButton = new TButton(Form);
  SetWindowSettings(ImageFormButton, 535, 25, 110, 20, clParentColor);
  ImageFormButton->Caption = "Image Form";
  ImageFormButton->DefaultButton = false;
  ImageFormButton->Flat = false;
  ImageFormButton->IconMode = 0;
  ImageFormButton->SystemIconIndex = -1;
  ImageFormButton->LoadIcon("OPAL");
  ImageFormButton->Init();

  ImageDialog = new TOpenDialog(Form);
  ImageDialog->Title = "Open Dialog";
  ImageDialog->Filter = "jpg|*.jpg";
  ImageDialog->InitialDir = ".";
  ImageDialog->FileName = "nul";

  // Runs from 0 to 200 and starts at 100. ZoomMath multiplies the position by 0.01, so 100 gives
  // scale 1.0 and 200 gives 2.0, which goes to doScale.
  ZoomBar = NewTrackBar(Form, 10, 530, 0, 200, 100, 0);
  ZoomMath = new TMath();
  ZoomMath->Operation = moMultiply;
  ZoomMath->Op1Default = 0.0;
  ZoomMath->Op2Default = 0.01;
  ZoomMath->ResultType = 1;
  ZoomLabel = NewLabel(Form, 15, 515, 31, 17, "Zoom");

  // Links, in order.
  Form->SetOnPaint(MakeLink<&THub::doEvent>(PaintHub, 0));
  // The watermark reads the form's window handle through this link.
  Watermark->Handle = MakeLink<&TMainForm::Handle>(Form, 0);
  FontSizeBar->onPosition = MakeLink<&TUMWatermark::doFontSize>(Watermark, 3);
  AngleBar->onPosition = MakeLink<&TUMWatermark::doAngle>(Watermark, 4);
  PointXBar->onPosition = MakeLink<&TUMWatermark::doPointX>(Watermark, 5);
  PointYBar->onPosition = MakeLink<&TUMWatermark::doPointY>(Watermark, 6);
  EdgingSizeBar->onPosition = MakeLink<&TUMWatermark::doEdgingSize>(Watermark, 7);
  FormColorBox->onSelect = MakeLink<&TMainForm::doColor>(Form, 4);
  FontColorBox->onSelect = MakeLink<&TUMWatermark::doFontColor>(Watermark, 8);
  EdgingColorBox->onSelect = MakeLink<&TUMWatermark::doEdgingColor>(Watermark, 9);
  AlphaFontBar->onPosition = MakeLink<&TUMWatermark::doAlphaFont>(Watermark, 10);
  AlphaEdgingBar->onPosition = MakeLink<&TUMWatermark::doAlphaEdging>(Watermark, 11);
  TextAlignBox->onSelect = MakeLink<&TUMWatermark::doTextAlign>(Watermark, 12);
  VAlignBox->onSelect = MakeLink<&TUMWatermark::doVAlign>(Watermark, 13);
  // These links give the inline-code element the form's control object and the counter's position.
  InlineCode->Data1 = MakeLink<&TMainForm::Control>(Form, 1);
  InlineCode->Data2 = MakeLink<&TUpDown::Position>(Counter, 0);
  PaintHub->onEvent1 = MakeLink<&TIfElse::doCompare>(BrushStyleTest, 0);
  PaintHub->onEvent2 = MakeLink<&TUMWatermark::doDraw>(Watermark, 1);
  // The check box click and the counter step, through CounterHub, both reach doMethod1.
  BrushStyleCheck->onCheck = MakeLink<&TumInlineCode_380F790::doMethod1>(InlineCode, 1);
  BrushStyleTest->onTrue = MakeLink<&TumInlineCode_380F790::doMethod0>(InlineCode, 0);
  BrushStyleTest->Op1 = MakeLink<&TCheckBox::Checked>(BrushStyleCheck, 0);
  Counter->onPosition = MakeLink<&THub::doEvent>(CounterHub, 0);
  CounterHub->onEvent1 = MakeLink<&TLabel::doText>(DigitLabel, 0);
  CounterHub->onEvent2 = MakeLink<&TumInlineCode_380F790::doMethod1>(InlineCode, 1);
  // The button opens the dialog, and a confirmed dialog reaches doMethod2.
  ImageFormButton->onClick = MakeLink<&TOpenDialog::doExecute>(ImageDialog, 0);
  ImageDialog->onExecute = MakeLink<&TumInlineCode_380F790::doMethod2>(InlineCode, 2);
  // Zoom chain: bar position, then ZoomMath, then the watermark's scale.
  ZoomBar->onPosition = MakeLink<&TMath::doOperation>(ZoomMath, 0);
  ZoomMath->onResult = MakeLink<&TUMWatermark::doScale>(Watermark, 14);

  // Finishing calls, main form first: no hints and no manager elements to attach.
  TWinElement* const WindowElements[] = {
      Form,           FontSizeBar,    FontSizeLabel,    AngleBar,       AngleLabel,      PointXBar,
      PointXLabel,    PointYBar,      PointYLabel,      EdgingSizeBar,  EdgingSizeLabel, FormColorBox,
      FormColorLabel, FontColorBox,   FontColorLabel,   EdgingColorBox, EdgingColorLabel, AlphaFontBar,
      AlphaFontLabel, AlphaEdgingBar, AlphaEdgingLabel, TextAlignBox,   TextAlignLabel,  VAlignBox,
      BrushStyleCheck, Counter,       DigitLabel,       ImageFormButton, ZoomBar,        ZoomLabel};
  // Calls Finish on each window element in array order, form first. The hubs, ZoomMath,
  // BrushStyleTest, ImageDialog, InlineCode and Watermark are not in this list.
  for (TWinElement* Element : WindowElements) Element->Finish();
  EnableTabNavigation(Form->Wnd());
  // Ctrl+C calls CopyStampOptions with this as its container. The destructor removes the shortcut
  // before it frees anything.
  AddCtrlShortcut(Form->Wnd(), 'C', &CopyStampOptions, this);
}

void TClassMainForm_34A8700::CopyStampOptions(void* Container) {
  // Container is the pointer registered with AddCtrlShortcut in the constructor.
  auto* Self = static_cast<TClassMainForm_34A8700*>(Container);
  HWND Window = Self->Form->Wnd();
  // The watermark's layout rectangle is the window's outer rectangle.
  RECT Outer;
  // If the rectangle cannot be read, nothing is copied.
  if (!GetWindowRect(Window, &Outer)) return;
  // The canvas is the outer window size, borders included. Example: a window from (100,50) to
  // (958,664) gives 858 by 614.
  const TStampSettings Settings = StampSettingsOf(*Self->Watermark, Outer.right - Outer.left, Outer.bottom - Outer.top);
  // Copies one line of options that can be pasted into a shell to run lumstamp.
  CopyTextToClipboard(Window, StampOptions(Settings));
}

TClassMainForm_34A8700::~TClassMainForm_34A8700() {
  // Removes the shortcut first, so Ctrl+C cannot reach a container that is being freed.
  RemoveCtrlShortcuts(this);
  // Frees the elements in the reverse of their creation order.
  delete ZoomLabel;
  delete ZoomMath;
  delete ZoomBar;
  delete ImageDialog;
  delete ImageFormButton;
  delete CounterHub;
  delete DigitLabel;
  delete Counter;
  delete BrushStyleTest;
  delete BrushStyleCheck;
  delete PaintHub;
  delete InlineCode;
  delete VAlignBox;
  delete TextAlignLabel;
  delete TextAlignBox;
  delete AlphaEdgingLabel;
  delete AlphaEdgingBar;
  delete AlphaFontLabel;
  delete AlphaFontBar;
  delete EdgingColorLabel;
  delete EdgingColorBox;
  delete FontColorLabel;
  delete FontColorBox;
  delete FormColorLabel;
  delete FormColorBox;
  delete EdgingSizeLabel;
  delete EdgingSizeBar;
  delete PointYLabel;
  delete PointYBar;
  delete PointXLabel;
  delete PointXBar;
  delete AngleLabel;
  delete AngleBar;
  delete FontSizeLabel;
  delete FontSizeBar;
  // The watermark and the form were created first, so they are freed last, the form after every
  // control made on it.
  delete Watermark;
  delete Form;
}

// The settings blocks both containers share.
#include "shell/MainFormSetup.h"

TMainForm* CreateMainForm(int Width, int Height, uint32_t Color, TFormPosition Position) {
  auto* Form = new TMainForm();
  Form->Left = 0;
  Form->Top = 0;
  Form->Width = Width;
  Form->Height = Height;
  Form->Color = Color;
  Form->Font = ControlFont;
  // Init and the window's first showing come later; the header says the window exists hidden after
  // Init, and the container tests find it shown only after Form->Start.
  Form->Visible = true;
  Form->Enabled = true;
  Form->AlphaBlend = 255;
  Form->SetCaption("Lumeno v1.0");
  Form->SetBorderStyle(2);
  Form->WindowState = 0;
  Form->SetIcon("OPAL");
  Form->SetTaskbarMode(0);
  Form->DragByClient = false;
  Form->PositionSaveLocation = "";
  Form->MouseCapture = false;
  Form->ClientSizing = false;
  Form->Position = Position;
  Form->Init();
  return Form;
}

void SetWindowSettings(TWinElement* Element, int Left, int Top, int Width, int Height, TColorSetting Color,
                       int TabOrder) {
  Element->Left = Left;
  Element->Top = Top;
  Element->Width = Width;
  Element->Height = Height;
  // With the default clParentColor the control takes its parent's colour instead of one of its
  // own.
  Element->Color = Color;
  Element->Font = ControlFont;
  Element->Visible = true;
  Element->Enabled = true;
  Element->TabOrder = TabOrder;
}

// The main form element: the program's main window, its application window, its
// resize / erase / paint order, its points and the start-up step.
#pragma once

#include <string>

#include "classlib/Application.h"
#include "classlib/Bitmap.h"
#include "elements/Data.h"
#include "elements/WinElement.h"

enum TFormPosition : uint8_t {
  poDesigned = 0,      // stays at Left, Top
  poScreenCenter = 1,  // centred on the screen at the end of Init
};

class TMainForm : public TWinElement {
 public:
  // Creates the application window (and becomes its owner), registers the entry that
  // shows the main window with the start-up list, and makes an empty background picture.
  TMainForm();
  ~TMainForm() override;

  // Plain settings (the common ones are in TWinElement).
  uint8_t AlphaBlend = 255;
  uint8_t WindowState = 0;  // at the first show: 0 normal
  bool DragByClient = false;
  bool MouseCapture = false;
  bool ClientSizing = false;  // Width and Height are outer sizes
  std::string PositionSaveLocation;  // empty: nothing is saved or restored
  TFormPosition Position = poDesigned;

  // Setters that need the windows.
  void SetCaption(const char* Caption);
  // 2: sizeable, with caption, system menu, minimise and maximise boxes. Creates the
  // application window and the (hidden) main window when they do not exist yet.
  void SetBorderStyle(int Style);
  // Loads an icon group resource as the big icon of the main and application windows.
  void SetIcon(const char* ResourceName);
  // 0: the application window keeps the taskbar button.
  void SetTaskbarMode(int Mode);

  void Init() override;
  // The start-up step: shows the application window, switches event delivery on and
  // runs the start-up list.
  void Start();

  // Hands onPaint's link to the paint-event installer: the form's own painter keeps
  // running first, then onPaint fires.
  void SetOnPaint(const TEventLink& Link);
  TEventLink onResize;

  // Method point: a new background colour (integer).
  void doColor(TData& Data, uint16_t Index);
  // Getters for data points: the main window's handle (integer) and the class library's
  // object of the main window (object reference).
  void Handle(TData& Data, uint16_t Index);
  void Control(TData& Data, uint16_t Index);

  TApplicationWindow* Application() { return &App_; }
  const std::string& Caption() const { return Caption_; }

 protected:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;

 private:
  using TPainter = void (*)(TMainForm* Form, HDC Dc);
  static void PaintBackgroundPicture(TMainForm* Form, HDC Dc);
  static void PaintAndFireOnPaint(TMainForm* Form, HDC Dc);
  void CreateWindows();
  void ShowOnStart();
  void Paint(HDC Dc);

  TApplicationWindow App_;
  std::string Caption_;
  int BorderStyle_ = 0;
  HICON Icon_ = nullptr;
  TBitmap BackgroundPicture_;
  TPainter Painter_ = &PaintBackgroundPicture;
  TPainter PreviousPainter_ = nullptr;
  TEventLink OnPaint_;
  bool Started_ = false;
  HWND FocusBeforeDeactivation_ = nullptr;
};

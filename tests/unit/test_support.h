// Shared helpers of the unit tests: the delivery switch as a scope, data sources and event
// sinks for links, and a hidden window that counts the WM_SIZE messages it receives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "elements/Data.h"
#include "elements/MainForm.h"

namespace testing_support {

// Turns event delivery on or off for one test and restores the previous state.
class TDeliveryScope {
 public:
  explicit TDeliveryScope(bool On) : Previous_(elements::DeliveryOn()) { elements::SetDeliveryOn(On); }
  ~TDeliveryScope() { elements::SetDeliveryOn(Previous_); }
  TDeliveryScope(const TDeliveryScope&) = delete;
  TDeliveryScope& operator=(const TDeliveryScope&) = delete;

 private:
  bool Previous_;
};

// The supplier of a data link: answers every read with Value and counts the reads; when Log is
// set, each read appends "read <Name>" to it.
struct TValueSource {
  TData Value;
  int Reads = 0;
  uint16_t LastIndex = 0;
  const char* Name = "";
  std::vector<std::string>* Log = nullptr;

  void Get(TData& Data, uint16_t Index);
  TDataLink Link(uint16_t Index = 0) { return elements::MakeLink<&TValueSource::Get>(this, Index); }
};

// The target of an event link: counts the calls and keeps the last value and index; when Log
// is set, each call appends Name to it.
struct TEventSink {
  int Calls = 0;
  TData Last;
  uint16_t LastIndex = 0;
  const char* Name = "";
  std::vector<std::string>* Log = nullptr;

  void Take(TData& Data, uint16_t Index);
  TEventLink Link(uint16_t Index = 0) { return elements::MakeLink<&TEventSink::Take>(this, Index); }
};

// A hidden top-level window that counts the WM_SIZE messages sent to it after its creation.
class TTestWindow {
 public:
  TTestWindow();
  ~TTestWindow();
  TTestWindow(const TTestWindow&) = delete;
  TTestWindow& operator=(const TTestWindow&) = delete;

  HWND Handle() const { return Handle_; }
  // The handle as a data value carries it: a sign-extended 32-bit integer.
  int32_t AsInteger() const { return static_cast<int32_t>(reinterpret_cast<intptr_t>(Handle_)); }

  int SizeMessages = 0;
  WPARAM LastSizeWParam = 0;
  LPARAM LastSizeLParam = 0;

 private:
  static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  HWND Handle_ = nullptr;
};

// A shown 400 x 300 main form to put controls under test on. Suites share one: hiding a
// shown window costs Wine seconds.
std::unique_ptr<TMainForm> NewShownForm();

}  // namespace testing_support

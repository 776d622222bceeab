// The element library's data value, event and data links, event delivery and start-up list:
// the plain-data wiring through which every element talks to every other.
#pragma once

#include <cstdint>
#include <string>

#include "classlib/Check.h"

// A tagged value carried by every event call and every data read.
enum TDataKind : uint8_t {
  dkNone = 0,
  dkInteger = 1,
  dkString = 2,
  dkReal = 7,
  dkObject = 11,
};

struct TData {
  TDataKind Kind = dkNone;
  int32_t Integer = 0;
  double Real = 0.0;
  void* Object = nullptr;
  std::string String;

  static TData FromInteger(int32_t Value);
  static TData FromReal(double Value);
  static TData FromString(std::string Value);
  static TData FromObject(void* Value);
  // A window or device-context handle as an integer value: handles have 32 significant
  // bits, and ToHandle sign-extends them back.
  static TData FromHandle(const void* Handle);

  // Integer as is, a string parsed as a number, a real rounded to the nearest
  // integer (halves away from zero), anything else 0.
  int32_t ToInteger() const;
  // Integer widened, a string parsed as a number, a real as is, anything else 0.0.
  double ToReal() const;
  // The reference of an object value, nothing for any other kind.
  void* ToObject() const;
  // The integer conversion as a handle (see FromHandle).
  void* ToHandle() const;
  // Decimal integer, the library's real-to-text form, a string unchanged, otherwise empty.
  std::string ToText() const;
};

// Parses a whole string (surrounding blanks allowed) as a decimal number. Returns false
// and leaves Out alone when the string is not a number.
bool ParseNumber(const std::string& Text, double& Out);
// The library's real-to-text form: the shortest decimal that reads back as the same
// value, without exponent for ordinary magnitudes ("0.55", "2", "-1.5").
std::string RealToText(double Value);

// Called along a link: Target is the element, Index the link's point index.
using TLinkProc = void (*)(void* Target, TData& Data, uint16_t Index);

// An event link (the method point to call) or a data link (the getter that fills the
// value). A point holds its own copy; a link without a method is unlinked.
struct TLink {
  TLinkProc Method = nullptr;
  void* Target = nullptr;
  uint16_t Index = 0;

  bool Linked() const { return Method != nullptr; }
};
using TEventLink = TLink;
using TDataLink = TLink;

namespace elements {

// Event delivery: off while a container is built and again from WM_CLOSE on.
void SetDeliveryOn(bool On);
bool DeliveryOn();

// Event deliveries that may run one inside the other. A chain that goes deeper (a link
// that leads back to its own source) is cut: the delivery that would be one more is dropped.
constexpr int MaxNestedDeliveries = 64;

// Fires an event point: nothing happens when it is unlinked, delivery is off or the chain
// is already MaxNestedDeliveries deep.
void Fire(const TEventLink& Link, TData& Data);
// Fires an event point with an empty value.
void FireEmpty(const TEventLink& Link);
// Reads a data point into Data; leaves Data untouched when unlinked or delivery is off.
void Read(const TDataLink& Link, TData& Data);
// The same for a point whose supplier must answer a value of kind Expected: another kind is
// a wiring error (the reader then converts what it got, as it always does).
void Read(const TDataLink& Link, TData& Data, TDataKind Expected);

// The start-up list: entries registered while elements are constructed, run once in
// registration order by the main form's start-up step, then emptied.
using TStartupProc = void (*)(void* Target);
void RegisterStartup(TStartupProc Proc, void* Target);
void RunStartupList();
// Drops every entry of Target (an element being destroyed before the list ran).
void UnregisterStartup(void* Target);
size_t StartupListSize();

// Member-function thunks, so a link can be made to any method point or getter of the
// form `void Name(TData&, uint16_t)`.
template <class T>
struct MemberOf;
template <class T>
struct MemberOf<void (T::*)(TData&, uint16_t)> {
  using Class = T;
};

template <auto Member>
void LinkThunk(void* Target, TData& Data, uint16_t Index) {
  using Class = typename MemberOf<decltype(Member)>::Class;
  (static_cast<Class*>(Target)->*Member)(Data, Index);
}

template <auto Member>
TLink MakeLink(typename MemberOf<decltype(Member)>::Class* Target, uint16_t Index) {
  LUM_CHECK(Target != nullptr, "a link leads to an element: its target cannot be null");
  TLink Link;
  Link.Method = &LinkThunk<Member>;
  Link.Target = Target;
  Link.Index = Index;
  return Link;
}

template <class T>
struct StartupMemberOf;
template <class T>
struct StartupMemberOf<void (T::*)()> {
  using Class = T;
};

// Registers a parameterless member function of Target with the start-up list.
template <auto Member>
void RegisterStartupMember(typename StartupMemberOf<decltype(Member)>::Class* Target) {
  using Class = typename StartupMemberOf<decltype(Member)>::Class;
  RegisterStartup([](void* T) { (static_cast<Class*>(T)->*Member)(); }, Target);
}

}  // namespace elements

// Conversions of the data value, link firing, the delivery switch and the start-up list.
#include "elements/Data.h"

#include <cmath>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

TData TData::FromInteger(int32_t Value) {
  TData D;
  D.Kind = dkInteger;
  D.Integer = Value;
  return D;
}

TData TData::FromReal(double Value) {
  TData D;
  D.Kind = dkReal;
  D.Real = Value;
  return D;
}

TData TData::FromString(std::string Value) {
  TData D;
  D.Kind = dkString;
  D.String = static_cast<std::string&&>(Value);
  return D;
}

TData TData::FromObject(void* Value) {
  TData D;
  D.Kind = dkObject;
  D.Object = Value;
  return D;
}

TData TData::FromHandle(const void* Handle) {
  return FromInteger(static_cast<int32_t>(reinterpret_cast<intptr_t>(Handle)));
}

namespace {

// Rounds to the nearest integer, halves away from zero, saturating at the int32 range
// so that an out-of-range real never becomes undefined behaviour.
int32_t RoundToInt32(double Value) {
  if (std::isnan(Value)) return 0;
  const double Rounded = std::round(Value);
  if (Rounded >= 2147483647.0) return INT32_MAX;
  if (Rounded <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(Rounded);
}

// The C runtime's own formatting and parsing (the system's, not a statically linked copy,
// which would add tens of kilobytes to each program); the text is always in the C locale.
template <class... TArgs>
void FormatText(char* Buffer, size_t Size, const char* Format, TArgs... Args) {
  _snprintf(Buffer, Size - 1, Format, Args...);
  Buffer[Size - 1] = 0;
}
double TextToReal(const char* Text) { return atof(Text); }

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

}  // namespace

bool ParseNumber(const std::string& Text, double& Out) {
  size_t Begin = 0, End = Text.size();
  while (Begin < End && IsBlank(Text[Begin])) ++Begin;
  while (End > Begin && IsBlank(Text[End - 1])) --End;
  if (Begin == End) return false;
  // Only plain decimal notation: digits, one point, optional sign and exponent.
  // (strtod alone would also take "inf", "nan" and hexadecimal floats.)
  size_t I = Begin;
  if (Text[I] == '+' || Text[I] == '-') ++I;
  size_t Digits = 0;
  while (I < End && Text[I] >= '0' && Text[I] <= '9') ++I, ++Digits;
  if (I < End && Text[I] == '.') {
    ++I;
    while (I < End && Text[I] >= '0' && Text[I] <= '9') ++I, ++Digits;
  }
  if (Digits == 0) return false;
  if (I < End && (Text[I] == 'e' || Text[I] == 'E')) {
    ++I;
    if (I < End && (Text[I] == '+' || Text[I] == '-')) ++I;
    size_t ExponentDigits = 0;
    while (I < End && Text[I] >= '0' && Text[I] <= '9') ++I, ++ExponentDigits;
    if (ExponentDigits == 0) return false;
  }
  if (I != End) return false;
  const std::string Number(Text, Begin, End - Begin);
  Out = TextToReal(Number.c_str());
  return true;
}

std::string RealToText(double Value) {
  char Buffer[40];
  // The shortest of %.1g .. %.17g that reads back as the same double.
  for (int Precision = 1; Precision <= 17; ++Precision) {
    FormatText(Buffer, sizeof Buffer, "%.*g", Precision, Value);
    if (TextToReal(Buffer) == Value) break;
  }
  return Buffer;
}

int32_t TData::ToInteger() const {
  switch (Kind) {
    case dkInteger:
      return Integer;
    case dkReal:
      return RoundToInt32(Real);
    case dkString: {
      double Parsed = 0.0;
      return ParseNumber(String, Parsed) ? RoundToInt32(Parsed) : 0;
    }
    default:
      return 0;
  }
}

double TData::ToReal() const {
  switch (Kind) {
    case dkInteger:
      return Integer;
    case dkReal:
      return Real;
    case dkString: {
      double Parsed = 0.0;
      return ParseNumber(String, Parsed) ? Parsed : 0.0;
    }
    default:
      return 0.0;
  }
}

void* TData::ToObject() const { return Kind == dkObject ? Object : nullptr; }

void* TData::ToHandle() const { return reinterpret_cast<void*>(static_cast<intptr_t>(ToInteger())); }

std::string TData::ToText() const {
  switch (Kind) {
    case dkInteger: {
      char Buffer[16];
      FormatText(Buffer, sizeof Buffer, "%d", static_cast<int>(Integer));
      return Buffer;
    }
    case dkReal:
      return RealToText(Real);
    case dkString:
      return String;
    default:
      return std::string();
  }
}

namespace elements {

namespace {
bool Delivery = false;

struct TStartupEntry {
  TStartupProc Proc;
  void* Target;
};
std::vector<TStartupEntry>& StartupList() {
  static std::vector<TStartupEntry> List;
  return List;
}


// Deliveries under way, one inside the other. A link that leads back to its own source
// would otherwise recurse until the stack overflows.
int NestedDeliveries = 0;
}  // namespace

void SetDeliveryOn(bool On) { Delivery = On; }
bool DeliveryOn() { return Delivery; }

void Fire(const TEventLink& Link, TData& Data) {
  if (!Delivery || !Link.Method) return;
  if (NestedDeliveries >= MaxNestedDeliveries) return;  // a runaway chain: drop this one
  ++NestedDeliveries;
  Link.Method(Link.Target, Data, Link.Index);
  --NestedDeliveries;
}

void FireEmpty(const TEventLink& Link) {
  TData Empty;
  Fire(Link, Empty);
}

void Read(const TDataLink& Link, TData& Data) {
  if (Delivery && Link.Method) Link.Method(Link.Target, Data, Link.Index);
}

void Read(const TDataLink& Link, TData& Data, [[maybe_unused]] TDataKind Expected) {
  if (!Delivery || !Link.Method) return;
  Link.Method(Link.Target, Data, Link.Index);
  LUM_CHECK(Data.Kind == Expected, "a data point's supplier answers a value of the kind the reader takes");
}

void RegisterStartup(TStartupProc Proc, void* Target) { StartupList().push_back({Proc, Target}); }

void RunStartupList() {
  // Take the list first: an entry that registers another must not disturb this run.
  std::vector<TStartupEntry> Entries;
  Entries.swap(StartupList());
  for (const TStartupEntry& Entry : Entries) Entry.Proc(Entry.Target);
}

void UnregisterStartup(void* Target) {
  std::vector<TStartupEntry>& List = StartupList();
  size_t Kept = 0;
  for (const TStartupEntry& Entry : List)
    if (Entry.Target != Target) List[Kept++] = Entry;
  List.resize(Kept);
}

size_t StartupListSize() { return StartupList().size(); }

}  // namespace elements

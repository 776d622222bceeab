// The if/else element and its comparison.
#include "elements/IfElse.h"

#include <cstdint>

namespace {

// An operand: its data point when linked, else its default when not empty, else the value
// that arrived with the call.
TData Operand(const TDataLink& Link, const TData& Default, const TData& Arrived) {
  TData Value;
  if (Link.Linked())
    elements::Read(Link, Value);
  else
    Value = Default.Kind != dkNone ? Default : Arrived;
  return Value;
}

template <class T>
int Order(const T& Left, const T& Right) {
  return Left < Right ? -1 : (Right < Left ? 1 : 0);
}

}  // namespace

bool CompareData(const TData& Left, const TData& Right, uint8_t Compare) {
  int Sign;
  if (Left.Kind == dkInteger && Right.Kind == dkInteger)
    Sign = Order(Left.Integer, Right.Integer);
  else if (Left.Kind == dkString && Right.Kind == dkString)
    Sign = Order(Left.String, Right.String);
  else if (Left.Kind == dkObject && Right.Kind == dkObject)
    Sign = Order(reinterpret_cast<uintptr_t>(Left.Object), reinterpret_cast<uintptr_t>(Right.Object));
  else
    Sign = Order(Left.ToReal(), Right.ToReal());  // mixed kinds by numeric value
  switch (Compare) {
    case ckEqual:
      return Sign == 0;
    case ckNotEqual:
      return Sign != 0;
    case ckGreater:
      return Sign > 0;
    case ckLess:
      return Sign < 0;
    case ckGreaterOrEqual:
      return Sign >= 0;
    case ckLessOrEqual:
      return Sign <= 0;
    default:
      return false;
  }
}

void TIfElse::doCompare(TData& Data, uint16_t) {
  const TData Left = Operand(Op1, Op1Default, Data);
  const TData Right = Operand(Op2, Op2Default, Data);
  elements::Fire(CompareData(Left, Right, Compare) ? onTrue : onFalse, Data);
}

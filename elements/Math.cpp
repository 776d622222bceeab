// The math element.
#include "elements/Math.h"

namespace {

// An operand: its data point when linked, else its default when not 0, else the value that
// arrived with the call.
double Operand(const TDataLink& Link, double Default, const TData& Arrived) {
  if (Link.Linked()) {
    TData Value;
    elements::Read(Link, Value);
    return Value.ToReal();
  }
  return Default != 0.0 ? Default : Arrived.ToReal();
}

}  // namespace

void TMath::doOperation(TData& Data, uint16_t) {
  const double Left = Operand(Op1, Op1Default, Data);
  const double Right = Operand(Op2, Op2Default, Data);
  double Value = 0.0;
  switch (Operation) {
    case moAdd:
      Value = Left + Right;
      break;
    case moSubtract:
      Value = Left - Right;
      break;
    case moMultiply:
      Value = Left * Right;
      break;
    case moDivide:
      Value = Right != 0.0 ? Left / Right : 0.0;  // division by zero gives 0, never inf or NaN
      break;
    default:
      break;
  }
  Result = TData::FromReal(Value);
  if (ResultType == 0) Result = TData::FromInteger(Result.ToInteger());
  TData Out = Result;  // a receiver changing its value leaves the stored result alone
  elements::Fire(onResult, Out);
}

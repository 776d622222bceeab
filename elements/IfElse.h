// The if/else element: compares two operands and fires onTrue or onFalse.
#pragma once

#include "elements/Data.h"

enum TCompareKind : uint8_t {
  ckEqual = 0,
  ckNotEqual = 1,
  ckGreater = 2,
  ckLess = 3,
  ckGreaterOrEqual = 4,
  ckLessOrEqual = 5,
};

class TIfElse {
 public:
  uint8_t Compare = ckEqual;
  // Operand defaults, used when the operand's data point is unlinked; an empty Op1Default
  // means the value that arrives with the call.
  TData Op1Default;
  TData Op2Default;

  TDataLink Op1;
  TDataLink Op2;

  // Compares and fires onTrue or onFalse with the value that arrived.
  void doCompare(TData& Data, uint16_t Index);
  TEventLink onTrue;
  TEventLink onFalse;
};

// The comparison the element makes: integers as integers, numbers of mixed kind as
// reals, strings as strings, a string against a number by the string's numeric value.
bool CompareData(const TData& Left, const TData& Right, uint8_t Compare);

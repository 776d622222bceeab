// The math element: applies an arithmetic operation to two operands and fires the result.
#pragma once

#include "elements/Data.h"

enum TMathOperation : uint8_t {
  moAdd = 0,
  moSubtract = 1,
  moMultiply = 2,
  moDivide = 3,
};

class TMath {
 public:
  uint8_t Operation = moAdd;
  // Operand defaults: 0 means "the value that arrives with the call".
  double Op1Default = 0.0;
  double Op2Default = 0.0;
  uint8_t ResultType = 0;  // 0 integer (rounded), 1 real

  // Operand data points: read, when linked, in place of the defaults.
  TDataLink Op1;
  TDataLink Op2;

  // Computes the operation and fires onResult with it.
  void doOperation(TData& Data, uint16_t Index);
  TEventLink onResult;

  // The last result.
  TData Result;
};

// The hub element: passes one event on to two outputs, in order.
#pragma once

#include "elements/Data.h"

class THub {
 public:
  // Fires onEvent1 and then onEvent2, each with its own copy of the value, whatever Index.
  void doEvent(TData& Data, uint16_t Index);

  TEventLink onEvent1;
  TEventLink onEvent2;
};

// The hub element.
#include "elements/Hub.h"

void THub::doEvent(TData& Data, uint16_t) {
  TData First = Data;  // each output its own copy: a receiver may change what it gets
  elements::Fire(onEvent1, First);
  TData Second = Data;
  elements::Fire(onEvent2, Second);
}

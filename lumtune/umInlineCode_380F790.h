// The tuning form's inline-code element: the end of the image-form branch. Its method
// points accept their calls and do nothing.
#pragma once

#include "elements/Data.h"

class TumInlineCode_380F790 {
 public:
  TDataLink Data1;  // the main form's control object
  TDataLink Data2;  // the counter's position

  // Reached during each paint while the check box is checked.
  void doMethod0(TData& Data, uint16_t Index);
  // Reached by each check box click and each counter step.
  void doMethod1(TData& Data, uint16_t Index);
  // Reached by each confirmed open-file dialog.
  void doMethod2(TData& Data, uint16_t Index);
};

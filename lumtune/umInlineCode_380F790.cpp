// The inline-code element: its points read nothing, change nothing and fire nothing.
#include "lumtune/umInlineCode_380F790.h"

void TumInlineCode_380F790::doMethod0(TData&, uint16_t) {}
void TumInlineCode_380F790::doMethod1(TData&, uint16_t) {}
void TumInlineCode_380F790::doMethod2(TData&, uint16_t) {}

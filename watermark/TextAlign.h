// The watermark's alignment codes, as its properties and method points carry them.
#pragma once

#include <cstdint>

enum TTextAlign : uint8_t { taLeft = 0, taRight = 1, taCenter = 2 };
enum TVerticalAlign : uint8_t { vaCenter = 0, vaTop = 1, vaBottom = 2 };

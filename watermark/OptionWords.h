// The words lumstamp's command line uses for the watermark's font styles and alignments: lumtune
// writes them when it copies its settings, lumstamp reads them.
#pragma once

#include <cstdint>
#include <utility>

#include "watermark/TextAlign.h"

namespace watermark {

// Font style bits, numbered alike by the element and GDI+; "regular" is none of them.
inline constexpr std::pair<const char*, uint8_t> StyleWords[] = {
    {"regular", 0}, {"bold", 1}, {"italic", 2}, {"underline", 4}, {"strikeout", 8}};
inline constexpr std::pair<const char*, uint8_t> AlignWords[] = {
    {"left", taLeft}, {"right", taRight}, {"center", taCenter}};
inline constexpr std::pair<const char*, uint8_t> VAlignWords[] = {
    {"center", vaCenter}, {"top", vaTop}, {"bottom", vaBottom}};

}  // namespace watermark

// The colour box's named colours and Windows' default values of the system colours among them.
#include "elements/NamedColors.h"

namespace {
// A system colour keeps its index in the low bits under the top bit, so Sys(15) is 0x8000000F.
constexpr uint32_t Sys(int Index) { return 0x80000000u + static_cast<uint32_t>(Index); }
// Red goes in the lowest byte and blue in the third, the order the table's literal colours use
// too: Rgb(0, 120, 215) is 0xD77800.
constexpr uint32_t Rgb(uint32_t Red, uint32_t Green, uint32_t Blue) { return Red | (Green << 8) | (Blue << 16); }
}  // namespace

// The first 20 entries are literal colours and most of the rest are system colours by index;
// Default and None hold values of neither form.
const TNamedColor NamedColors[47] = {
    {"Black", 0x000000},        {"Maroon", 0x000080},        {"Green", 0x008000},
    {"Olive", 0x008080},        {"Navy", 0x800000},          {"Purple", 0x800080},
    {"Teal", 0x808000},         {"Gray", 0x808080},          {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},          {"Lime", 0x00FF00},          {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},         {"Fuchsia", 0xFF00FF},       {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},        {"MoneyGreen", 0xC0DCC0},    {"SkyBlue", 0xF0CAA6},
    {"Cream", 0xF0FBFF},        {"MedGray", 0xA4A0A0},       {"ActiveBorder", Sys(10)},
    {"ActiveCaption", Sys(2)},  {"AppWorkSpace", Sys(12)},   {"Background", Sys(1)},
    {"BtnFace", Sys(15)},       {"BtnHighlight", Sys(20)},   {"BtnShadow", Sys(16)},
    {"BtnText", Sys(18)},       {"CaptionText", Sys(9)},     {"Default", 0x20000000},
    {"GrayText", Sys(17)},      {"Highlight", Sys(13)},      {"HighlightText", Sys(14)},
    {"InactiveBorder", Sys(11)}, {"InactiveCaption", Sys(3)}, {"InactiveCaptionText", Sys(19)},
    {"InfoBk", Sys(24)},        {"InfoText", Sys(23)},       {"Menu", Sys(4)},
    {"MenuText", Sys(7)},       {"None", 0x1FFFFFFF},        {"ScrollBar", Sys(0)},
    {"3DDkShadow", Sys(21)},    {"3DLight", Sys(22)},        {"Window", Sys(5)},
    {"WindowFrame", Sys(6)},    {"WindowText", Sys(8)},
};

// Index is the same number Sys carries, so a named system colour finds its default here: BtnFace,
// Sys(15), gives Scheme[15], Rgb(240, 240, 240).
uint32_t DefaultSchemeColor(int Index) {
  // Windows 10's default ("Windows") scheme, COLOR_SCROLLBAR to COLOR_INFOBK.
  static const uint32_t Scheme[25] = {
      Rgb(200, 200, 200), Rgb(0, 0, 0),       Rgb(153, 180, 209), Rgb(191, 205, 219), Rgb(240, 240, 240),
      Rgb(255, 255, 255), Rgb(100, 100, 100), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),
      Rgb(180, 180, 180), Rgb(244, 247, 252), Rgb(171, 171, 171), Rgb(0, 120, 215),   Rgb(255, 255, 255),
      Rgb(240, 240, 240), Rgb(160, 160, 160), Rgb(109, 109, 109), Rgb(0, 0, 0),       Rgb(0, 0, 0),
      Rgb(255, 255, 255), Rgb(105, 105, 105), Rgb(227, 227, 227), Rgb(0, 0, 0),       Rgb(255, 255, 225),
  };
  // Any index outside 0 to 24 gives 0, black, instead of reading past the table.
  return Index >= 0 && Index < 25 ? Scheme[Index] : 0;
}

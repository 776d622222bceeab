// The image files Lumeno's programs take, by extension: one list for the input scan, the output
// names' check and the help.
#pragma once

namespace platform {

struct TImageExtension {
  const char* Name;  // with its dot, lower case: ".jpg"
  bool Written;      // an output may have it (GIF is read only)
};

inline constexpr TImageExtension ImageExtensions[] = {
    {".jpg", true}, {".jpeg", true}, {".png", true}, {".bmp", true},
    {".gif", false}, {".tif", true}, {".tiff", true}, {".webp", true},
};

}  // namespace platform

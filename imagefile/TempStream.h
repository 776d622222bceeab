// Windows: the temporary file as the COM stream an encoder writes into (GdipSaveImageToStream).
#pragma once

#ifdef _WIN32

#include "imagefile/FileSystem.h"

struct IStream;

namespace imagefile {

// Opens the temporary file made by CreateTempBeside, emptied, for reading and writing; null when it
// cannot be opened. The stream shares delete, so that an interrupt handler can remove the file while
// an encoder writes it (a stream from SHCreateStreamOnFileEx never does). The caller releases it.
IStream* OpenTempStream(const TPath& TempPath);

}  // namespace imagefile

#endif

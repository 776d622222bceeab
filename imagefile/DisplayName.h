// File names in messages. A name may hold any byte but NUL and "/" (on POSIX), a newline or an
// escape sequence included: printed as it is, it would split its line or drive the terminal. Such
// a name is shown in the shell's $'...' quoting, as ls and the GNU tools show it, which also reads
// back as the same name when pasted into bash, zsh or ksh.
#pragma once

#include <string>
#include <string_view>

#include "imagefile/FileSystem.h"

namespace imagefile {

// A UTF-8 name (any bytes on POSIX) as a message shows it: as it is when every character is
// printable; otherwise as $'...', inside which a control character (C0, DEL, C1) is \a \b \t \n \v
// \f \r or \xHH, a byte that is not part of well-formed UTF-8 is \xHH, and \ and ' are \\ and \'.
std::string QuotedName(std::string_view Utf8);

// A value a message repeats (an option's value, a name among words): in double quotes, or as
// QuotedName shows it when it holds something to escape.
std::string QuotedValue(std::string_view Utf8);

// A path as a message shows it: QuotedName of its UTF-8 form (Windows' UTF-16 converted, an
// unpaired surrogate shown as U+FFFD).
std::string DisplayName(TPathView Path);

}  // namespace imagefile

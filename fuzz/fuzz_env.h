// What targets that touch files or show messages need around them.
#pragma once

#include "platform/text/text.h"

namespace hr::fuzz {

// Installs host services whose message boxes go nowhere and that never sleep,
// and answers how many message boxes were shown so far.
void InstallQuietHost();
int MessagesShown();

// A folder of this process's own under the temporary directory, removed at
// exit; ends with the path separator.
const String& ScratchFolder();

}  // namespace hr::fuzz

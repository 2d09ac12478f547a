// The characters that keys type under the current keyboard layout.
#pragma once

#include "Base/Rtl/Types.h"

// The character a key code types: the key's virtual key is placed on the US layout's scan
// code, and the layout names the character at that position (upper case for letters); 0 when
// the key types none or has no entry.
u32 OsKeyGetChar(u32 keyCode);
// The current layout: the character at a scan code (set 1, with the extended flag), 0 for
// none. Installed at start-up by the window layer; without one the US layout answers.
using OsKeyLayoutProc = u32 (*)(u32 scan, bool extended);
void OsKeySetLayout(OsKeyLayoutProc proc);
// The US layout's answer.
u32 OsKeyUsLayoutChar(u32 scan, bool extended);

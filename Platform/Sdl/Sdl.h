// The SDL2 back end of plain windows and window input (Base/Os/Linux/OsWin.h, OsInput.h).
#pragma once

#include "Base/Rtl/Types.h"

// Starts SDL's video subsystem and SDL_ttf and installs the back end; false (logged) when
// there is no display. SdlUninstall removes the back end and its windows, fonts and pads;
// SDL's video subsystem stays up (its drivers keep libraries loaded) until SdlShutdown.
bool SdlInstall();
void SdlUninstall();
void SdlShutdown();
bool SdlInstalled();
// The character of the current keyboard layout at a scan code (set 1, with the extended
// flag): upper case for letters, 0 for a key that types none. The key layer's layout
// procedure (OsKeySetLayout).
u32 SdlKeyLayoutChar(u32 scan, bool extended);

struct ImeEngineProcs;
// SDL2's input method as the input-method layer's engine (ImeSetEngine).
const ImeEngineProcs* SdlImeEngine();

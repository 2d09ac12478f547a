// The log folder, where the crash reporter writes "Halverd.log" and "Crash.dmp".
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 EXE_MAX_PATH = 260;

// Copies the log folder into out (at most chars units, terminated) and gives its length.
// When none is set yet it is first set to the program's state folder,
// $XDG_STATE_HOME/Thornvale or else $HOME/.local/state/Thornvale (the program's own
// folder when neither variable is usable), and created with its missing parents.
// Safe to call from a signal handler: it neither allocates nor locks.
u32 ExeGetLogFolder(u32 chars, char16_t* out);

// The narrow (UTF-8) form of the log folder, for the crash reporter.
u32 ExeGetLogFolderNarrow(u32 bytes, char* out);

// Sets the log folder when none is set yet (first setter wins) and creates it.
void ExeSetLogFolder(const char16_t* path);

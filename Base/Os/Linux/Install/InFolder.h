// The install-folder choice: the proposed folder, the check of a chosen folder (creatable,
// writable, enough free space) and the folder-browsing dialog.
#pragma once

#include "Base/Rtl/Types.h"

// Where a default folder may come from. Empty texts are absent.
struct InFolderSources {
    const char16_t* storedInstallPath;  // the path of a stored installation (a program file)
    const char16_t* programPath;        // the running program
    const char16_t* programsFolder;     // the user's folder for installed programs
    const char16_t* documentsFolder;
    const char16_t* homeFolder;         // the last resort
};

// The first usable default: the stored installation's folder; the running program's folder
// unless it is one of the setup programs; the programs and then the documents folder with
// the product name appended, when the folder can be created there; the home folder with the
// product name.
void InGetDefaultInstallDirFrom(const InFolderSources& sources, u32 chars, char16_t* out);
// The same with the sources of this system (the stored installation from the procedure the
// start-up gives, else the registry's; the programs folder is the install prefix when one is
// set, else the user's data folder).
void InGetDefaultInstallDir(u32 chars, char16_t* out);
using InStoredPathProc = bool (*)(u32 chars, char16_t* out);
void InSetStoredPathProc(InStoredPathProc proc);

// The creation test: 0, and the folder made a full path, when the folder can be created and
// written; else a system error code (3: no folder name). Everything the test created is
// removed again.
u32 InFolderTest(u32 chars, char16_t* folder);

// True when the folder is usable (the text becomes its full path); else a message box has
// been shown (caption: installer text 4) and false is returned.
bool InCheckInstallDir(void* parent, u32 chars, char16_t* folder);

// Bytes free for the caller on the folder's file system; tests give their own.
using InFreeSpaceProc = u64 (*)(const char16_t* folder);
void InSetFreeSpaceProc(InFreeSpaceProc proc);

constexpr u32 IN_REQUIRED_MB = 3600;

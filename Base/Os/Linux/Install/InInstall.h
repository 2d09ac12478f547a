// Installation and uninstallation: the program installs, registers and uninstalls itself.
//
// Every registration exists twice: for the machine (the registry's machine store and
// share/applications in the install prefix) and for the user (the user's store and
// $XDG_DATA_HOME/applications). The first registration that succeeds decides which of the two
// an installation uses, so that a user who may not write the prefix still gets a working
// installation of his own. Texts and the registry folder come from InInitialize (InStr.h).
#pragma once

#include "Base/Os/Linux/Install/InAction.h"
#include "Base/Rtl/Types.h"

// A setting of the program's registry key: the user's when it is there, else the machine's.
// scope: INSTALL_SCOPE_USER or INSTALL_SCOPE_MACHINE where it was found, 0 when absent (and
// the text empty).
void InReadSetting(u32 chars, char16_t* out, const char16_t* valueName, u32* scope);
// The installed program ("Path"), as a full path; false and empty when absent or invalid.
bool InGetInstallPath(u32 chars, char16_t* out);
// The source of a disc installation ("CD").
void InGetCdPath(u32 chars, char16_t* out);
// "Territory" (the user's first), or -1 when absent.
int InGetTerritory();
// Records an installed chapter ("Chapter <n>" = "1") and the territory in each scope that
// holds the installation's "Path".
void InSetChapter(int chapter);
void InSetTerritory(u32 territory);
// The user's data folder: the documents folder with the product name appended (just the
// documents folder when there is none).
void InGetUserDataPath(char16_t* out, u32 chars);

enum InFolder : u32 {
    IN_FOLDER_PROGRAM_FILES,    // $THV_INSTALL_PREFIX, else $XDG_DATA_HOME
    IN_FOLDER_DOCUMENTS,        // the documents folder
    IN_FOLDER_COMMON_PROGRAMS,  // share/applications in the install prefix
    IN_FOLDER_PROGRAMS,         // $XDG_DATA_HOME/applications
};
bool InGetFolderPath(InFolder folder, u32 chars, char16_t* out);

// Whether this process may change the installation. There is no elevation: a user without
// rights to the prefix gets the per-user installation instead, so this is always true.
bool InIsAdministrator();
// Nothing to do: no elevated restart is ever requested.
void InRelaunchElevated();

// The install list for the program at exePath written to writePath (bytes null: the
// uninstall list, which also deletes the archive, the patch copy and the logs beside it).
void InBuildActions(InActionList* list, const char16_t* exePath, const char16_t* writePath, const void* bytes,
                    u32 size);
// Installs the program (its image given) at exePath and starts it through the patch hops; true
// when the installed copy was started (the caller ends). False when a required action failed:
// everything done has been undone.
bool InInstallAndPatch(const void* bytes, u32 size, const char16_t* exePath);
// Undoes the installation found in the registry, deletes the program's keys, removes stores
// and folders left empty, and says "Uninstall Successful".
void InUninstall();

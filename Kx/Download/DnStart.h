// The download layer's part in the program's start and end: the archive and single-instance
// step, the start-up update with its splash, the install-choice window, closing the splash
// and the shutdown.
#pragma once

#include "Base/Rtl/Types.h"

// On the default property context: false when the program must not go on (a newer copy was
// started, another instance runs, or the archive cannot be opened); DnGetStartResult says
// which.
bool DnInitialize();
enum : u32 {
    DN_START_OK = 0,
    DN_START_PATCHED = 1,     // a newer copy was started: this one ends normally
    DN_START_BUSY = 2,        // another instance runs
    DN_START_NO_ARCHIVE = 3,  // the archive could not be opened
};
u32 DnGetStartResult();
// On an interactive property context: starts the file client and runs the update splash;
// true lets the start-up go on. DnGetUpdateResult says why it stopped.
bool DnRunUpdate(bool installMode, bool imageOption, bool updateOrRepair, u32 lookupOptions);
enum : u32 {
    DN_UPDATE_GO_ON = 0,
    DN_UPDATE_HANDED_OVER = 1,  // the program was installed or patched and that copy runs now
    DN_UPDATE_IMAGE_DONE = 2,   // the image option's download is complete: nothing more to do
    DN_UPDATE_FAILED = 3,       // the update failed or the user ended it
};
u32 DnGetUpdateResult();
// The install-choice window (DN_CHOICE_*).
u32 DnInstallChoiceRun(const char16_t* installedPath, bool uninstallOption);
void DnCloseSplash();
// On the default property context, after the event loop has ended.
void DnShutdown();

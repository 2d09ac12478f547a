// Fifteen texts for the installer's own tests, which sit below the game and its compiled-in
// texts (the game's tests take those: Tests/Support/InstallTexts.h).
#pragma once

#include "Base/Os/Linux/Install/InStr.h"

inline const char* const IN_TEST_TEXTS[IN_STRINGS] = {
    "Thornvale", "&Location", "&Folders", "Select installation folder", "Invalid folder name",
    "Error: unable to create folder.", "OK", "Cancel", "C:\\Program Files", "Thornvale Web Site",
    "Thornvale Support Web Site", "https://www.thornvale.com/", "https://support.thornvale.com/",
    "Not enough space.\n    Required:  %u MB\n    Available: %u MB\n", "Uninstall Successful",
};

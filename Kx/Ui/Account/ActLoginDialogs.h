// The login screen's dialogs by index (ActLogin.h's ACT_DLG_*): the frame procedure, frame name,
// class parameter and title text of each, and the small boxes the screen opens after them.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct ActLoginDialogRow {
    FrameProc proc;
    const char16_t* name;  // null: none
    u32 classParam;
    u32 titleText;
};

// The row of dialog d (below ACT_DLG_COUNT).
const ActLoginDialogRow& ActLoginDialogRowGet(u32 d);

// The version of the licence agreement of a territory (0..6); 0 for any other territory, which
// asks for none.
u32 ActLoginLicenceVersion(i32 territory);

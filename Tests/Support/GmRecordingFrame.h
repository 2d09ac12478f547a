// Frames that stand in tests for the windows and HUD elements of other families: each records
// its creation (child id, create parameter) and the control messages it is sent, in order, and
// refuses to close when its child id is in the veto set.
#pragma once

#include <set>
#include <vector>

#include "Engine/Frame/Frame.h"

namespace TestSupport {

struct GmRecordedMsg {
    u32 childId;
    u32 msgId;  // FRAME_MSG_CREATE for the creation, else a control message (70 and up)
    uintptr_t wparam;  // the creation's: its create parameter
};

std::vector<GmRecordedMsg>& GmRecordingFrameLog();
std::set<u32>& GmRecordingFrameVetoes();
i32 GmRecordingFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

}  // namespace TestSupport

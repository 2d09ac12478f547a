/*
 * Logs what frames using this procedure receive, then passes every message on to FrameDefProc. The
 * log and the veto set are static and shared by all such frames, so entries outlast a test unless
 * it clears them.
 */
#include "Tests/Support/GmRecordingFrame.h"

namespace TestSupport {

std::vector<GmRecordedMsg>& GmRecordingFrameLog() {
    static std::vector<GmRecordedMsg> s_log;
    return s_log;
}

std::set<u32>& GmRecordingFrameVetoes() {
    static std::set<u32> s_vetoes;
    return s_vetoes;
}

i32 GmRecordingFrameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Class-wide messages come without a frame.
    if (!hdr.frameId)
        return FrameDefProc(hdr, wparam, lparam);
    const u32 child = FrameGetChildId(hdr.frameId);
    // At creation wparam points at the parameter, so the value behind it is logged.
    if (hdr.msgId == FRAME_MSG_CREATE)
        GmRecordingFrameLog().push_back({child, hdr.msgId, *reinterpret_cast<const uintptr_t*>(wparam)});
    else if (hdr.msgId >= FRAME_MSG_EX)
        GmRecordingFrameLog().push_back({child, hdr.msgId, wparam});
    if (hdr.msgId == FRAME_MSG_CLOSE_QUERY && GmRecordingFrameVetoes().count(child))
        *reinterpret_cast<u32*>(lparam) = 1;
    return FrameDefProc(hdr, wparam, lparam);
}

}  // namespace TestSupport

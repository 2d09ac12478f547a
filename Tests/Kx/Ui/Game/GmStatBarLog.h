// The status rows' bars as they are told their values: a stat bar on the engine's progress
// control that writes down, one line a message, what each of a row's two bars was sent ("72 614",
// "76 <caption>", "81 1229", "82 0", "85 8", "84 5", "80 1" and "83 0"), for the tests of the rows
// over the character views' fakes and over the character client.
#pragma once

#include <string>
#include <vector>

#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Game/GmAgentStatus.h"

namespace GmStatBarLog {

struct BarLog {
    std::vector<std::string> lines;
};
inline BarLog s_bars[2];  // health, energy

// It stands on the engine's progress control, as the game's stat bar does.
inline i32 RecordingBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_GET_BASE) {
        *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlProgressProc;
        return 0;
    }
    const bool recorded = hdr.msgId == CTL_PROGRESS_MSG_SET_CURRENT || hdr.msgId == CTL_PROGRESS_MSG_SET_CAPTION ||
                          (hdr.msgId >= UI_CTL_PROGRESS_STAT_MSG_OVERLAY_A && hdr.msgId <= UI_CTL_PROGRESS_STAT_MSG_SET_COLOR);
    if (hdr.frameId && recorded) {
        BarLog& log = s_bars[FrameGetChildId(hdr.frameId) == GM_AGENT_STATUS_CHILD_HEALTH ? 0 : 1];
        std::string line = std::to_string(hdr.msgId) + " ";
        if (hdr.msgId == CTL_PROGRESS_MSG_SET_CAPTION) {
            const auto* text = reinterpret_cast<const char16_t*>(wparam);
            line += text ? "text" : "none";
            if (text && std::u16string(text) != std::u16string(TextEncodeId(1)))
                for (const char16_t* c = text; *c; ++c)
                    line += "," + std::to_string((u32)*c);
        } else {
            line += std::to_string((i32)(intptr_t)wparam);
        }
        log.lines.push_back(line);
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The coded caption a values bar shows for n (text 4 with n as its number).
inline std::string Caption(u32 n) {
    std::string line = "76 text";
    for (const char16_t* c = TextEncode(4, TEXT_PARAM_NUM1, n, 0); *c; ++c)
        line += "," + std::to_string((u32)*c);
    return line;
}

// The last six lines of a bar: one refresh.
inline std::vector<std::string> LastRefresh(const BarLog& log) {
    return log.lines.size() < 6 ? log.lines : std::vector<std::string>(log.lines.end() - 6, log.lines.end());
}

}  // namespace GmStatBarLog

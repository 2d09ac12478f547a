/*
 * Watches the pending downloads and the connection's latency and shows both as one small icon with
 * a tooltip. The frame update drives the arrow: it begins download tracking when content is
 * outstanding, follows the byte count and ends the tracking when the arrow hides. A one-second
 * timer reads the latencies, and both paths rebuild the tooltip, which also settles the dot's
 * colour. The enabled and tracking flags and the image lists are shared by the whole program, and
 * the lists are made at the first class registration, before an icon can use them.
 */
#include "Kx/Ui/Common/UiDnStat.h"

#include <limits>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Text/Text.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnTrack.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 ART_DOTS = 277147, ART_ARROW = 8976;
constexpr Coord2u IMAGE_SIZE{16, 16}, DOTS_ART_SIZE{64, 16};
constexpr u32 DOTS = 3, ART_FLAGS = 7;
constexpr u32 COLOR_NONE = 3;
constexpr u32 LATENCY_GOOD_MS = 250, LATENCY_FAIR_MS = 750;
constexpr float SHOWN_AFTER_CHANGE = 3, TIMER_SECONDS = 1;
constexpr u32 TIMER_LATENCY = 1;
constexpr u32 MOUSE_SET = 16, MOUSE_CLEAR = 40;
constexpr u32 TEXT_BREAK = 2, TEXT_LITERAL = 8, TEXT_FRAME_RATE = 47357, TEXT_LATENCY = 47339, TEXT_SERVER = 47338,
              TEXT_KILOBYTES = 47336, TEXT_MEGABYTES = 47337;
// A megabyte here is 1000 kilobytes of 1024 bytes, so the kilobyte line ends at 999 and a tenth is
// a whole number of bytes.
constexpr u32 MEGABYTE = 1024000, TENTH_MEGABYTE = 102400;
constexpr u32 PERF_FRAME_RATE = 4, PERF_PERIOD = 3;
constexpr u32 TIP_PLACEMENT = 3, TIP_ANCHOR = 12;
constexpr u32 ADDRESS_CHARS = 32;

bool s_enabled = true;
// True between DnBeginTracking and DnEndTracking, so that the two calls stay paired.
bool s_tracking = false;

// The class's image lists: the three dots and the arrow, made when the class is set up.
struct ClassImages {
    HFrameImageList dots = nullptr;
    HFrameImageList arrow = nullptr;
    // Class registrations that still need the lists.
    u32 users = 0;
} s_images;

void StopTracking() {
    if (s_tracking) {
        s_tracking = false;
        DnEndTracking();
    }
}

class UiDnStat final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, MOUSE_SET, MOUSE_CLEAR);
        // Takes the current count as the starting point, so that the first update does not mistake
        // it for a change.
        DnGetBytes(&m_bytes);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        const CtlImageListImage arrow{s_images.arrow, 0};
        // Created hidden to agree with m_shown, which starts false; OnUpdate shows or hides it
        // only when that value flips.
        FrameCreate(m_frameId, FRAME_STYLE_HIDDEN | FRAME_STYLE_FILL_PARENT, UI_DN_STAT_CHILD_ARROW, CtlImageListProc,
                    (uintptr_t)&arrow, nullptr);
        FrameSetTimer(m_frameId, TIMER_LATENCY, TIMER_SECONDS);
        BuildTip();
    }

    void OnUpdate(const float seconds[2]) override {
        m_sinceChange += seconds[0];
        bool shown = false;
        if (s_enabled) {
            const bool outstanding = DnIsOutstanding();
            // The time since the last change starts from 0 together with the tracking, so the
            // arrow stays for the full period even if the byte count never moves.
            if (!s_tracking && outstanding) {
                m_sinceChange = 0;
                s_tracking = true;
                DnBeginTracking(false, false);
            }
            if (s_tracking) {
                u32 bytes = 0;
                DnGetBytes(&bytes);
                const bool changed = bytes != m_bytes;
                if (changed) {
                    m_bytes = bytes;
                    m_sinceChange = 0;
                    BuildTip();
                }
                // With nothing outstanding and the last change at 0 s, the arrow is still shown at
                // 3.0 s and goes at the first update after that.
                shown = changed || m_sinceChange <= SHOWN_AFTER_CHANGE || outstanding;
            }
        }
        // Hiding the arrow also ends the tracking; the next outstanding download then begins it
        // anew.
        if (shown != m_shown) {
            m_shown = shown;
            FrameShow(FrameGetChild(m_frameId, UI_DN_STAT_CHILD_ARROW), shown);
            if (!shown)
                StopTracking();
        }
    }

    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId != TIMER_LATENCY)
            return;
        // The timer is set again by hand for the next second.
        FrameSetTimer(m_frameId, TIMER_LATENCY, TIMER_SECONDS);
        // This is the one place where the latencies are read, so the icon has no dot until the
        // first timer message.
        GcGetLatency(&m_last, &m_average);
        BuildTip();
    }

    void OnPainted(const FramePaintedMsg& painted) override {
        // The colour doubles as the index of the dot's image; COLOR_NONE is 3, equal to DOTS, so
        // it draws nothing.
        if (m_color < DOTS && s_images.dots)
            FrameAddImage(m_frameId, painted.rect, s_images.dots, m_color, 0, nullptr);
    }

private:
    void BuildTip() {
        TextBuffer tip;
        // The frame rate line is always present, so each later line can open with its own two
        // breaks.
        TextEncodeToBuffer(&tip, TEXT_FRAME_RATE, TEXT_PARAM_NUM1, GrPerfGetCounter(PERF_FRAME_RATE, PERF_PERIOD), 0u);
        auto next = [&tip] {
            TextAppendIdToBuffer(&tip, TEXT_BREAK);
            TextAppendIdToBuffer(&tip, TEXT_BREAK);
        };
        const u32 color = UiDnStatColor(m_last, m_average);
        if (color != COLOR_NONE) {
            next();
            TextAppendToBuffer(&tip, TEXT_LATENCY, TEXT_PARAM_NUM1, m_last, TEXT_PARAM_NUM1 + 1, m_average, 0u);
        }
        NetAddress server{};
        // An address with neither family nor address set counts as none and gets no line.
        if (UiModules().missionGetJoinAddress(&server) && (server.family || server.addr)) {
            char16_t text[ADDRESS_CHARS + 1] = {};
            ExeAddrToString(&server, text, ADDRESS_CHARS + 1, 0);
            next();
            TextAppendToBuffer(&tip, TEXT_SERVER, TEXT_PARAM_LITERAL1, text, 0u);
        }
        if (m_bytes) {
            next();
            TextAppendCodedToBuffer(&tip, UiDnStatBytesText(m_bytes));
        }
        FrameSetTooltip(m_frameId, 0, UiTipTextProc, (uintptr_t)tip.Ptr(), tip.Bytes());
        FrameSetTooltipPlacement(m_frameId, TIP_PLACEMENT, TIP_ANCHOR, {0, 0});
        // The tooltip is replaced on every call, but the icon is redrawn only when its colour
        // changes.
        if (color != m_color) {
            m_color = color;
            FrameInvalidateContent(m_frameId);
        }
    }

    u32 m_bytes = 0;
    u32 m_last = 0, m_average = 0;
    u32 m_color = COLOR_NONE;
    bool m_shown = false;
    // Infinity stands for no change seen yet; adding seconds to it leaves it infinite.
    float m_sinceChange = std::numeric_limits<float>::infinity();
};

}  // namespace

void UiDnStatEnable(bool on) {
    s_enabled = on;
    // The tracking ends at once; an arrow still on screen goes at the next OnUpdate, which finds
    // s_enabled false.
    if (!on)
        StopTracking();
}

u32 UiDnStatColor(u32 last, u32 average) {
    if (!last && !average)
        return COLOR_NONE;
    // Only the last latency picks the colour; the average merely helps tell whether there is a
    // sample. 249 gives 0, 250 gives 1 and 750 gives 2.
    return last < LATENCY_GOOD_MS ? 0 : last < LATENCY_FAIR_MS ? 1 : 2;
}

const char16_t* UiDnStatBytesText(u32 bytes) {
    if (bytes < MEGABYTE)
        return TextEncode(TEXT_KILOBYTES, TEXT_PARAM_NUM1, bytes >> 10, 0u);
    TextBuffer amount;
    // The decimal is cut, not rounded: 1,638,400 bytes give 1 megabyte and 16 % 10 = 6, so 1.6.
    TextEncodeToBuffer(&amount, TEXT_MEGABYTES, TEXT_PARAM_NUM1, bytes / MEGABYTE, TEXT_PARAM_NUM1 + 1,
                       bytes / TENTH_MEGABYTE % 10, 0u);
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_SEGMENT1, amount.Ptr(), 0u);
}

i32 UiDnStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The count goes up only for the register message, because && skips the right side for the
    // others.
    if (hdr.msgId == FRAME_MSG_CLASS_REGISTER && !s_images.users++) {
        char16_t dots[3], arrow[3];
        FilePathFromId(ART_DOTS, dots);
        FilePathFromId(ART_ARROW, arrow);
        // The dots' art is 64 wide, room for four images of 16, of which the first three are
        // taken.
        s_images.dots = FrameImageListCreate(0, ART_FLAGS, 0, IMAGE_SIZE, DOTS_ART_SIZE, dots, DOTS);
        s_images.arrow = FrameImageListCreate(0, ART_FLAGS, 0, IMAGE_SIZE, IMAGE_SIZE, arrow, 1);
    } else if (hdr.msgId == FRAME_MSG_CLASS_UNREGISTER) {
        ASSERTMSG(s_images.users, "s_imageList");
        if (!--s_images.users) {
            HandleCloseSafe(s_images.dots);
            HandleCloseSafe(s_images.arrow);
            // Null handles and a zero count let a later registration make the lists again.
            s_images = ClassImages{};
        }
    }
    return UiCtlInstanceProc<UiDnStat>(hdr, wparam, lparam);
}

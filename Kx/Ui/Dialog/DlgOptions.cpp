// The options window: a version line over a row of tabs, one page per tab (general, graphics,
// sound, keys, customise). Pages not yet offered are added disabled. The window remembers the
// page shown last and its own placement (window preference 69 in the game, 70 outside it).
#include "Kx/Ui/Dialog/DlgOptions.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 TEXT_VERSION = 1346;
constexpr u32 VERSION_FONT_FLAGS = 16;
constexpr u32 TABS_STYLE = CTLPAGE_STYLE_WRAP_TABS;
constexpr u32 GAMEPAD_FLAGS = 8;

// What the pages hold: a scrolling view over the page frame, or the page frame itself.
enum PageKind : u32 { SCROLLING, PLAIN };
struct PageDef {
    u32 tabText;
    FrameProc proc;    // null: not built yet, added disabled
    PageKind kind;
    bool inGameOnly;   // disabled when the window was opened outside the game
};
const PageDef PAGES[DLG_OPTIONS_PAGES] = {
    {38697, DlgOptGeneralProc, SCROLLING, false},
    {38700, DlgOptGrProc, SCROLLING, false},
    {38701, DlgOptSoundProc, SCROLLING, false},
    {38699, DlgKeyProc, PLAIN, true},
    {38698, DlgCustomizeProc, PLAIN, true},
};

u32 s_lastPage = DLG_OPTIONS_PAGE_GENERAL;

// A scrolling page: the game's scroll view whose page is the page frame.
template <u32 Page>
i32 ScrollingPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const CtlViewPage page{0, PAGES[Page].proc, 0};
        FrameSendMessage(hdr.frameId, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, 0);
    }
    return UiCtlViewProc(hdr, wparam, lparam);
}
constexpr FrameProc SCROLLING_PROCS[DLG_OPTIONS_PAGES] = {ScrollingPageProc<0>, ScrollingPageProc<1>,
                                                          ScrollingPageProc<2>, ScrollingPageProc<3>,
                                                          ScrollingPageProc<4>};

class DlgOptions final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetGamepadFlags(m_frameId, GAMEPAD_FLAGS, 0);
        const FrameId version =
            FrameCreate(m_frameId, 0, DLG_OPTIONS_CHILD_VERSION, CtlTextProc,
                        (uintptr_t)TextEncode(TEXT_VERSION, TEXT_PARAM_NUM1, ProgramGetBuild(), TEXT_PARAM_LITERAL1,
                                              ProductGetShortName(), 0u),
                        u"Version");
        FrameSendMessage(version, CTLTEXT_MSG_SET_FLAGS, VERSION_FONT_FLAGS, 0);
        const FrameId tabs = FrameCreate(m_frameId, TABS_STYLE, DLG_OPTIONS_CHILD_TABS, UiCtlPageProc, 0, u"Tabs");
        const bool outside = OutsideGame();
        for (u32 page = 0; page < DLG_OPTIONS_PAGES; ++page) {
            const PageDef& def = PAGES[page];
            const bool offered = def.proc && !(def.inGameOnly && outside);
            const FrameProc proc = !offered ? FrameDefProc : def.kind == SCROLLING ? SCROLLING_PROCS[page] : def.proc;
            CtlPageAddPage(tabs, TextEncodeId(def.tabText), 0, page, proc, 0);
            if (!offered)
                FrameSendMessage(tabs, CTLPAGE_MSG_DISABLE_PAGE, page, 0);
        }
        if (FrameTestStyles(m_frameId, DLG_OPTIONS_STYLE_CUSTOMIZE)) {
            ShowPage(DLG_OPTIONS_PAGE_CUSTOMIZE);
            FrameBroadcast(UI_MSG_CUSTOMIZE_MODE, 1, 0);
        } else if (CtlPageIsPageEnabled(tabs, s_lastPage)) {
            ShowPage(s_lastPage);
            FrameBroadcast(UI_MSG_CUSTOMIZE_MODE, s_lastPage == DLG_OPTIONS_PAGE_CUSTOMIZE, 0);
        }
        Restore();
        m_layout.SetFrame(m_frameId);
        m_layout.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
        m_layout.AddFrame(DLG_OPTIONS_CHILD_VERSION, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
        m_layout.AddFrame(DLG_OPTIONS_CHILD_TABS, Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
        m_layout.End();
        LogMsg(2, "Options: window opened");
    }
    void OnDestroy() { LogMsg(2, "Options: window closed"); }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: {
                const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
                if (n.childId != DLG_OPTIONS_CHILD_TABS || n.notifyId != CTLPAGE_NOTIFY_SELECT)
                    return CTL_PASS;
                const u32 page = Shown();
                if (!FrameTestStyles(m_frameId, DLG_OPTIONS_STYLE_CUSTOMIZE))
                    s_lastPage = page;
                FrameBroadcast(UI_MSG_CUSTOMIZE_MODE, page == DLG_OPTIONS_PAGE_CUSTOMIZE, 0);
                return 1;
            }
            default: return OnPlaced(hdr.msgId);
        }
    }
    // The end of a move or resize may come either way, by the template's list of frame messages.
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t, uintptr_t) { return OnPlaced(hdr.msgId); }

private:
    CtlAnswer OnPlaced(u32 msgId) {
        if (msgId == FRAME_MSG_MOVE_END || msgId == FRAME_MSG_SIZE_END)
            Store();
        return CTL_PASS;
    }
    bool OutsideGame() const { return FrameTestStyles(m_frameId, DLG_OPTIONS_STYLE_OUTSIDE_GAME) != 0; }
    u32 WindowPref() const { return OutsideGame() ? DLG_OPTIONS_PREF_WINDOW_OUTSIDE : DLG_OPTIONS_PREF_WINDOW; }
    FrameId Tabs() const { return FrameGetChild(m_frameId, DLG_OPTIONS_CHILD_TABS); }

    void ShowPage(u32 page) { FrameSendMessage(Tabs(), CTLPAGE_MSG_SHOW_PAGE, page, 0); }
    u32 Shown() const {
        u32 page = 0xFFFFFFFFu;
        FrameSendMessage(Tabs(), CTLPAGE_MSG_GET_SHOWN, 0, (uintptr_t)&page);
        return page;
    }

    // The stored placement: left, bottom, right and top, measured from the parent's left and
    // bottom edges. A record of another shape (never stored, or another window's) is ignored.
    void Restore() {
        PrefWindow window{};
        PrefGetWindow(WindowPref(), &window);
        if ((window.flags & ~PREF_WINDOW_VISIBLE) != DLG_OPTIONS_PREF_FLAGS)
            return;
        if (!(window.a < window.c) || !(window.b < window.d))
            return;
        FrameSetPosition(m_frameId, {ANCHOR_LEFT | ANCHOR_BOTTOM, window.a, window.b, window.c, window.d});
    }

    void Store() {
        FrameVec2 position{}, size{}, parentSize{};
        u32 anchors = 0;
        FrameGetMetrics(m_frameId, &position, &size, &parentSize, &anchors);
        const u32 visible = FrameIsVisible(m_frameId) ? PREF_WINDOW_VISIBLE : 0;
        const PrefWindow window{DLG_OPTIONS_PREF_FLAGS | visible, position.x, position.y, position.x + size.x,
                                position.y + size.y};
        PrefSetWindow(WindowPref(), &window);
        LogMsg(2, "Options: window placed at %.0f, %.0f from the bottom left, %.0f x %.0f", (double)position.x,
               (double)position.y, (double)size.x, (double)size.y);
    }
};

}  // namespace

i32 DlgOptionsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<DlgOptions>(hdr, wparam, lparam);
}

u32 DlgOptionsGetLastPage() {
    return s_lastPage;
}

void DlgOptionsResetLastPage() {
    s_lastPage = DLG_OPTIONS_PAGE_GENERAL;
}

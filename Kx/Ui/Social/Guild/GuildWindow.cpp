// The guild window: its one page, rebuilt whenever the guild client reports the own guild set,
// cleared or its data ready; and the navigation page of a player in a guild, with its header,
// status line, hall travel button and tabs.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildContext.h"
#include "Kx/Ui/Social/Guild/GuildMap.h"
#include "Kx/Ui/Social/Guild/GuildText.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Shows one page at a time below the window frame, chosen by whether the player has a guild. The
// window listens for changes of the guild itself and answers them by destroying the page and
// building a new one. The navigation page listens for smaller changes and only rewrites its texts
// or the travel button. Both read the guild client afresh instead of keeping copies, and the
// selected tab is kept in the guild context so that it outlives a rebuild.
constexpr u32 PAGE_STYLE = 0x80;
constexpr u32 HEADER_STYLE = 0x84000, TRAVEL_STYLE = UI_CTL_BTN_STYLE_FACE;
constexpr u32 TEXT_HEADER = 510, TEXT_TRAVEL = 511, TEXT_LEAVE_HALL = 512;
constexpr u32 TEXT_STATUS = 31242, TEXT_STANDING = 4, TEXT_NONE_SHOWN = 537;
constexpr u32 TEXT_CREATE_TITLE = 526, TEXT_CREATE = 527;
constexpr u32 COLOR_TITLE = 0xFFFFEAB8;
constexpr float TRAVEL_WIDTH = 150, LINE = 22, GAP = 4;

// A row's position in PAGES is also the page's id, both when the tab is added and when the
// selection is stored in the context. Reordering the rows has to go together with the page
// constants, such as GUILD_PAGE_GUESTS.
struct PageDef {
    u32 caption;
    FrameProc proc;
};
// The tabs in order.
const PageDef PAGES[GUILD_PAGES] = {
    {535, GuildRosterProc},
    {536, GuildStatusProc},
    {534, GuildInviteIncomingProc},
    {533, GuildAllianceProc},
};



const char16_t* StatusText() {
    // Preset to no faction and no points, which is what the line shows if the call leaves them
    // unchanged.
    u32 faction = GUILD_NO_FACTION, points = 0;
    GuildCliGetAllianceFaction(nullptr, &faction, &points);
    const u32 standing = GuildCliGetValueD(0);
    // A standing of 0 shows the text for none instead of the number. The nested texts are kept in
    // strings of their own, so their pointers hold until the final encode.
    const std::u16string standingText =
        standing ? TextEncode(TEXT_STANDING, TEXT_PARAM_NUM1, standing, 0u) : TextEncodeId(TEXT_NONE_SHOWN);
    // The faction comes from the server: one past the table reads as none, logged.
    if (faction >= CHAR_FACTIONS && faction != GUILD_NO_FACTION)
        LogMsg(2, "Guild window: faction %u of the alliance has no name; none shown", faction);
    // The range test keeps a value past the end from being looked up in the faction table.
    const std::u16string factionText = faction < CHAR_FACTIONS ? TextEncodeId(ConstCharFactionGet(faction))
                                                               : TextEncodeId(TEXT_NONE_SHOWN);
    // The region names come with the region table; until then the line names none.
    const std::u16string regionText = TextEncodeId(TEXT_NONE_SHOWN);
    return TextEncode(TEXT_STATUS, TEXT_PARAM_NUM1, GuildCliGetValueA(0), TEXT_PARAM_NUM1 + 1, points,
                      TEXT_PARAM_NUM1 + 2, GuildCliGetValueB(0), TEXT_PARAM_SEGMENT1, regionText.c_str(),
                      TEXT_PARAM_SEGMENT1 + 1, standingText.c_str(), TEXT_PARAM_SEGMENT1 + 2, factionText.c_str(), 0u);
}

// ---- The navigation page -------------------------------------------------------------------

constexpr u32 NAV_MESSAGES[] = {UI_MSG_GUILD_ALLIANCE_ADDED, UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_FULL_RECORD,
                                UI_MSG_GUILD_SHORT_RECORD,   UI_MSG_GUILD_VALUE_D,          UI_MSG_GUILD_FACTION,
                                UI_MSG_GUILD_VALUE_A,        UI_MSG_GUILD_VALUE_B,          UI_MSG_GUILD_LEVEL,
                                UI_MSG_GUILD_MESSAGE_133};

class CGuildNav final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId header = FrameCreate(m_frameId, HEADER_STYLE, GUILD_NAV_CHILD_HEADER, CtlTextProc, 0, u"TxtGuild");
        CtlTextSetColor(header, COLOR_TITLE);
        // The caption is chosen once, when the page is created; the messages handled below do not
        // change it.
        const u32 caption = GuildMapIsOwnHall() ? TEXT_LEAVE_HALL : TEXT_TRAVEL;
        FrameCreate(m_frameId, TRAVEL_STYLE, GUILD_NAV_CHILD_TRAVEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(caption),
                    u"BtnTravel");
        FrameCreate(m_frameId, 0, GUILD_NAV_CHILD_STATUS, CtlTextProc, 0, u"TxtStatus");
        const FrameId pages = FrameCreate(m_frameId, 0, GUILD_NAV_CHILD_PAGES, UiCtlPageProc, 0, u"Pages");
        for (u32 i = 0; i < GUILD_PAGES; ++i)
            CtlPageAddPage(pages, TextEncodeId(PAGES[i].caption), 0, i, PAGES[i].proc, i == GUILD_PAGE_GUESTS ? 1 : 0);
        // Reopens the tab the context remembers, so a rebuild does not throw the player back to
        // the first one. A value outside the tabs falls back to 0. The pages must have been added
        // before one can be shown.
        const u32 page = GuildContextGet()->m_page;
        FrameSendMessage(pages, CTLPAGE_MSG_SHOW_PAGE, page < GUILD_PAGES ? page : 0, 0);
        for (u32 msg : NAV_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        // The broadcasts report only later changes, so the first state is read from the guild
        // client here.
        TravelShown(GuildCliGetLevel(0));
        Header();
        Status();
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GUILD_NAV_CHILD_TRAVEL && n.notifyId == FRAME_NOTIFY_EX) {
            // Inside the own hall the button leads back to the last outpost; elsewhere it asks to
            // join by the key in the own guild's info, passed as a pointer.
            if (GuildMapIsOwnHall())
                FrameBroadcast(UI_MSG_JOIN_LAST_OUTPOST, 0, 0);
            else
                FrameBroadcast(UI_MSG_JOIN_BY_KEY, (uintptr_t)GuildCliGetOwnInfo(), 0);
            // Disabled after the request so that it cannot be pressed again. Nothing in this class
            // enables it again; a rebuilt page gets a new button.
            FrameEnable(n.childFrameId, false);
        } else if (n.childId == GUILD_NAV_CHILD_PAGES && n.notifyId == CTLPAGE_NOTIFY_SELECT) {
            GuildContextGet()->m_page = (u32)n.data;
        }
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float w = f.x1 - f.x0;
        const FrameId travel = Child(GUILD_NAV_CHILD_TRAVEL);
        // The header uses the full width when the travel button is hidden. With a width of 500 it
        // gets 346 beside the button and 500 without it.
        const float headerRight = FrameIsShown(travel) ? w - TRAVEL_WIDTH - GAP : w;
        FrameSetRect(Child(GUILD_NAV_CHILD_HEADER), {f.x0, f.y0}, {headerRight, LINE});
        FrameSetRect(travel, {f.x1 - TRAVEL_WIDTH, f.y0}, {TRAVEL_WIDTH, LINE});
        FrameSetRect(Child(GUILD_NAV_CHILD_STATUS), {f.x0, f.y0 + LINE + GAP}, {w, LINE});
        // Two rows of 22, each with a gap of 4, put the pages 52 below the top.
        const float top = f.y0 + 2 * (LINE + GAP);
        FrameSetRect(Child(GUILD_NAV_CHILD_PAGES), {f.x0, top}, {w, f.y1 > top ? f.y1 - top : 0});
    }

    void OnUiMessage(u32 msg, const uintptr_t* words, u32 count) {
        if (msg == UI_MSG_GUILD_LEVEL) {
            // The words are a guild id and its level. The broadcast can concern another guild, and
            // only the own guild's level decides about the button. The level is taken from the
            // message itself.
            if (words && count >= 2 && words[0] == GuildCliGetOwnGuildId())
                TravelShown((u32)words[1]);
        } else if (msg == UI_MSG_GUILD_MESSAGE_133) {
            TravelShown(GuildCliGetLevel(0));
            Header();
            Status();
        } else {
            // The default for the remaining messages: a message added to NAV_MESSAGES refreshes
            // the status line without further code here.
            Status();
        }
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The button needs both a map that allows the travel and a guild level of at least
    // GUILD_HALL_LEVEL. The layout is invalidated because the header's width depends on whether
    // the button is shown.
    void TravelShown(u32 level) {
        FrameShow(Child(GUILD_NAV_CHILD_TRAVEL), GuildMapAllowsHallTravel() && level >= GUILD_HALL_LEVEL);
        FrameInvalidateLayout(m_frameId);
    }
    void Header() {
        // Both names pass through GuildShownName, since they are inserted as literals, and are
        // held in locals while the encode reads their pointers.
        const std::u16string name = GuildShownName(GuildCliGetName(0)), tag = GuildShownName(GuildCliGetTag(0));
        CtlTextSetText(Child(GUILD_NAV_CHILD_HEADER), TextEncode(TEXT_HEADER, TEXT_PARAM_LITERAL1, name.c_str(),
                                                                 TEXT_PARAM_LITERAL1 + 1, tag.c_str(), 0u));
    }
    void Status() { CtlTextSetText(Child(GUILD_NAV_CHILD_STATUS), StatusText()); }
};

// ---- The page of a player without a guild --------------------------------------------------

class CGuildIncoming final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, 0, GUILD_INCOMING_CHILD_GUEST_INVITES, GuildInvitationListProc, 1, u"InviteGuest");
        // A player in a guild gets only the guest invitations; the list of invitations to join and
        // the text about creating a guild are left out. OnLayout tells the cases apart by which
        // children exist.
        if (GuildCliGetOwnGuildId())
            return;
        FrameCreate(m_frameId, 0, GUILD_INCOMING_CHILD_MEMBER_INVITES, GuildInvitationListProc, 2, u"InviteMember");
        const FrameId title = FrameCreate(m_frameId, CTLTEXT_STYLE_SINGLE_LINE, GUILD_INCOMING_CHILD_CREATE_TITLE,
                                          CtlTextProc, 0, u"TxtCreateTitle");
        CtlTextSetText(title, TextEncodeId(TEXT_CREATE_TITLE));
        CtlTextSetColor(title, COLOR_TITLE);
        const FrameId text = FrameCreate(m_frameId, 0, GUILD_INCOMING_CHILD_CREATE_TEXT, CtlTextProc, 0, u"TxtCreate");
        CtlTextSetText(text, TextEncodeId(TEXT_CREATE));
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float w = f.x1 - f.x0;
        if (const FrameId title = FrameGetChild(m_frameId, GUILD_INCOMING_CHILD_CREATE_TITLE))
            FrameSetRect(title, {f.x0, f.y0}, {w, LINE});
        float top = f.y0;
        if (const FrameId text = FrameGetChild(m_frameId, GUILD_INCOMING_CHILD_CREATE_TEXT)) {
            FrameSetRect(text, {f.x0, f.y0 + LINE + GAP}, {w, 3 * LINE});
            top += 4 * LINE + 2 * GAP;
        }
        // The lists share the rest, the invitations to join first.
        const FrameId member = FrameGetChild(m_frameId, GUILD_INCOMING_CHILD_MEMBER_INVITES);
        // Without a guild and with a height of 400, the title and text take 96, so h is 304 / 2 =
        // 152: the join list sits at 96 with height 148 and the guest list at 248 with height 152.
        // In a guild the guest list takes all 400.
        const float h = f.y1 > top ? (f.y1 - top) / (member ? 2 : 1) : 0;
        if (member) {
            FrameSetRect(member, {f.x0, top}, {w, h - GAP});
            top += h;
        }
        FrameSetRect(FrameGetChild(m_frameId, GUILD_INCOMING_CHILD_GUEST_INVITES), {f.x0, top}, {w, h});
    }
};

// ---- The window ----------------------------------------------------------------------------

constexpr u32 WINDOW_MESSAGES[] = {UI_MSG_GUILD_JOINED, UI_MSG_GUILD_CLEARED, UI_MSG_GUILD_FLAG};

class CGuild final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // Registered before the first build, because Rebuild creates no page while the guild
        // client is not ready; a later broadcast then builds it.
        for (u32 msg : WINDOW_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        Rebuild();
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        if (const FrameId page = FrameGetChild(m_frameId, GUILD_CHILD_PAGE))
            FrameSetRect(page, {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
    }
    // The page goes with everything below it; the context keeps the tab and the categories.
    void Rebuild() {
        // The old page goes first, as the new one takes the same child id.
        if (const FrameId page = FrameGetChild(m_frameId, GUILD_CHILD_PAGE))
            FrameDestroy(page);
        // Leaves the window empty, with the old page already gone, so nothing outdated stays on
        // view.
        if (!GuildCliIsReady())
            return;
        const bool inGuild = GuildCliGetOwnGuildId() != 0;
        FrameCreate(m_frameId, PAGE_STYLE, GUILD_CHILD_PAGE, inGuild ? GuildNavProc : GuildInviteIncomingProc, 0,
                    inGuild ? u"GuildNav" : u"GuildInviteIncoming");
        // The new page has no rectangle until OnLayout runs again.
        FrameInvalidateLayout(m_frameId);
    }
};

}  // namespace

i32 GuildProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The same array drives registration and handling, so a message added to it both arrives and
    // causes a rebuild.
    for (u32 msg : WINDOW_MESSAGES) {
        if (hdr.msgId == msg) {
            if (CGuild* window = UiCtlInstanceGet<CGuild>(hdr))
                window->Rebuild();
            return 1;
        }
    }
    return UiCtlInstanceProc<CGuild>(hdr, wparam, lparam);
}

// Matches against the array the page registered with and leaves the choice of what to refresh to
// OnUiMessage. A matched message is answered with 1 even without an instance.
i32 GuildNavProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    for (u32 msg : NAV_MESSAGES) {
        if (hdr.msgId == msg) {
            if (CGuildNav* nav = UiCtlInstanceGet<CGuildNav>(hdr))
                nav->OnUiMessage(msg, (const uintptr_t*)wparam, (u32)lparam);
            return 1;
        }
    }
    return UiCtlInstanceProc<CGuildNav>(hdr, wparam, lparam);
}

// Takes no guild broadcasts, so joining or leaving a guild reaches this page only through the
// window's rebuild.
i32 GuildInviteIncomingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CGuildIncoming>(hdr, wparam, lparam);
}

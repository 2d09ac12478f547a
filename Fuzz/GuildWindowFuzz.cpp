// The guild window under what the guild server can send: server messages of every id of the
// guild family through the guild client's real handlers (each record laid out as the transport's
// decoder lays it out) and request answers, in any order, while the window, its pages and rows
// exist, tabs change, rows are ticked and their menus chosen, invitation and alliance buttons are
// pressed, transactions start and the window closes and opens again. Nothing may assert; after each step every roster category counts
// exactly the guild client's members of its rank, online and in all.
//
// Input: operations of a byte each with their values, until the input runs out. Indexes, ranks,
// kinds and GUIDs are drawn from small ranges and names from a short list, so that messages meet
// the records earlier ones made.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Chat/ChatModules.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Guild/GuildMsgTables.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildContext.h"
#include "Kx/Ui/Social/Guild/GuildTransaction.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgChannel.h"

namespace {

constexpr u32 MAX_OPS = 400;
const char16_t* const NAMES[] = {u"Rowan Ash", u"Ann", u"Bo", u"Cy", u"Alpha", u"Beta", u""};
constexpr u32 NAME_COUNT = sizeof(NAMES) / sizeof(NAMES[0]);

bool s_observer = false;

void Put32(std::vector<u8>* out, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        out->push_back((u8)(v >> (8 * i)));
}

// The fields from cmd to end as the decoder lays them out: a 4-byte slot for every unsigned
// field, a block's bytes, a text's units terminated within its field.
void Layout(const MsgDesc* cmd, const MsgDesc* end, FuzzReader& r, std::vector<u8>* out) {
    for (; cmd < end; ++cmd) {
        const u32 count = MSG_FIELD_COUNT_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
            case MSG_FIELD_UINT: {
                const u8 pick = r.Get<u8>();
                // Mostly small values (indexes, ranks, kinds), sometimes any within the width.
                const u32 v = pick < 200 ? pick % 8 : r.Get<u32>();
                Put32(out, count >= 4 ? v : v & ((1u << (8 * count)) - 1));
                break;
            }
            case MSG_FIELD_BLOCK: {
                const size_t at = out->size();
                out->resize(at + count, 0);
                (*out)[at] = r.Get<u8>() % 4;  // a few GUIDs only
                break;
            }
            case MSG_FIELD_WSTRING: {
                const u8 pick = r.Get<u8>();
                std::u16string text = NAMES[pick % NAME_COUNT];
                if (pick >= 200)
                    for (u32 n = r.Get<u8>() % count; n > 0; --n)
                        text += (char16_t)(r.Get<u16>() | 1);
                if (text.size() >= count)
                    text.resize(count - 1);
                for (u32 k = 0; k < count; ++k) {
                    const char16_t c = k < text.size() ? text[k] : 0;
                    out->push_back((u8)c);
                    out->push_back((u8)(c >> 8));
                }
                break;
            }
            default: abort();  // the family uses no other kind
        }
    }
}

void ServerMessage(FuzzReader& r) {
    const ProtoTable replies = GuildMsgReplies();
    const MsgSendRow& row = replies.rows[r.Get<u8>() % replies.count];
    std::vector<u8> record;
    Put32(&record, row.desc[0]);
    Layout(row.desc + 1, row.desc + row.count, r, &record);
    record.resize(record.size() + 16, 0);
    u32 count = 0;
    const ProtoHandler* handlers = GuildCliGetHandlers(&count);
    for (u32 i = 0; i < count; ++i)
        if (handlers[i].id == row.desc[0])
            handlers[i].handler(record.data(), nullptr);
}

// The window's navigation page and its roster's categories, when shown.
FrameId Nav(FrameId window) {
    const FrameId page = window ? FrameGetChild(window, GUILD_CHILD_PAGE) : 0;
    return page && FrameHasClass(page, GuildNavProc) ? page : 0;
}
FrameId Roster(FrameId window) {
    const FrameId nav = Nav(window);
    return nav ? CtlPageGetPageFrame(FrameGetChild(nav, GUILD_NAV_CHILD_PAGES), GUILD_PAGE_ROSTER) : 0;
}
FrameId Categories(FrameId window) {
    const FrameId roster = Roster(window);
    const FrameId list = roster ? FrameGetChild(roster, GUILD_ROSTER_CHILD_MEMBERS) : 0;
    return list ? CtlViewGetPage(FrameGetChild(list, GUILD_MEMBER_LIST_CHILD_VIEW)) : 0;
}

// Every category counts the guild client's members of its rank.
void CheckCounts(FrameId window) {
    const FrameId categories = Categories(window);
    if (!categories)
        return;
    u32 online[GUILD_RANKS] = {}, total[GUILD_RANKS] = {};
    u32 at = 0;
    while (GuildCliEnumMembers(&at)) {
        const GuildClient::Member* m = GuildCliGetMember(at - 1);
        ++total[m->rank];
        online[m->rank] += m->valueC != 0;
    }
    for (u32 rank = 0; rank < GUILD_RANKS; ++rank) {
        u32 counts[2] = {0, 0};
        if (const FrameId c = CtlFrameListGetItemFrameId(categories, rank))
            FrameSendMessage(c, GUILD_CATEGORY_MSG_GET_COUNTS, 0, (uintptr_t)counts);
        if (counts[0] != online[rank] || counts[1] != total[rank]) {
            fprintf(stderr, "rank %u: category counts %u of %u, the guild client %u of %u\n", rank, counts[0],
                    counts[1], online[rank], total[rank]);
            abort();
        }
    }
}

// A row of the roster, picked by the input.
FrameId PickRow(FrameId window, FuzzReader& r) {
    const FrameId categories = Categories(window);
    if (!categories)
        return 0;
    const u32 rank = r.Get<u8>() % GUILD_RANKS;
    const FrameId c = CtlFrameListGetItemFrameId(categories, rank);
    if (!c)
        return 0;
    const FrameId items = FrameGetChild(c, GUILD_CATEGORY_CHILD_ITEMS);
    const FrameId rows = CtlFrameListGetItemFrameId(items, GUILD_CATEGORY_ITEM_ROWS);
    FrameId row = 0;
    u32 code = 0;
    CtlFrameListGetItem(rows, CTL_FRAMELIST_FIRST, 0, &row, &code);
    for (u32 skip = r.Get<u8>() % 4; row && skip > 0; --skip) {
        const u32 before = code;
        row = 0;
        CtlFrameListGetItem(rows, CTL_FRAMELIST_AFTER, before, &row, &code);
    }
    return row;
}

void StartTransaction(FuzzReader& r) {
    const u32 type = 1 + r.Get<u8>() % (GUILD_TRANSACTIONS - 1);
    uintptr_t operand = 0;
    switch (type) {
        case GUILD_TRANSACTION_DISBAND:
        case GUILD_TRANSACTION_ALLIANCE_LEAVE:
        case GUILD_TRANSACTION_LEAVE: break;
        case GUILD_TRANSACTION_ALLIANCE_ACCEPT:
        case GUILD_TRANSACTION_JOIN_ACCEPT:
        case GUILD_TRANSACTION_DECLINE:
        case GUILD_TRANSACTION_JOIN_DECLINE:
        case GUILD_TRANSACTION_ALLIANCE_REMOVE: operand = r.Get<u8>() % 8; break;
        default: operand = (uintptr_t)NAMES[r.Get<u8>() % NAME_COUNT]; break;
    }
    GuildTransactionStart(type, operand, NAMES[r.Get<u8>() % NAME_COUNT]);
}

FrameId OpenWindow(FrameId root) {
    const FrameId window = FrameCreate(root, 0, 1, GuildProc, 0, u"Guild");
    FrameSetRect(window, {0, 0}, {600, 700});
    return window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    {
        s_observer = false;
        GmUiProcs procs{};
        procs.dropMenuProc = UiCtlDropMenuProc;
        procs.editProc = UiCtlEditProc;
        procs.missionIsObserver = [] { return s_observer; };
        GmSetUiProcs(&procs);
        ChatModuleProcs chat{};
        chat.missionGetCharName = []() -> const char16_t* { return u"Rowan Ash"; };
        ChatSetModuleProcs(&chat);
        GuildContextCreate();
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        FrameId window = OpenWindow(root);
        for (u32 n = 0; !r.Done() && n < MAX_OPS; ++n) {
            switch (r.Get<u8>() % 12) {
                case 0:
                case 1:
                case 2: ServerMessage(r); break;
                case 3: {  // an answer to a request, for an id near those given
                    const uintptr_t words[2] = {r.Get<u8>() % 12u, r.Get<u8>() % 32u};
                    FrameBroadcast(UI_MSG_GUILD_RESULT, (uintptr_t)words, 2);
                    break;
                }
                case 4: StartTransaction(r); break;
                case 5:
                    if (const FrameId nav = Nav(window)) {
                        const u32 page = r.Get<u8>() % GUILD_PAGES;
                        const FrameId pages = FrameGetChild(nav, GUILD_NAV_CHILD_PAGES);
                        FrameSendMessage(pages, CTLPAGE_MSG_SHOW_PAGE, page, 0);
                        FrameNotifyParent(pages, CTLPAGE_NOTIFY_SELECT, page, 0);
                    }
                    break;
                case 6:
                    TimeAdvance(r.Get<u16>() * 100u);
                    if (const FrameId roster = Roster(window)) {
                        FrameTimerMsg t{0, GUILD_ROSTER_TICK_SECONDS};
                        FrameMsgSend(FrameFromId(roster), FRAME_MSG_TIMER, (uintptr_t)&t, 0);
                    }
                    break;
                case 7:
                    if (const FrameId row = PickRow(window, r)) {
                        const FrameId menu = FrameGetChild(row, GUILD_MEMBER_CHILD_MENU);
                        if (menu)
                            FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, r.Get<u8>() % 21, 0);
                        if (const FrameId box = FrameGetChild(row, GUILD_MEMBER_CHILD_CONFIRM))
                            FrameNotifyParent(box, r.Get<u8>() & 1 ? 11 : 9, 0, 0);
                    }
                    break;
                case 8: {
                    const u8 pick = r.Get<u8>() % 4;
                    if (pick == 0) {
                        FrameDestroy(window);
                        window = OpenWindow(root);
                    } else if (pick == 1) {
                        GuildContextReset();
                    } else if (pick == 2) {
                        s_observer = !s_observer;
                    } else {
                        FrameLayoutPass();
                    }
                    break;
                }
                case 9: {  // an invitation list's row chosen and a button pressed
                    const FrameId nav = Nav(window);
                    const FrameId page = window ? FrameGetChild(window, GUILD_CHILD_PAGE) : 0;
                    const FrameId incoming =
                        nav ? CtlPageGetPageFrame(FrameGetChild(nav, GUILD_NAV_CHILD_PAGES), GUILD_PAGE_GUESTS) : page;
                    const u8 pick = r.Get<u8>();
                    const FrameId list = incoming ? FrameGetChild(incoming, pick & 1 ? GUILD_INCOMING_CHILD_GUEST_INVITES
                                                                                     : GUILD_INCOMING_CHILD_MEMBER_INVITES)
                                                  : 0;
                    if (list) {
                        const FrameId rows = FrameGetChild(list, GUILD_INVITATIONS_CHILD_LIST);
                        const u32 index = r.Get<u8>() % 6;
                        if (CtlFrameListGetItemFrameId(rows, index))
                            CtlFrameListSelectItem(rows, index);
                        const FrameId button =
                            FrameGetChild(list, pick & 2 ? GUILD_INVITATIONS_CHILD_ACCEPT : GUILD_INVITATIONS_CHILD_DECLINE);
                        if (FrameIsEnabled(button) && FrameIsShown(button))
                            FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
                    }
                    break;
                }
                case 10:  // the alliance page: a guild chosen, a button pressed, its box answered
                    if (const FrameId nav = Nav(window)) {
                        const FrameId page = CtlPageGetPageFrame(FrameGetChild(nav, GUILD_NAV_CHILD_PAGES), GUILD_PAGE_ALLIANCE);
                        const FrameId rows = FrameGetChild(page, GUILD_ALLIANCE_CHILD_LIST);
                        const u32 guild = r.Get<u8>() % 8;
                        if (CtlFrameListGetItemFrameId(rows, guild))
                            CtlFrameListSelectItem(rows, guild);
                        const FrameId button = FrameGetChild(page, GUILD_ALLIANCE_CHILD_REMOVE + r.Get<u8>() % 5);
                        if (button && FrameIsEnabled(button) && FrameIsShown(button))
                            FrameSendMessage(button, CTL_BTN_MSG_CLICK, 0, 0);
                        if (const FrameId box = FrameGetChild(page, GUILD_ALLIANCE_CHILD_CONFIRM))
                            FrameNotifyParent(box, r.Get<u8>() & 1 ? 11 : 9, 0, 0);
                    }
                    break;
                default: FrameLayoutPass(); break;
            }
            CheckCounts(window);
            TextBufferRecycle();
        }
        FrameDestroy(root);
        GuildContextDestroy();
        GuildCliReset();
        ChatSetModuleProcs(nullptr);
        GmSetUiProcs(nullptr);
    }
    FrameResetGlobals();
    return 0;
}

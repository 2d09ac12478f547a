// The vendor window under what the servers can send through the character client: service
// records of any service (0..31) with any counts, item ids, price factors, lot sizes and trader
// kinds, and the answers (refused, done, price lists, quotes, gold changes) with any number of
// words, in any order, while pages are added, tabs change, rows are chosen, the quantity box is
// typed into, buttons are pressed, confirmations answered and the window closes and opens again.
// Nothing may assert or touch memory it should not, and no page may have two transactions in
// flight: once a page has sent one (0x49, 0x4c), it sends no other before an answer for its
// service (0x100000B4, 0x100000B9) arrives. The player's character is controlled and alive, so
// that the requests go; with no game connection each is logged, which is how they are counted.
//
// Input: operations of a byte each with their values, until the input runs out. Item ids come
// from a small pool, some of them the player's goods of known values and flags, some unknown.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInt.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 MAX_OPS = 300;
constexpr u32 INVENTORY = 1, BAG = 11, BAG_ITEM = 100, BAG_SIZE = 16;
constexpr u32 ITEMS = 10, FIRST_ITEM = 10;
constexpr float FACTORS[] = {1.0f, 1.25f, 0.5f, 0.0f, -1.0f, 1e30f, 3.4e38f};
constexpr u32 PLAYER_AGENT = 9;

// The transactions sent since the last look, as the character client logged them for want of
// a game connection ("CharCli: request 0x49: no game connection").
std::vector<u32> s_sent;
void CountRequests(u32, const char16_t* text) {
    static const char16_t MARK[] = u"CharCli: request 0x";
    u32 n = 0;
    while (MARK[n] && text[n] == MARK[n])
        ++n;
    if (MARK[n])
        return;
    u32 id = 0;
    for (const char16_t* p = text + n; (*p >= u'0' && *p <= u'9') || (*p >= u'a' && *p <= u'f'); ++p)
        id = id * 16 + (u32)(*p <= u'9' ? *p - u'0' : *p - u'a' + 10);
    if (id == 0x49 || id == 0x4c)
        s_sent.push_back(id);
}

// The player's character in the agent engine's world, controlled by the client (0x20, 0x22).
void ControlPlayer() {
    AgentSetWorldDims(0, 0, 32768, 32768);
    u32 add[64] = {0x20, PLAYER_AGENT, CHAR_CLASS_PLAYER_BASE + 1, KX_AGENTDEF_CHAR, 1};
    const f32 place[] = {1000, 1000, 1, 0};
    memcpy(&add[5], &place[0], 8);   // position
    add[7] = 0;                       // plane
    memcpy(&add[8], &place[2], 8);   // direction
    add[10] = 1;                      // facing
    const f32 motion[] = {100, 1, 10};
    memcpy(&add[11], motion, sizeof motion);
    const u32 control[64] = {0x22, PLAYER_AGENT, 1};
    const AgentMsgTables tables = AgentMsgGetTables();
    for (u32 id : {0x20u, 0x22u})
        for (u32 i = 0; i < tables.recvCount; ++i)
            if (tables.recvRows[i].desc[0] == id)
                tables.recvRows[i].handler(id == 0x20 ? add : control, nullptr);
}

// The transactions each page has in flight, by its frame (a frame's id is not given again
// within an input).
struct Flights {
    std::map<FrameId, u32> services;  // the pages seen, with their services
    std::map<FrameId, u32> inFlight;

    // The pages of the window as they are now.
    void See(FrameId window, const std::vector<u32>& added) {
        const FrameId pages = window && FrameIsValid(window) ? FrameGetChild(window, 0) : 0;
        for (u32 code = 0; pages && code < added.size(); ++code)
            if (const FrameId page = CtlPageGetPageFrame(pages, code))
                services.emplace(page, added[code]);
    }
    // The transactions sent while the page acted are its own.
    void Sent(FrameId page) {
        if (page && services.count(page)) {
            u32& n = inFlight[page];
            n += (u32)s_sent.size();
            if (n > 1)
                abort();  // a second transaction while one is in flight
        }
        s_sent.clear();
    }
    void Answered(u32 service) {
        for (const auto& [page, s] : services)
            if (s == service)
                inFlight[page] = 0;
    }
};

// The items of the pool: values, flags (stackable, kept kinds) and quantities of their own;
// the first half lie in the player's bag.
void PutItems() {
    using namespace ItemClient;
    InventoryCreate(INVENTORY, 0);
    BagCreate(INVENTORY, ITEM_BAG_TYPE_BASIC, 0, BAG, BAG_SIZE, BAG_ITEM);
    const u32 values[ITEMS] = {0, 1, 10, 7, 0xFFFFFFFF, 5, 3, 1000, 2, 40};
    const u32 flags[ITEMS] = {0, 0x80000, 0, 0x10, 0x80000, 0x20000, 0, 0x80000, 0, 0};
    for (u32 i = 0; i < ITEMS; ++i) {
        const u32 id = FIRST_ITEM + i;
        SetGeneral({id, 1, 11, 0, 0, 0, 0, flags[i], values[i]});
        if (CItem* item = Find(id)) {
            item->internalFlags |= ITEM_INTERNAL_DETAIL;
            item->quantity = (u16)(1 + i * 3);
        }
        if (i < ITEMS / 2)
            ItemPut(INVENTORY, id, BAG, i);
    }
    GoldAdd(INVENTORY, 500, false);
}

u32 PickItem(FuzzReader& r) {
    const u8 b = r.Get<u8>();
    return b < 240 ? FIRST_ITEM + b % (ITEMS + 2) : b;  // two unknown ids past the pool, sometimes any
}

FrameId OpenWindow(FrameId root) {
    return FrameCreate(root, 0, 1, VnFrameProc, 0, u"Vendor");
}

FrameId PickPage(FrameId window, FuzzReader& r) {
    if (!window)
        return 0;
    return CtlPageGetPageFrame(FrameGetChild(window, 0), r.Get<u8>() % 4);
}

// A service record: the common words, then up to 8 of the service's own. The service of each
// page added goes to *added in the window's order.
void AddService(FrameId window, FuzzReader& r, std::vector<std::vector<u32>>& lists, std::vector<u32>* added) {
    std::vector<uintptr_t> words = {r.Get<u8>() % 32u, 5, r.Get<u8>(), r.Get<u8>() & 1u};
    const u8 shape = r.Get<u8>();
    std::vector<u32>& items = lists.emplace_back();
    for (u32 n = r.Get<u8>() % 24; n > 0; --n)
        items.push_back(PickItem(r));
    // The buy page's factor, count and ids; the traders' kind and lot size share words 4 and 5.
    words.push_back(shape & 1 ? std::bit_cast<u32>(FACTORS[r.Get<u8>() % std::size(FACTORS)]) : r.Get<u16>());
    // The character client's count is its list's (an id list never runs past it); without the
    // list any count.
    const u32 count = shape & 2 ? (u32)items.size() : r.Get<u8>() % 4u;
    words.push_back(shape & 4 ? std::min<u32>(count, (u32)items.size()) : count);
    words.push_back(shape & 4 ? (uintptr_t)items.data() : 0);
    words.resize(shape & 8 ? words.size() : 4 + (shape >> 4) % 3);
    VnServiceDesc desc;
    if (VnServiceRead(words.data(), words.size(), &desc) && window) {
        FrameSendMessage(window, VN_FRAME_MSG_ADD_SERVICE, (uintptr_t)&desc, 0);
        if (VnServicePage(desc.service))
            added->push_back(desc.service);
    }
}

void Answer(FuzzReader& r, Flights* flights) {
    static const u32 MSGS[] = {UI_MSG_INTERACT_VALUE, UI_MSG_SERVER_BYTE, UI_MSG_INT_LIST_PAIR, UI_MSG_SERVER_PAIR,
                               UI_MSG_ITEM_GOLD};
    const u32 msg = MSGS[r.Get<u8>() % std::size(MSGS)];
    std::vector<u32> ids, prices;
    for (u32 n = r.Get<u8>() % 20; n > 0; --n) {
        ids.push_back(PickItem(r));
        prices.push_back(r.Get<u8>());
    }
    // A list's count is its lists' length (the character client sends equal lists or none).
    const uintptr_t words[4] = {r.Get<u8>() % 20u, ids.size(), (uintptr_t)ids.data(), (uintptr_t)prices.data()};
    if (msg == UI_MSG_SERVER_PAIR) {
        const uintptr_t pair[2] = {PickItem(r), r.Get<u8>()};
        FrameBroadcast(msg, (uintptr_t)pair, r.Get<u8>() % 3);
        return;
    }
    const u32 count = r.Get<u8>() % 5;
    FrameBroadcast(msg, (uintptr_t)words, count);
    // Refused {service, error}, done {service}.
    if ((msg == UI_MSG_INTERACT_VALUE && count >= 2) || (msg == UI_MSG_SERVER_BYTE && count >= 1))
        flights->Answered((u32)words[0]);
}

void Click(FrameId page, FuzzReader& r) {
    if (!page)
        return;
    const FrameId child = FrameGetChild(page, r.Get<u8>() % 22);
    if (!child)
        return;
    switch (r.Get<u8>() % 5) {
        case 0: {  // a button pressed: the goods pages keep theirs at 0 and 1 (and 14 and 2, 3)
            static const u32 BUTTONS[] = {0, 1, 2, 3, 14};
            const FrameId button = FrameGetChild(page, BUTTONS[r.Get<u8>() % std::size(BUTTONS)]);
            if (button && FrameIsEnabled(button) && FrameIsShown(button) && FrameGetChild(page, 1))
                FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
            break;
        }
        case 1: FrameNotifyParent(child, DLGMSG_NOTIFY_BTN6 - (r.Get<u8>() & 2), 0, 0); break;  // accepted or declined
        case 2: {  // a row of a list chosen
            FrameId list = 0;
            FrameSendMessage(child, CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
            const u32 item = PickItem(r);
            if (list && CtlFrameListGetItemFrameId(list, item))
                if (const FrameId row = CtlFrameListGetItemFrameId(list, item))
                    FrameNotifyParent(row, VN_ITEM_NOTIFY_CLICK + (r.Get<u8>() & 1), 0, 0);
            break;
        }
        case 3: {  // the inventory pane's row, or the detail pane's quantity typed into
            FrameId row = 0;
            const u32 item = PickItem(r);
            // The pane: the child whose bag strip holds the equipment's button.
            if (FrameGetChild(FrameGetChild(child, 0), VN_GROUP_EQUIPPED))
                FrameSendMessage(child, VN_PANE_MSG_GET_ROW, item, (uintptr_t)&row);
            if (row)
                FrameNotifyParent(row, VN_ITEM_NOTIFY_CLICK + (r.Get<u8>() & 1), 0, 0);
            if (const FrameId box = FrameGetChild(child, 5 + (r.Get<u8>() & 1))) {
                if (const FrameId edit = FrameGetChild(box, VN_QUANTITY_CHILD_EDIT)) {
                    const char16_t text[4] = {(char16_t)(u'0' + r.Get<u8>() % 12), (char16_t)(u'0' + r.Get<u8>() % 10), 0, 0};
                    FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, 0);
                    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
                }
                if (const FrameId spinner = FrameGetChild(box, VN_QUANTITY_CHILD_SPINNER))
                    FrameNotifyParent(spinner, 6 + (r.Get<u8>() & 1), 0, 0);
            }
            break;
        }
        default: {
            // What the detail pane or the inventory pane tell the page (the lists tell only
            // of rows they hold, which the cases above choose).
            const bool buy = FrameGetChild(page, 6) != 0;
            const FrameId from = FrameGetChild(page, buy ? 4 : 2 + (r.Get<u8>() & 1));
            if (from)
                FrameNotifyParent(from, 6 + r.Get<u8>() % 5, 0, 0);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    {
        GmUiProcs procs{};
        procs.uiSoundPlay = [](u32) {};
        GmSetUiProcs(&procs);
        CharCliProcs charProcs{};
        charProcs.clockNow = [] { return 5000u; };
        charProcs.timerSchedule = [](void*, u32, void (*)(void*)) {};
        charProcs.timerCancel = [](void*) {};
        charProcs.itemGetQuantity = ItemCliGetQuantity;
        CharCliSetProcs(&charProcs);
        ControlPlayer();
        s_sent.clear();
        LogSinkAdd(CountRequests);
        Flights flights;
        std::vector<u32> added;
        PutItems();
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        FrameId window = OpenWindow(root);
        // The records' item lists live as long as the character client's would.
        std::vector<std::vector<u32>> lists;
        for (u32 n = 0; !r.Done() && n < MAX_OPS; ++n) {
            if (window && !FrameIsValid(window))
                window = 0;
            FrameId acting = 0;
            switch (r.Get<u8>() % 8) {
                case 0:
                case 1: AddService(window, r, lists, &added); break;
                case 2:
                case 3: Answer(r, &flights); break;
                case 4:
                case 5:
                    acting = PickPage(window, r);
                    Click(acting, r);
                    break;
                case 6:
                    if (window) {  // a tab change
                        const FrameId pages = FrameGetChild(window, 0);
                        FrameNotifyParent(pages, CTLPAGE_NOTIFY_SELECT, r.Get<u8>() % 4, 0);
                    }
                    break;
                default:
                    if (window && FrameIsValid(window))
                        FrameDestroy(window);
                    window = OpenWindow(root);
                    added.clear();
                    break;
            }
            flights.Sent(acting);
            if (window && !FrameIsValid(window)) {
                window = 0;
                added.clear();
            }
            flights.See(window, added);
            TextBufferRecycle();
        }
        FrameDestroy(root);
        LogSinkRemove(CountRequests);
        FrameResetGlobals();
        ItemCliReset();
        CharCliMapReset();
        AgentClearAll(1);
        CharCliSetProcs(nullptr);
        GmSetUiProcs(nullptr);
    }
    return 0;
}

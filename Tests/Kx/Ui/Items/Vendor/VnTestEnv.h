// The vendor pages against the item and character clients on the sandbox's game server: the
// player's character standing on the fake map as the controlled character (a vendor request goes
// only for a living one), the merchant's goods as the server describes them, service records as
// the character client broadcasts them, and the requests as the sandbox decoded them.
#pragma once

#include <bit>
#include <string>
#include <vector>

#include "Engine/Agent/Agent.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Agent/AgFixture.h"
#include "Tests/Kx/Ui/Items/ItemUiTestEnv.h"
#include "Tests/Support/MapFake.h"

namespace VnTest {

using namespace ItemUiTest;

// The merchant's goods (type 11, none in the player's bags): 50 of value 10, single; 51 of
// value 0; 52 of value 10, stackable; 53 of value 1, stackable; 54 of value 1, single.
constexpr u32 SINGLE = 50, FREE = 51, STACKABLE = 52, CHEAP_STACKABLE = 53, CHEAP_SINGLE = 54;
inline const char* const GOODS =
    "0x160 50 1 11 0 0 0 0 0 10 7 1 \"Lamp\"\n"
    "0x160 51 1 11 0 0 0 0 0 0 7 1 \"Pebble\"\n"
    "0x160 52 1 11 0 0 0 0 524288 10 7 1 \"Arrow\"\n"
    "0x160 53 1 11 0 0 0 0 524288 1 7 1 \"Nail\"\n"
    "0x160 54 1 11 0 0 0 0 0 1 7 1 \"Cup\"\n";
constexpr u32 MERCHANT = 77;

inline u32 s_now = 5000;

class VendorFixture : public ItemUiTest::Fixture {
public:
    CharCliProcs m_charProcs{};
    FrameId m_parent = 0;

    VendorFixture() {
        m_charProcs.clockNow = [] { return s_now; };
        m_charProcs.timerSchedule = [](void*, u32, void (*)(void*)) {};
        m_charProcs.timerCancel = [](void*) {};
        m_charProcs.mapGetRect = TestSupport::MapFakeGetRect;
        m_charProcs.itemGetQuantity = ItemCliGetQuantity;
        CharCliSetProcs(&m_charProcs);
        TestSupport::MapFakeInstall();
        s_notified.clear();
        s_pointerNotifies.clear();
        s_notifyWords = 0;
    }
    ~VendorFixture() override {
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        CharCliSetProcs(nullptr);
        AgentClearAll(1);
        TestSupport::MapFakeUninstall();
    }
    // The player's things and the goods; the player's character controlled and alive.
    void Arrive(const std::string& more = "") {
        Play(std::string(ROAD_THINGS) + GOODS + more);
        ASSERT_TRUE(AgentSetWorldDims(0, 0, 32768, 32768));
        AgTest::Add a;
        a.id = PLAYER_AGENT;
        a.defData = CHAR_CLASS_PLAYER_BASE + 1;
        a.x = 1000;
        a.y = 1000;
        ASSERT_EQ(AgTest::Deliver(a.Build()), 1u);
        ASSERT_EQ(AgTest::Deliver(AgTest::Msg(0x22).U(PLAYER_AGENT).U(1)), 1u);
        ASSERT_EQ(CharCliGetControlledAgent(), PLAYER_AGENT);
        m_parent = FrameCreate(m_root, 0, 1, ParentProc, 0, nullptr);
    }
    // Carried gold made exactly this (0x13f adds, 0x14e takes).
    void SetGold(u32 gold) {
        const u32 now = ItemCliGetGold();
        if (gold > now)
            More("0x13f 1 " + std::to_string(gold - now) + "\n");
        else if (gold < now)
            More("0x14e 1 " + std::to_string(now - gold) + "\n");
        ASSERT_EQ(ItemCliGetGold(), gold);
    }
    // A service record as the character client broadcasts it: service, partner, value, new
    // conversation, then the service's own words.
    static std::vector<uintptr_t> Record(u32 service, std::vector<uintptr_t> own = {}, u32 newDialog = 1) {
        std::vector<uintptr_t> w = {service, MERCHANT, 0, newDialog};
        w.insert(w.end(), own.begin(), own.end());
        return w;
    }
    static VnServiceDesc Desc(const std::vector<uintptr_t>& words) {
        VnServiceDesc d{};
        EXPECT_TRUE(VnServiceRead(words.data(), words.size(), &d));
        return d;
    }
    FrameId OpenPage(FrameProc proc, const std::vector<uintptr_t>& words, u32 child = 3) {
        const VnServiceDesc d = Desc(words);
        return FrameCreate(m_parent, 0, child, proc, (uintptr_t)&d, nullptr);
    }
    // A server answer the character client turns into 0x100000B9 {service} (0xcb) or
    // 0x100000B4 {service, error} (0xc5).
    void Done(u32 service) { More("0xcb " + std::to_string(service) + "\n"); }
    void Refused(u32 service, u32 error) { More("0xc5 " + std::to_string(service) + " " + std::to_string(error) + "\n"); }
    static FrameId ListOf(FrameId view) {
        FrameId list = 0;
        FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    static void Click(FrameId button) { FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, 0); }
    // The coded text of the frame's tooltip as it shows (a static tip's text), and where it
    // stands; empty when the frame has none.
    static std::u16string TipText(FrameId owner, FrameRect* rect = nullptr) {
        FrameTipSetActiveFrame(owner);
        FrameLayoutPass();
        const FrameId tip = FrameGetChild(0, FRAME_CHILD_TOOLTIP);
        std::u16string text;
        if (tip) {
            TArray<char16_t> coded;
            CtlTextMlGetCodedText(FrameGetChild(tip, 0), &coded);
            if (coded.Count())
                text.assign(coded.Ptr(), coded.Count() - 1);
            if (rect)
                *rect = FrameGetRect(tip);
        }
        FrameTipSetActiveFrame(0);
        return text;
    }
    // The requests the action sent that are vendor requests (0x49..0x4c), as the wire carried
    // them: the decoder keeps a list's room past its count as it was, so that room is cleared.
    template <class Action>
    std::vector<Cells> VendorRequests(Action action) {
        std::vector<Cells> out;
        for (Cells& c : SentBy(action))
            if (c[0] >= 0x49 && c[0] <= 0x4c)
                out.push_back(WireOnly(c));
        return out;
    }
    static Cells WireOnly(Cells c) {
        // The lists of each request: {cell of the count, cells of room, bytes per element}.
        struct List {
            u32 at, cells, bytes;
        };
        std::vector<List> lists;
        if (c[0] == 0x49 || c[0] == 0x4b) {
            const u32 first = c[0] == 0x4b ? 4 : 3;
            lists = {{first, 16, 4}, {first + 18, 16, 4}};
        } else if (c[0] == 0x4c) {
            lists = {{3, 16, 4}, {20, 4, 1}, {26, 16, 4}, {43, 4, 1}};
        }
        for (const List& l : lists) {
            if (l.at >= c.size())
                continue;
            const u32 used = c[l.at] * l.bytes;
            for (u32 b = used; b < l.cells * 4 && l.at + 1 + b / 4 < c.size(); ++b)
                c[l.at + 1 + b / 4] &= ~(0xFFu << (8 * (b % 4)));
        }
        return c;
    }
};

// The cells of a transaction of 0x4c, written field by field as the decoder lays the request
// out: the id; the service byte in a cell of its own; the gold given; the count and 16 ids of the
// items given; the count and 16 bytes (4 cells) of their quantities; the gold received; the count
// and 16 ids received; the count and 16 bytes of their quantities.
inline Cells Transact4c(u32 service, u32 giveGold, std::vector<u32> give, std::vector<u8> giveCounts, u32 getGold,
                        std::vector<u32> get, std::vector<u8> getCounts) {
    Cells c = {0x4c, service, giveGold};
    auto ids = [&](const std::vector<u32>& list) {
        c.push_back((u32)list.size());
        for (u32 i = 0; i < 16; ++i)
            c.push_back(i < list.size() ? list[i] : 0);
    };
    auto bytes = [&](const std::vector<u8>& list) {
        c.push_back((u32)list.size());
        for (u32 w = 0; w < 4; ++w) {
            u32 cell = 0;
            for (u32 b = 0; b < 4; ++b)
                if (w * 4 + b < list.size())
                    cell |= (u32)list[w * 4 + b] << (8 * b);
            c.push_back(cell);
        }
    };
    ids(give);
    bytes(giveCounts);
    c.push_back(getGold);
    ids(get);
    bytes(getCounts);
    return c;
}
// 0x49: the same without the quantities.
inline Cells Transact49(u32 service, u32 giveGold, std::vector<u32> give, u32 getGold, std::vector<u32> get) {
    Cells c = {0x49, service, giveGold};
    auto ids = [&](const std::vector<u32>& list) {
        c.push_back((u32)list.size());
        for (u32 i = 0; i < 16; ++i)
            c.push_back(i < list.size() ? list[i] : 0);
    };
    ids(give);
    c.push_back(getGold);
    ids(get);
    return c;
}

inline uintptr_t FactorWord(float f) {
    return std::bit_cast<u32>(f);
}

}  // namespace VnTest

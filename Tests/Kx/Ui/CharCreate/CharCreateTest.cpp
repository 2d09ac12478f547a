// The creation window on the game connection to the sandbox: its pages by state and the
// navigation, chapter 3 chosen on entry, the Create button following the context's ready value,
// the create step (the slot order and request 0x8a as the server decoded it), and the answers:
// the game server's new character (the security name, the selection asked of the
// authentication server, notification 8 with every field), a refusal (code 104's OK sends the
// same request again, its Cancel and other codes stay on the name page) and the authentication
// server's answer (1 and errors log out).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiNameCreator.h"
#include "Kx/Ui/Game/CharCreate/CharCreate.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Kx/Ui/CharCreate/CrTestEnv.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/ContentBuilder/CbSign.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/Sandbox/SbCreate.h"
#include "Tools/Sandbox/SbLogin.h"
#include "Tools/Sandbox/SbPortal.h"

namespace CharCreateTests {

using namespace CrTest;

namespace {

constexpr u32 WINDOW_CHILD = 3;
constexpr u32 VIEW_SLOT = 2;  // the slot the view frame says the new character stands in
constexpr u32 CLICKED = 6;

struct Heard {
    u32 notifyId;
    u32 key[4];
    std::u16string name;
    u32 mapId, summaryBytes;
    std::string summary;
};
std::vector<Heard> s_notified;

i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
    if (hdr.msgId == FRAME_MSG_NOTIFY && n->notifyId >= FRAME_NOTIFY_EX) {  // the window's own
        Heard h{n->notifyId, {}, {}, 0, 0, {}};
        if (n->notifyId == CHAR_CREATE_NOTIFY_CREATED && n->data) {
            const auto* r = reinterpret_cast<const UiCharacterRecord*>(n->data);
            memcpy(h.key, r->characterKey, sizeof h.key);
            h.name = r->name ? r->name : u"";
            h.mapId = r->mapId;
            h.summaryBytes = r->summaryBytes;
            h.summary.assign((const char*)r->summary, r->summaryBytes);
        }
        s_notified.push_back(h);
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 ViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == 77)
        return (i32)VIEW_SLOT;
    return FrameDefProc(hdr, wparam, lparam);
}

class CharCreateWindow : public Fixture {
protected:
    void SetUp() override {
        Connect();
        s_notified.clear();
        m_parent = FrameCreate(0, 0, 0, ParentProc, 0, nullptr);
        m_view = FrameCreate(0, 0, 0, ViewProc, 0, nullptr);
    }
    void TearDown() override {
        FrameDestroy(m_parent);
        FrameDestroy(m_view);
    }
    void Open(bool pvp, u32 style = 0) {
        const uintptr_t create[2] = {pvp ? 1u : 0u, m_view};
        m_window = FrameCreate(m_parent, style, WINDOW_CHILD, CharCreateProc, (uintptr_t)create, nullptr);
        ASSERT_TRUE(m_window);
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_window, id); }
    bool Shown(u32 id) const { return Child(id) && FrameIsShown(Child(id)); }
    void Click(u32 child) { FrameNotifyParent(Child(child), CLICKED, 0, 0); }
    // The server's item update that ends a wait.
    static void ItemUpdate() { FrameBroadcastWords(UI_MSG_ITEM_REPLACED, {0}); }
    void Type(const char16_t* text) {
        const FrameId entry = FrameGetChild(Child(CHAR_CREATE_CHILD_NAME), 1);
        const FrameId edit = FrameGetChild(entry, UI_NAME_CREATOR_CHILD_EDIT);
        for (const char16_t* c = text; *c; ++c) {
            const FrameKeyMsg key{*c, 0, 0};
            FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, (uintptr_t)&key, 0);
        }
    }
    // Walks to the name page and names the character.
    void ToNamePage(const char16_t* name) {
        for (u32 s = 0; s < CR_STATE_NAME; ++s)
            Click(CHAR_CREATE_CHILD_NEXT);
        ASSERT_TRUE(Shown(CHAR_CREATE_CHILD_NAME));
        Type(name);
    }
    std::vector<SbGcRequest> CreateRequests() { return RequestsOf(0x8a, 0); }
    static void Answer(u32 result) {
        const u32 record[2] = {result, 0};
        const ActAppMessage msg{0, GC_APP_PLAY_CHARACTER, sizeof record, record};
        FrameMsgBroadcast(FRAME_MSG_APP_MESSAGE, (uintptr_t)&msg, 0);
    }
    static void Created(const char16_t* name, u32 summaryBytes) {
        static const u8 key[16] = {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xCF};
        static u8 summary[1024];
        for (u32 i = 0; i < sizeof summary; ++i)
            summary[i] = (u8)(i * 7 + 1);
        FrameBroadcastWords(UI_MSG_CHAR_CREATED,
                            {(uintptr_t)key, (uintptr_t)name, 81, summaryBytes, (uintptr_t)summary});
    }

    FrameId m_parent = 0, m_view = 0, m_window = 0;
};

// The name the server decoded from 0x8a (units from offset 4 to the first zero) and the
// appearance word of its 8-byte block (the message's last 8 bytes: the word, then 0).
std::u16string NameOf(const SbGcRequest& r) {
    std::u16string name;
    for (size_t at = 4; at + 1 < r.msg.size(); at += 2) {
        const char16_t c = (char16_t)((u8)r.msg[at] | (u8)r.msg[at + 1] << 8);
        if (!c)
            break;
        name.push_back(c);
    }
    return name;
}
u32 WordOf(const SbGcRequest& r) {
    return r.msg.size() >= 8 ? r.Word((u32)r.msg.size() - 8) : 0;
}
u32 PadOf(const SbGcRequest& r) {
    return r.msg.size() >= 8 ? r.Word((u32)r.msg.size() - 4) : 1;
}

}  // namespace

TEST_F(CharCreateWindow, PagesFollowTheStatesAndChapterThreeIsChosenOnEntry) {
    Open(false);
    const std::vector<Sent> sent = Taken(8);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], (Sent{0x5f, 3, 1}));
    struct Visible {
        u32 state;
        std::vector<u32> shown, hidden;
    };
    const Visible states[] = {
        {0, {3, 10, 12, 14}, {7, 8, 6, 11, 13}},
        {1, {7, 12, 13, 14}, {3, 10, 11}},
        {2, {8, 12, 13, 14}, {7, 3}},
        {3, {12, 13, 14}, {8}},
        {4, {12, 13, 14}, {8}},
        {5, {6, 11, 13, 14}, {12, 10}},
    };
    for (const Visible& v : states) {
        SCOPED_TRACE(v.state);
        for (u32 c : v.shown)
            EXPECT_TRUE(Shown(c)) << c;
        for (u32 c : v.hidden)
            EXPECT_FALSE(Shown(c)) << c;
        Click(CHAR_CREATE_CHILD_NEXT);
    }
    // Back steps down; Cancel (state 0 only) tells UiGame and answers the cancel query.
    for (u32 s = 0; s < CR_STATE_NAME; ++s)
        Click(CHAR_CREATE_CHILD_PREV);
    EXPECT_TRUE(Shown(CHAR_CREATE_CHILD_CHAPTER));
    u32 cancelled = 7;
    FrameBroadcast(UI_MSG_QUERY_CHAR_CREATE_CANCELLED, (uintptr_t)&cancelled, 0);
    EXPECT_EQ(cancelled, 0u);
    Click(CHAR_CREATE_CHILD_CANCEL);
    FrameBroadcast(UI_MSG_QUERY_CHAR_CREATE_CANCELLED, (uintptr_t)&cancelled, 0);
    EXPECT_EQ(cancelled, 1u);
    ASSERT_EQ(s_notified.size(), 1u);
    EXPECT_EQ(s_notified[0].notifyId, (u32)CHAR_CREATE_NOTIFY_CANCELLED);
}

// The content's forms on a 1,024 x 768 screen: in state 4 the item colour group stands on the
// screen clear of the body-scale slider, each slot with its label inside it, one under another,
// and inside each slot the item image beside the dye picker; the head's ShowHead lies inside
// its slot, clear of both.
class CharCreateForms : public CharCreateWindow {
protected:
    void SetUp() override {
        CharCreateWindow::SetUp();
        const std::string path = m_dir.File("forms.txt");
        std::ofstream(path, std::ios::binary) << CbUiFormFile();
        FrameLoadFormFile(std::u16string(path.begin(), path.end()).c_str());
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        CharCreateWindow::TearDown();
        FrameFormsReset();
    }
    TestSupport::TempDir m_dir;
};

std::string Str(const FrameRect& r) {
    return "(" + std::to_string(r.x0) + ", " + std::to_string(r.y0) + ")-(" + std::to_string(r.x1) + ", " +
           std::to_string(r.y1) + ")";
}
bool HasArea(const FrameRect& r) {
    return r.x1 > r.x0 && r.y1 > r.y0;
}
bool Inside(const FrameRect& in, const FrameRect& out) {
    return in.x0 >= out.x0 && in.y0 >= out.y0 && in.x1 <= out.x1 && in.y1 <= out.y1;
}
bool Apart(const FrameRect& a, const FrameRect& b) {
    return a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
}

TEST_F(CharCreateForms, StateFourPlacesTheItemColourGroupAndItsSlots) {
    Open(false, FRAME_STYLE_FILL_PARENT);
    Taken(8);
    for (u32 s = 0; s < CR_STATE_BODY; ++s)
        Click(CHAR_CREATE_CHILD_NEXT);
    ASSERT_TRUE(Shown(CHAR_CREATE_CHILD_ITEM_COLOR));
    FrameLayoutPass();
    const FrameRect screen{0, 0, 1024, 768};
    const FrameRect group = FrameGetRect(Child(CHAR_CREATE_CHILD_ITEM_COLOR));
    EXPECT_TRUE(HasArea(group));
    EXPECT_TRUE(Inside(group, screen));
    EXPECT_TRUE(Apart(group, FrameGetRect(Child(CHAR_CREATE_CHILD_BODY_SCALE))));
    constexpr u32 SLOTS = 5, LABEL_FIRST = 5, SHOW_HEAD = 0, ICON = 1, COLORS = 2;
    std::vector<FrameRect> taken;
    for (u32 s = 0; s < SLOTS; ++s) {
        SCOPED_TRACE(s);
        const FrameId slotFrame = FrameGetChild(Child(CHAR_CREATE_CHILD_ITEM_COLOR), s);
        const FrameId label = FrameGetChild(Child(CHAR_CREATE_CHILD_ITEM_COLOR), LABEL_FIRST + s);
        ASSERT_TRUE(slotFrame && label);
        const FrameRect slot = FrameGetRect(slotFrame), text = FrameGetRect(label);
        for (const FrameRect& r : {slot, text}) {
            EXPECT_TRUE(HasArea(r));
            EXPECT_TRUE(Inside(r, group));
            for (const FrameRect& t : taken)
                EXPECT_TRUE(Apart(r, t));
            taken.push_back(r);
        }
        const FrameRect icon = FrameGetRect(FrameGetChild(slotFrame, ICON));
        const FrameRect colors = FrameGetRect(FrameGetChild(slotFrame, COLORS));
        EXPECT_TRUE(HasArea(icon) && Inside(icon, slot)) << Str(icon) << " in " << Str(slot);
        EXPECT_TRUE(HasArea(colors) && Inside(colors, slot)) << Str(colors) << " in " << Str(slot);
        EXPECT_TRUE(Apart(icon, colors));
        if (s == 0) {
            const FrameRect box = FrameGetRect(FrameGetChild(slotFrame, SHOW_HEAD));
            EXPECT_TRUE(HasArea(box) && Inside(box, slot)) << Str(box) << " in " << Str(slot);
            EXPECT_TRUE(Apart(box, icon) && Apart(box, colors));
        }
    }
}

TEST_F(CharCreateWindow, CreateSendsTheNameAndWordThenSelectsTheCreatedCharacter) {
    Open(false);
    Taken(8);
    ToNamePage(u"Wren Hollow");
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE))) << "the profession request still waits";
    ItemUpdate();
    ASSERT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
    Click(CHAR_CREATE_CHILD_CREATE);
    Flush();
    ASSERT_TRUE(WaitRequests(0x8a, 1, 0));
    const SbGcRequest request = CreateRequests()[0];
    EXPECT_EQ(NameOf(request), u"Wren Hollow");
    EXPECT_NE(WordOf(request), 0u);
    EXPECT_EQ(PadOf(request), 0u);
    // No character yet: the order is the new character's slot + 1 alone.
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), std::u16string(1, (char16_t)(VIEW_SLOT + 1)));
    EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_NAME)));

    Created(u"Wren Hollow", 40);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), u"Wren Hollow");
    EXPECT_TRUE(Child(CHAR_CREATE_CHILD_WAIT));
    u32 waiting = 0;
    FrameBroadcast(UI_MSG_QUERY_CHAR_CREATE_WAITING, (uintptr_t)&waiting, 0);
    EXPECT_EQ(waiting, 1u);
    Answer(0);
    EXPECT_FALSE(Child(CHAR_CREATE_CHILD_WAIT));
    ASSERT_EQ(s_notified.size(), 1u);
    const Heard& h = s_notified[0];
    EXPECT_EQ(h.notifyId, (u32)CHAR_CREATE_NOTIFY_CREATED);
    EXPECT_EQ(h.key[0], 0x030201C0u);
    EXPECT_EQ(h.key[3], 0xCF0E0D0Cu);
    EXPECT_EQ(h.name, u"Wren Hollow");
    EXPECT_EQ(h.mapId, 81u);
    ASSERT_EQ(h.summaryBytes, 40u);
    for (u32 i = 0; i < 40; ++i)
        EXPECT_EQ((u8)h.summary[i], (u8)(i * 7 + 1));
}

// A summary past 64 bytes is logged and kept as none (UiGame then decodes the defaults).
TEST_F(CharCreateWindow, ASummaryPastItsRoomIsDropped) {
    Open(false);
    Created(u"Wren Hollow", 1024);
    Answer(0);
    ASSERT_EQ(s_notified.size(), 1u);
    EXPECT_EQ(s_notified[0].summaryBytes, 0u);
}

TEST_F(CharCreateWindow, ARefusalBringsThePagesBackAndCode104TriesAgain) {
    Open(false);
    Taken(8);
    ToNamePage(u"Wren Hollow");
    ItemUpdate();
    Click(CHAR_CREATE_CHILD_CREATE);
    ASSERT_TRUE(WaitRequests(0x8a, 1, 0));
    FrameBroadcastWords(UI_MSG_CHAR_CREATE_FAILED, {104});
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_NAME)));
    ASSERT_TRUE(Child(CHAR_CREATE_CHILD_REFUSED));
    FrameNotifyParent(Child(CHAR_CREATE_CHILD_REFUSED), 6, 0, 0);  // OK
    ASSERT_TRUE(WaitRequests(0x8a, 2, 0));
    EXPECT_EQ(NameOf(CreateRequests()[1]), u"Wren Hollow");
    EXPECT_EQ(WordOf(CreateRequests()[1]), WordOf(CreateRequests()[0]));

    // Cancel of 104, and closing another code's box, stay on the name page.
    for (u32 code : {104u, 25u}) {
        FrameBroadcastWords(UI_MSG_CHAR_CREATE_FAILED, {code});
        FrameNotifyParent(Child(CHAR_CREATE_CHILD_REFUSED), code == 104 ? 7 : 6, 0, 0);
        EXPECT_TRUE(Shown(CHAR_CREATE_CHILD_NAME));
        EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_NAME)));
    }
    Settle(50);
    EXPECT_EQ(CreateRequests().size(), 2u);
    EXPECT_TRUE(s_notified.empty());
}

TEST_F(CharCreateWindow, TheAuthenticationAnswersOtherThanZeroLogOut) {
    for (u32 result : {1u, 7u}) {
        SCOPED_TRACE(result);
        s_notified.clear();
        Open(false);
        Created(u"Wren Hollow", 8);
        Answer(result);
        if (result != 1) {
            ASSERT_TRUE(Child(CHAR_CREATE_CHILD_AUTH_ERROR));
            EXPECT_TRUE(s_notified.empty());
            FrameNotifyParent(Child(CHAR_CREATE_CHILD_AUTH_ERROR), 6, 0, 0);
        }
        ASSERT_EQ(s_notified.size(), 1u);
        EXPECT_EQ(s_notified[0].notifyId, (u32)CHAR_CREATE_NOTIFY_LOGOUT);
        FrameDestroy(m_window);
    }
}

// The sandbox's creation session answers the creation request as a server would: the game
// server's new character (through the mission client to the window), added to the account of
// the session so that its next login lists it; the same name again is refused with code 25.
class CharCreateSession : public CharCreateWindow {
protected:
    static constexpr const char* EMAIL = "creator@thornvale.example";
    void SetUp() override {
        SbLoginAccount account;
        account.accountId[0] = 0xAA;  // the account the fixture's game session speaks for
        account.accountId[1] = 1;
        m_login.SetAccount(EMAIL, account);
        SbGameScript create;
        std::string fault;
        const std::string text = TestSupport::ReadFile(CbSourcePath("Tools/Sandbox/Road/Create.txt"));
        ASSERT_FALSE(text.empty());
        ASSERT_TRUE(SbGameScriptParse(text + ExtraScript(), &create, &fault)) << fault;
        m_sandbox.SetCreateScript(create);
        u32 count = 0;
        const ProtoHandler* handlers = MissionCliGetHandlers(&count);
        GcRowsSetHandlers(GC_ROWS_MISSION, handlers, count);
        handlers = CharCliGetHandlers(&count);
        GcRowsSetHandlers(GC_ROWS_CHAR, handlers, count);
        s_ready = 0;
        m_ready = FrameCreate(0, 0, 0, ReadyProc, 0, nullptr);
        FrameRegisterBroadcast(m_ready, UI_MSG_CHAR_CREATE_READY);
        CharCreateWindow::SetUp();
    }
    void TearDown() override {
        FrameDestroy(m_ready);
        CharCreateWindow::TearDown();
        Stop();
        GcRowsSetHandlers(GC_ROWS_MISSION, nullptr, 0);
        GcRowsSetHandlers(GC_ROWS_CHAR, nullptr, 0);
        CharCliMapReset();
    }
    static i32 ReadyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        if (hdr.msgId == UI_MSG_CHAR_CREATE_READY) {
            ++s_ready;
            return 0;
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
    // Lines the test adds to the road's creation script.
    virtual std::string ExtraScript() const { return {}; }
    // The profession the session last asked the server for, as the server reads it.
    u32 AskedProfession() {
        const std::vector<SbGcRequest> asked = RequestsOf(0x5f, 0);
        const u32 p = asked.empty() ? 0 : asked.back().Word(8);
        return p >= 1 && p <= 10 ? p : 1;
    }
    std::vector<std::u16string> ServerNames() {
        SbLoginAccount a;
        EXPECT_TRUE(m_login.Account(EMAIL, &a));
        std::vector<std::u16string> names;
        for (const SbLoginCharacter& c : a.characters)
            names.push_back(c.name);
        return names;
    }

    CSbPortal m_portal;
    CSbLogin m_login{&m_sandbox, &m_portal};
    CSbCreate m_create{&m_sandbox, &m_login};
    FrameId m_ready = 0;
    static inline u32 s_ready = 0;
};

TEST_F(CharCreateSession, TheServerCreatesTheCharacterOnItsAccount) {
    ASSERT_TRUE(Pump([] { return s_ready > 0; })) << "the creation instance never said it was ready";
    Open(false);
    // The profession request is answered with the creation agent's professions.
    ASSERT_TRUE(WaitRequests(0x5f, 1, 0));
    ToNamePage(u"Wren Hollow");
    ItemUpdate();
    Click(CHAR_CREATE_CHILD_CREATE);
    Flush();
    ASSERT_TRUE(Pump([this] { return Child(CHAR_CREATE_CHILD_WAIT) != 0; }))
        << "the game server's new character never reached the window";
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), u"Wren Hollow");
    EXPECT_EQ(ServerNames(), std::vector<std::u16string>{u"Wren Hollow"});
    Answer(0);
    ASSERT_EQ(s_notified.size(), 1u);
    EXPECT_EQ(s_notified[0].notifyId, (u32)CHAR_CREATE_NOTIFY_CREATED);
    EXPECT_EQ(s_notified[0].mapId, SB_CREATE_MAP);
    ASSERT_EQ(s_notified[0].summaryBytes, 37u);
    EXPECT_EQ(s_notified[0].summary[0], 6) << "a version-6 summary";
    u32 word = 0;
    memcpy(&word, s_notified[0].summary.data() + 8, 4);
    EXPECT_EQ(word, WordOf(CreateRequests()[0]));
    FrameDestroy(m_window);

    // The name again: refused, and the account keeps one character.
    Open(false);
    ToNamePage(u"wren hollow");
    ItemUpdate();
    Click(CHAR_CREATE_CHILD_CREATE);
    Flush();
    ASSERT_TRUE(Pump([this] { return Child(CHAR_CREATE_CHILD_REFUSED) != 0; }));
    EXPECT_EQ(ServerNames().size(), 1u);
    EXPECT_EQ(m_create.Created(), 1u);
}

// The profession's starter items reach the player inventory's equipment bag as the server
// equips them (the weapon and the torso piece), and a dye request for the torso's item slot
// comes back as that item in the colour asked for, the other items keeping theirs; a slot the
// server put nothing in stays empty.
TEST_F(CharCreateSession, TheServerEquipsTheStarterItemsAndDyesOnRequest) {
    ASSERT_TRUE(Pump([] { return s_ready > 0; })) << "the creation instance never said it was ready";
    Open(false);
    ASSERT_TRUE(WaitRequests(0x5f, 1, 0));
    SbStarterItem items[SB_STARTER_ITEMS];
    SbCreateStarterItems(AskedProfession(), items);
    auto worn = [](u32 slot) {
        u32 active = 0;
        return ItemCliHasInventory() ? ItemCliGetEquipped(ItemCliGetInventoryId(), slot, &active) : 0;
    };
    ASSERT_TRUE(Pump([&] {
        ItemUpdate();
        return worn(items[0].itemSlot) == items[0].id && worn(items[1].itemSlot) == items[1].id;
    })) << "the starter items were not equipped";
    EXPECT_EQ(worn(3), 0u);
    // 11 is no creation dye, so none of the window's own requests gives it.
    ItemCliSendDyeSlot(items[1].itemSlot, 11);
    ItemCliSendDyeSlot(3, 11);
    Flush();
    ASSERT_TRUE(Pump([&] {
        ItemUpdate();
        const ItemData* d = ItemCliGetData(items[1].id);
        return d && d->dyeColour == 11;
    })) << "the dyed item never came back";
    EXPECT_EQ(worn(3), 0u);
    const ItemData* weapon = ItemCliGetData(items[0].id);
    ASSERT_TRUE(weapon);
    EXPECT_NE(weapon->dyeColour, 11u);
    FrameDestroy(m_window);
}

// A creation script that answers the creation request with 0x18a {104} has it refused with that
// code: the window's refusal box, whose OK asks again with the same request, and no character is
// made on the account.
class CharCreateScriptedRefusal : public CharCreateSession {
protected:
    std::string ExtraScript() const override { return "on 0x8a send 0x18a 104\n"; }
};

TEST_F(CharCreateScriptedRefusal, Code104FromTheScriptIsRefusedAndOkAsksAgain) {
    ASSERT_TRUE(Pump([] { return s_ready > 0; })) << "the creation instance never said it was ready";
    Open(false);
    ASSERT_TRUE(WaitRequests(0x5f, 1, 0));
    ToNamePage(u"Wren Hollow");
    ItemUpdate();
    Click(CHAR_CREATE_CHILD_CREATE);
    Flush();
    ASSERT_TRUE(Pump([this] { return Child(CHAR_CREATE_CHILD_REFUSED) != 0; })) << "no refusal reached the window";
    FrameNotifyParent(Child(CHAR_CREATE_CHILD_REFUSED), 6, 0, 0);  // OK
    Flush();
    ASSERT_TRUE(WaitRequests(0x8a, 2, 0));
    EXPECT_EQ(NameOf(CreateRequests()[1]), u"Wren Hollow");
    EXPECT_EQ(WordOf(CreateRequests()[1]), WordOf(CreateRequests()[0]));
    EXPECT_TRUE(ServerNames().empty());
    EXPECT_EQ(m_create.Created(), 0u);
    EXPECT_TRUE(s_notified.empty());
    FrameDestroy(m_window);
}

}  // namespace CharCreateTests

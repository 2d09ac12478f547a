// The keys page on the drawing frame system, driven by keys pressed in its capture box and clicks
// on its buttons: what a bind, an unbind, the defaults and undo do to the stored key table (each
// change stored once, an unchanged table not at all), when the bind, defaults and undo buttons
// are offered, what the capture box does with Backspace and the unknown key, and a stored table
// whose entries are no actions.
#include <cstring>
#include <vector>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"

namespace {

constexpr u32 TEXT_NO_KEY = 1, TEXT_DELIVERS = 164, TEXT_UNBOUND = 165;

u32 s_stores = 0;

i32 RemapListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_KEY_REMAP)
        ++s_stores;
    return FrameDefProc(hdr, wparam, lparam);
}

std::u16string Coded(const char16_t* coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

class DlgKeyTest : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        PrefTest::Reload();
        memcpy(m_defaults, ConstKeyGetDefaults(), sizeof(m_defaults));
        // A bound key and the action it delivers, an unbound key and a second action.
        for (u32 k = 0; k < CONST_KEYS && !m_bound; ++k)
            if (m_defaults[k] >= CONST_KEY_FIRST) {
                m_bound = k;
                m_boundAction = m_defaults[k];
            }
        for (u32 k = 1; k < CONST_KEYS && !m_unbound; ++k)
            if (m_defaults[k] == k && k != KEY_BACKSPACE && k != KEY_UNKNOWN && k != KEY_ESCAPE && k != KEY_ENTER &&
                k != KEY_TAB)
                m_unbound = k;
        m_otherAction = m_boundAction == CONST_KEY_FIRST ? CONST_KEY_FIRST + 1 : CONST_KEY_FIRST;
        ASSERT_TRUE(m_bound && m_unbound);
        s_stores = 0;
        const FrameId listener = FrameCreate(root, 0, 900, RemapListenerProc, 0, u"listener");
        FrameRegisterBroadcast(listener, FRAME_MSG_KEY_REMAP);
    }
    void TearDown() override {
        DrawFixture::TearDown();
        PrefUnload();
    }
    void Store(const u32* keys) {
        PrefSetKeys(CONST_KEYS, keys);
        s_stores = 0;
    }
    void Open() {
        m_page = FrameCreate(root, 0, 1, DlgKeyProc, 0, u"Keys");
        FrameSetPosition(m_page, {ANCHOR_LEFT | ANCHOR_BOTTOM, 20, 20, 820, 620});
        Pass();
    }
    FrameId Child(u32 id) const { return FrameGetChild(m_page, id); }
    bool Enabled(u32 id) const { return FrameIsEnabled(Child(id)); }
    void SelectAction(u32 action) {
        FrameId list = 0;
        FrameSendMessage(Child(DLG_KEY_ACTIONS), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        CtlFrameListSelectItem(list, action);
        Pass();
    }
    // A key pressed and let go with the capture box focused.
    void Press(u32 key) {
        FrameSetFocus(Child(DLG_KEY_CAPTURE));
        FrameInputTest::Key(EVENT_KEY_DOWN, key);
        FrameInputTest::Key(EVENT_KEY_UP, key);
        Pass();
        Pass();
    }
    void Click(u32 id) {
        FrameSendMessage(Child(id), CTL_BTN_MSG_CLICK, 0, 0);
        Pass();
    }
    // The keys the key list shows, in its order.
    std::vector<u32> ListedKeys() const {
        std::vector<u32> keys;
        const FrameId list = Child(DLG_KEY_KEYS);
        for (u32 row = 0, n = CtlListGetRowCount(list); row < n; ++row) {
            CtlListItem item{};
            item.fieldMask = CtlListItem::FIELD_PARAM;
            item.index = row;
            FrameSendMessage(list, CTL_LIST_MSG_GET_ITEM, (uintptr_t)&item, 0);
            keys.push_back(item.param);
        }
        return keys;
    }
    std::vector<u32> KeysOf(u32 action) const {
        std::vector<u32> keys;
        for (u32 k = 0; k < CONST_KEYS; ++k)
            if (m_defaults[k] == action)
                keys.push_back(k);
        return keys;
    }
    // What child 7 shows, as coded text.
    std::u16string Delivers() const {
        TArray<char16_t> coded;
        FrameSendMessage(Child(DLG_KEY_CAPTURED_ACTION), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static std::u16string DeliversText(const char16_t* what) {
        return Coded(TextEncode(TEXT_DELIVERS, TEXT_PARAM_SEGMENT1, what, 0u));
    }
    bool StoredEquals(const u32* table) const { return !memcmp(PrefGetKeys(), table, sizeof(m_defaults)); }

    u32 m_defaults[CONST_KEYS] = {};
    u32 m_bound = 0, m_boundAction = 0, m_unbound = 0, m_otherAction = 0;
    FrameId m_page = 0;
};

// Binding a key that delivers another action moves it there, and each change is stored once:
// the bind, then undo back to the opening table; the defaults of a table already at its defaults
// store nothing.
TEST_F(DlgKeyTest, BindMovesTheKeyAndEveryChangeIsStoredOnce) {
    Store(m_defaults);
    Open();
    EXPECT_FALSE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_KEY_UNDO));
    SelectAction(m_otherAction);
    Press(m_bound);
    EXPECT_EQ(Delivers(), DeliversText(ConstKeyGetName(m_boundAction)));
    ASSERT_TRUE(Enabled(DLG_KEY_BIND));
    Click(DLG_KEY_BIND);
    EXPECT_EQ(PrefGetKeys()[m_bound], m_otherAction);
    EXPECT_EQ(s_stores, 1u);
    std::vector<u32> expected = KeysOf(m_otherAction);
    expected.push_back(m_bound);
    EXPECT_EQ(ListedKeys(), expected);
    EXPECT_EQ(Delivers(), Coded(TextEncodeId(TEXT_NO_KEY)));  // the box is empty again
    EXPECT_FALSE(Enabled(DLG_KEY_BIND));
    EXPECT_TRUE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_TRUE(Enabled(DLG_KEY_UNDO));
    // Gone from its old action's keys.
    SelectAction(m_boundAction);
    for (u32 k : ListedKeys())
        EXPECT_NE(k, m_bound);

    Click(DLG_KEY_UNDO);
    EXPECT_TRUE(StoredEquals(m_defaults));
    EXPECT_EQ(s_stores, 2u);
    EXPECT_EQ(ListedKeys(), KeysOf(m_boundAction));
    EXPECT_FALSE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_KEY_UNDO));
    // Nothing changes, nothing is stored.
    FrameEnable(Child(DLG_KEY_DEFAULTS), true);
    Click(DLG_KEY_DEFAULTS);
    EXPECT_EQ(s_stores, 2u);
}

// The bind button is offered only for a captured key other than the unknown one that does not
// already deliver the selected action; the unknown key is never captured.
TEST_F(DlgKeyTest, BindIsOfferedOnlyForAKeyThatWouldChange) {
    Store(m_defaults);
    Open();
    SelectAction(m_boundAction);
    EXPECT_FALSE(Enabled(DLG_KEY_BIND)) << "no key captured";
    EXPECT_EQ(Delivers(), Coded(TextEncodeId(TEXT_NO_KEY)));
    struct Case {
        const char* what;
        u32 key;
        bool offered;
    } cases[] = {
        {"unbound key", m_unbound, true},
        {"key bound to the selected action", m_bound, false},
    };
    for (const Case& c : cases) {
        Press(c.key);
        EXPECT_EQ(Enabled(DLG_KEY_BIND), c.offered) << c.what;
    }
    // The unknown key leaves the box as it was: still the bound key.
    Press(KEY_UNKNOWN);
    EXPECT_FALSE(Enabled(DLG_KEY_BIND));
    EXPECT_EQ(Delivers(), DeliversText(ConstKeyGetName(m_boundAction)));
    EXPECT_EQ(s_stores, 0u);
}

// Backspace empties a box that shows a key; in an empty box it is captured like any other key.
TEST_F(DlgKeyTest, BackspaceClearsThenCaptures) {
    Store(m_defaults);
    Open();
    SelectAction(m_otherAction);
    Press(m_unbound);
    EXPECT_EQ(DlgKeyCaptureGetKey(Child(DLG_KEY_CAPTURE)), m_unbound);
    EXPECT_EQ(Delivers(), DeliversText(TextEncodeId(TEXT_UNBOUND)));
    EXPECT_TRUE(Enabled(DLG_KEY_BIND));
    Press(KEY_BACKSPACE);
    EXPECT_EQ(DlgKeyCaptureGetKey(Child(DLG_KEY_CAPTURE)), DLG_KEY_NONE);
    EXPECT_EQ(Delivers(), Coded(TextEncodeId(TEXT_NO_KEY)));
    EXPECT_FALSE(Enabled(DLG_KEY_BIND));
    Press(KEY_BACKSPACE);
    EXPECT_EQ(DlgKeyCaptureGetKey(Child(DLG_KEY_CAPTURE)), (u32)KEY_BACKSPACE);
    const u32 backspace = m_defaults[KEY_BACKSPACE];
    EXPECT_EQ(Delivers(), DeliversText(backspace == KEY_BACKSPACE ? TextEncodeId(TEXT_UNBOUND)
                                                                   : ConstKeyGetName(backspace)));
    Click(DLG_KEY_BIND);
    EXPECT_EQ(PrefGetKeys()[KEY_BACKSPACE], m_otherAction);
}

// Unbinding the key selected in the list gives the key its own code back; the captured key's line
// then reads unbound. The buttons follow the table's equality with the defaults and with the
// table the page opened with.
TEST_F(DlgKeyTest, UnbindDefaultsAndUndoFollowTheirTables) {
    u32 opened[CONST_KEYS];
    memcpy(opened, m_defaults, sizeof(opened));
    opened[m_unbound] = m_boundAction;  // one change from the defaults
    Store(opened);
    Open();
    EXPECT_TRUE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_KEY_UNDO));
    SelectAction(m_boundAction);
    const std::vector<u32> listed = ListedKeys();
    ASSERT_FALSE(listed.empty());
    EXPECT_FALSE(Enabled(DLG_KEY_UNBIND));
    // The first row, clicked.
    const FrameRect rect = FrameGetRect(Child(DLG_KEY_KEYS));
    CtlTest::DrawFixture::Click(rect.x0 + 20, rect.y1 - 12);
    ASSERT_EQ(CtlListGetSelection(Child(DLG_KEY_KEYS)), 0u);
    EXPECT_TRUE(Enabled(DLG_KEY_UNBIND));
    const u32 key = listed[0];
    Click(DLG_KEY_UNBIND);
    EXPECT_EQ(PrefGetKeys()[key], key);
    EXPECT_EQ(ListedKeys(), std::vector<u32>(listed.begin() + 1, listed.end()));
    EXPECT_EQ(s_stores, 1u);
    EXPECT_TRUE(Enabled(DLG_KEY_UNDO));
    Press(key);
    EXPECT_EQ(Delivers(), DeliversText(TextEncodeId(TEXT_UNBOUND)));

    Click(DLG_KEY_DEFAULTS);
    EXPECT_TRUE(StoredEquals(m_defaults));
    EXPECT_EQ(s_stores, 2u);
    EXPECT_FALSE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_TRUE(Enabled(DLG_KEY_UNDO));
    EXPECT_EQ(ListedKeys(), KeysOf(m_boundAction));

    Click(DLG_KEY_UNDO);
    EXPECT_TRUE(StoredEquals(opened));
    EXPECT_EQ(s_stores, 3u);
    EXPECT_TRUE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_KEY_UNDO));
}

// A stored table whose entries are neither the key itself nor an action (another key's code, a
// code past the actions) shows those keys unbound; the table is written back corrected only with
// the player's next change.
TEST_F(DlgKeyTest, StoredEntriesThatAreNoActionsShowUnbound) {
    u32 stored[CONST_KEYS];
    memcpy(stored, m_defaults, sizeof(stored));
    stored[m_bound] = CONST_KEY_TERM + 2;
    stored[m_unbound] = m_bound;
    Store(stored);
    Open();
    EXPECT_EQ(s_stores, 0u);
    EXPECT_TRUE(StoredEquals(stored));
    SelectAction(m_otherAction);
    for (u32 key : {m_bound, m_unbound}) {
        Press(key);
        EXPECT_EQ(Delivers(), DeliversText(TextEncodeId(TEXT_UNBOUND))) << key;
    }
    Click(DLG_KEY_BIND);
    EXPECT_EQ(s_stores, 1u);
    u32 expected[CONST_KEYS];
    memcpy(expected, m_defaults, sizeof(expected));
    expected[m_bound] = m_bound;
    expected[m_unbound] = m_otherAction;
    EXPECT_TRUE(StoredEquals(expected));
}

}  // namespace

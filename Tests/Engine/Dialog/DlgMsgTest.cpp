// The message dialog through the frame system: its buttons by style, the notifications and the
// dialog closing itself after them (or staying), the check box, captions, the classes a derived
// dialog gives, the measured size, and the shared icon list closed when the event context quits.
#include <algorithm>
#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Gr/GrTexture.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Engine/Event/EvtTestSupport.h"

using namespace CtlTest;

namespace {

struct Raised {
    u32 id;
    u32 data;
    bool operator==(const Raised&) const = default;
};

i32 ButtonClass(const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
    return FrameDefProc(hdr, w, l);
}
i32 TextClass(const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
    return FrameDefProc(hdr, w, l);
}

// A dialog derived from the message dialog that gives its buttons and its text a class.
i32 DerivedProc(const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
    if (hdr.msgId == FRAME_MSG_GET_BASE) {
        *reinterpret_cast<GetBaseParams*>(w)->baseProc = DlgMsgProc;
    } else if (hdr.msgId == DLG_MSG_MSG_GET_CLASSES) {
        *reinterpret_cast<DlgMsgClasses*>(l) = {ButtonClass, TextClass};
        return 0;
    }
    return FrameDefProc(hdr, w, l);
}

class DlgMsgTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        FrameTest::E().handlers[root] = [this](const FrameMsgHeader& hdr, uintptr_t w, uintptr_t l) {
            if (hdr.msgId == FRAME_MSG_NOTIFY) {
                const auto* n = reinterpret_cast<NotifyParams*>(w);
                if (n->notifyId >= FRAME_NOTIFY_EX) {
                    raised.push_back({n->notifyId, (u32)n->data});
                    if (destroyOnNotify)
                        FrameDestroy(n->childFrameId);
                }
            }
            return FrameDefProc(hdr, w, l);
        };
    }
    FrameId Dialog(u32 style, const char16_t* message = nullptr, FrameProc proc = DlgMsgProc) {
        const DlgMsgCreate create{message};
        FrameId dlg = FrameCreate(root, style, 1, proc, (uintptr_t)&create, nullptr);
        FrameSetRect(dlg, {100, 100}, {400, 200});
        Pass();
        return dlg;
    }
    // The children 2 to 6 that exist, with their styles.
    static std::vector<std::pair<u32, u32>> Buttons(FrameId dlg) {
        std::vector<std::pair<u32, u32>> buttons;
        for (u32 id = DLG_MSG_CHILD_BTN2; id <= DLG_MSG_CHILD_BTN6; ++id)
            if (FrameId b = FrameGetChild(dlg, id))
                buttons.emplace_back(id, FrameTestStyles(b, 0x7FFF00u));
        return buttons;
    }
    static void Click(FrameId dlg, u32 childId) {
        FrameSendMessage(FrameGetChild(dlg, childId), CTL_BTN_MSG_CLICK, 0, 0);
    }
    std::vector<Raised> raised;
    bool destroyOnNotify = false;
};

TEST_F(DlgMsgTest, TheStylesChooseTheButtons) {
    using Row = std::vector<std::pair<u32, u32>>;
    struct Case {
        u32 style;
        Row buttons;
    };
    const Case cases[] = {
        {0, {{2, 0x226300}}},
        {0x1000, {{2, 0x226300}}},
        {0x8000, {{5, 0x226300}}},
        {0x8000 | 0x1000, {{2, 0x222300}, {5, 0x224300}}},
        {0x10000 | 0x4000 | 0x1000, {{2, 0x222300}, {4, 0x220300}, {6, 0x224300}}},
        {0x10000 | 0x4000, {{4, 0x222300}, {6, 0x224300}}},
        {0x10000 | 0x4000 | 0x8000 | 0x1000, {{2, 0x222300}, {5, 0x224300}}},  // the first row that applies
        {0x2000, {{2, 0x226300}, {3, 0x8300}}},                                 // and the check box
    };
    for (const Case& c : cases) {
        FrameId dlg = Dialog(c.style);
        EXPECT_EQ(Buttons(dlg), c.buttons) << std::hex << c.style;
        EXPECT_TRUE(FrameTestStyles(dlg, 0x30) == 0x30) << "a shaded pop-up";
        EXPECT_EQ(FrameGetChild(dlg, DLG_MSG_CHILD_ICON), 0u);
        FrameDestroy(dlg);
    }
    // An icon style adds the image control.
    FrameId dlg = Dialog(DLG_MSG_STYLE_ICON_1);
    EXPECT_NE(FrameGetChild(dlg, DLG_MSG_CHILD_ICON), 0u);
    // A caption for a button the dialog lacks does nothing.
    FrameSendMessage(dlg, DLG_MSG_MSG_SET_BTN6_TEXT, (uintptr_t)TextEncodeId(5), 0);
    EXPECT_EQ(FrameGetChild(dlg, DLG_MSG_CHILD_BTN6), 0u);
}

TEST_F(DlgMsgTest, ButtonsAndLinksNotifyThenTheDialogCloses) {
    struct Case {
        u32 style;
        u32 childId;
        u32 notifyId;
    };
    const Case cases[] = {
        {0, DLG_MSG_CHILD_BTN2, DLGMSG_NOTIFY_BTN2},
        {0x10000 | 0x4000 | 0x1000, DLG_MSG_CHILD_BTN4, DLGMSG_NOTIFY_BTN4},
        {0x8000, DLG_MSG_CHILD_BTN5, DLGMSG_NOTIFY_BTN5},
        {0x10000 | 0x4000, DLG_MSG_CHILD_BTN6, DLGMSG_NOTIFY_BTN6},
    };
    for (const Case& c : cases) {
        for (const bool stay : {false, true}) {
            raised.clear();
            FrameId dlg = Dialog(c.style | (stay ? (u32)DLG_MSG_STYLE_STAY_OPEN : 0u));
            Click(dlg, c.childId);
            EXPECT_EQ(raised, (std::vector<Raised>{{c.notifyId, 0}})) << c.childId;
            EXPECT_EQ(FrameIsValid(dlg) && !FrameIsDestroying(dlg), stay) << c.childId;
            if (FrameIsValid(dlg))
                FrameDestroy(dlg);
        }
    }
    // A link of the message notifies its id.
    raised.clear();
    FrameId dlg = Dialog(0);
    FrameNotifyParent(FrameGetChild(dlg, DLG_MSG_CHILD_TEXT), CTLTEXTML_NOTIFY_LINK_CLICK, 42, 0);
    EXPECT_EQ(raised, (std::vector<Raised>{{DLGMSG_NOTIFY_LINK, 42}}));
    EXPECT_FALSE(FrameIsValid(dlg) && !FrameIsDestroying(dlg));

    // A parent that destroys the dialog on the notification: nothing more happens.
    raised.clear();
    destroyOnNotify = true;
    dlg = Dialog(0);
    Click(dlg, DLG_MSG_CHILD_BTN2);
    Pass();
    EXPECT_EQ(raised, (std::vector<Raised>{{DLGMSG_NOTIFY_BTN2, 0}}));
    EXPECT_FALSE(FrameIsValid(dlg));
}

TEST_F(DlgMsgTest, TheCheckBoxNotifiesAndAnswers) {
    FrameId dlg = Dialog(DLG_MSG_STYLE_BTN_CHECK);
    Click(dlg, DLG_MSG_CHILD_CHECK);
    Click(dlg, DLG_MSG_CHILD_CHECK);
    EXPECT_EQ(raised, (std::vector<Raised>{{DLGMSG_NOTIFY_CHECK, 1}, {DLGMSG_NOTIFY_CHECK, 0}}));
    EXPECT_TRUE(FrameIsValid(dlg)) << "the check box does not close the dialog";
    // Checked by message: no notification; the query answers.
    raised.clear();
    FrameSendMessage(dlg, DLG_MSG_MSG_SET_CHECKED, 1, 0);
    u32 checked = 7;
    FrameSendMessage(dlg, DLG_MSG_MSG_IS_CHECKED, 0, (uintptr_t)&checked);
    EXPECT_EQ(checked, 1u);
    EXPECT_TRUE(raised.empty());
}

TEST_F(DlgMsgTest, ADerivedDialogGivesItsClasses) {
    FrameId dlg = Dialog(0x10000 | 0x4000 | 0x1000 | DLG_MSG_STYLE_BTN_CHECK, nullptr, DerivedProc);
    for (u32 id : {DLG_MSG_CHILD_BTN2, DLG_MSG_CHILD_CHECK, DLG_MSG_CHILD_BTN4, DLG_MSG_CHILD_BTN6})
        EXPECT_TRUE(FrameHasClass(FrameGetChild(dlg, id), ButtonClass)) << id;
    EXPECT_TRUE(FrameHasClass(FrameGetChild(dlg, DLG_MSG_CHILD_TEXT), TextClass));
    EXPECT_FALSE(FrameHasClass(FrameGetChild(dlg, DLG_MSG_CHILD_TEXT), ButtonClass));
    // Its buttons still close it.
    Click(dlg, DLG_MSG_CHILD_BTN6);
    EXPECT_EQ(raised, (std::vector<Raised>{{DLGMSG_NOTIFY_BTN6, 0}}));
    EXPECT_FALSE(FrameIsValid(dlg) && !FrameIsDestroying(dlg));
}

TEST_F(DlgMsgTest, AOneLineMessageMeasuresAtLeast330By130) {
    for (u32 style : {0u, 0x2000u | 0x40000u, 0x400000u}) {
        FrameId dlg = Dialog(style, CachedText(u"One line.", 7100 + style % 97));
        const FrameVec2 size = FrameMeasure(dlg, {1024, 768});
        EXPECT_GE(size.x, 330) << std::hex << style;
        EXPECT_GE(size.y, 130) << std::hex << style;
        FrameDestroy(dlg);
    }
}

// Buttons line up along the bottom from the right edge, each at least 120 wide; the message sits
// above them (14 units over the tallest) and 10 below the top, right of the icon (56 square and
// 10 apart) when there is one.
TEST_F(DlgMsgTest, TheButtonsLineUpFromTheRightUnderTheMessage) {
    FrameId dlg = Dialog(0x10000 | 0x4000 | 0x1000 | DLG_MSG_STYLE_ICON_0, CachedText(u"Text.", 7200));
    const FrameRect c = FrameGetClientRect(dlg);
    float right = c.x1, tallest = 0;
    for (u32 id : {DLG_MSG_CHILD_BTN2, DLG_MSG_CHILD_BTN4, DLG_MSG_CHILD_BTN6}) {
        const FrameRect b = FrameGetRect(FrameGetChild(dlg, id));
        EXPECT_FLOAT_EQ(b.x1, right) << id;
        EXPECT_FLOAT_EQ(b.y0, c.y0) << id;
        EXPECT_GE(b.x1 - b.x0, 120) << id;
        right = b.x0;
        tallest = std::max(tallest, b.y1 - b.y0);
    }
    const FrameRect icon = FrameGetRect(FrameGetChild(dlg, DLG_MSG_CHILD_ICON));
    EXPECT_FLOAT_EQ(icon.x0, c.x0);
    EXPECT_FLOAT_EQ(icon.y1, c.y1);
    EXPECT_FLOAT_EQ(icon.x1 - icon.x0, 56);
    EXPECT_FLOAT_EQ(icon.y1 - icon.y0, 56);
    const FrameRect text = FrameGetRect(FrameGetChild(dlg, DLG_MSG_CHILD_TEXT));
    EXPECT_FLOAT_EQ(text.x0, icon.x1 + 10);
    EXPECT_FLOAT_EQ(text.y1, c.y1 - 10);
    EXPECT_GE(text.y0, c.y0 + tallest + 14);
}

// The shared icon list: the dialogs keep a handle of their own, which the quit of the event
// context closes.
HFrameImageList s_list = nullptr;

void CreateWithIcons(const EvtHeader*, const void*) {
    DlgMsgSetImageList(s_list);
    DlgMsgSetImageList(s_list);  // registered once however often it is set
}

TEST_F(DlgMsgTest, TheSharedIconListClosesWhenTheContextQuits) {
    EvtTest::Fixture events;
    s_list = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {32, 32}, {128, 32}, u"ui/icons.tga", 3);
    u32 before = 0, chunks = 0;
    HandleGetCounts(&before, &chunks);
    EvtContext* c = EvtContextCreate(CreateWithIcons, 0, nullptr, nullptr);
    ASSERT_TRUE(c);
    u32 now = TimeGetMsSystem();
    EvtThreadRun(now, 1);
    u32 held = 0;
    HandleGetCounts(&held, &chunks);
    EXPECT_EQ(held, before + 1) << "one handle of the dialogs'";
    // An icon dialog shows the chosen image of the list.
    FrameId dlg = Dialog(DLG_MSG_STYLE_ICON_2);
    const FrameId icon = FrameGetChild(dlg, DLG_MSG_CHILD_ICON);
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(LayerModels(icon, CTL_IMAGE_LAYER).size(), 1u);
    FrameDestroy(dlg);
    Pass();
    HandleGetCounts(&held, &chunks);
    EvtQuit();
    EvtTest::RunUntilGone(&now, 16, 100);
    EXPECT_EQ(EvtContextCount(), 0u);
    u32 after = 0;
    HandleGetCounts(&after, &chunks);
    EXPECT_EQ(after, held - 1) << "the dialogs' handle closed";
    HandleClose(s_list);
}

}  // namespace

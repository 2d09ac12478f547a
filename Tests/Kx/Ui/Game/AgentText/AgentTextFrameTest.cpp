// The texts over agents on the real frame system, the fake world and transforms set by hand
// (view and projection the identity: a point (x, y, z) shows at (x / z, y / z), the view
// 1000 x 500): placement kept inside the view, hiding behind the camera, the avoidance's stacking
// recomputed each pass, hit tests and clicks, the names' fade, the bubble's time and filter,
// party labels, the floaters' lives and side-steps, and records refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Text/Text.h"
#include "Kx/Chat/ChatFilter.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Const/ConstFilterChat.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/UiWindowFixture.h"

namespace AgentTextFrameTestNs {

using TestSupport::GmFakeWorld;

constexpr u32 UI_W = 1000, UI_H = 500;
constexpr u32 PREF_NO_NAME_FADE = 60;

std::vector<std::vector<uintptr_t>> s_heard;
i32 Listener(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_GAME_SELECT) {
        const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
        s_heard.push_back({UI_MSG_GAME_SELECT, w[0], w[1]});
    } else if (hdr.msgId == UI_MSG_HOVER_AGENT) {
        s_heard.push_back({UI_MSG_HOVER_AGENT, wparam});
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class AgentTextFrameTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        FrameSetUiSize(UI_W, UI_H);
        view = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 6, FrameDefProc, 0, nullptr);
        listener = FrameCreate(Root(), FRAME_STYLE_HIDDEN, 7, Listener, 0, nullptr);
        FrameRegisterBroadcast(listener, UI_MSG_GAME_SELECT);
        FrameRegisterBroadcast(listener, UI_MSG_HOVER_AGENT);
        FrameLayoutPass();
        const FrameRect r = FrameGetClientRect(view);
        W = r.x1 - r.x0, H = r.y1 - r.y0;
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
        PrefSetFlag(PREF_NO_NAME_FADE, 1);
        s_heard.clear();
        AtInitialize();
    }
    void TearDown() override {
        DestroyRoot();
        AtShutdown();
        PrefUnload();
        UiWindowFixture::TearDown();
    }

    // An agent whose point (feet + 2 for a name) lies at depth 100 and shows at (sx, sy) of -1..1.
    void Agent(u32 agent, f32 sx, f32 sy, f32 depth = 100) {
        world.Place(agent, sx * depth, sy * depth, depth - 2);
    }
    // The screen point of a normalized one.
    FrameVec2 Screen(f32 sx, f32 sy) const { return {(sx + 1) / 2 * W, (sy + 1) / 2 * H}; }

    static void Decode(FrameId control, const char16_t* text) {
        FrameTextDecoded record{0, text};
        FrameMsgSend(FrameFromId(control), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
    }
    FrameId Name(u32 agent, const char16_t* name, const char16_t* desc = nullptr, bool clickable = false) {
        name16 = TextEncodeId(3001);
        const uintptr_t w[AT_NAME_WORDS] = {agent, 1, clickable, (uintptr_t)name16.c_str(), (uintptr_t)-3, 0, 0, 0,
                                            (uintptr_t)(desc ? name16.c_str() : nullptr), 0, 0};
        const FrameId frame = FrameCreate(view, 0x100, AT_RANGE_NAME + agent, AtNameProc, (uintptr_t)w, nullptr);
        Decode(FrameGetChild(frame, 0), name);
        if (desc)
            Decode(FrameGetChild(frame, 1), desc);
        return frame;
    }
    void Pass() {
        AtAvoidUpdate(0.05f);
        FrameLayoutPass();
    }
    // The text's object, in the class slot of its procedure.
    static CAtBase* Object(FrameId frame) {
        for (const ClassSlot& slot : FrameFromId(frame)->msg.m_classes)
            for (FrameProc proc : {AtNameProc, AtMonologProc, AtPartyProc, AtFloatProc, AtModelNumberProc, AtModelTextProc})
                if (slot.proc == proc)
                    return reinterpret_cast<CAtBase*>(slot.param);
        return nullptr;
    }
    // Where the text was placed (its frame is moved to the rectangle's corner).
    static FrameRect Rect(FrameId frame) { return Object(frame)->m_rect; }
    // The expected box of a name: its line measured, + 3; the rest of the frame hangs below.
    static FrameVec2 NameBox(FrameId frame) {
        const FrameVec2 line = FrameMeasure(FrameGetChild(frame, 0), {0, 0});
        return {line.x + 3, line.y + 3};
    }

    GrFake::ScopedDevice device;
    GmFakeWorld world;
    FrameId view = 0, listener = 0;
    f32 W = 0, H = 0;  // the view's size
    std::u16string name16;
};

// The art lies outside the manifests: the texts ask the download for all of it as they start,
// ahead of the background download (the five glyph sheets, the bubble, the name's marker and
// panel, the party icon).
TEST_F(AgentTextFrameTest, TheTextsAskForTheirArtAsTheyStart) {
    static std::vector<std::vector<u32>> s_asked;
    static u32 s_flags = 0;
    s_asked.clear();
    AtShutdown();
    UiModuleProcs modules{};
    modules.downloadRequestFiles = [](u32 count, const u32* ids, u32 flags) {
        s_asked.emplace_back(ids, ids + count);
        s_flags = flags;
    };
    UiSetModuleProcs(&modules);
    AtInitialize();
    UiSetModuleProcs(nullptr);
    ASSERT_EQ(s_asked.size(), 1u);
    std::vector<u32> asked = s_asked[0];
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<u32>{9125, 143005, 144538, 265565, 265566, 265567, 265568, 265569, 379423}));
    EXPECT_EQ(s_flags, 0x10u);
}

TEST_F(AgentTextFrameTest, PlacementKeepsTextsInsideTheViewSidewaysOnly) {
    Agent(1, 0, 0);
    Agent(2, 0.999f, 0);
    Agent(3, -0.999f, 0.999f);
    const FrameId centre = Name(1, u"Centre"), right = Name(2, u"Right edge"), left = Name(3, u"Left edge");
    Pass();
    const FrameVec2 box = NameBox(centre), at = Screen(0, 0);
    EXPECT_NEAR(Rect(centre).x0, at.x - box.x / 2, 1e-3);
    EXPECT_NEAR(Rect(centre).y0, at.y - box.y / 2, 1e-3);
    EXPECT_TRUE(FrameIsShown(centre));
    EXPECT_NEAR(Rect(right).x1, W - 1, 1e-3);
    EXPECT_NEAR(Rect(left).x0, 1, 1e-3);
    // No vertical clamp: the top-left one reaches over the view's top.
    EXPECT_GT(Rect(left).y1, H);
}

TEST_F(AgentTextFrameTest, BehindTheCameraHidesAndComesBackAtTheNewPlace) {
    Agent(1, 0, 0);
    const FrameId name = Name(1, u"Walker");
    Pass();
    EXPECT_TRUE(FrameIsShown(name));
    // Behind the camera, and exactly at its plane (x / 0 would be NaN).
    for (f32 z : {-10.0f, -2.0f}) {
        world.Place(1, 5, 5, z);
        Pass();
        EXPECT_FALSE(FrameIsShown(name)) << z;
        EXPECT_TRUE(Object(name)->m_flags & AT_FLAG_OFF_SCREEN);
        EXPECT_FALSE(std::isnan(Object(name)->m_anchor.x));
    }
    // Off the side of the view, then back at a new point.
    Agent(1, 1.5f, 0);
    Pass();
    EXPECT_FALSE(FrameIsShown(name));
    Agent(1, 0.5f, -0.5f);
    Pass();
    EXPECT_TRUE(FrameIsShown(name));
    const FrameVec2 at = Screen(0.5f, -0.5f), box = NameBox(name);
    EXPECT_NEAR(Rect(name).x0, at.x - box.x / 2, 1e-3);
    EXPECT_NEAR(Rect(name).y0, at.y - box.y / 2, 1e-3);
}

TEST_F(AgentTextFrameTest, OverlappingNamesStackAndTheStackIsRecomputedEachPass) {
    Agent(1, 0, 0);
    Agent(2, 0.01f, 0);
    Agent(3, -0.01f, 0.01f);
    const FrameId a = Name(1, u"First"), b = Name(2, u"Second"), c = Name(3, u"Third");
    Pass();
    // a and b at one height: a (first in) stays, b sits on its top; c's centre is the highest.
    const FrameVec2 at = Screen(0, 0), box = NameBox(a);
    EXPECT_NEAR(Rect(a).y0, at.y - box.y / 2, 1e-3);
    EXPECT_NEAR(Rect(b).y0, Rect(a).y1, 1e-3);
    EXPECT_NEAR(Rect(c).y0, Rect(b).y1, 1e-3);
    // b's agent walks away: nothing carries over, c comes down onto a.
    Agent(2, 0.8f, 0);
    Pass();
    EXPECT_NEAR(Rect(b).y0, at.y - NameBox(b).y / 2, 1e-3);
    EXPECT_NEAR(Rect(c).y0, Rect(a).y1, 1e-3);
}

TEST_F(AgentTextFrameTest, OnlyClickableTextsTakeTheMouseAndOnlyOnTheNameLine) {
    Agent(1, 0, 0);
    Agent(2, 0.5f, 0);
    Agent(3, -0.5f, 0);
    const FrameId plain = Name(1, u"Plain"), clickable = Name(2, u"Click", nullptr, true),
                  described = Name(3, u"Name", u"A much longer description line", true);
    Pass();
    auto hit = [](FrameId f, f32 x, f32 y) {
        const FrameRect r = FrameGetRect(f);
        u32 result = 7;
        FrameMsgHitTest msg{x, y, r.x1 - r.x0, r.y1 - r.y0, &result};
        FrameMsgSend(FrameFromId(f), FRAME_MSG_HIT_TEST, (uintptr_t)&msg, 0);
        return result;
    };
    const FrameRect cr = FrameGetRect(clickable), dr = FrameGetRect(described);
    EXPECT_EQ(hit(plain, 2, 2), 0u);
    EXPECT_EQ(hit(clickable, 1, 1), 1u);
    EXPECT_EQ(hit(clickable, cr.x1 - cr.x0 - 1, cr.y1 - cr.y0 - 1), 1u);
    // With the description shown: only above H - (line + 10) and left of line + 10.
    const FrameRect line = FrameGetRect(FrameGetChild(described, 0));
    const f32 lineW = line.x1 - line.x0, lineH = line.y1 - line.y0, h = dr.y1 - dr.y0;
    EXPECT_EQ(hit(described, 1, h - 1), 1u);
    EXPECT_EQ(hit(described, 1, 1), 0u);
    EXPECT_EQ(hit(described, lineW + 11, h - 1), 0u);
    EXPECT_EQ(hit(described, lineW + 9, h - lineH - 9), 1u);
    // A press selects the agent (a double click too), hovering highlights it; the plain name
    // does neither.
    FrameMouseMsg press{0, 1, 1, 1, 1, 1, 0};
    FrameMsgSend(FrameFromId(described), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    FrameMsgSend(FrameFromId(described), FRAME_MSG_MOUSE_FOCUS, 1, 0);
    FrameMsgSend(FrameFromId(described), FRAME_MSG_MOUSE_FOCUS, 0, 0);
    FrameMsgSend(FrameFromId(plain), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, 0);
    FrameMsgSend(FrameFromId(plain), FRAME_MSG_MOUSE_FOCUS, 1, 0);
    EXPECT_EQ(s_heard, (std::vector<std::vector<uintptr_t>>{
                           {UI_MSG_GAME_SELECT, 3, 3}, {UI_MSG_HOVER_AGENT, 3}, {UI_MSG_HOVER_AGENT, 0}}));
}

TEST_F(AgentTextFrameTest, NamesFadeWithTheCamerasDistanceUnlessThePlayerTurnsItOff) {
    f32 eye[3], target[3], fov;
    GmCamGetView(eye, target, &fov);
    const struct {
        f32 distance, opacity;
    } cases[] = {{500, 1}, {1000, 1}, {2000, 0.55f + 0.45f * (1 - 3.0f / 8)}, {3000, 0.55f}, {6000, 0.55f}};
    PrefSetFlag(PREF_NO_NAME_FADE, 0);
    for (const auto& c : cases) {
        world.Place(1, eye[0] + c.distance, eye[1], eye[2]);
        const FrameId name = Name(1, u"Far");
        EXPECT_NEAR(FrameGetOpacity(name), c.opacity, 1e-4) << c.distance;
        FrameDestroy(name);
    }
    // A place that is no number, as a server may send one, fades as the farthest.
    for (const f32 x : {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity()}) {
        world.Place(1, x, eye[1], -x);
        const FrameId name = Name(1, u"Lost");
        EXPECT_NEAR(FrameGetOpacity(name), 0.55f, 1e-4) << x;
        FrameDestroy(name);
    }
    world.Place(1, eye[0] + 3000, eye[1], eye[2]);
    const FrameId name = Name(1, u"Far");
    PrefSetFlag(PREF_NO_NAME_FADE, 1);
    const uintptr_t pref[2] = {PREF_NO_NAME_FADE, 1};
    FrameBroadcast(UI_MSG_PREF_FLAG_CHANGED, (uintptr_t)pref, 2);
    EXPECT_FLOAT_EQ(FrameGetOpacity(name), 1);
}

TEST_F(AgentTextFrameTest, ABubbleStaysForItsReadingTimeThenFades) {
    Agent(1, 0, 0);
    const std::u16string coded = TextEncodeId(3002);
    const uintptr_t w[AT_MONOLOG_WORDS] = {1, (uintptr_t)coded.c_str(), 0, 0};
    const FrameId bubble = FrameCreate(view, 0, AT_RANGE_MONOLOG + 1, AtMonologProc, (uintptr_t)w, nullptr);
    EXPECT_FALSE(FrameIsShown(bubble));
    Decode(FrameGetChild(bubble, 3), u"twenty characters!!!");
    EXPECT_TRUE(FrameIsShown(bubble));
    // 1 + 0.075 x 20 = 2.5 s, then a fade of 1 s.
    FrameTimersAdvance(2.45f);
    FrameContentUpdate(0.05f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(bubble), 1);
    FrameTimersAdvance(0.1f);
    for (int i = 0; i < 10; ++i)
        FrameContentUpdate(0.05f);
    ASSERT_TRUE(FrameIsValid(bubble));
    EXPECT_NEAR(FrameGetOpacity(bubble), 0.5f, 0.06f);
    for (int i = 0; i < 14; ++i) {
        FrameContentUpdate(0.05f);
        FrameLayoutPass();
    }
    EXPECT_FALSE(FrameIsValid(bubble));
}

TEST_F(AgentTextFrameTest, TheBubblesPanelCoversItsFrameWithTheTailInTheBottomBorder) {
    Agent(1, 0, 0);
    const std::u16string coded = TextEncodeId(3002);
    const uintptr_t w[AT_MONOLOG_WORDS] = {1, (uintptr_t)coded.c_str(), 0, 0};
    const FrameId bubble = FrameCreate(view, 0, AT_RANGE_MONOLOG + 1, AtMonologProc, (uintptr_t)w, nullptr);
    Decode(FrameGetChild(bubble, 3), u"A line to read");
    Pass();
    FrameContentUpdate(0.016f);
    const HGrModel* models = nullptr;
    ASSERT_EQ(FrameGetLayerModels(bubble, FRAME_LAYER_BACKGROUND, &models), 1u);
    // The background layer is in the frame's own units: the panel spans the whole frame, and
    // its lowest row of cells (the tail's) is the bottom border, under the client area.
    const FrameRect frame = FrameGetRect(bubble);
    const std::vector<CtlTest::Vertex> v = CtlTest::VerticesOf(models[0]);
    ASSERT_EQ(v.size(), (size_t)AT_BUBBLE_VERTICES);
    const CtlTest::Quad q = CtlTest::QuadOf(models[0]);
    EXPECT_FLOAT_EQ(q.rect.x0, 0);
    EXPECT_FLOAT_EQ(q.rect.y0, 0);
    EXPECT_NEAR(q.rect.x1, frame.x1 - frame.x0, 1e-3);
    EXPECT_NEAR(q.rect.y1, frame.y1 - frame.y0, 1e-3);
    EXPECT_FLOAT_EQ(v[2].y, 10);
    EXPECT_NEAR(FrameGetClientRect(bubble).y0 - frame.y0, 10, 1e-3);
}

// A word the built-in filter masks at level 3: the first path of the trie to a node that ends one.
bool FindWord(u32 first, u32 count, std::u16string* word) {
    for (u32 n = first; n < first + count && n < g_constFilterNodeCount; ++n) {
        word->push_back((char16_t)g_constFilterNodes[n].ch);
        if (g_constFilterNodes[n].action[2] != FILTER_ACTION_NONE && word->size() > 2)
            return true;
        if (word->size() < 16 && FindWord(g_constFilterNodes[n].firstChild, g_constFilterNodes[n].childCount, word))
            return true;
        word->pop_back();
    }
    return false;
}
std::u16string FilteredWord() {
    std::u16string word;
    return FindWord(0, g_constFilterRootCount, &word) ? word : u"";
}

TEST_F(AgentTextFrameTest, AFilterChangeRefiltersTheBubbleFromItsRawText) {
    const std::u16string word = FilteredWord();
    ASSERT_FALSE(word.empty());
    const std::u16string raw = u"say " + word + u" [Blade;77] now";
    std::u16string masked = raw;
    ChatFilterApply(masked.data(), 3);
    ASSERT_NE(masked, raw);
    Agent(1, 0, 0);
    const std::u16string coded = TextEncodeId(3002);
    const uintptr_t w[AT_MONOLOG_WORDS] = {1, (uintptr_t)coded.c_str(), 5000, 0};
    const FrameId bubble = FrameCreate(view, 0, AT_RANGE_MONOLOG + 1, AtMonologProc, (uintptr_t)w, nullptr);
    Decode(FrameGetChild(bubble, 3), raw.c_str());
    const auto shown = [&] {
        TArray<char16_t> text;
        FrameSendMessage(bubble, AT_MONOLOG_MSG_GET_TEXT, 0, (uintptr_t)&text);
        return std::u16string(text.Count() ? text.Ptr() : u"");
    };
    // What the bubble shows is what the cleaning gives of the raw text at each level.
    auto expect = [&](u32 level) {
        TArray<char16_t> t;
        t.SetCount((u32)raw.size() + 1);
        std::copy(raw.begin(), raw.end(), t.Ptr());
        t[(u32)raw.size()] = 0;
        AtMonologCleanText(&t, level, false);
        return std::u16string(t.Ptr());
    };
    const std::u16string atZero = expect(0), atThree = expect(3);
    EXPECT_EQ(atZero, u"say " + word + u" [Blade] now");
    EXPECT_NE(atThree, atZero);
    EXPECT_EQ(shown(), expect(PrefGetFilterMode()));
    FrameBroadcast(UI_MSG_CHAT_FILTER_CHANGED, 3, 0);
    EXPECT_EQ(shown(), atThree);
    // Back to 0: from the raw text again, not from the masked one.
    FrameBroadcast(UI_MSG_CHAT_FILTER_CHANGED, 0, 0);
    EXPECT_EQ(shown(), atZero);
}

TEST_F(AgentTextFrameTest, PartyLabelsShowANameForOneAndTheIconAndCountForMore) {
    world.Place(1, 0, 0, 98);
    world.Place(2, 20, 0, 98);
    world.playerAgents[11] = 1;
    world.playerAgents[12] = 2;
    const AtPartyCreate one{11, 1, AT_PARTY_COLOR_ONE}, three{12, 3, AT_PARTY_COLOR_MANY};
    const FrameId a = FrameCreate(view, 0x100, AT_RANGE_PARTY + 1, AtPartyProc, (uintptr_t)&one, nullptr);
    const FrameId b = FrameCreate(view, 0x100, AT_RANGE_PARTY + 2, AtPartyProc, (uintptr_t)&three, nullptr);
    EXPECT_TRUE(FrameGetChild(a, 5));
    EXPECT_FALSE(FrameGetChild(a, 6));
    EXPECT_FALSE(FrameGetChild(a, 4));
    EXPECT_FALSE(FrameGetChild(b, 5));
    ASSERT_TRUE(FrameGetChild(b, 6));
    const FrameId count = FrameGetChild(b, 4);
    ASSERT_TRUE(count);
    TArray<char16_t> coded;
    FrameSendMessage(count, CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncode(4, TEXT_PARAM_NUM1, 3u, 0u)));
    u32 color = 0;
    FrameSendMessage(count, CTLTEXT_MSG_GET_COLOR, 0, (uintptr_t)&color);
    EXPECT_EQ(color, 0xFF00FFFFu);
    EXPECT_EQ(Object(a)->m_flags & (AT_FLAG_CLICKABLE | AT_FLAG_ABOVE), (u32)(AT_FLAG_CLICKABLE | AT_FLAG_ABOVE));
    EXPECT_EQ(Object(b)->m_agent, 2u);
}

// ---- Floaters ------------------------------------------------------------------------------

class AgentTextFloatTest : public AgentTextFrameTest {
protected:
    FrameId Floater(FrameProc proc, std::initializer_list<uintptr_t> words) {
        uintptr_t w[AT_FLOAT_WORDS] = {};
        std::copy(words.begin(), words.end(), w);
        return FrameCreate(view, 0, AT_RANGE_FLOAT + (u32)w[0], proc, (uintptr_t)w, nullptr);
    }
    // Seconds until the frame goes, in steps of 1/20 s (at most 5 s).
    static f32 Life(FrameId frame) {
        f32 t = 0;
        const f32 step = 0.05f;
        while (FrameIsValid(frame) && t < 5) {
            FrameMsgSend(FrameFromId(frame), FRAME_MSG_RENDER, (uintptr_t)&step, 0);
            t += step;
        }
        return t;
    }

    std::u16string coded;
};

TEST_F(AgentTextFloatTest, TextFloatersLiveOneAndAQuarterOrTwoSeconds) {
    Agent(1, 0, 0);
    coded = TextEncodeId(3003);
    const FrameId fast = Floater(AtFloatProc, {1, 0, (uintptr_t)coded.c_str(), 0xFFFFFFFF, 0, 1});
    const FrameId slow = Floater(AtFloatProc, {1, 0, (uintptr_t)coded.c_str(), 0xFFFFFFFF, 0, 0});
    EXPECT_NEAR(Life(fast), 1.25f, 0.051f);
    EXPECT_NEAR(Life(slow), 2.0f, 0.051f);
}

TEST_F(AgentTextFloatTest, FloatersOfOneAgentSideStepToAlternateSides) {
    Agent(1, 0, 0);
    const FrameId a = Floater(AtModelNumberProc, {1, 0, 0, 0, 0, 0, 0, 0, 0, 120});
    const FrameId b = Floater(AtModelNumberProc, {1, 0, 0, 0, 0, 0, 0, 0, 0, 35});
    const FrameId c = Floater(AtModelNumberProc, {1, 0, 0, 0, 0, 0, 0, 0, 0, (uintptr_t)(u32)-8});
    const FrameRect ra = Object(a)->m_rect, rb = Object(b)->m_rect, rc = Object(c)->m_rect;
    EXPECT_FALSE(AtAvoidOverlap(ra, rb));
    EXPECT_FALSE(AtAvoidOverlap(ra, rc));
    EXPECT_FALSE(AtAvoidOverlap(rb, rc));
    // b and c on opposite sides of a.
    EXPECT_TRUE((rb.x0 >= ra.x1 && rc.x1 <= ra.x0) || (rb.x1 <= ra.x0 && rc.x0 >= ra.x1));
}

TEST_F(AgentTextFloatTest, AFloaterAfterOneNeverPlacedStepsRightByItsWidth) {
    // Agent 2 has no view: its number was never on screen.
    Floater(AtModelNumberProc, {2, 0, 0, 0, 0, 0, 0, 0, 0, 5});
    Agent(1, 0, 0);
    const FrameId b = Floater(AtModelNumberProc, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1234});
    const auto* number = static_cast<const CAtModelFloat*>(Object(b));
    // + 1234: five glyphs, 16 apart.
    EXPECT_FLOAT_EQ(number->m_modelWidth, 80);
    EXPECT_NEAR(number->m_offset.x, 80 * number->m_baseScale + 10, 1e-3);
}

TEST_F(AgentTextFloatTest, NumbersFollowTheirCurveAndEndWithIt) {
    Agent(1, 0, 0);
    const FrameId up = Floater(AtModelNumberProc, {1, 0, 0, 0, 0, 0, 0, 0, 0, 50});
    const FrameId down = Floater(AtModelNumberProc, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(static_cast<const CAtModelFloat*>(Object(up))->m_spline, AT_SPLINE_POSITIVE);
    EXPECT_EQ(static_cast<const CAtModelFloat*>(Object(down))->m_spline, AT_SPLINE_NOT_POSITIVE);
    const f32 step = 0.5f;
    FrameMsgSend(FrameFromId(down), FRAME_MSG_RENDER, (uintptr_t)&step, 0);
    const auto* d = static_cast<const CAtModelFloat*>(Object(down));
    const AtSpline& s = AtSplineGet(AT_SPLINE_NOT_POSITIVE);
    EXPECT_NEAR(d->m_offset.y, d->m_baseOffset.y + AtSplineEval(s.height.points, s.height.count, 0.5f, true) * d->m_baseScale,
                1e-3);
    EXPECT_NEAR(Life(up), 1.25f, 0.051f);
}

TEST_F(AgentTextFloatTest, ASkillIconOrNameLineWidensTheNumber) {
    Agent(1, 0, 0);
    UiIconInit();
    // +25 with the skill's icon: three glyphs (48) and the icon's 10 + 32.
    const FrameId icon = Floater(AtModelNumberProc, {1, 0, 0, 0, 0, 0, 12, AT_ICON_MODE_ICON, 0, 25});
    const auto* withIcon = static_cast<const CAtModelFloat*>(Object(icon));
    EXPECT_FLOAT_EQ(withIcon->m_modelWidth, 48 + 42);
    EXPECT_FLOAT_EQ(withIcon->m_modelHeight, 52);
    // The skill's name under it: as wide as the wider of the two, 20 below, centred.
    coded = TextEncodeId(3006);
    const FrameId named = Floater(AtModelNumberProc, {1, 0, (uintptr_t)coded.c_str(), 0, 3, 0, 12, AT_ICON_MODE_NAME_LINE, 0, 25});
    const FrameId line = FrameGetChild(named, 2);
    ASSERT_TRUE(line);
    const FrameVec2 size = FrameMeasure(line, {0, 0});
    const auto* withName = static_cast<const CAtModelFloat*>(Object(named));
    EXPECT_FLOAT_EQ(withName->m_modelWidth, std::max(48.0f, size.x));
    EXPECT_FLOAT_EQ(withName->m_modelHeight, 52 + size.y);
    FrameLayoutPass();
    const FrameRect r = FrameGetRect(line), f = FrameGetRect(named);
    // Frame positions are snapped to pixels.
    EXPECT_NEAR(r.y0 - f.y0, -20, 0.01);
    EXPECT_NEAR(r.x0 - f.x0, -(size.x - 48) / 2, 0.01);
    FrameDestroy(icon);
    FrameDestroy(named);
    UiIconShutdown();
}

TEST_F(AgentTextFloatTest, AModelTextWithoutItsDecodeStaysInvisibleUntilItsAgentsFloatersGo) {
    Agent(1, 0, 0);
    coded = TextEncodeId(3004);
    const FrameId text = Floater(AtModelTextProc, {1, 0, (uintptr_t)coded.c_str(), 0xFFFFFF00, 0});
    FrameTextCancelRequests(text);
    EXPECT_FALSE(FrameIsShown(text));
    EXPECT_FLOAT_EQ(Life(text), 5);
    EXPECT_FALSE(FrameIsShown(text));
    EXPECT_EQ(static_cast<const CAtModelFloat*>(Object(text))->m_spline, AT_SPLINE_MODEL_TEXT);
    FrameDestroy(text);
}

TEST_F(AgentTextFrameTest, RecordsPastTheAgentsRangeOrWithoutTheirTextAreRefused) {
    name16 = TextEncodeId(3001);
    const uintptr_t farAgent[AT_NAME_WORDS] = {AT_AGENT_RANGE, 1, 1, (uintptr_t)name16.c_str()};
    const uintptr_t noName[AT_NAME_WORDS] = {1, 1, 1, 0};
    const uintptr_t emptyName[AT_NAME_WORDS] = {1, 1, 1, (uintptr_t)u""};
    for (const uintptr_t* w : {farAgent, noName, emptyName}) {
        const FrameId f = FrameCreate(view, 0x100, AT_RANGE_NAME + 1, AtNameProc, (uintptr_t)w, nullptr);
        EXPECT_EQ(Object(f), nullptr);
        EXPECT_FALSE(FrameIsShown(f));
        Pass();
        FrameDestroy(f);
    }
    const uintptr_t floatFar[AT_FLOAT_WORDS] = {0xFFFFFFFF};
    for (FrameProc proc : {AtFloatProc, AtModelNumberProc, AtModelTextProc}) {
        const FrameId f = FrameCreate(view, 0, 5, proc, (uintptr_t)floatFar, nullptr);
        EXPECT_EQ(Object(f), nullptr);
    }
    const uintptr_t bubbleEmpty[AT_MONOLOG_WORDS] = {1, 0, 0, 0};
    EXPECT_EQ(Object(FrameCreate(view, 0, 6, AtMonologProc, (uintptr_t)bubbleEmpty, nullptr)), nullptr);
}

}  // namespace AgentTextFrameTestNs

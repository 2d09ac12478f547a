// The card chooser: its curve against a Catmull-Rom spline worked out in double precision, the
// scroll limits, the arrow keys over disabled cards, the pick that a disabled selected card
// hands on, the mouse's pick of the card under it (found where a pinhole camera worked out
// here sees the card's centre), and the captions: decoded in the interface's language, white on
// enabled cards and grey on disabled ones, and decoded again when the language changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Kx/Ui/Pregame/UiCardSelect.h"
#include "Tests/Support/DrawnTextRecorder.h"
#include "Tests/Support/FakeDownload.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TextFiles.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiCardSelectTests {

namespace {

struct Point {
    double x, y, z;
};

// The uniform Catmull-Rom segment through p1 and p2 (ends doubled), by its matrix form.
void ReferenceSpline(const std::vector<Point>& p, double t, Point* pos, Point* tan) {
    const size_t m = p.size();
    const double u = t * (double)(m - 1);
    const size_t i0 = (size_t)std::floor(u), i1 = (size_t)std::ceil(u);
    const Point& a = p[i0 ? i0 - 1 : 0];
    const Point& b = p[i0];
    const Point& c = p[i1];
    const Point& d = p[i1 + 1 < m ? i1 + 1 : i1];
    const double s = u - (double)i0, s2 = s * s, s3 = s2 * s;
    auto one = [&](double q0, double q1, double q2, double q3, double* out, double* slope) {
        *out = 0.5 * ((2 * q1) + (-q0 + q2) * s + (2 * q0 - 5 * q1 + 4 * q2 - q3) * s2 + (-q0 + 3 * q1 - 3 * q2 + q3) * s3);
        *slope = 0.5 * ((-q0 + q2) + 2 * (2 * q0 - 5 * q1 + 4 * q2 - q3) * s + 3 * (-q0 + 3 * q1 - 3 * q2 + q3) * s2);
    };
    one(a.x, b.x, c.x, d.x, &pos->x, &tan->x);
    one(a.y, b.y, c.y, d.y, &pos->y, &tan->y);
    one(a.z, b.z, c.z, d.z, &pos->z, &tan->z);
}

TEST(UiCardSelectGeometry, TheCurveIsACatmullRomSplineThroughItsPoints) {
    // The profession page's curve: eight places, a bulge of 0.988989.
    const UiCardSelectParams params{0.33296215f, 1.3f, 0, 0.988989f, 1.0f, 8};
    float fov, radius;
    UiCardSelectLens(params, 4.0f / 3.0f, &fov, &radius);
    MathVec3 points[UI_CARD_CURVE_POINTS_MAX];
    const u32 m = UiCardSelectCurvePoints(params, radius, points);
    ASSERT_EQ(m, 7u);
    // The ends lie at depth curveNear, half the card and half the radius out; the middle bulges.
    const double e = 0.5 * 0.33296215 + 0.5 * radius;
    EXPECT_NEAR(points[0].x, -e, 1e-5);
    EXPECT_NEAR(points[6].x, e, 1e-5);
    EXPECT_NEAR(points[3].z, 0.988989 * e, 1e-5);
    std::vector<Point> ref;
    for (u32 k = 0; k < m; ++k)
        ref.push_back({points[k].x, points[k].y, points[k].z});
    for (double t = 0; t <= 1.0; t += 1.0 / 64) {
        MathVec3 pos, tan;
        UiCardSelectCurvePoint(points, m, (float)t, &pos, &tan);
        Point p, d;
        ReferenceSpline(ref, t, &p, &d);
        EXPECT_NEAR(pos.x, p.x, 1e-5) << t;
        EXPECT_NEAR(pos.z, p.z, 1e-5) << t;
        EXPECT_NEAR(tan.x, d.x, 1e-4) << t;
        EXPECT_NEAR(tan.z, d.z, 1e-4) << t;
    }
}

TEST(UiCardSelectGeometry, TheLensAndTheScroll) {
    const UiCardSelectParams cards{0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
    float fov, radius;
    UiCardSelectLens(cards, 4.0f / 3.0f, &fov, &radius);
    EXPECT_FLOAT_EQ(radius, 2);
    EXPECT_FLOAT_EQ(fov, UI_CARD_FOV_WIDE);
    // A frame so wide that the cards' height (with room, 0.48) sets the lens.
    UiCardSelectLens(cards, 8, &fov, &radius);
    EXPECT_NEAR(radius, 8 * 0.48, 1e-5);
    EXPECT_NEAR(fov, 2 * std::atan(8 * 0.48 * 0.3836635), 1e-5);

    struct Row {
        u32 n, v;
        float limit;  // negative: never scrolls
    } rows[] = {
        {3, 5, -1}, {2, 5, -1}, {4, 8, -1}, {5, 5, (2 - 0.5f) / 4}, {10, 8, (4.5f - 2) / 7},
    };
    for (const Row& r : rows) {
        const float limit = UiCardSelectScrollLimit(r.n, r.v);
        if (r.limit < 0) {
            EXPECT_LT(limit, 0) << r.n << " cards, " << r.v << " places";
        } else {
            EXPECT_FLOAT_EQ(limit, r.limit) << r.n << " cards, " << r.v << " places";
        }
    }
    // Cards centred on the curve: the middle of an odd row at t = 0.5, neighbours a place apart.
    EXPECT_FLOAT_EQ(UiCardSelectParam(1, 3, 5, 0), 0.5f);
    EXPECT_FLOAT_EQ(UiCardSelectParam(2, 3, 5, 0) - UiCardSelectParam(1, 3, 5, 0), 0.25f);
}

// What the chooser tells its page.
std::vector<UiCardNotice>& Picks() {
    static std::vector<UiCardNotice> picks;
    return picks;
}
std::vector<UiCardNotice>& DisabledClicks() {
    static std::vector<UiCardNotice> clicks;
    return clicks;
}
i32 CardPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.notifyId == UI_CARD_NOTIFY_PICKED)
            Picks().push_back(*reinterpret_cast<const UiCardNotice*>(n.data));
        if (n.notifyId == UI_CARD_NOTIFY_DISABLED)
            DisabledClicks().push_back(*reinterpret_cast<const UiCardNotice*>(n.data));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiCardSelectKeys : public UiWindowFixture {
protected:
    void SetUp() override {
        Picks().clear();
        DisabledClicks().clear();
        SetRootProc(CardPageProc);
        UiWindowFixture::SetUp();
        static const UiCardSelectParams params{0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
        m_cards = FrameCreate(Root(), 0, 1, UiCardSelectProc, (uintptr_t)&params, nullptr);
        for (u32 i = 0; i < 4; ++i) {
            const UiCardAdd add{i != 2, nullptr, {0, 0, 1, 1}};
            FrameSendMessage(m_cards, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
        }
    }
    void Key(u32 key) {
        const FrameKeyMsg msg{key, 0, 0};
        FrameMsgSend(FrameFromId(m_cards), FRAME_MSG_KEY_DOWN, (uintptr_t)&msg, 0);
    }
    u32 Selected() const {
        u32 selected = 0;
        FrameSendMessage(m_cards, UI_CARD_MSG_GET_SELECTED, 0, (uintptr_t)&selected);
        return selected;
    }
    FrameId m_cards = 0;
};

// Right and Up go forward, Left and Down back, past disabled cards and round the ends; with
// nothing selected they start past the far end.
TEST_F(UiCardSelectKeys, ArrowsSkipDisabledCardsAndWrap) {
    constexpr u32 DOWN = 28, LEFT = 29, RIGHT = 30, UP = 31;
    EXPECT_EQ(Selected(), UI_CARD_NONE);
    struct Step {
        u32 key, selected;
    } steps[] = {{RIGHT, 0}, {UP, 1}, {RIGHT, 3}, {RIGHT, 0}, {LEFT, 3}, {DOWN, 1}};
    for (const Step& s : steps) {
        Key(s.key);
        EXPECT_EQ(Selected(), s.selected) << "key " << s.key;
        ASSERT_FALSE(Picks().empty());
        EXPECT_EQ(Picks().back().index, s.selected);
        EXPECT_EQ(Picks().back().word, 0u) << "keys never activate";
    }
    // A silent selection tells nothing; nothing selected and Left starts at the last card.
    const size_t picks = Picks().size();
    FrameSendMessage(m_cards, UI_CARD_MSG_SELECT, UI_CARD_NONE, 0);
    EXPECT_EQ(Picks().size(), picks);
    Key(LEFT);
    EXPECT_EQ(Selected(), 3u);
}

// Disabling the selected card picks the next enabled one; with none enabled the pick stays.
TEST_F(UiCardSelectKeys, DisablingTheSelectedCardMovesThePick) {
    FrameSendMessage(m_cards, UI_CARD_MSG_SELECT, 1, 0);
    FrameSendMessage(m_cards, UI_CARD_MSG_DISABLE, 1, 0);
    EXPECT_EQ(Selected(), 3u) << "card 2 is disabled";
    ASSERT_EQ(Picks().size(), 1u);
    for (u32 card : {0u, 3u})
        FrameSendMessage(m_cards, UI_CARD_MSG_DISABLE, card, 0);
    EXPECT_EQ(Selected(), 3u);
    FrameSendMessage(m_cards, UI_CARD_MSG_ENABLE, 2, 0);
    Key(30);
    EXPECT_EQ(Selected(), 2u);
}

// Three cards of the select screen's size, the middle one disabled, on a frame of 800 x 600
// after their fade-in: a click where a card's centre shows picks it (a double click activates),
// a click on the disabled card reports it, a click beside the cards picks nothing.
class UiCardSelectMouse : public UiCardSelectKeys {
protected:
    static constexpr float FRAME_W = 800, FRAME_H = 600;
    void SetUp() override {
        Picks().clear();
        DisabledClicks().clear();
        SetRootProc(CardPageProc);
        UiWindowFixture::SetUp();
        m_cards = FrameCreate(Root(), 0, 1, UiCardSelectProc, (uintptr_t)&s_params, nullptr);
        for (u32 i = 0; i < 3; ++i) {
            const UiCardAdd add{i != 1, nullptr, {0, 0, 1, 1}};
            FrameSendMessage(m_cards, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
        }
        const FrameMsgLayout layout{FRAME_W, FRAME_H, {0, 0, FRAME_W, FRAME_H}};
        FrameMsgSend(FrameFromId(m_cards), FRAME_MSG_LAYOUT, (uintptr_t)&layout, 0);
        for (u32 frame = 0; frame < 240; ++frame) {
            const float seconds = 1.0f / 60;
            FrameMsgSend(FrameFromId(m_cards), FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0);
        }
    }
    void Click(float x, float y, bool twice) {
        const FrameMouseMsg mouse{0, twice ? 1u : 0u, x, y, 1, MOUSE_FLAG_LEFT, 0};
        FrameMsgSend(FrameFromId(m_cards), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
    }
    // Where the centre of card i shows: its place on the curve seen through a pinhole at the
    // chooser's eye with the layout's horizontal field of view.
    static void CardCentre(u32 i, float* x, float* y) {
        float fov, radius;
        UiCardSelectLens(s_params, FRAME_W / FRAME_H, &fov, &radius);
        MathVec3 points[UI_CARD_CURVE_POINTS_MAX];
        const u32 m = UiCardSelectCurvePoints(s_params, radius, points);
        MathVec3 at, tangent;
        UiCardSelectCurvePoint(points, m, UiCardSelectParam(i, 3, s_params.visibleCards, 0), &at, &tangent);
        const double depth = at.z - (double)UI_CARD_EYE_Z, tanHalf = std::tan(fov / 2.0);
        const double nx = at.x / (depth * tanHalf), ny = at.y / (depth * tanHalf * FRAME_H / FRAME_W);
        *x = (float)((nx + 1) / 2 * FRAME_W);
        *y = (float)((1 - ny) / 2 * FRAME_H);
    }
    static constexpr UiCardSelectParams s_params{0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
};

TEST_F(UiCardSelectMouse, AClickPicksTheCardUnderThePointer) {
    float x, y;
    CardCentre(0, &x, &y);
    EXPECT_LT(x, FRAME_W / 2) << "the first card stands left of the middle";
    Click(x, y, false);
    ASSERT_EQ(Picks().size(), 1u);
    EXPECT_EQ(Picks()[0].index, 0u);
    EXPECT_EQ(Picks()[0].word, 0u);
    EXPECT_EQ(Selected(), 0u);
    CardCentre(2, &x, &y);
    Click(x, y, true);
    ASSERT_EQ(Picks().size(), 2u);
    EXPECT_EQ(Picks()[1].index, 2u);
    EXPECT_EQ(Picks()[1].word, 1u) << "a double click activates";

    CardCentre(1, &x, &y);
    EXPECT_NEAR(x, FRAME_W / 2, 1);
    Click(x, y, false);
    EXPECT_EQ(Picks().size(), 2u) << "a disabled card is not picked";
    ASSERT_EQ(DisabledClicks().size(), 1u);
    EXPECT_EQ(DisabledClicks()[0].index, 1u);

    Click(8, 8, false);
    Click(FRAME_W / 2, FRAME_H - 8, false);
    EXPECT_EQ(Picks().size(), 2u);
    EXPECT_EQ(DisabledClicks().size(), 1u);
}

constexpr u32 CAPTION_ENGLISH = 0, CAPTION_GERMAN = 3;
// CAPTION_LATE lies in the second string file of a language, the others in the first.
constexpr TextId CAPTION_WARRIOR = 5, CAPTION_MONK = 6, CAPTION_LATE = CONST_TEXT_STRINGS_PER_FILE + 5;

const char16_t* CaptionWords(void*, u32 language, u32 id) {
    static const std::map<std::pair<u32, u32>, const char16_t*> words = {
        {{CAPTION_ENGLISH, CAPTION_WARRIOR}, u"Warrior"},
        {{CAPTION_GERMAN, CAPTION_WARRIOR}, u"Krieger"},
        {{CAPTION_ENGLISH, CAPTION_MONK}, u"Monk"},
        {{CAPTION_GERMAN, CAPTION_MONK}, u"M\u00f6nch"},
        {{CAPTION_GERMAN, CAPTION_LATE}, u"Ritualist"},
    };
    auto it = words.find({language, id});
    return it == words.end() ? nullptr : it->second;
}

// Three cards on a frame of 800 x 600, the middle one disabled, with the texts of our string
// files (fetched through the fake download into a test archive).
class UiCardSelectCaptions : public UiWindowFixture {
protected:
    UiCardSelectCaptions()
        : m_download([this](u32 fileId) { TestSupport::WriteTextFile(m_archive->Handle(), fileId, CaptionWords); }) {}
    void SetUp() override {
        m_archive = std::make_unique<TestSupport::TestArchive>();
        ASSERT_TRUE(m_archive->Ok());
        UiWindowFixture::SetUp();
        TestSupport::ConfigureTextFiles();
        TextSetLanguage(CAPTION_ENGLISH);
        static const UiCardSelectParams params{0.4f, 0.4f, 0, 1.0f, 1.0f, 8};
        m_cards = FrameCreate(Root(), 0, 1, UiCardSelectProc, (uintptr_t)&params, nullptr);
        for (u32 i = 0; i < 3; ++i) {
            const UiCardAdd add{i != 1, nullptr, {0, 0, 1, 1}};
            FrameSendMessage(m_cards, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
        }
        const FrameMsgLayout layout{800, 600, {0, 0, 800, 600}};
        FrameMsgSend(FrameFromId(m_cards), FRAME_MSG_LAYOUT, (uintptr_t)&layout, 0);
    }
    void TearDown() override {
        DestroyRoot();
        UiWindowFixture::TearDown();
        m_archive.reset();
    }
    void Caption(u32 index, TextId id) {
        const UiCardCaption caption{index, 0, 0, TextEncodeId(id)};
        FrameSendMessage(m_cards, UI_CARD_MSG_SET_CAPTION, (uintptr_t)&caption, 0);
    }
    // Completes the downloads and decodes until nothing is left to ask for.
    void Pump() {
        for (int i = 0; i < 100; ++i) {
            m_download.Complete();
            m_archive->WaitIdle();
            TextUpdate(128);
            usleep(200);
        }
    }
    TestSupport::FakeDownload m_download;
    std::unique_ptr<TestSupport::TestArchive> m_archive;
    FrameId m_cards = 0;
};

TEST_F(UiCardSelectCaptions, CaptionsAreGreyOnDisabledCardsAndFollowTheLanguage) {
    DrawnTextRecorder drawn;
    using Drawn = DrawnTextRecorder::Drawn;
    Caption(0, CAPTION_WARRIOR);
    Caption(1, CAPTION_MONK);
    Pump();
    EXPECT_EQ(drawn.texts(), (std::vector<Drawn>{{u"Warrior", 0xFFFFFFFF}, {u"Monk", 0xFFA0A0A0}}));
    drawn.clear();
    FrameSendMessage(m_cards, UI_CARD_MSG_ENABLE, 1, 0);
    EXPECT_EQ(drawn.texts(), (std::vector<Drawn>{{u"Monk", 0xFFFFFFFF}}));
    drawn.clear();

    TextSetLanguage(CAPTION_GERMAN);
    FrameSetLanguage(CAPTION_GERMAN, 0x01);
    Pump();
    EXPECT_EQ(drawn.texts(), (std::vector<Drawn>{{u"Krieger", 0xFFFFFFFF}, {u"M\u00f6nch", 0xFFFFFFFF}}));
    drawn.clear();

    // Cleared cards take their captions with them: a late answer reaches no new card.
    Caption(2, CAPTION_LATE);
    ASSERT_EQ(FrameTextPendingCount(), 1u);
    FrameSendMessage(m_cards, UI_CARD_MSG_CLEAR, 0, 0);
    const UiCardAdd add{1, nullptr, {0, 0, 1, 1}};
    for (u32 i = 0; i < 3; ++i)
        FrameSendMessage(m_cards, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
    Pump();
    EXPECT_TRUE(drawn.texts().empty());
}

}  // namespace

}  // namespace UiCardSelectTests

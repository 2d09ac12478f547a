// The texts over agents at the level of their rules: the number glyphs and quads, the glyph
// sheets, the motion curves against a double-precision Catmull-Rom of their own, the bubble's
// cleaning and mesh, and the stacking order of the avoidance on bare rectangles.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Kx/Ui/Game/AgentText/AgentText.h"
#include "Kx/Ui/Game/AgentText/AtAvoidList.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"

namespace AgentTextTestNs {

std::vector<u32> Glyphs(i32 number) {
    u8 g[AT_NUMBER_GLYPHS_MAX];
    const u32 n = AtNumberGlyphs(number, g);
    return std::vector<u32>(g, g + n);
}

constexpr u32 M = AT_GLYPH_MINUS, P = AT_GLYPH_PLUS;

TEST(AgentTextNumber, GlyphsShowTheSignAndEveryDigit) {
    const struct {
        i32 number;
        std::vector<u32> glyphs;
    } cases[] = {
        {0, {0}},
        {7, {P, 7}},
        {-1, {M, 1}},
        {10, {P, 1, 0}},
        {-1234, {M, 1, 2, 3, 4}},
        {99999, {P, 9, 9, 9, 9, 9}},
        // Past five digits nothing is lost.
        {100000, {P, 1, 0, 0, 0, 0, 0}},
        {123456, {P, 1, 2, 3, 4, 5, 6}},
        {INT_MAX, {P, 2, 1, 4, 7, 4, 8, 3, 6, 4, 7}},
        {INT_MIN, {M, 2, 1, 4, 7, 4, 8, 3, 6, 4, 8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Glyphs(c.number), c.glyphs) << c.number;
}

TEST(AgentTextNumber, QuadsOverlapByHalfAndTakeTheirCells) {
    // -57: the minus (cell 2, 2), 5 (1, 1) and 7 (3, 1); x0 = -8 x 3.
    const u8 glyphs[3] = {AT_GLYPH_MINUS, 5, 7};
    AtVertex v[12];
    u16 idx[18];
    AtNumberGeometry(glyphs, 3, v, idx);
    const struct {
        f32 x, u0, v0;
    } quads[3] = {{-24, 0.5f, 0.5f}, {-8, 0.25f, 0.25f}, {8, 0.75f, 0.25f}};
    for (u32 q = 0; q < 3; ++q) {
        const AtVertex* c = v + 4 * q;
        const f32 x = quads[q].x, u0 = quads[q].u0, v0 = quads[q].v0, u1 = u0 + 0.25f, v1 = v0 + 0.25f;
        // (x, 0) (x + 32, 0) (x, 32) (x + 32, 32): the sheet's first row at the top.
        const AtVertex want[4] = {{x, 0, 0, u0, v1}, {x + 32, 0, 0, u1, v1}, {x, 32, 0, u0, v0}, {x + 32, 32, 0, u1, v0}};
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(c[k].x, want[k].x) << q << "/" << k;
            EXPECT_FLOAT_EQ(c[k].y, want[k].y) << q << "/" << k;
            EXPECT_FLOAT_EQ(c[k].u, want[k].u) << q << "/" << k;
            EXPECT_FLOAT_EQ(c[k].v, want[k].v) << q << "/" << k;
        }
        const u16 k = (u16)(4 * q);
        const std::vector<u16> tri(idx + 6 * q, idx + 6 * q + 6);
        EXPECT_EQ(tri, (std::vector<u16>{k, (u16)(k + 1), (u16)(k + 2), (u16)(k + 2), (u16)(k + 1), (u16)(k + 3)}));
    }
}

TEST(AgentTextNumber, SheetsByKindSignAndSource) {
    const struct {
        i32 kind, number;
        bool sourceValid;
        u32 category, sheet;
    } cases[] = {
        {0, 5, false, 0, 0},  {0, 5, true, 1, 0},   {2, 5, false, 0, 1},  {2, -5, true, 1, 1},
        {1, 5, false, 0, 2},  {7, -5, true, 3, 2},  {0, 0, false, 0, 3},  {0, -5, true, 3, 3},
        {0, -5, true, 1, 4},  {0, 0, true, 2, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtNumberMaterialIndex(c.kind, c.number, c.sourceValid, c.category), c.sheet)
            << c.kind << " " << c.number << " " << c.sourceValid << " " << c.category;
}

// ---- Motion curves ------------------------------------------------------------------------

// The curve as written: points, smooth or linear; evaluated in double precision with a
// Catmull-Rom of its own (a uniform one through the neighbours, the ends repeated).
struct PeerCurve {
    std::vector<std::pair<double, double>> p;
    bool smooth;
    double At(double x) const {
        if (p.empty())
            return 0;
        size_t k = 0;
        while (k < p.size() && p[k].first < x)
            ++k;
        if (k == p.size() || p.size() == 1)
            return p.back().second;
        if (k == 0)
            return p[0].second;
        const size_t i = k - 1;
        const double span = p[i + 1].first - p[i].first, t = span != 0 ? (x - p[i].first) / span : 0;
        if (!smooth)
            return p[i].second + t * (p[i + 1].second - p[i].second);
        const double a = p[i == 0 ? 0 : i - 1].second, b = p[i].second, c = p[i + 1].second,
                     d = p[i + 2 < p.size() ? i + 2 : i + 1].second;
        // Catmull-Rom: the tangent at b is (c - a) / 2, at c (d - b) / 2; the Hermite cubic between.
        const double m0 = (c - a) / 2, m1 = (d - b) / 2, t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * b + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * c + (t3 - t2) * m1;
    }
};

struct PeerSpline {
    PeerCurve scale, opacity, height;
};

// The three splines transcribed from the floaters' table.
const PeerSpline PEER[3] = {
    {{{{0, 0.757401}}, true},
     {{{0, 0.001}, {0.200865, 0.37137}, {0.424039, 1}, {0.837391, 1}, {1.080876, 0.37137}, {1.25, 0}}, true},
     {{{0, 42.102146}, {1.25, 150}}, false}},
    {{{{0, 0.757401}, {0.07879, 1.230104}, {0.248886, 0.88414}}, true},
     {{{0, 1}, {1.12, 1}, {1.25, 0}}, true},
     {{{0, 42.102146}, {1.25, 150}}, true}},
    {{{{0, 0.432134}, {0.218691, 0.757401}}, false},
     {{{0, 1}, {1.12, 1}, {1.25, 0}}, false},
     {{{0, 22.102146}}, false}},
};

f32 Eval(const AtCurve& c, f32 x) {
    return AtSplineEval(c.points, c.count, x, c.smooth);
}

TEST(AgentTextCurves, SplinesMatchADoublePrecisionCatmullRom) {
    const f32 times[] = {-0.1f, 0, 0.03f, 0.07879f, 0.1f, 0.2f, 0.248886f, 0.3f, 0.424039f, 0.6f,
                         0.837391f, 0.9f, 1.080876f, 1.12f, 1.2f, 1.25f, 1.4f};
    for (u32 s = 0; s < AT_SPLINES; ++s) {
        const AtSpline& ours = AtSplineGet(s);
        EXPECT_FLOAT_EQ(ours.duration, 1.25f) << s;
        for (f32 t : times) {
            EXPECT_NEAR(Eval(ours.scale, t), PEER[s].scale.At(t), 1e-5) << s << " scale at " << t;
            EXPECT_NEAR(Eval(ours.opacity, t), PEER[s].opacity.At(t), 1e-5) << s << " opacity at " << t;
            EXPECT_NEAR(Eval(ours.height, t), PEER[s].height.At(t), 1e-4) << s << " height at " << t;
        }
    }
    // What a player sees: a number below 1 swells from 0.757 to 1.23 and settles at 0.884; both
    // rise from 42 to 150.
    const AtSpline& swell = AtSplineGet(AT_SPLINE_NOT_POSITIVE);
    EXPECT_NEAR(Eval(swell.scale, 0), 0.757401, 1e-6);
    EXPECT_NEAR(Eval(swell.scale, 0.07879f), 1.230104, 1e-6);
    EXPECT_NEAR(Eval(swell.scale, 0.248886f), 0.88414, 1e-6);
    EXPECT_NEAR(Eval(swell.scale, 1), 0.88414, 1e-6);
    for (u32 s : {AT_SPLINE_POSITIVE, AT_SPLINE_NOT_POSITIVE}) {
        EXPECT_NEAR(Eval(AtSplineGet(s).height, 0), 42.102146, 1e-4);
        EXPECT_NEAR(Eval(AtSplineGet(s).height, 1.25f), 150, 1e-4);
    }
    EXPECT_EQ(AtSplineEval(nullptr, 0, 0.5f, true), 0);
}

// ---- Speech bubble -------------------------------------------------------------------------

std::u16string Clean(const std::u16string& text, bool cut) {
    TArray<char16_t> a;
    a.SetCount((u32)text.size() + 1);
    std::copy(text.begin(), text.end(), a.Ptr());
    a[(u32)text.size()] = 0;
    AtMonologCleanText(&a, 0, cut);
    return std::u16string(a.Ptr());
}

TEST(AgentTextBubble, CleaningTable) {
    const std::u16string forty(40, u'x'), thirtyOne(31, u'y');
    const struct {
        std::u16string in;
        bool cut;
        std::u16string out;
    } cases[] = {
        {u"Hello [Sword of Truth;1234] there", false, u"Hello [Sword of Truth] there"},
        {u"[a;b] and [c;d]", false, u"[a] and [c]"},
        {u"[;x]", false, u"[;x]"},
        {u"[a;]", false, u"[a;]"},
        {u"[a;b] then [;x] then [c;d]", false, u"[a] then [;x] then [c;d]"},
        {u"no brackets", false, u"no brackets"},
        {u"<p>one<p>two", false, u"onetwo"},
        {u"<b>one<p>two", false, u"<b>one<p>two"},
        {u"<p>one<b>x</b><p>two", false, u"one<b>x</b><p>two"},
        {forty, true, std::u16string(28, u'x') + u"..."},
        {forty, false, forty},
        {thirtyOne, true, thirtyOne},
        {u"", true, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Clean(c.in, c.cut), c.out) << std::string(c.in.begin(), c.in.end());
}

TEST(AgentTextBubble, MeshHasItsTailUnderTheAgent) {
    const FrameRect r{4, 10, 104, 50};
    // The anchor 60 from the frame's left edge: the tail from x0 + 56.
    const f32 tail = AtBubbleTail(60, 108, r.x1 - r.x0);
    EXPECT_FLOAT_EQ(tail, 56);
    // Clamped: never closer than 4 to the left, 12 to the right.
    EXPECT_FLOAT_EQ(AtBubbleTail(-30, 108, 100), 4);
    EXPECT_FLOAT_EQ(AtBubbleTail(500, 108, 100), 88);
    EXPECT_FLOAT_EQ(AtBubbleTail(50, 108, 10), 4);
    AtVertex v[AT_BUBBLE_VERTICES];
    u16 idx[AT_BUBBLE_INDICES];
    AtBubbleMesh(r, tail, v, idx);
    const f32 xs[6] = {4, 8, 60, 68, 100, 104}, us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1};
    const f32 ys[4] = {50, 46, 20, 10}, vs[4] = {0, 0.0625f, 0.84375f, 1};
    for (u32 c = 0; c < 6; ++c)
        for (u32 row = 0; row < 4; ++row) {
            const AtVertex& p = v[c * 4 + row];
            EXPECT_FLOAT_EQ(p.x, xs[c]);
            EXPECT_FLOAT_EQ(p.y, ys[row]);
            EXPECT_FLOAT_EQ(p.u, us[c]);
            EXPECT_FLOAT_EQ(p.v, vs[row]);
        }
    // Every cell two triangles (a, b, b + 1), (a, b + 1, a + 1); every vertex used.
    std::vector<u32> uses(AT_BUBBLE_VERTICES);
    for (u32 c = 0, n = 0; c < 5; ++c)
        for (u32 row = 0; row < 3; ++row, n += 6) {
            const u16 a = (u16)(c * 4 + row), b = (u16)(a + 4);
            EXPECT_EQ(std::vector<u16>(idx + n, idx + n + 6),
                      (std::vector<u16>{a, b, (u16)(b + 1), a, (u16)(b + 1), (u16)(a + 1)}));
        }
    for (u16 i : idx)
        ++uses[i];
    for (u32 i = 0; i < AT_BUBBLE_VERTICES; ++i)
        EXPECT_GT(uses[i], 0u) << i;
}

// ---- Stacking on bare rectangles -------------------------------------------------------------

struct Stack {
    std::vector<AtAvoidNode> nodes;
    AtAvoidList list{};
    std::vector<u32> placedOrder;

    explicit Stack(const std::vector<FrameRect>& rects) : nodes(rects.size()) {
        for (size_t i = 0; i < rects.size(); ++i) {
            nodes[i] = {};
            nodes[i].rect = rects[i];
            nodes[i].origin = {rects[i].x0, rects[i].y0};
            nodes[i].owner = (void*)(uintptr_t)i;
        }
    }
    void Run() {
        for (AtAvoidNode& n : nodes)
            AtAvoidInsertSorted(&list, &n);
        AtAvoidStack(
            &list, [](AtAvoidNode* n, void* self) { static_cast<Stack*>(self)->placedOrder.push_back((u32)(uintptr_t)n->owner); },
            this);
    }
};

TEST(AgentTextAvoid, StacksAboveEarlierOverlaps) {
    // Two at one height: the first stays, the second sits on its top.
    Stack two({{0, 0, 50, 20}, {10, 0, 60, 20}});
    two.Run();
    EXPECT_FLOAT_EQ(two.nodes[0].rect.y0, 0);
    EXPECT_FLOAT_EQ(two.nodes[1].rect.y0, 20);
    EXPECT_FLOAT_EQ(two.nodes[1].rect.y1, 40);
    EXPECT_FLOAT_EQ(two.nodes[1].origin.y, 20);
    // Three overlapping, given out of order: they stack by their centres (2 lowest, then 0, 1).
    Stack three({{0, 5, 50, 25}, {0, 8, 50, 28}, {0, 0, 50, 20}});
    three.Run();
    EXPECT_EQ(three.placedOrder, (std::vector<u32>{2, 0, 1}));
    EXPECT_FLOAT_EQ(three.nodes[2].rect.y0, 0);
    EXPECT_FLOAT_EQ(three.nodes[0].rect.y0, 20);
    EXPECT_FLOAT_EQ(three.nodes[1].rect.y0, 40);
    // Touching edges do not overlap; one that clears horizontally stays.
    Stack apart({{0, 0, 50, 20}, {50, 0, 100, 20}, {0, 20, 50, 40}});
    apart.Run();
    EXPECT_FLOAT_EQ(apart.nodes[1].rect.y0, 0);
    EXPECT_FLOAT_EQ(apart.nodes[2].rect.y0, 20);
    // Lifted onto the nearer one, it still meets a taller earlier one: lifted onto that too.
    Stack chain({{0, 0, 50, 60}, {40, 10, 90, 20}, {20, 15, 70, 35}});
    chain.Run();
    EXPECT_EQ(chain.placedOrder, (std::vector<u32>{1, 2, 0}));
    EXPECT_FLOAT_EQ(chain.nodes[1].rect.y0, 10);
    EXPECT_FLOAT_EQ(chain.nodes[2].rect.y0, 20);
    EXPECT_FLOAT_EQ(chain.nodes[0].rect.y0, 40);
}

TEST(AgentTextAvoid, EqualCentresKeepTheirOrderAndUnlinkLeavesTheRest) {
    Stack s({{0, 0, 10, 10}, {100, 0, 110, 10}, {200, 0, 210, 10}});
    s.Run();
    EXPECT_EQ(s.placedOrder, (std::vector<u32>{0, 1, 2}));
    AtAvoidUnlink(&s.nodes[1]);
    EXPECT_EQ(s.list.head, &s.nodes[0]);
    EXPECT_EQ(s.nodes[0].next, &s.nodes[2]);
    EXPECT_EQ(s.list.tail, &s.nodes[2]);
    AtAvoidUnlink(&s.nodes[1]);  // in no list: nothing
    AtAvoidUnlink(&s.nodes[0]);
    AtAvoidUnlink(&s.nodes[2]);
    EXPECT_EQ(s.list.head, nullptr);
    EXPECT_EQ(s.list.tail, nullptr);
}

}  // namespace AgentTextTestNs

/*
 * Checks how form descriptions turn into child rectangles. A description comes from UTF-16 text
 * loaded through an in-memory profile or from an array of control rows; a parent frame is given
 * the form by name, a layout pass runs, and the child rectangles are compared with figures worked
 * out by hand. Reports raised on the way go through a log sink into one shared list, emptied
 * before each test, so a test can require a number of messages or none. One further test covers
 * the lookup in a sorted key array.
 */
#include <string>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Profile.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"

namespace FrFormTests {

using namespace FrameTest;

namespace {

std::vector<std::u16string> s_logged;

void Sink(u32, const char16_t* text) {
    s_logged.emplace_back(text);
}

void LoadText(const std::u16string& text) {
    // The two bytes are the UTF-16 little-endian byte order mark, so the loop must write the low
    // byte of each unit first.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back((char)(c & 0xFF));
        bytes.push_back((char)(c >> 8));
    }
    HProfile profile = ProfileOpen();
    ProfileAddMemory(profile, bytes.data(), (u32)bytes.size());
    FrameLoadFormProfile(profile, u"test");
    HandleClose(profile);
}

size_t Count(const char16_t* needle) {
    size_t n = 0;
    // Counts messages, not occurrences: one that holds the needle twice still adds 1.
    for (auto& s : s_logged)
        n += s.find(needle) != std::u16string::npos;
    return n;
}

}  // namespace

class FrameForm : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        s_logged.clear();
        LogSinkAdd(Sink);
    }
    void TearDown() override {
        LogSinkRemove(Sink);
        FrameFixture::TearDown();
    }
    // A parent of the given client size with a named child bound to the form.
    FrameRect Place(const char16_t* form, const char16_t* control, float pw, float ph) {
        FrameId p = Child(root);
        FrameSetRect(p, {0, 0}, {pw, ph});
        FrameId c = Child(p, 0, 0, control);
        E().desired[c] = {33, 11};
        FrameSetForm(p, form);
        FrameLayoutPass();
        FrameRect r = FrameGetRect(c);
        FrameDestroy(p);
        return r;
    }
};

TEST_F(FrameForm, ControlSizesAndPositionsFollowTheLetters) {
    // Numbers follow the C prefixes: in Tall, 0x190 is 400 and 0454 is octal for 300.
    LoadText(u"[Stretch]\nDefSize = 400, 300\nBar = 10, 20, 100, 30, LR\n"
             u"[Centre]\nDefSize = 400, 300\nBox = 150, 0, 100, 20, T\n"
             u"[Corner]\nDefSize = 400, 300\nOk = 300, 250, 80, 24, rb\nFree = 5, 6, 0, 0, LT\n"
             u"[Tall]\nDefSize = 0x190, 0454\nCol = 0, 10, 20, 100, LTB, 0, 60\n");
    struct Case {
        const char16_t *form, *control;
        float pw, ph;
        FrameRect want;  // y up, in the parent
    };
    // Bar is held left and right, so a parent 100 wider makes it 200 wide, from 10 to 210; at 250
    // the sum 100 - 150 is negative and 1 is used. Box is held by neither side and moves by half
    // the growth: 150 + 50 = 200. Ok follows the right and bottom: its top is 250 + 100 down, so
    // y1 is 400 - 350 = 50.
    const Case cases[] = {
        {u"Stretch", u"Bar", 500, 300, {10, 250, 210, 280}},
        {u"Stretch", u"Bar", 250, 300, {10, 250, 11, 280}},  // never below 1
        {u"Centre", u"Box", 400, 300, {150, 280, 250, 300}},
        {u"Centre", u"Box", 500, 300, {200, 280, 300, 300}},
        {u"Centre", u"Box", 501, 300, {200, 280, 300, 300}},  // halvings truncate
        {u"Corner", u"Ok", 500, 400, {400, 26, 480, 50}},
        {u"Corner", u"Free", 500, 400, {5, 383, 38, 394}},  // measured size
        {u"Tall", u"Col", 400, 100, {0, 30, 20, 90}},       // 100 + (100 - 300) -> 1, minimum 60
    };
    for (const Case& c : cases) {
        FrameRect r = Place(c.form, c.control, c.pw, c.ph);
        EXPECT_FLOAT_EQ(r.x0, c.want.x0) << (const char*)c.form << c.pw;
        EXPECT_FLOAT_EQ(r.y0, c.want.y0) << c.pw;
        EXPECT_FLOAT_EQ(r.x1, c.want.x1) << c.pw;
        EXPECT_FLOAT_EQ(r.y1, c.want.y1) << c.pw;
    }
    EXPECT_EQ(s_logged.size(), 0u);
}

TEST_F(FrameForm, ProblemsAreReportedAndLoadingGoesOn) {
    // Dialog gives no DefSize, so width and height are each reported once. DIALOG in the second
    // text collides with it: names are compared without regard to case.
    LoadText(u"[Dialog]\nA = 1, 2, 3, 4\nB = 1, 2, 3, 4, LT\nC = 1, 2, 3, 4, S\n");
    LoadText(u"[DIALOG]\nDefSize = 10, 10\n[Other]\nDefSize = 10, 10\nX = 1, 1, 1, 1, LT\n");
    EXPECT_EQ(Count(u"requires a non-zero 'DefSize' width"), 1u);
    EXPECT_EQ(Count(u"requires a non-zero 'DefSize' height"), 1u);
    EXPECT_EQ(Count(u"hashes to same value as an existing form"), 1u);
    // The reported control is loaded all the same; a control naming no child is ignored.
    FrameId p = Child(root);
    FrameSetRect(p, {0, 0}, {100, 100});
    FrameId a = Child(p, 0, 0, u"a");
    FrameSetForm(p, u"dialog");
    FrameSetForm(p, u"Missing");
    FrameLayoutPass();
    // Width 3 comes from A in the first text, so neither the later DIALOG nor the unknown form
    // Missing undid the binding.
    EXPECT_FLOAT_EQ(FrameGetRect(a).x1 - FrameGetRect(a).x0, 3);
    FrameLoadFormFile(u"/nonexistent/forms.ini");
    EXPECT_EQ(Count(u"Failed to load form file"), 1u);
}

TEST_F(FrameForm, CodeFormsBindByChildIdAndAreDefinedOnce) {
    FrameId p = Child(root);
    FrameSetRect(p, {0, 0}, {200, 100});
    FrameId a = Child(p, 5);
    const FrameFormControl rows[] = {{5, 10, 10, 50, 20, FrameFormAnchor::L | FrameFormAnchor::T, 0, 0}};
    FrameSetFormWithControls(p, u"Code", {200, 100}, 1, rows);
    const FrameFormControl other[] = {{5, 0, 0, 1, 1, FrameFormAnchor::L | FrameFormAnchor::T, 0, 0}};
    FrameSetFormWithControls(p, u"Code", {200, 100}, 1, other);  // exists: applied as it was
    FrameLayoutPass();
    FrameRect r = FrameGetRect(a);
    // The second rows would have given x0 0, x1 1 and y1 100.
    EXPECT_FLOAT_EQ(r.x0, 10);
    EXPECT_FLOAT_EQ(r.y1, 90);
    EXPECT_FLOAT_EQ(r.x1, 60);
    // The form's design size is the frame's desired size.
    EXPECT_FLOAT_EQ(FrameGetDesiredSize(p).x, 200);
}

TEST_F(FrameForm, SortedArrayFindGivesTheLowerBound) {
    // The last key has its top bit set: compared as signed it would be negative, and the search
    // for 8 would end at 4 instead of 3.
    const u32 keys[] = {3, 7, 7, 0x90000000u};
    u32 index = 99;
    EXPECT_EQ(SortedArrayFind(keys, 4, 4, 7, &index), &keys[1]);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(SortedArrayFind(keys, 4, 4, 8, &index), nullptr);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(SortedArrayFind(keys, 4, 4, 0xF0000000u, &index), nullptr);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(SortedArrayFind(keys, 0, 4, 1, &index), nullptr);
    EXPECT_EQ(index, 0u);
}

TEST_F(FrameForm, ScreenControlsArePlacedByTheUiSize) {
    LoadText(u"[Scr]\nDefSize = 1024, 768\nTop = 10, 20, 100, 30, SLT\n");
    FrameId p = Child(root);
    FrameSetRect(p, {100, 50}, {200, 100});
    FrameId c = Child(p, 0, 0, u"Top");
    FrameSetForm(p, u"Scr");
    FrameLayoutPass();
    FrameRect r = FrameGetRect(c);
    EXPECT_FLOAT_EQ(r.x0, 10);
    EXPECT_FLOAT_EQ(r.y1, 768 - 20) << "20 below the top of the screen, though the parent is small";
    EXPECT_FLOAT_EQ(r.x1, 110);
}

// Control entries are indexed by 16 bits: what lies beyond is reported and left out.
TEST_F(FrameForm, ControlsPastSixteenBitsAreSkipped) {
    FrameId p = Child(root);
    FrameSetRect(p, {0, 0}, {10, 10});
    // 65,534 fillers leave room for A and B before the 16-bit index runs out at 65,536; C, D and E
    // bring the three reports. Id 1000 matches no child, so the fillers place nothing.
    std::vector<FrameFormControl> rows(0xFFFE, FrameFormControl{1000, 0, 0, 1, 1, FrameFormAnchor::L, 0, 0});
    FrameSetFormWithControls(p, u"Filler", {10, 10}, (u32)rows.size(), rows.data());
    LoadText(u"[Edge]\nDefSize = 10, 10\nA = 1, 2, 3, 4, LT\nB = 1, 2, 5, 4, LT\nC = 0, 0, 1, 1, LT\n"
             u"D = 0, 0, 1, 1, LT\n[Past]\nDefSize = 10, 10\nE = 1, 2, 3, 4, LT\n");
    EXPECT_EQ(Count(u"too many controls"), 3u);
    FrameId b = Child(p, 0, 0, u"B"), c = Child(p, 0, 0, u"C"), e = Child(p, 0, 0, u"E");
    // A size of 7 betrays a missing binding: if bound, C would end at 1 and E at 4.
    E().desired[c] = {7, 7};
    E().desired[e] = {7, 7};
    FrameSetForm(p, u"Edge");
    FrameSetForm(p, u"Past");
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(FrameGetRect(b).x1, 6) << "the last entry that fits";
    EXPECT_FLOAT_EQ(FrameGetRect(c).x1, 7) << "not bound: measured";
    EXPECT_FLOAT_EQ(FrameGetRect(e).x1, 7) << "a form past the limit holds nothing";
}

}  // namespace FrFormTests

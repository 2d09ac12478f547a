// The matrix card's grid as drawn: its 100 cells tile the grid ten to a row from the top-left
// corner, each shows its character, and each draws its type's background under the border that
// every cell shares.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Controls/CtlText.h"
#include "Kx/Ui/Account/ActLoginDialogs.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace ActMatrixCardTests {

namespace {

constexpr u32 CHILD_GRID = 5;

class ActMatrixCardTest : public CtlTest::DrawFixture {
protected:
    // The dialog with a challenge, laid out and drawn.
    FrameId Open(const u32 cells[3]) {
        const FrameId dialog = FrameCreate(root, 0, 12, ActDlgMatrixCardProc, (uintptr_t)cells, nullptr);
        FrameSetRect(dialog, {100, 100}, {420, 330});
        Pass();
        return dialog;
    }
    static FrameId Cells(FrameId dialog) { return FrameGetChild(FrameGetChild(dialog, CHILD_GRID), 0); }
    static std::u16string Shown(FrameId cell) {
        TArray<char16_t> text;
        CtlTextGetDecodedText(FrameGetChild(cell, 0), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
};

TEST_F(ActMatrixCardTest, CellsTileTheGridTenToARowFromTheTop) {
    const u32 cells[3] = {0, 40, 80};
    const FrameId dialog = Open(cells);
    const FrameRect grid = FrameGetRect(FrameGetChild(dialog, CHILD_GRID));
    ASSERT_NEAR(grid.x1 - grid.x0, 256, 0.01);
    ASSERT_NEAR(grid.y1 - grid.y0, 256, 0.01);
    const float side = 25.6f;
    const FrameId list = Cells(dialog);
    for (u32 code = 0; code < 100; ++code) {
        const FrameRect r = FrameGetRect(FrameGetChild(list, code));
        const float x0 = grid.x0 + side * (float)(code % 10), y1 = grid.y1 - side * (float)(code / 10);
        EXPECT_NEAR(r.x0, x0, 0.05) << code;
        EXPECT_NEAR(r.y1, y1, 0.05) << code;
        EXPECT_NEAR(r.x1 - r.x0, side, 0.05) << code;
        EXPECT_NEAR(r.y1 - r.y0, side, 0.05) << code;
        // The character fills its cell.
        const FrameRect t = FrameGetRect(FrameGetChild(FrameGetChild(list, code), 0));
        EXPECT_NEAR(t.x0, r.x0, 0.05) << code;
        EXPECT_NEAR(t.y1, r.y1, 0.05) << code;
    }
}

// Headers "1".."9" down the first column and "A".."I" across the first row; the asked cells carry
// their numbers, a cell asked twice the later one. Blank cells draw the border alone; header and
// asked cells their background first, both over the whole cell.
TEST_F(ActMatrixCardTest, CellsShowTheirMarksAndDrawBackgroundThenBorder) {
    const u32 cells[3] = {0, 80, 80};  // row 1 column 1 (code 11); row 9 column 9 (code 99) twice
    const FrameId list = Cells(Open(cells));
    struct Case {
        u32 code;
        const char16_t* shown;
        u32 type;
    } cases[] = {{0, u"", ACT_MATRIX_CELL_BLANK},      {1, u"A", ACT_MATRIX_CELL_HEADER},
                 {9, u"I", ACT_MATRIX_CELL_HEADER},    {10, u"1", ACT_MATRIX_CELL_HEADER},
                 {90, u"9", ACT_MATRIX_CELL_HEADER},   {11, u"1", ACT_MATRIX_CELL_CHALLENGE},
                 {99, u"3", ACT_MATRIX_CELL_CHALLENGE}, {55, u"", ACT_MATRIX_CELL_BLANK}};
    for (const Case& c : cases) {
        const FrameId cell = FrameGetChild(list, c.code);
        EXPECT_EQ(Shown(cell), c.shown) << c.code;
        EXPECT_EQ(FrameGetUserData(cell), c.type) << c.code;
        const FrameRect r = FrameGetRect(cell);
        const std::vector<HGrModel> models = CtlTest::LayerModels(cell, 0);
        ASSERT_EQ(models.size(), c.type == ACT_MATRIX_CELL_BLANK ? 1u : 2u) << c.code;
        // Drawn snapped to whole pixels.
        for (HGrModel model : models) {
            const CtlTest::Quad q = CtlTest::QuadOf(model);
            EXPECT_NEAR(q.rect.x1 - q.rect.x0, r.x1 - r.x0, 1.0) << c.code;
            EXPECT_NEAR(q.rect.y1 - q.rect.y0, r.y1 - r.y0, 1.0) << c.code;
        }
        // The border spans its whole texture.
        const CtlTest::Quad border = CtlTest::QuadOf(models.back());
        EXPECT_FLOAT_EQ(border.tex.x0, 0);
        EXPECT_FLOAT_EQ(border.tex.x1, 1);
        EXPECT_FLOAT_EQ(border.tex.y0, 0);
        EXPECT_FLOAT_EQ(border.tex.y1, 1);
    }
}

TEST(ActMatrixCard, CellBackgrounds) {
    EXPECT_EQ(ActMatrixCellColor(ACT_MATRIX_CELL_BLANK), 0u);
    EXPECT_EQ(ActMatrixCellColor(ACT_MATRIX_CELL_HEADER), 0x7F0000FFu);
    EXPECT_EQ(ActMatrixCellColor(ACT_MATRIX_CELL_CHALLENGE), 0x7F00FF00u);
}

}  // namespace

}  // namespace ActMatrixCardTests

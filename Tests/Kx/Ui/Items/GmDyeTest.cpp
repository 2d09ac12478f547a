// The dye window over dyes the sandbox describes (their colours as item code 590, one colour a
// nibble): the warning table, a colour counted in full, a dye of one piece in one slot only, and
// the dye request.
#include <string>
#include <vector>

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Items/GmDye.h"
#include "Kx/Ui/Items/ItemUiMsg.h"
#include "Tests/Kx/Ui/Items/ItemUiTestEnv.h"

namespace GmDyeTests {

using namespace ItemUiTest;

// Dyes: 70 red (3) of one piece, 71 red of two, 72 blue (5), 73 red and blue (0x53), 74 green
// (4), 75 four reds (0x3333). Items that keep their colours (flag 0x20000000): 60 blue and red
// (0x35), 61 four reds (0x3333).
const char* const DYES =
    "0x160 70 1 10 0 0 0 0 0 0 7 1 \"Red\" 0x24E00003\n"
    "0x160 71 1 10 0 0 0 0 0 0 7 2 \"Red\" 0x24E00003\n"
    "0x160 72 1 10 0 0 0 0 0 0 7 1 \"Blue\" 0x24E00005\n"
    "0x160 73 1 10 0 0 0 0 0 0 7 1 \"Mixed\" 0x24E00053\n"
    "0x160 74 1 10 0 0 0 0 0 0 7 1 \"Green\" 0x24E00004\n"
    "0x160 75 1 10 0 0 0 0 0 0 7 1 \"Reds\" 0x24E03333\n"
    "0x160 60 1 7 0 0x35 0 0 0x20000000 0 7 1 \"Hood\"\n"
    "0x160 61 1 7 0 0x3333 0 0 0x20000000 0 7 1 \"Sash\"\n";

enum : u32 { APPLY = 0, CANCEL = 1, SLOT0 = 2, WARNING = 8 };

class GmDye : public Fixture {
protected:
    void SetUp() override { Play(std::string(ROAD_THINGS) + DYES); }
};

TEST_F(GmDye, TheWarningNamesWhatIsWrongWithTheMix) {
    const struct {
        const char* name;
        u32 item;
        u32 dyes[4];
        u32 warning;
    } rows[] = {
        {"no item", 0, {70}, 56451},
        {"no dye", 30, {}, 56450},
        {"two of one colour", 30, {70, 71}, 56453},
        {"four of one colour in one dye", 30, {75}, 56453},
        {"two colours", 30, {70, 72}, 1},
        {"a two-colour dye with a one-colour dye", 30, {73, 70}, 56400},
        {"the colours the item has", 60, {72, 70}, 56452},
        {"the same colours in another order", 60, {73}, 56452},
        {"one colour over an item of four reds: not its colours", 61, {74}, 1},
        {"one colour over an item that keeps no colours", 30, {72}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GmDyeWarning(row.item, row.dyes), row.warning);
    }
    const u32 mixed[4] = {73, 0, 72, 70};
    EXPECT_EQ(GmDyeMix(mixed), 0x3553u);  // slot order, each dye's lowest colour first
    const u32 long_[4] = {75, 72, 0, 0};
    EXPECT_EQ(GmDyeMix(long_), 0x3335u);  // cut to four colours
}

TEST_F(GmDye, TheWindowKeepsADyeOfOnePieceInOneSlotAndDyesInSlotOrder) {
    const FrameId parent = FrameCreate(m_root, 0, 1, ParentProc, 0, nullptr);
    const ItemUiDyeOpen open{70, 30};
    const FrameId dye = FrameCreate(parent, 0, 11, GmDyeProc, (uintptr_t)&open, u"Dye");
    auto warning = [&] {
        TArray<char16_t> coded;
        FrameSendMessage(FrameGetChild(dye, WARNING), CTLTEXT_MSG_GET_CODED, 0, (uintptr_t)&coded);
        return std::u16string(coded.Ptr());
    };
    auto put = [&](u32 slot, u32 item) { FrameNotifyParent(FrameGetChild(dye, SLOT0 + slot), 6, item, 0); };
    EXPECT_EQ(warning(), TextEncodeId(1));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dye, APPLY)));
    put(1, 70);  // the one piece leaves slot 0 for slot 1
    put(2, 71);
    put(3, 71);  // two pieces: both slots keep it
    EXPECT_EQ(warning(), TextEncodeId(56453));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dye, APPLY)));
    put(3, 72);
    put(2, 0);
    EXPECT_EQ(warning(), TextEncodeId(1));
    const std::vector<Cells> sent =
        SentBy([&] { FrameSendMessage(FrameGetChild(dye, APPLY), CTL_BTN_MSG_CLICK, 0, 0); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Cells(sent[0].begin(), sent[0].begin() + 5), (Cells{0x69, 30, 2, 70, 72}));
    EXPECT_EQ(s_sounds, std::vector<u32>{91632});
    EXPECT_FALSE(FrameIsValid(dye));
}

}  // namespace GmDyeTests

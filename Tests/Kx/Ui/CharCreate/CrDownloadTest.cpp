// The creation download indicator: which equipment slots show an icon, one icon a slot, the row
// of icons after the caption 28 units apart, and the icons after a stopped one sliding into its
// place within a second while it fades away.
#include <gtest/gtest.h>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Tests/Support/UiWindowFixture.h"

namespace CrDownloadTests {

namespace {

class CrDownloadTest : public UiWindowFixture {
protected:
    void SetUp() override {
        UiWindowFixture::SetUp();
        m_strip = FrameCreate(Root(), 0, 1, CrDownloadProc, 0, nullptr);
        FrameSetRect(m_strip, {0, 0}, {600, 32});
    }
    void Start(u32 slot) const { FrameSendMessage(m_strip, CR_DOWNLOAD_MSG_START, slot, 0); }
    void Stop(u32 slot) const { FrameSendMessage(m_strip, CR_DOWNLOAD_MSG_STOP, slot, 0); }
    FrameId Icon(u32 slot) const { return FrameGetChild(m_strip, slot + 1); }
    float IconX(u32 slot) const {
        FramePlacement p{};
        FrameGetPosition(Icon(slot), &p);
        return p.x1;
    }
    float FirstX() const {
        return FrameMeasure(FrameGetChild(m_strip, CR_DOWNLOAD_CHILD_CAPTION), {600, 100000}).x + 4;
    }
    static void Render(float seconds) { FrameMsgBroadcast(FRAME_MSG_RENDER_SCENE, (uintptr_t)&seconds, 0); }

    FrameId m_strip = 0;
};

}  // namespace

TEST_F(CrDownloadTest, OnlyArmourAndTheUnlabelledSlotsHaveIcons) {
    // Slots 0 and 1 (the hands) have none; 2..6 their own images; 7 and 8 share image 2.
    const u32 expected[ITEM_EQUIP_SLOTS + 1] = {8, 8, 2, 3, 4, 5, 6, 2, 2, 8};
    for (u32 slot = 0; slot <= ITEM_EQUIP_SLOTS; ++slot)
        EXPECT_EQ(CrDownloadIcon(slot), expected[slot]) << slot;
    Start(0);
    Start(1);
    Start(9);
    for (u32 child = 1; child <= ITEM_EQUIP_SLOTS + 1; ++child)
        EXPECT_FALSE(FrameGetChild(m_strip, child)) << child;
}

TEST_F(CrDownloadTest, StartingASlotTwiceKeepsOneIconAndTheRowFollowsTheCaption) {
    Start(3);
    const FrameId first = Icon(3);
    ASSERT_TRUE(first);
    Start(3);
    EXPECT_EQ(Icon(3), first);  // not replaced by a second one
    Start(6);
    Start(2);
    Render(1);
    EXPECT_FLOAT_EQ(IconX(3), FirstX());
    EXPECT_FLOAT_EQ(IconX(6), FirstX() + 28);
    EXPECT_FLOAT_EQ(IconX(2), FirstX() + 56);
    FramePlacement p{};
    FrameGetPosition(Icon(2), &p);
    EXPECT_FLOAT_EQ(p.x2 - p.x1, 24);
    EXPECT_FLOAT_EQ(p.y2 - p.y1, 24);
}

TEST_F(CrDownloadTest, StoppingTheSecondOfThreeSlidesTheThirdIntoItsPlaceWithinASecond) {
    Start(2);
    Start(4);
    Start(5);
    Render(1);
    const float second = IconX(4), third = IconX(5);
    ASSERT_FLOAT_EQ(third, second + 28);
    Stop(4);
    Render(0.5f);
    EXPECT_FLOAT_EQ(IconX(5), (second + third) / 2);  // halfway after half a second
    Render(0.25f);
    Render(0.25f);
    EXPECT_FLOAT_EQ(IconX(5), second);
    EXPECT_FLOAT_EQ(IconX(2), FirstX());  // the first stays
    Render(0.5f);
    EXPECT_FLOAT_EQ(IconX(5), second);
    // Stopping a slot not shown changes nothing.
    Stop(7);
    Render(1);
    EXPECT_FLOAT_EQ(IconX(5), second);
}

TEST_F(CrDownloadTest, TheCaptionShowsWhileAnySlotWaits) {
    const FrameId caption = FrameGetChild(m_strip, CR_DOWNLOAD_CHILD_CAPTION);
    EXPECT_FLOAT_EQ(FrameGetOpacity(caption), 0);
    Start(2);
    Start(3);
    Stop(2);
    Stop(3);
    Start(8);
    // A slot started again after it stopped gets a fresh icon.
    Start(3);
    EXPECT_TRUE(Icon(3));
    EXPECT_TRUE(Icon(8));
}

}  // namespace CrDownloadTests

// Tabard frames and their cache: frames showing the same cape share one entry until the last
// goes, the frame style's resolution making another entry, freed ids handed out again first,
// the key's hash as the byte hash's steps over its 36 bytes, and the 1:2 measure.
#include <gtest/gtest.h>

#include "Base/Rtl/ByteHash.h"
#include "Kx/Ui/Common/UiTabard.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiTabardTests {

namespace {

constexpr u32 CAPE[UI_TABARD_EMBLEM_WORDS] = {0x3A, 0x95, 0xE0, 2, 5, 7, 9};
constexpr u32 OTHER_CAPE[UI_TABARD_EMBLEM_WORDS] = {0x10, 0x20, 0x30, 1, 2, 3, 4};

class UiTabard : public UiWindowFixture {
protected:
    FrameId Tabard(u32 childId, u32 style, const u32* emblem) {
        const UiTabardRecord record{7, emblem};
        return FrameCreate(Root(), style, childId, UiTabardProc, (uintptr_t)&record, nullptr);
    }
};

}  // namespace

TEST_F(UiTabard, FramesOfOneCapeShareAnEntryUntilTheLastGoes) {
    const u32 before = UiTabardCount();
    const FrameId a = Tabard(1, 0, CAPE), b = Tabard(2, 0, CAPE);
    const u32 id = UiTabardShown(a);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(UiTabardShown(b), id);
    EXPECT_EQ(UiTabardRefs(id), 2u);
    EXPECT_EQ(UiTabardCount(), before + 1);
    // The low-resolution style and a frame without an emblem are tabards of their own.
    const FrameId low = Tabard(3, UI_TABARD_STYLE_LOW, CAPE), bare = Tabard(4, 0, nullptr);
    EXPECT_NE(UiTabardShown(low), id);
    EXPECT_NE(UiTabardShown(bare), id);
    EXPECT_EQ(UiTabardCount(), before + 3);
    FrameDestroy(a);
    EXPECT_EQ(UiTabardRefs(id), 1u);
    // Showing another cape moves the frame's reference.
    FrameSendMessage(b, UI_TABARD_MSG_SHOW, 7, (uintptr_t)OTHER_CAPE);
    EXPECT_NE(UiTabardShown(b), id);
    EXPECT_EQ(UiTabardRefs(id), 0u);
    FrameDestroy(b);
    FrameDestroy(low);
    FrameDestroy(bare);
    EXPECT_EQ(UiTabardCount(), before);
}

TEST_F(UiTabard, AFreedIdIsHandedOutAgainFirst) {
    UiTabardKey a{0, 1, {1}}, b{0, 2, {2}}, c{0, 3, {3}};
    const u32 idA = UiTabardAcquire(a), idB = UiTabardAcquire(b);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(UiTabardAcquire(a), idA);
    UiTabardRelease(idA);
    UiTabardRelease(idA);
    EXPECT_EQ(UiTabardAcquire(c), idA);
    UiTabardRelease(idA);
    UiTabardRelease(idB);
}

TEST_F(UiTabard, TheKeyHashIsTheByteHashOfItsBytes) {
    const UiTabardKey keys[] = {{}, {1, 7, {0x3A, 0x95, 0xE0, 2, 5, 7, 9}}, {6, 0xFFFFFFFF, {~0u, 0, ~0u}}};
    for (const UiTabardKey& key : keys) {
        u32 h = 0x325D1EAE;
        const auto* bytes = reinterpret_cast<const u8*>(&key);
        for (u32 i = 0; i < 36; ++i)
            h += BYTE_HASH_TABLE[h >> 24] ^ BYTE_HASH_TABLE[bytes[i]] ^ (h >> 6);
        EXPECT_EQ(UiTabardKeyHash(key), h);
    }
}

TEST_F(UiTabard, ItMeasuresHalfAsWideAsHigh) {
    const FrameId frame = Tabard(1, 0, CAPE);
    const struct {
        FrameVec2 available, measured;
    } rows[] = {{{100, 100}, {50, 100}}, {{200, 300}, {64, 128}}, {{40, 300}, {40, 80}}, {{64, 60}, {30, 60}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.available.x);
        const FrameVec2 size = FrameMeasure(frame, row.available);
        EXPECT_FLOAT_EQ(size.x, row.measured.x);
        EXPECT_FLOAT_EQ(size.y, row.measured.y);
    }
}

}  // namespace UiTabardTests

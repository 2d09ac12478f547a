// The picture behind a character's portrait, by the region of the map where it was last: the
// region table's rows, and region 7's picture for a summary that cannot be read, a map past the
// tables or a region past the table.
#include <gtest/gtest.h>

#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Pregame/UiChInt.h"

namespace {

// A map of the region (word 2 of its record), or MISSION_MAPS when the tables have none.
u32 MapOfRegion(u32 region) {
    for (u32 map = 0; map < MISSION_MAPS; ++map)
        if (ConstMissionGet(map)[2] == region)
            return map;
    return MISSION_MAPS;
}

GcCharacterEntry LastSeenOn(u32 mapId) {
    UiChSummary summary;
    UiChSummaryInit(&summary);
    summary.appearance = 0x1234;
    summary.chapter = 2;
    summary.mapId = mapId;
    TArray<u8> blob;
    UiChSummaryEncode(summary, &blob);
    GcCharacterEntry record{};
    record.summaryBytes = blob.Count();
    std::copy(blob.begin(), blob.end(), record.summary);
    return record;
}

TEST(UiChSelectorRegion, ThePictureOfTheRegionWhereTheCharacterWasLast) {
    const struct {
        u32 region, file;
    } rows[] = {{21, 293931}, {0, 164400}, {26, 164400}, {13, 256674}, {22, 256674}, {11, 164412},
                {7, 164404},  {20, 283984}, {12, 256676}, {27, 164404}};
    for (const auto& row : rows) {
        const u32 map = MapOfRegion(row.region);
        ASSERT_LT(map, MISSION_MAPS) << "no map of region " << row.region;
        EXPECT_EQ(UiChSelectorRegionPicture(LastSeenOn(map)), row.file) << "region " << row.region;
    }
    EXPECT_EQ(UiChSelectorRegionPicture(LastSeenOn(MISSION_MAPS)), 164404u) << "no map";
    GcCharacterEntry unreadable = LastSeenOn(MapOfRegion(21));
    unreadable.summary[0] = 9;
    EXPECT_EQ(UiChSelectorRegionPicture(unreadable), 164404u);
    unreadable.summaryBytes = 0xFFFFFFFF;
    EXPECT_EQ(UiChSelectorRegionPicture(unreadable), 164404u) << "a size past the record";
}

}  // namespace

/*
 * Serves the constant chapter, map and mission tables by index, each getter asserting its range
 * first. Indexes start at 0, and the pointers returned lead into static data that callers only
 * read.
 */
#include "Kx/Const/ConstMission.h"

#include <iterator>

#include "Base/Rtl/Assert.h"

namespace {

#include "Kx/Const/ConstMissionData.inc"

static_assert(std::size(s_missionChapterData) == MISSION_CHAPTERS);
static_assert(std::size(s_missionClientData) == MISSION_MAPS);
static_assert(std::size(s_worldMissions) == MISSION_CHAPTERS);
// The three chapter tables run in parallel, so one chapter index from 0 to 5 must be valid in each
// of them.
static_assert(std::size(s_chapter) == CHAPTERS && std::size(s_chapterA) == CHAPTERS &&
              std::size(s_chapterB) == CHAPTERS);

}  // namespace

const ConstMissionChapter* ConstMissionGetChapterData(u32 index) {
    ASSERTMSG(index < std::size(s_missionChapterData), "index < arrsize(s_missionChapterData)");
    return &s_missionChapterData[index];
}

// The result points at the first of the map's words; pick one with a MISSION_WORD_ constant, which
// is an offset into them.
const u32* ConstMissionGet(u32 index) {
    ASSERTMSG(index < std::size(s_missionClientData), "index < arrsize(s_missionClientData)");
    return s_missionClientData[index];
}

// The list's length comes only through count, which is written unconditionally and so must not be
// null.
const u32* ConstMissionGetWorldMissions(u32 index, u32* count) {
    ASSERTMSG(index < std::size(s_worldMissions), "index < arrsize(s_worldMissions)");
    *count = s_worldMissions[index].count;
    return s_worldMissions[index].missions;
}

u32 ConstChapterGet(u32 chapter) {
    ASSERTMSG(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapter[chapter];
}

u32 ConstChapterGetA(u32 chapter) {
    ASSERTMSG(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapterA[chapter];
}

u32 ConstChapterGetB(u32 chapter) {
    ASSERTMSG(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapterB[chapter];
}

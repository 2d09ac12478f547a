// District counts: per map and district key, the players of each language that the
// authentication server reports, kept fresh for 31 s and forgotten 301 s after the answer once a
// map is left. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 UI_DISTRICT_LANGUAGES = 11;
constexpr u32 UI_DISTRICT_FRESH_MS = 31000;
constexpr u32 UI_DISTRICT_EXPIRE_MS = 300999;

enum : u32 {
    UI_DISTRICT_NONE = 0,   // no record
    UI_DISTRICT_FRESH = 1,  // asked and not answered, or answered less than 31 s ago
    UI_DISTRICT_STALE = 2,  // answered 31 s ago or more
};

void UiDistrictCountsCreate();
void UiDistrictCountsDestroy();
void UiDistrictCountsQuery(u32 mapId, u32 key);
u32 UiDistrictCountsGetState(u32 mapId, u32 key);
// 0 for a map, key or language without a count.
u32 UiDistrictCountsGet(u32 mapId, u32 key, u32 language);
void UiDistrictCountsReset();
void UiDistrictCountsExpire();
// The answer of the authentication server (application message 27): its record and size.
void UiDistrictCountsOnAnswer(const void* data, u32 bytes);

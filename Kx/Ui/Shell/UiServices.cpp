// The small services of the interface that every window calls: the state query, web pages by
// id or address, territory names, anchor flags, the preference mapping and interface sounds.
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Net/GameLib/GmChat.h"

namespace {

constexpr u32 URL_CHARS = 256;
constexpr u32 UI_SOUND_TYPE = 2;
// The sound type shares one word with the flags, so it is combined with them here rather than
// passed on its own.
constexpr u32 UI_SOUND_FLAGS = SND_FLAG_IMPORTANT | SND_FLAG_NO_HANDLE | UI_SOUND_TYPE;

}  // namespace

// The pointer once is only tested for null and not passed on: any non-null value adds the flag
// SND_FLAG_ONLY_ONE.
HSound UiSoundPlay(const char16_t* path, const void* once) {
    return SndPlay(path, once ? UI_SOUND_FLAGS | SND_FLAG_ONLY_ONE : UI_SOUND_FLAGS);
}

u32 UiGetState() {
    u32 state = UI_STATE_NONE;
    // The message carries the address of the local variable, and a frame that knows the state
    // writes it there. If none answers, the result stays UI_STATE_NONE.
    FrameBroadcast(UI_MSG_QUERY_UI_STATE, (uintptr_t)&state, 0);
    return state;
}

void UiOpenUrl(u32 urlId) {
    ASSERTMSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERTMSG(urlId < URL_IDS, "urlId < URL_IDS");
    char url[URL_CHARS] = {};
    UrlBuildDefault(urlId, URL_CHARS, url);
    ASSERTMSG(url[0], "url[0]");
    // The address text lives on this function's stack, so a receiver that needs it after the
    // broadcast must keep its own copy.
    FrameBroadcast(UI_MSG_OPEN_URL, (uintptr_t)url, 0);
}

void UiOpenUrlA(const char* url) {
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    FrameBroadcast(UI_MSG_OPEN_URL, (uintptr_t)url, 0);
}

void UiOpenUrlW(const char16_t* url) {
    ASSERTMSG(url, "url");
    u32 chars = 0;
    while (url[chars])
        ++chars;
    // One UTF-16 unit becomes at most three bytes of UTF-8 (a surrogate pair takes four for its
    // two units), and one byte is for the terminator: 10 units get 31 bytes.
    std::vector<char> narrow(chars * 3 + 1, 0);
    StrToUtf8(narrow.data(), url, (u32)narrow.size());
    UiOpenUrlA(narrow.data());
}

bool UiUrlIsWiki(const char* url) {
    ASSERTMSG(url, "url");
    return std::strstr(url, "wiki.") != nullptr;
}

// Territories 5 and 6 share a name, and -2 is the international one that UiGetPreferredDistrict
// can return. Any number not listed gets the text of the default case.
u32 UiTerritoryGetTextId(i32 territory) {
    switch (territory) {
        case 0: return 2576;
        case 1: return 2580;
        case 2: return 2578;
        case 3: return 2581;
        case 4: return 2579;
        case 5:
        case 6: return 2577;
        case -2: return 2575;
        default: return 100298;
    }
}

// Picks for each axis the container edge that the window lies nearer to; a tie goes to the near
// edge. For offset {10, 200}, size {100, 50} and container {800, 450}, the first axis has
// distances 10 and 690 and gives 2. The second has 200 and 200 but is centred exactly, so it adds
// nothing and the result is 2; with ignoreCenter it adds 4 and the result is 6.
u32 UiCalcAnchorFlags(const float offset[2], const float size[2], const float container[2], bool ignoreCenter) {
    static constexpr u32 NEAR[2] = {2, 4}, FAR[2] = {8, 16};
    u32 flags = 0;
    for (u32 axis = 0; axis < 2; ++axis) {
        const float nearDistance = std::fabs(offset[axis]);
        const float farDistance = std::fabs(offset[axis] + size[axis] - container[axis]);
        const u32 flag = nearDistance <= farDistance ? NEAR[axis] : FAR[axis];
        const float centre = std::fabs(offset[axis] + size[axis] / 2 - container[axis] / 2);
        // An axis whose centre is closer to the container's centre than either edge is to its own
        // gets no flag.
        if (!ignoreCenter && centre < nearDistance && centre < farDistance)
            continue;
        flags |= flag;
    }
    return flags;
}

void UiPrefGetMapping(u32 pref, const u32 (**table)[2], u32* count) {
    *table = nullptr;
    *count = 0;
    // Both results are cleared beforehand, so a call that fills in nothing leaves the caller with
    // an empty table.
    UiModules().gmPrefGetMapping(pref, table, count);
}

// Tries the stored territory, then the current one, then the login one, and afterwards looks for a
// language that fits the result. The comparisons are unsigned, so a negative value such as -2
// fails them just like one that is too large.
void UiGetPreferredDistrict(u32 mapId, i32* territory, i32* language) {
    constexpr u32 LAST_TERRITORY = 6, LAST_LANGUAGE = 10, REGION_KIND_INTERNATIONAL = 19;
    constexpr i32 INTERNATIONAL = -2;
    ASSERTMSG(mapId < UI_MAP_NONE, "MISSIONS != mission");
    ASSERTMSG(territory, "preferredTerritory");
    ASSERTMSG(language, "preferredLanguage");
    u32 t = PrefGetValue(PREF_VALUE_DISTRICT_TERRITORY);
    if (t > LAST_TERRITORY)
        t = GcGetTerritory();
    if (t > LAST_TERRITORY)
        t = GcGetLoginTerritory();
    u32 l = PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE);
    // Validation returns the language unchanged when the territory accepts it, so a different
    // result means it does not fit. The stored language is tried first, then the client's, and at
    // last the replacement that validation offers is taken.
    if (l > LAST_LANGUAGE || GmDistrictLanguageValidate(t, l) != l) {
        l = UiModules().missionGetLanguage();
        if (l > LAST_LANGUAGE || GmDistrictLanguageValidate(t, l) != l)
            l = GmDistrictLanguageValidate(t, l);
    }
    *territory = (i32)t;
    *language = (i32)l;
    // An international map overrides the choice made above if the login territory is compatible,
    // and the language is then validated again for that territory.
    if (UiMapGetRegionKind(mapId) == REGION_KIND_INTERNATIONAL &&
        GmRegionIsCompatible(GcGetLoginTerritory(), INTERNATIONAL)) {
        *territory = INTERNATIONAL;
        *language = (i32)GmDistrictLanguageValidate((u32)INTERNATIONAL, l);
    }
}

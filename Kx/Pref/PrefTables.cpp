// The constant tables of every preference: name (the local profile's key), key (the bit or
// record number in the server records), location, value rules and defaults. Keys and
// locations are part of the stored formats and must not change.
#include <cstring>

#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Kx/Lang/Lang.h"
#include "Kx/Pref/PrefInt.h"
#include "Kx/Pref/PrefModules.h"

namespace {

constexpr u32 ACCT = PREF_LOCATION_ACCT;
constexpr u32 CHAR = PREF_LOCATION_CHAR;
constexpr u32 LOCAL = PREF_LOCATION_LOCAL;
constexpr u32 VIS = PREF_WINDOW_INFO_VISIBLE;
constexpr u32 STRICT = PREF_VALUE_STRICT;
// The Find procedures' answer for no match; with all bits set it can never be a row number.
constexpr u32 NONE = ~0u;

// Generic ranges: a value outside the range becomes the minimum (also above the maximum).
template <u32 MIN, u32 MAX>
u32 ClampRange(u32 value) {
    // CameraFov uses 50 to 100, so 120 becomes 50, not 100; a volume of 150 becomes 0. Where MIN
    // is 0 the first test can never be true, and only the upper bound matters.
    return value < MIN || value > MAX ? MIN : value;
}

// The game UI's mapping, read through the module table when it is asked for.
void UiMapping(u32 pref, const u32 (**table)[2], u32* count) {
    // The rows of s_valueInfo are constant, so they hold this forwarder instead of the module's
    // procedure. Looking the procedure up on each call lets PrefSetModuleProcs replace it later
    // without touching the rows.
    PrefModules().getMapping(pref, table, count);
}

// Lets a row have a clamp procedure without a range: VolMaster keeps 150 as 150, while the other
// volume rows turn it into 0.
u32 ClampNone(u32 value) {
    return value;
}

// Works in two steps, and the order matters. A value above LANGUAGE_RUSSIAN, unless it is
// LANGUAGE_SPECIAL, is first replaced by the system's language. The module's language test then
// runs on the result, so a system language it refuses also ends as LANGUAGE_ENGLISH. With the
// built-in test, a 7 that reaches the second step is refused.
u32 ClampTextLanguage(u32 value) {
    if (value > LANGUAGE_RUSSIAN && value != LANGUAGE_SPECIAL)
        value = OsGetDefaultLanguage();
    if (!PrefModules().chatLanguageIsValid(value))
        value = LANGUAGE_ENGLISH;
    return value;
}

// Uses LangIsValid instead of the module's chat language test, and makes no exception for
// LANGUAGE_SPECIAL. The system's language is tested as well before it is used, with
// LANGUAGE_ENGLISH as the last resort.
u32 ClampVoiceLanguage(u32 value) {
    if (LangIsValid(value))
        return value;
    const u32 user = OsGetDefaultLanguage();
    return LangIsValid(user) ? user : LANGUAGE_ENGLISH;
}

// The enum rows below point at these lists and give their lengths by hand, so a changed list needs
// its valueCount changed with it. A preference is held as an index into its list.
const u32 s_charSortOrder[] = {0, 1, 2};
const u32 s_zeroToThree[] = {0, 1, 2, 3};
const u32 s_zeroToFour[] = {0, 1, 2, 3, 4};
// The one list here where index and value differ: index 0 is 0xFFFFFFFF and index 1 is 0.
const u32 s_uiScale[] = {0xFFFFFFFF, 0, 1, 2};

}  // namespace

// A row's position is the preference number that the setters and s_localEnums use, while the key
// is a separate number: row 0 has key 7. Inserting a row in the middle would renumber those after
// it.
const PrefEnumInfo s_enumInfo[PREF_ENUMS] = {
    {u"CharSortOrder", 3, s_charSortOrder, 7, LOCAL},
    {u"MultiSample", 5, s_zeroToFour, 3, LOCAL},
    {u"Reflections", 4, s_zeroToThree, 0, LOCAL},
    {u"ShaderQuality", 4, s_zeroToThree, 6, LOCAL},
    {u"ShadowQuality", 5, s_zeroToFour, 2, LOCAL},
    {u"TerrainQuality", 5, s_zeroToFour, 1, LOCAL},
    {u"UiScale", 4, s_uiScale, 5, LOCAL},
    {u"FpsLimit", 4, s_zeroToThree, 8, LOCAL},
};

// The position is the preference number and the key is independent of it: flag 0 has key 72. A
// local row needs a name, because PrefLoadLocal and PrefSaveLocal pass it to the profile; rows of
// the other two locations leave it null. The default lists further down refer to flags by these
// positions, so a new row belongs at the end.
const PrefFlagInfo s_flagInfo[PREF_FLAGS] = {
    {nullptr, 72, ACCT},  // 0
    {nullptr, 73, ACCT},  // 1
    {nullptr, 17, ACCT},  // 2
    {nullptr, 16, ACCT},  // 3
    {nullptr, 31, ACCT},  // 4
    {nullptr, 35, ACCT},  // 5
    {nullptr, 18, ACCT},  // 6
    {nullptr, 19, ACCT},  // 7
    {nullptr, 20, ACCT},  // 8
    {nullptr, 21, ACCT},  // 9
    {nullptr, 22, ACCT},  // 10
    {nullptr, 36, CHAR},  // 11
    {nullptr, 58, CHAR},  // 12
    {nullptr, 10, CHAR},  // 13
    {nullptr, 11, CHAR},  // 14
    {nullptr, 12, CHAR},  // 15
    {nullptr, 13, CHAR},  // 16
    {nullptr, 48, ACCT},  // 17
    {nullptr, 76, ACCT},  // 18
    {u"LanguageAudioMatchText", 49, LOCAL},  // 19
    {u"AutoHideUi", 40, LOCAL},  // 20
    {nullptr, 9, ACCT},  // 21
    {nullptr, 5, ACCT},  // 22
    {nullptr, 3, ACCT},  // 23
    {nullptr, 47, ACCT},  // 24
    {nullptr, 38, ACCT},  // 25
    {nullptr, 37, ACCT},  // 26
    {nullptr, 63, ACCT},  // 27
    {nullptr, 64, ACCT},  // 28
    {nullptr, 65, ACCT},  // 29
    {nullptr, 66, ACCT},  // 30
    {nullptr, 67, ACCT},  // 31
    {nullptr, 68, ACCT},  // 32
    {nullptr, 69, ACCT},  // 33
    {nullptr, 70, ACCT},  // 34
    {nullptr, 71, ACCT},  // 35
    {nullptr, 30, ACCT},  // 36
    {nullptr, 79, ACCT},  // 37
    {nullptr, 53, ACCT},  // 38
    {nullptr, 54, ACCT},  // 39
    {nullptr, 55, ACCT},  // 40
    {nullptr, 56, ACCT},  // 41
    {nullptr, 57, ACCT},  // 42
    {nullptr, 52, ACCT},  // 43
    {u"PostProcess", 1, LOCAL},  // 44
    {u"EmailAddress", 15, LOCAL},  // 45
    {u"Windowed", 2, LOCAL},  // 46
    {nullptr, 4, ACCT},  // 47
    {nullptr, 6, CHAR},  // 48
    {nullptr, 7, CHAR},  // 49
    {nullptr, 77, ACCT},  // 50
    {nullptr, 43, ACCT},  // 51
    {nullptr, 42, ACCT},  // 52
    {nullptr, 50, ACCT},  // 53
    {u"SoundEax", 34, LOCAL},  // 54
    {u"SoundGlobalFocus", 39, LOCAL},  // 55
    {u"SoundHardware3d", 33, LOCAL},  // 56
    {nullptr, 60, ACCT},  // 57
    {nullptr, 75, ACCT},  // 58
    {nullptr, 14, ACCT},  // 59
    {nullptr, 78, ACCT},  // 60
    {nullptr, 25, ACCT},  // 61
    {nullptr, 26, ACCT},  // 62
    {nullptr, 27, ACCT},  // 63
    {nullptr, 28, ACCT},  // 64
    {u"VerticalSync", 29, LOCAL},  // 65
    {nullptr, 8, ACCT},  // 66
    {u"WarnOnUrlLaunchGeneric", 61, LOCAL},  // 67
    {u"WarnOnUrlLaunchWiki", 62, LOCAL},  // 68
    {nullptr, 41, ACCT},  // 69
    {nullptr, 74, ACCT},  // 70
    {u"MarketplaceDelistWarning", 80, LOCAL},  // 71
    {u"MarketplaceOverdraftWarning", 81, LOCAL},  // 72
    {u"SealedC0", 82, LOCAL},  // 73
    {u"SealedC1", 83, LOCAL},  // 74
    {u"SealedC2", 84, LOCAL},  // 75
    {u"SealedC3", 85, LOCAL},  // 76
    {u"SealedC4", 86, LOCAL},  // 77
    {u"SoundOptimizeStereo", 87, LOCAL},  // 78
    {nullptr, 88, ACCT},  // 79
    {u"PortalAuth", 89, LOCAL},  // 80
    {u"DisablePortal", 90, LOCAL},  // 81
    {u"PlayerResolution", 91, LOCAL},  // 82
    {u"WindowedFullscreen", 92, LOCAL},  // 83
    {u"NoLod", 93, LOCAL},  // 84
    {nullptr, 94, ACCT},  // 85
    {nullptr, 95, ACCT},  // 86
    {nullptr, 96, ACCT},  // 87
    {nullptr, 97, ACCT},  // 88
    {nullptr, 98, ACCT},  // 89
    {nullptr, 99, ACCT},  // 90
    {nullptr, 100, ACCT},  // 91
    {nullptr, 101, ACCT},  // 92
    {u"EnableGamepad", 102, LOCAL},  // 93
};

// No row sets a normalize procedure, and SlotOrder is the only one outside the local profile.
const PrefStringInfo s_stringInfo[PREF_STRINGS] = {
    {u"Email", 0, nullptr, 0, LOCAL},
    {u"SlotOrder", PREF_STRING_CASE_SENSITIVE, nullptr, 1, ACCT},
    {u"SecurityCharacterName", PREF_STRING_CASE_SENSITIVE, nullptr, 2, LOCAL},
};

// A null clampProc means the row states no range, and a null getMappingProc that it has no
// mapping. The four UiMapping rows must stay at positions 0, 16, 17 and 18, since the mapping
// procedures switch on those numbers. Two pairs of district rows share a name; they are account
// rows, told apart by key (29 and 30, 31 and 32), and the local profile never uses their names.
const PrefValueInfo s_valueInfo[PREF_VALUES] = {
    {u"AutoTournPartySort", 0, 27, ACCT, nullptr, UiMapping},
    {u"ChatState", 0, 16, LOCAL, nullptr, nullptr},
    {u"ChatTab", 0, 14, LOCAL, nullptr, nullptr},
    {u"DistrictLastVisitedLanguage", 0, 29, ACCT, nullptr, nullptr},
    {u"DistrictLastVisitedLanguage", 0, 30, ACCT, nullptr, nullptr},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, ACCT, nullptr, nullptr},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 32, ACCT, nullptr, nullptr},
    {u"FloaterScale", STRICT, 21, LOCAL, ClampRange<0, 100>, nullptr},
    {u"FullscreenGamma", 0, 15, LOCAL, ClampRange<0, 0x38000>, nullptr},
    {u"InventoryBag", STRICT, 12, LOCAL, ClampRange<0, 5>, nullptr},
    {u"Language", STRICT, 0, LOCAL, ClampTextLanguage, nullptr},
    {u"LanguageAudio", STRICT, 20, LOCAL, ClampVoiceLanguage, nullptr},
    {u"LastDevice", STRICT, 13, LOCAL, ClampRange<0, 0xFFFF>, nullptr},
    {u"Refresh", 0, 1, LOCAL, nullptr, nullptr},
    {u"ScreenSizeX", 0, 2, LOCAL, ClampRange<640, 0xFFFFFFFF>, nullptr},
    {u"ScreenSizeY", 0, 3, LOCAL, ClampRange<480, 0xFFFFFFFF>, nullptr},
    {u"SkillListFilterRarity", 0, 24, ACCT, nullptr, UiMapping},
    {u"SkillListSortMethod", 0, 25, ACCT, nullptr, UiMapping},
    {u"SkillListViewMode", 0, 26, ACCT, nullptr, UiMapping},
    {u"SoundQuality", STRICT, 17, LOCAL, ClampRange<0, 4>, nullptr},
    {u"StorageBagPage", 0, 23, LOCAL, ClampRange<0, 7>, nullptr},
    {u"Territory", 0, 22, LOCAL, ClampRange<0, 6>, nullptr},
    {u"TextureLod", 0, 4, LOCAL, ClampRange<0, 2>, nullptr},
    {u"TexFilterMode", 0, 28, LOCAL, nullptr, nullptr},
    {u"VolBackground", STRICT, 9, LOCAL, ClampRange<0, 100>, nullptr},
    {u"VolDialog", STRICT, 18, LOCAL, ClampRange<0, 100>, nullptr},
    {u"VolEffect", STRICT, 10, LOCAL, ClampRange<0, 100>, nullptr},
    {u"VolMusic", STRICT, 11, LOCAL, ClampRange<0, 100>, nullptr},
    {u"VolUi", STRICT, 19, LOCAL, ClampRange<0, 100>, nullptr},
    {u"Vote", 0, 33, ACCT, nullptr, nullptr},
    {u"WindowPosX", 0, 5, LOCAL, ClampRange<0, 0x7FFFFFFF>, nullptr},
    {u"WindowPosY", 0, 6, LOCAL, ClampRange<0, 0x7FFFFFFF>, nullptr},
    {u"WindowSizeX", 0, 7, LOCAL, ClampRange<20, 0xFFFFFFFF>, nullptr},
    {u"WindowSizeY", 0, 8, LOCAL, ClampRange<20, 0xFFFFFFFF>, nullptr},
    {u"SealedSeed", 0, 34, LOCAL, nullptr, nullptr},
    {u"SealedCount", 0, 35, LOCAL, nullptr, nullptr},
    {u"CameraFov", 0, 36, LOCAL, ClampRange<50, 100>, nullptr},
    {u"CameraRotationSpeed", 0, 37, LOCAL, ClampRange<25, 175>, nullptr},
    {u"ScreenBorderless", 0, 38, LOCAL, nullptr, nullptr},
    {u"VolMaster", STRICT, 39, LOCAL, ClampNone, nullptr},
    {u"ClockMode", STRICT, 40, ACCT, ClampRange<0, 2>, nullptr},
};

// Windows 0 to 50 are visible by default; all are account rows but 70 (local) and 93 (character).
const PrefWindowInfo s_windowInfo[PREF_WINDOWS] = {
    {49, ACCT, VIS},  // 0
    {50, ACCT, VIS},  // 1
    {55, ACCT, VIS},  // 2
    {44, ACCT, VIS},  // 3
    {3, ACCT, VIS},  // 4
    {58, ACCT, VIS},  // 5
    {103, ACCT, VIS},  // 6
    {0, ACCT, VIS},  // 7
    {77, ACCT, VIS},  // 8
    {78, ACCT, VIS},  // 9
    {7, ACCT, VIS},  // 10
    {82, ACCT, VIS},  // 11
    {5, ACCT, VIS},  // 12
    {48, ACCT, VIS},  // 13
    {56, ACCT, VIS},  // 14
    {76, ACCT, VIS},  // 15
    {54, ACCT, VIS},  // 16
    {53, ACCT, VIS},  // 17
    {57, ACCT, VIS},  // 18
    {59, ACCT, VIS},  // 19
    {10, ACCT, VIS},  // 20
    {6, ACCT, VIS},  // 21
    {60, ACCT, VIS},  // 22
    {4, ACCT, VIS},  // 23
    {45, ACCT, VIS},  // 24
    {61, ACCT, VIS},  // 25
    {29, ACCT, VIS},  // 26
    {62, ACCT, VIS},  // 27
    {11, ACCT, VIS},  // 28
    {13, ACCT, VIS},  // 29
    {12, ACCT, VIS},  // 30
    {8, ACCT, VIS},  // 31
    {63, ACCT, VIS},  // 32
    {9, ACCT, VIS},  // 33
    {1, ACCT, VIS},  // 34
    {14, ACCT, VIS},  // 35
    {15, ACCT, VIS},  // 36
    {28, ACCT, VIS},  // 37
    {18, ACCT, VIS},  // 38
    {19, ACCT, VIS},  // 39
    {20, ACCT, VIS},  // 40
    {90, ACCT, VIS},  // 41
    {21, ACCT, VIS},  // 42
    {22, ACCT, VIS},  // 43
    {23, ACCT, VIS},  // 44
    {47, ACCT, VIS},  // 45
    {24, ACCT, VIS},  // 46
    {25, ACCT, VIS},  // 47
    {80, ACCT, VIS},  // 48
    {26, ACCT, VIS},  // 49
    {27, ACCT, VIS},  // 50
    {68, ACCT, 0},  // 51
    {69, ACCT, 0},  // 52
    {70, ACCT, 0},  // 53
    {31, ACCT, 0},  // 54
    {17, ACCT, 0},  // 55
    {39, ACCT, 0},  // 56
    {81, ACCT, 0},  // 57
    {32, ACCT, 0},  // 58
    {33, ACCT, 0},  // 59
    {93, ACCT, 0},  // 60
    {89, ACCT, 0},  // 61
    {34, ACCT, 0},  // 62
    {42, ACCT, 0},  // 63
    {35, ACCT, 0},  // 64
    {46, ACCT, 0},  // 65
    {36, ACCT, 0},  // 66
    {91, ACCT, 0},  // 67
    {51, ACCT, 0},  // 68
    {65, ACCT, 0},  // 69
    {66, LOCAL, 0},  // 70
    {85, ACCT, 0},  // 71
    {30, ACCT, 0},  // 72
    {16, ACCT, 0},  // 73
    {84, ACCT, 0},  // 74
    {86, ACCT, 0},  // 75
    {87, ACCT, 0},  // 76
    {88, ACCT, 0},  // 77
    {79, ACCT, 0},  // 78
    {37, ACCT, 0},  // 79
    {64, ACCT, 0},  // 80
    {38, ACCT, 0},  // 81
    {92, ACCT, 0},  // 82
    {52, ACCT, 0},  // 83
    {83, ACCT, 0},  // 84
    {71, ACCT, 0},  // 85
    {72, ACCT, 0},  // 86
    {73, ACCT, 0},  // 87
    {74, ACCT, 0},  // 88
    {75, ACCT, 0},  // 89
    {40, ACCT, 0},  // 90
    {67, ACCT, 0},  // 91
    {43, ACCT, 0},  // 92
    {94, CHAR, 0},  // 93
    {95, ACCT, 0},  // 94
    {96, ACCT, 0},  // 95
    {97, ACCT, 0},  // 96
    {98, ACCT, 0},  // 97
    {99, ACCT, 0},  // 98
    {100, ACCT, 0},  // 99
    {101, ACCT, 0},  // 100
    {102, ACCT, 0},  // 101
};

namespace {

struct FlagDefault {
    u32 pref;
    u32 value;
};
// These two lists hold row numbers of s_flagInfo, not keys: 18 is the row whose key is 76. A flag
// must stand in only one of them, because the off list is applied second and would win. An account
// flag in neither list, such as 17, keeps the value it has.
const u32 s_acctFlagsOn[] = {18, 21, 23, 24, 47, 50, 57, 58, 59, 61, 62, 63, 64, 70, 79};
const u32 s_acctFlagsOff[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 22, 36, 37, 38, 39, 40,
                              41, 42, 43, 51, 52, 53, 60, 66, 85, 86, 87, 88, 89, 90, 91};
// Covers all eight character rows of s_flagInfo; only 49 starts off.
const FlagDefault s_charFlags[] = {{11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {48, 1}, {49, 0}};
// Holds every local flag but 44, the PostProcess row, whose default comes from the graphics
// detection in PrefApplyLocalDefaults.
const FlagDefault s_localFlags[] = {{19, 1}, {20, 0}, {45, 1}, {46, 1}, {54, 0}, {55, 0}, {56, 0},
                                    {65, 1}, {67, 1}, {68, 1}, {71, 1}, {72, 1}, {73, 1}, {74, 1},
                                    {75, 1}, {76, 1}, {77, 1}, {78, 0}, {80, 0}, {81, 0}, {82, 0},
                                    {83, 0}, {84, 0}, {93, 0}};
struct ValueDefault {
    u32 pref;
    u32 value;
};
// The local rows left out are 10 and 11 (the languages) and 22 (TextureLod), which
// PrefApplyLocalDefaults sets from the system. Entries 3 to 6 are account rows, yet their defaults
// are applied with this group, so PrefApplyAcctDefaults does not reset them.
const ValueDefault s_localValues[] = {
    {1, 0},    {2, 0},      {7, 50},    {8, 0},     {9, 1},    {12, 0},  {13, 0},  {14, 1024}, {15, 768},
    {19, 2},   {20, 0},     {21, 0},    {23, 0},    {24, 75},  {25, 75}, {26, 75}, {27, 75},   {28, 75},
    {30, 0},   {31, 0},     {32, 1024}, {33, 768},  {34, 0},   {35, 0},  {36, 75}, {37, 100},  {38, 2},
    {39, 100}, {3, 18},     {4, 7},     {5, 18},    {6, 7},
};
// These have no default number here, since it depends on the mapping in force. Each must be a row
// with a getMappingProc, because PrefApplyAcctDefaults calls it without a null test.
const u32 s_mappedValues[] = {PREF_VALUE_AUTO_TOURN_PARTY_SORT, PREF_VALUE_SKILL_LIST_FILTER_RARITY,
                              PREF_VALUE_SKILL_LIST_SORT_METHOD, PREF_VALUE_SKILL_LIST_VIEW_MODE};
struct EnumDefault {
    u32 pref;
    u32 index;
};
// The second number is an index, not a value: {6, 1} picks entry 1 of s_uiScale, which is 0. Rows
// missing here get their default from the graphics detection.
const EnumDefault s_localEnums[] = {{0, 0}, {1, 0}, {3, 3}, {6, 1}, {7, 0}};

// A value not in the list gives 0, the first entry, so the result is a valid index for any list
// that is not empty. The caller cannot tell this from a match at 0.
u32 FindIndex(u32 value, const u32* values, u32 count) {
    for (u32 i = 0; i < count; ++i)
        if (values[i] == value)
            return i;
    return 0;
}

}  // namespace

// Uses only setters that leave no dirty mark, so applying defaults does not count as a change by
// the user.
void PrefApplyAcctDefaults() {
    for (u32 pref : s_acctFlagsOn)
        PrefSetFlagNoDirty(pref, 1);
    for (u32 pref : s_acctFlagsOff)
        PrefSetFlagNoDirty(pref, 0);
    PrefSetStringNoDirty(PREF_STRING_SLOT_ORDER, u"");
    // The default is the client value of the mapping's first row. With the built-in tables that
    // gives 1 for the party order, 2 for the rarity filter, 0 for the sort method and 2 for the
    // view mode. A module that supplies its own mapping therefore also chooses these defaults by
    // the order of its rows.
    for (u32 pref : s_mappedValues) {
        const u32(*table)[2] = nullptr;
        u32 count = 0;
        s_valueInfo[pref].getMappingProc(pref, &table, &count);
        // The next line reads row 0, so the procedure must have an answer for each of the four
        // preferences.
        ASSERT(table && count);
        PrefStoreValue(pref, table[0][0], false);
    }
    PrefStoreValue(PREF_VALUE_CLOCK_MODE, 0, false);
    // The bindings are asked for at this moment, so a module's own table counts only if
    // PrefSetModuleProcs ran earlier. The procedure must return PREF_KEYS entries.
    PrefSetKeysNoDirty(PrefModules().keyDefaults());
}

void PrefApplyCharDefaults() {
    for (const FlagDefault& d : s_charFlags)
        PrefSetFlagNoDirty(d.pref, d.value);
}

// Combines fixed lists with what the machine reports. The detection runs first because the
// post-processing flag, three enums and the texture detail are taken from its result.
// PrefLoadLocal falls back on the values in force, so it has to come after this; run later, this
// would overwrite what was loaded.
void PrefApplyLocalDefaults() {
    PrefGraphics gr;
    PrefDetectGraphics(false, &gr);
    for (const FlagDefault& d : s_localFlags)
        PrefSetFlagNoDirty(d.pref, d.value);
    PrefSetFlagNoDirty(PREF_FLAG_POST_PROCESS, gr.postProcess);
    for (const EnumDefault& d : s_localEnums)
        PrefSetEnumIndexNoDirty(d.pref, d.index);
    // The detection's numbers are treated as values, whereas the setter wants an index. FindIndex
    // translates them through the row's own list: with s_zeroToFour, 3 gives index 3, and 9 would
    // give index 0.
    const struct {
        u32 pref, value;
    } detected[] = {{PREF_ENUM_REFLECTIONS, gr.reflections},
                    {PREF_ENUM_SHADOW_QUALITY, gr.shadows},
                    {PREF_ENUM_TERRAIN_QUALITY, gr.terrain}};
    for (const auto& d : detected) {
        const PrefEnumInfo& info = s_enumInfo[d.pref];
        PrefSetEnumIndexNoDirty(d.pref, FindIndex(d.value, info.values, info.valueCount));
    }
    for (const ValueDefault& d : s_localValues)
        PrefStoreValue(d.pref, d.value, false);
    PrefStoreValue(PREF_VALUE_TEXTURE_LOD, gr.textureLod, false);
    // Text and voice both start from the same system language, asked for once.
    const u32 language = OsGetDefaultLanguage();
    PrefStoreValue(PREF_VALUE_LANGUAGE, language, false);
    PrefStoreValue(PREF_VALUE_LANGUAGE_AUDIO, language, false);
    PrefSetStringNoDirty(PREF_STRING_EMAIL, u"");
    PrefSetStringNoDirty(PREF_STRING_SECURITY_CHARACTER_NAME, u"");
}

// Everything but the flags is zeroed. The table's visible bit and the window's visible bit are
// separate constants, so the one is translated into the other, not copied. Window 7 comes out
// placed and visible, window 51 only placed.
void PrefDefaultWindow(u32 pref, PrefWindow* out) {
    ASSERT(pref < PREF_WINDOWS);
    *out = {};
    out->flags = PREF_WINDOW_PLACED | ((s_windowInfo[pref].flags & PREF_WINDOW_INFO_VISIBLE) ? PREF_WINDOW_VISIBLE : 0);
}

// Does not look at the location, so the local window 70 and the character window 93 are reset
// together with the account's. Calling it discards the placement of every window held in memory.
void PrefApplyWindowDefaults() {
    for (u32 pref = 0; pref < PREF_WINDOWS; ++pref) {
        PrefWindow window;
        PrefDefaultWindow(pref, &window);
        PrefSetWindowNoDirty(pref, &window);
    }
}

// Turns a key into the row number the setters take. Both key and location must match: key 72 gives
// 0 for the account, but ~0u for the character. The caller has to test for ~0u before using the
// result as an index.
u32 PrefFindFlag(u32 location, u32 key) {
    for (u32 i = 0; i < PREF_FLAGS; ++i)
        if (s_flagInfo[i].key == key && s_flagInfo[i].location == location)
            return i;
    return NONE;
}

// The account's key 25 gives 17, the SkillListSortMethod row; the same key asked for in the local
// location finds nothing.
u32 PrefFindValue(u32 location, u32 key) {
    for (u32 i = 0; i < PREF_VALUES; ++i)
        if (s_valueInfo[i].key == key && s_valueInfo[i].location == location)
            return i;
    return NONE;
}

// Key 66 is found only with the local location, where it gives window 70.
u32 PrefFindWindow(u32 location, u32 key) {
    for (u32 i = 0; i < PREF_WINDOWS; ++i)
        if (s_windowInfo[i].key == key && s_windowInfo[i].location == location)
            return i;
    return NONE;
}

// Ignores the location, so key 66 gives 70 whichever record it came from. Should two locations
// ever share a key, the lower row would win.
u32 PrefFindWindowAnyLocation(u32 key) {
    for (u32 i = 0; i < PREF_WINDOWS; ++i)
        if (s_windowInfo[i].key == key)
            return i;
    return NONE;
}

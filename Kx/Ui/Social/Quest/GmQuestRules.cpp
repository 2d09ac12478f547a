// The quest log's rules apart from its frames: which group an entry falls in, the abandon
// button's state, and the task lines of an objectives text.
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Quest/GmQuestInt.h"

namespace {

constexpr u32 TEXT_HEADER_MAP = 1123, TEXT_HEADER_FIXED = 1124, TEXT_HEADER_CATEGORY_A = 71288,
              TEXT_HEADER_CATEGORY = 1125;
constexpr u32 SORT_MAP = 0, SORT_FIXED = 1, SORT_CATEGORY_A = 2, SORT_CATEGORY = 3;
constexpr u32 TEXT_TIP_KEEP = 73947, TEXT_TIP_OUTSIDE_OUTPOST = 1119;

// The current map's coded name, or the empty text without a map the table knows.
const char16_t* MapName() {
    // The id is checked before it is used as a row of the mission table. Without a known map the
    // header is still encoded, only with the empty text in place of the name.
    const u32 mapId = GmProcs().missionGetMapId();
    if (mapId >= MISSION_MAPS)
        return TextEncodeId(QUEST_TEXT_EMPTY);
    return TextEncodeId(ConstMissionGet(mapId)[MISSION_WORD_TEXT_A]);
}

// Tests whether the text begins with the token, ignoring case. Only the text's letters are folded,
// so the token must be passed in lower case: "{SC}" matches a token of "{sc}". A text shorter than
// the token fails at its terminator, so the loop never reads past the end.
bool Token(const char16_t* p, const char16_t* token) {
    const u32 n = StrLen(token);
    for (u32 i = 0; i < n; ++i) {
        const char16_t c = p[i] >= u'A' && p[i] <= u'Z' ? (char16_t)(p[i] + 0x20) : p[i];
        if (c != token[i])
            return false;
    }
    return true;
}

}  // namespace

const char16_t* GmQuestCoded(const char16_t* serverText) {
    return TextValidateCoded(serverText) ? serverText : TextEncodeId(QUEST_TEXT_EMPTY);
}

u32 GmQuestItemCode(const QuestTag& tag) {
    return tag.type == GM_QUEST_TYPE_MISSION ? GM_QUEST_ITEM_MISSION : tag.code + GM_QUEST_ITEM_CHALLENGE_FIRST;
}

// The first rule that matches decides, so a quest with both the map and the fixed flag goes to the
// map group. On false, *out is left as it was.
bool GmQuestGroupOf(const QuestTag& tag, GmQuestGroupDef* out) {
    if (tag.type == GM_QUEST_TYPE_MISSION) {
        *out = {GM_QUEST_GROUP_MAP, SORT_MAP, TextEncode(TEXT_HEADER_MAP, TEXT_PARAM_SEGMENT1, MapName(), 0u)};
        return true;
    }
    if (tag.type != GM_QUEST_TYPE_CHALLENGE) {
        LogMsg(2, "Quest log: an entry of type %u has no group", tag.type);
        return false;
    }
    if (tag.code >= GM_QUEST_ID_LIMIT) {
        LogMsg(2, "Quest log: quest id %#x is past the ids the log lists; not listed", tag.code);
        return false;
    }
    CharCliQuestInfo info;
    if (!CharCliQuestGetInfo(tag.code, &info)) {
        LogMsg(2, "Quest log: quest %u is not the character's; not listed", tag.code);
        return false;
    }
    // The same code, sort key and header as for a mission entry, so flagged quests and missions
    // share one group.
    if (info.flags & GM_QUEST_FLAG_MAP) {
        *out = {GM_QUEST_GROUP_MAP, SORT_MAP, TextEncode(TEXT_HEADER_MAP, TEXT_PARAM_SEGMENT1, MapName(), 0u)};
        return true;
    }
    if (info.flags & GM_QUEST_FLAG_FIXED) {
        *out = {GM_QUEST_GROUP_FIXED, SORT_FIXED, TextEncodeId(TEXT_HEADER_FIXED)};
        return true;
    }
    // The category record's first text is the category. Its hash names the group; a hash that
    // falls on a fixed group's code is moved off it, so that a category never joins those.
    const char16_t* category = info.name ? info.name : u"";
    // The hash is taken from the raw text, while the header below uses the validated one. Quests
    // with the same category text therefore meet in one group without a table of categories.
    u32 code = StrHash(category);
    if (code == GM_QUEST_GROUP_MAP || code == GM_QUEST_GROUP_FIXED)
        code |= 2;
    const bool a = (info.flags & GM_QUEST_FLAG_CATEGORY_A) != 0;
    *out = {code, a ? SORT_CATEGORY_A : SORT_CATEGORY,
            TextEncode(a ? TEXT_HEADER_CATEGORY_A : TEXT_HEADER_CATEGORY, TEXT_PARAM_SEGMENT1, GmQuestCoded(category), 0u)};
    return true;
}

// The tests run from strongest to weakest: a quest with the keep flag gets the keep tip even
// outside an outpost, and the map kind matters only once the flags have let the quest through.
GmQuestAbandonState GmQuestAbandonStateOf(const QuestTag& selected) {
    if (selected.type != GM_QUEST_TYPE_CHALLENGE)
        return {false, false, 0};
    CharCliQuestInfo info;
    CharCliQuestGetInfo(selected.code, &info);
    if (info.flags & GM_QUEST_FLAG_MAP)
        return {false, false, 0};
    if (info.flags & GM_QUEST_FLAG_KEEP)
        return {true, false, TEXT_TIP_KEEP};
    if (GmProcs().missionGetMapKind() != MISSION_MAP_OUTPOST)
        return {true, false, TEXT_TIP_OUTSIDE_OUTPOST};
    return {true, true, 0};
}

// Each marker opens a task. "{s}Find A{sc}Talk to B" gives "Find A", not completed, and "Talk to
// B", completed. Text ahead of the first marker becomes an uncompleted task, and null or empty
// text gives an empty list.
std::vector<GmQuestTask> GmQuestSplitTasks(const char16_t* decoded) {
    std::vector<GmQuestTask> tasks;
    if (!decoded)
        return tasks;
    const char16_t* p = decoded;
    while (*p) {
        bool completed = false;
        if (Token(p, u"{sc}")) {
            completed = true;
            p += 4;
        } else if (Token(p, u"{s}")) {
            p += 3;
        }
        // A marker with nothing after it makes no task.
        if (!*p)
            break;
        // The search starts one character on, because p may itself stand on a brace that is no
        // known marker. Finding that one again would give an empty task and a loop that never
        // advances.
        const char16_t* next = StrChr(p + 1, u'{');
        const char16_t* end = next ? next : p + StrLen(p);
        tasks.push_back({std::u16string(p, end), completed});
        p = end;
    }
    return tasks;
}

/*
 * Keeps two bounded recency lists, one of map and kind pairs and one of skill ids, in a single
 * context that lives between create and destroy. Both additions check their input first, then go
 * through the same move-to-front helper and broadcast only when it reports a change. The queries
 * return copies, so a listener can walk its result while later additions reorder the lists.
 */
#include "Kx/Ui/Social/Quest/GmHelpGuide.h"

#include <algorithm>
#include <memory>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

struct Context {
    std::vector<HelpGuideMap> maps;  // most recent first
    std::vector<u32> skills;         // most recent first
};
std::unique_ptr<Context> s_context;

// Puts the item first, dropping the last past the limit; false when it already was first.
template <class T>
bool Front(std::vector<T>* list, const T& item, u32 limit) {
    auto it = std::find(list->begin(), list->end(), item);
    if (it == list->begin() && it != list->end())
        return false;
    // An item found further down is erased before the insert, so the length holds and nothing else
    // is dropped. With a limit of 5, adding C to A B C D E gives C A B D E, while adding F gives F
    // A B C D.
    if (it != list->end())
        list->erase(it);
    else if (list->size() >= limit)
        list->pop_back();
    list->insert(list->begin(), item);
    return true;
}

}  // namespace

void HelpGuideCreate() {
    ASSERTMSG(!s_context, "!HelpGuide::s_context");
    s_context = std::make_unique<Context>();
}

void HelpGuideDestroy() {
    s_context.reset();
}

void HelpGuideReset() {
    if (s_context)
        *s_context = Context{};
}

void HelpGuideAddMission(u32 mapId, u32 missionMap) {
    if (!s_context || mapId >= MISSION_MAPS || missionMap > 1) {
        LogMsg(2, "Help guide: map %u (%u) not added: %s", mapId, missionMap,
               s_context ? "no such map or kind" : "no context");
        return;
    }
    if (Front(&s_context->maps, HelpGuideMap{mapId, missionMap}, HELP_GUIDE_MAPS))
        FrameBroadcast(UI_MSG_HELP_GUIDE_MAPS_CHANGED, 0, 0);
}

void HelpGuideAddSkill(u32 skill) {
    if (!s_context || skill >= SKILLS) {
        LogMsg(2, "Help guide: skill %u not added: %s", skill, s_context ? "past the table" : "no context");
        return;
    }
    if (Front(&s_context->skills, skill, HELP_GUIDE_SKILLS))
        FrameBroadcast(UI_MSG_HELP_GUIDE_SKILLS_CHANGED, 0, 0);
}

std::vector<HelpGuideMap> HelpGuideGetMaps() {
    return s_context ? s_context->maps : std::vector<HelpGuideMap>{};
}

std::vector<u32> HelpGuideGetSkills() {
    return s_context ? s_context->skills : std::vector<u32>{};
}

// The own row's hero add list: a drop list that starts on its prompt and lists the account's
// heroes not in the world, by profession, each as its professions and name; a hero already with
// the character stands disabled. Choosing one asks the character client to add it. The list shows
// while the party has room under the map's limit and the character under its hero limit.
#include <algorithm>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Game/GmAgentName.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/PtInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Fills a drop list from the hero pool and turns a choice in it into a charHeroAdd call.
// PtHeroAddFill rebuilds all the items, while PtHeroAddUpdate decides only whether the frame is
// shown; creation runs both, and later messages run one or both depending on what they can change.
// No copy of the pool is kept: each fill reads it again, and a choice is read back from the list
// as a hero id. The list child must exist before either step that uses it, since List() looks it
// up by its code.
constexpr u32 CHILD_LIST = 0, LIST_STYLE = 0x2300;
constexpr float LIST_HEIGHT = 150.0f, INDENT = 20;
constexpr u32 TEXT_PROMPT = 50539, TEXT_MEMBER = 1222;
constexpr u32 PROFESSION_FIRST = 1, PROFESSION_LAST = 10;

// The hero's line: its professions and level as segment, its name the character's or its own.
const char16_t* HeroLine(const GmHeroPoolEntry& hero) {
    const char16_t* profession = GmAgentProfessionText(hero.primary, hero.secondary, hero.level);
    if (hero.customName && *hero.customName)
        return TextEncode(TEXT_MEMBER, TEXT_PARAM_SEGMENT1, profession, PT_TEXT_PARAM_NAME, hero.customName,
                          0);
    const ConstHero* constant = ConstHeroGet(hero.heroId);
    if (!constant || constant->index != hero.heroId)
        return nullptr;
    return TextEncode(TEXT_MEMBER, TEXT_PARAM_SEGMENT1, profession, TEXT_PARAM_SEGMENT1 + 1,
                      TextEncodeId(constant->texts[0]), 0);
}

// Frame messages handle the choice, layout and measuring; control messages keep the items and
// visibility current. Messages neither handles are answered with CTL_PASS.
class PtHeroAdd final : public CtlInstance {
public:
    void OnCreate(uintptr_t) { PtHeroAddOnCreate(); }

    void PtHeroAddOnCreate() {
        // Created first, because the height message and the fill below both need the list.
        const FrameId list = FrameCreate(m_frameId, LIST_STYLE, CHILD_LIST, UiCtlDropListProc, 0, nullptr);
        const float height = LIST_HEIGHT;
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_LIST_HEIGHT, (uintptr_t)&height, 0);
        PtHeroAddFill();
        PtHeroAddUpdate();
        // These broadcasts drive the refills in OnControlMessage; the member messages subscribed
        // to after them affect only whether the list is shown.
        for (u32 msg : {UI_MSG_HERO_ACTIVATE, UI_MSG_HERO_DATA_ADD, UI_MSG_HERO_DEACTIVATE, UI_MSG_HERO_DISABLE,
                        UI_MSG_HERO_ENABLE})
            FrameRegisterBroadcast(m_frameId, msg);
        PtSubscribeMemberMessages(m_frameId);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: {
                const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
                if (n.childId == CHILD_LIST && n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                    // Goes in holding the chosen item's index from the notification, and comes
                    // back with its value. The value starts at 0, so an unanswered request adds
                    // nothing.
                    CtlDropListValue chosen{(u32)n.data, 0};
                    FrameSendMessage(List(), CTL_DROPLIST_MSG_GET_VALUE, (uintptr_t)&chosen, 0);
                    // The prompt carries the value 0, so landing on it, as after each refill, asks
                    // for no hero.
                    if (chosen.value)
                        GmProcs().charHeroAdd(chosen.value);
                }
                return 0;
            }
            case FRAME_MSG_LAYOUT: {
                FrameRect margins = reinterpret_cast<const FrameMsgLayout*>(wparam)->frame;
                // The left indent of 20 must match the one used in measuring below, or the list
                // would be placed in a different width than it was measured for.
                FrameMarginsShrink(INDENT, PT_EDGE_LEFT, &margins);
                FrameMarginsParams params{};
                FramePlaceInMargins(List(), PT_PLACE_FILL, &margins, &params);
                return 0;
            }
            case FRAME_MSG_MEASURE: {
                auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
                FrameRect margins{0, 0, measure.maxWidth, measure.maxHeight};
                FrameVec2 used{0, 0};
                // Counts the indent in the used size before the list is stacked onto it, so the
                // answer covers both.
                FrameMarginsInset(INDENT, PT_EDGE_LEFT, &margins, &used);
                FrameMarginsParams params{};
                FrameMeasureInMargins(List(), PT_PLACE_STACK, &margins, &used, &params);
                measure.answer[0] = used.x;
                measure.answer[1] = used.y;
                return 0;
            }
            default: return CTL_PASS;
        }
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case UI_MSG_HERO_ACTIVATE:
            case UI_MSG_HERO_DATA_ADD:
            case UI_MSG_HERO_DEACTIVATE:
                // These three can change the hero count as well as the items, so the visibility is
                // checked after the refill. The enable and disable messages below only refill.
                PtHeroAddFill();
                PtHeroAddUpdate();
                return 0;
            case UI_MSG_HERO_DISABLE:
            case UI_MSG_HERO_ENABLE:
                PtHeroAddFill();
                return 0;
            default: break;
        }
        if (PtIsMemberMessage(hdr.msgId)) {
            const uintptr_t* w = PtWords(hdr.msgId, wparam, lparam, 1);
            // Only a message whose first word is 0 matters, since PtHeroAddUpdate looks at the
            // size of party 0 alone.
            if (w && w[0] == 0)
                PtHeroAddUpdate();
            return 0;
        }
        return CTL_PASS;
    }

private:
    FrameId List() const { return FrameGetChild(m_frameId, CHILD_LIST); }

    void PtHeroAddFill() {
        const FrameId list = List();
        const GmUiProcs& procs = GmProcs();
        // Everything is cleared first, as the items are added anew; without this each refill would
        // list the heroes twice.
        FrameSendMessage(list, CTL_DROPLIST_MSG_CLEAR, 0, 0);
        const CtlDropListNewItem prompt{TextEncodeId(TEXT_PROMPT), 0};
        FrameSendMessage(list, CTL_DROPLIST_MSG_ADD_ITEM, (uintptr_t)&prompt, 0);
        // Selects index 0, the prompt just added, so a refill also drops the previous choice.
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION, 0, 0);
        // Walks the whole pool once per profession, which groups the lines without sorting. Heroes
        // with primaries 3, 1, 3 come out as the 1 first, then both 3s in pool order. A primary
        // outside 1 to 10 is not listed.
        for (u32 profession = PROFESSION_FIRST; profession <= PROFESSION_LAST; ++profession) {
            // Starts again at 0 for each profession; a cursor kept from the last pass would
            // already be at the end of the pool.
            u32 cursor = 0;
            GmHeroPoolEntry hero{};
            while (procs.charHeroPoolEnum(&cursor, &hero)) {
                // A nonzero agent id marks a hero already in the world.
                if (hero.agentId || hero.primary != profession)
                    continue;
                const char16_t* line = HeroLine(hero);
                if (!line) {
                    LogMsg(2, "Party window: hero %u has no name; not listed", hero.heroId);
                    continue;
                }
                // The hero id is the item's value, which the selection handler reads back and
                // passes to charHeroAdd.
                const CtlDropListNewItem item{line, hero.heroId};
                FrameSendMessage(list,
                                 procs.charHeroIsListed(hero.heroId) ? CTL_DROPLIST_MSG_ADD_DISABLED_ITEM
                                                                     : CTL_DROPLIST_MSG_ADD_ITEM,
                                 (uintptr_t)&item, 0);
            }
        }
    }

    // Shown while the party has room under the map's limit and the character under its own.
    void PtHeroAddUpdate() {
        const GmUiProcs& procs = GmProcs();
        // Both tests are strict: a party of 7 under a limit of 8 still has room, one of 8 does
        // not. The hero limit is capped at PT_PLAYER_HEROES, whatever charHeroLimit returns.
        const bool shown = PtGetPartySize(0) < PtGetMapPartySize() &&
                           procs.charHeroGetCount() < std::min(procs.charHeroLimit(), PT_PLAYER_HEROES);
        // Stops here when nothing changes, so member messages do not make the parent measure and
        // lay out again for no reason.
        if (shown == FrameIsShown(m_frameId))
            return;
        FrameShow(m_frameId, shown);
        if (const FrameId parent = FrameGetParent(m_frameId)) {
            // Showing or hiding changes the room this row needs, so the parent has to renew both
            // its size and its layout.
            FrameInvalidateSize(parent);
            FrameInvalidateLayout(parent);
        }
    }
};

}  // namespace

i32 PtHeroAddProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<PtHeroAdd>(hdr, wparam, lparam);
}

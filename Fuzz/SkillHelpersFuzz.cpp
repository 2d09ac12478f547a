// The skill helpers under whatever the servers and the player can hand them: skill ids in and
// past the table (bars, capture offers, tooltip records), current maps, sealed-deck seeds,
// professions, title records, tiers, ranks and scales, attribute levels, target rules and targets, through
// availability, levels, labels, descriptions and seconds, and skill tooltips created from
// arbitrary records, refreshed by attribute, title and preference changes between layouts.
// Nothing may assert.
//
// Input: operations of a byte each with their values, until the input runs out.
#include <map>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Fuzz/FuzzSkillIds.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Skills/GmTipSkill.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Agent ids 1 to AGENTS are the usual ones, with 0 and AGENTS + 1 drawn in places as well. TIPS is
// the number of child codes the tooltips share.
constexpr u32 MAX_OPS = 300, AGENTS = 4, TIPS = 6;

// The game as the callbacks below report it. Operations change these fields first and call the
// helpers afterwards, so a helper sees the game only through this state.
struct State {
    // In valid, each bit is the answer for a group of target rule and agent pairs;
    // charSkillCanTarget picks the bit.
    u32 mapId = 0, controlled = 1, manual = 0, automatic = 0, valid = 0, primary = 0, secondary = 0;
    u32 bar[GM_SK_HOTKEYS] = {};
    std::map<std::pair<u32, u32>, u32> levels;
    // The character's titles: the indexes held, each title's {tier, rank scale}, each tier's
    // {flags, rank}.
    u32 held[4] = {};
    // Never above 4 when the title callback runs, because the callback indexes held with anything
    // below it.
    u32 heldCount = 0;
    std::map<u32, std::pair<u32, u32>> titles, tiers;
};
State s_state;


}  // namespace

// Points the game callbacks at s_state, then alternates between changing that state, calling the
// helpers directly and keeping up to six tooltips alive that react to broadcasts. Returned texts
// and levels are ignored: the run looks for asserts, crashes and sanitizer reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    // A fresh state per input, so that a failure can be repeated from its bytes alone.
    s_state = State{};
    {
        GmUiProcs procs{};
        procs.missionGetMapId = [] { return s_state.mapId; };
        procs.charGetControlledAgent = [] { return s_state.controlled; };
        procs.avGetAgentProfessions = [](u32, u32* primary, u32* secondary) {
            *primary = s_state.primary;
            *secondary = s_state.secondary;
        };
        // Slots past the bar read as an empty skill, so a hot key number that is too large stays
        // within the array.
        procs.charSkillBarGet = [](u32, u32 slot, u32* skill, u32* copy) {
            *skill = slot < GM_SK_HOTKEYS ? s_state.bar[slot] : 0;
            *copy = 0;
        };
        // One 32-bit value decides every answer, and the same question gets the same answer until
        // it is redrawn. Rule 30 with agent 4 reads bit 34 % 32 = 2.
        procs.charSkillCanTarget = [](u32 rule, u32 agent) { return (s_state.valid >> ((rule + agent) % 32)) & 1; };
        procs.avSelectGetManual = [] { return s_state.manual; };
        procs.avSelectGetAuto = [] { return s_state.automatic; };
        // Ids 0 to 4 are valid. Selections are drawn from 0 to 5, so an invalid target turns up
        // too.
        procs.avValidate = [](u32 agent) { return agent <= AGENTS; };
        // Reading a pair that was never set adds it with level 0.
        procs.charGetAttribLevel = [](u32 agent, u32 attribute) { return s_state.levels[{agent, attribute}]; };
        procs.charIsHero = [](u32 agent) { return agent == AGENTS; };
        // Gives one held title per call, moves the cursor on, and returns -1 at the end. A title
        // drawn twice can be listed twice.
        procs.charTitleEnum = [](u32* cursor) -> i32 {
            return *cursor < s_state.heldCount ? (i32)s_state.held[(*cursor)++] : -1;
        };
        // Returns false for a title without a record and leaves the output alone. Otherwise the
        // output is zeroed before its two known fields are filled in.
        procs.charTitleGet = [](u32 title, GmCharTitle* out) {
            const auto it = s_state.titles.find(title);
            if (it == s_state.titles.end())
                return false;
            *out = {};
            out->tier = it->second.first;
            out->rankScale = it->second.second;
            return true;
        };
        procs.charTitleTierGet = [](u32 tier, GmCharTitleTier* out) {
            const auto it = s_state.tiers.find(tier);
            if (it == s_state.tiers.end())
                return false;
            *out = {it->second.first, it->second.second, u""};
            return true;
        };
        GmSetUiProcs(&procs);
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        u32 child = 1;
        for (u32 n = 0; !r.Done() && n < MAX_OPS; ++n) {
            const uint8_t op = r.Get<uint8_t>();
            // Remainder 12 goes to the default, which does layout and measuring.
            switch (op % 13) {
                case 0: {
                    // The whole map state is passed in here, while the next operation reaches the
                    // same question through the callbacks and the stored preference.
                    const GmSkMapState map{r.Get<uint16_t>() % 1000u, r.Get<uint32_t>(), r.Get<uint8_t>() % 4u,
                                           r.Get<uint8_t>() % 24u, r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : 0,
                                           r.Get<uint8_t>() % 13u};
                    GmSkIsSkillAvailableOn(FuzzSkillId(r), map);
                    break;
                }
                case 1:
                    s_state.mapId = r.Get<uint16_t>() % 1000;
                    s_state.primary = r.Get<uint8_t>() % 13;
                    PrefSetValue(34, r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : 0);
                    GmSkIsSkillAvailable(FuzzSkillId(r));
                    break;
                case 2: GmSkTitleLevel(r.Get<uint32_t>(), r.Get<uint32_t>(), r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : 0); break;
                case 3: {
                    const u32 skill = FuzzSkillId(r), agent = 1 + r.Get<uint8_t>() % AGENTS;
                    s_state.levels[{agent, r.Get<uint8_t>() % 52u}] = r.Get<uint32_t>();
                    // Id 0 is not passed to this helper, here or in the title operation below. The
                    // level is stored either way.
                    if (skill)
                        GmSkGetSkillAttributeLevel(skill, agent);
                    break;
                }
                case 4: {
                    const u32 skill = FuzzSkillId(r);
                    GmSkGetTypeText(skill, r.Get<uint8_t>() & 1);
                    GmSkGetTypeName(skill);
                    GmSkGetAttributeName(skill);
                    GmSkActivationText(skill);
                    // The type is any byte, so it need not agree with the skill it is paired with.
                    GmSkGetTypeTextByType(r.Get<uint8_t>(), r.Get<uint32_t>(), skill);
                    GmSkGetAttackTypeText(r.Get<uint16_t>(), r.Get<uint8_t>(), r.Get<uint32_t>(), skill);
                    break;
                }
                case 5: {
                    // The two levels are drawn independently from 0 to 39, so low can be above
                    // high.
                    const u32 skill = FuzzSkillId(r), low = r.Get<uint8_t>() % 40, high = r.Get<uint8_t>() % 40;
                    GmSkGetDescription(skill, low, high, r.Get<uint8_t>() & 1);
                    GmSkGetDescriptionRange(skill);
                    GmSkGetDescriptionAtLevel(skill, r.Get<uint32_t>());
                    TextBuffer buffer;
                    GmSkAppendScaledValue(&buffer, r.Get<uint32_t>(), r.Get<uint32_t>(), low, high);
                    break;
                }
                case 6: {
                    const float seconds = r.Float();
                    // The comparison is false for NaN as well as for negative numbers, so neither
                    // reaches the formatter. Positive infinity would pass.
                    if (seconds >= 0)
                        GmSkFormatSeconds(seconds);
                    break;
                }
                case 7: {
                    // The bar, both selections, the target answers and the controlled agent are
                    // all set before the key press, because the callbacks serve them during it.
                    s_state.bar[r.Get<uint8_t>() % GM_SK_HOTKEYS] = FuzzSkillId(r);
                    s_state.manual = r.Get<uint8_t>() % (AGENTS + 2);
                    s_state.automatic = r.Get<uint8_t>() % (AGENTS + 2);
                    s_state.valid = r.Get<uint32_t>();
                    s_state.controlled = r.Get<uint8_t>() % 3;
                    GmSkUseHotkeyFromInput(r.Get<uint8_t>() % 3, r.Get<uint8_t>() % 10);
                    break;
                }
                case 8: {
                    // Child codes go round from 1 to 6: counter 1 uses code 2, counter 6 uses code
                    // 1, and counter 7 uses code 2 again. The old tooltip under a code is
                    // destroyed before a new one takes its place, so at most six are alive.
                    if (FrameGetChild(root, child % TIPS + 1))
                        FrameDestroy(FrameGetChild(root, child % TIPS + 1));
                    const TipSkillMsgCreate create{FuzzSkillId(r), r.Get<uint8_t>() % 4u,
                                                   r.Get<uint8_t>() % 5u, r.Get<uint8_t>() % (AGENTS + 1u),
                                                   r.Get<uint32_t>()};
                    const FrameId tip = FrameCreate(root, 0, child % TIPS + 1, GmTipSkillProc, (uintptr_t)&create, nullptr);
                    // Widths run from 50 to 815 and heights from 50 to 305.
                    FrameSetRect(tip, {10, 10}, {50.0f + r.Get<uint8_t>() * 3, 50.0f + r.Get<uint8_t>()});
                    ++child;
                    break;
                }
                case 9: {
                    const CharCliAttribEntry entry{r.Get<uint8_t>() % 60u, 0, r.Get<uint32_t>(), 0, 0};
                    const u32 agent = r.Get<uint8_t>() % (AGENTS + 1);
                    // Stored before the broadcast, so that a tooltip that refreshes on it reads
                    // the new level. The attribute goes up to 59, while the direct level query
                    // above stores only up to 51.
                    s_state.levels[{agent, entry.attribId}] = entry.value;
                    FrameBroadcastWords(UI_MSG_ATTRIB_CHANGED, {agent, (uintptr_t)&entry});
                    FrameBroadcast(UI_MSG_TITLE_CHANGED, r.Get<uint8_t>(), 0);
                    break;
                }
                case 10: PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, r.Get<uint8_t>() & 1); break;
                case 11: {
                    // A title record and its tier as the server sets them, then a title skill's level.
                    const u32 title = r.Get<uint8_t>() % 50u, tier = r.Get<uint8_t>();
                    // The first four titles fill the array in order. After that the count is held
                    // at 4, so the index is 4 % 4 = 0 and each further title replaces the first
                    // entry.
                    s_state.held[s_state.heldCount++ % 4] = title;
                    s_state.heldCount = s_state.heldCount > 4 ? 4 : s_state.heldCount;
                    s_state.titles[title] = {tier, r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : 0};
                    // The tier is recorded only half the time, so a title can name a tier that
                    // charTitleTierGet refuses.
                    if (r.Get<uint8_t>() & 1)
                        s_state.tiers[tier] = {r.Get<uint32_t>(), r.Get<uint32_t>()};
                    // Agents run from 1 to 5, one more than avValidate accepts.
                    if (const u32 skill = FuzzSkillId(r))
                        GmSkGetSkillAttributeLevel(skill, r.Get<uint8_t>() % (AGENTS + 1) + 1);
                    // Sent once the records are in place, so that living tooltips read the new
                    // title.
                    FrameBroadcast(UI_MSG_TITLE_CHANGED, title, 0);
                    break;
                }
                default: {
                    FrameLayoutPass();
                    // Codes without a tooltip are skipped and use up no input. The width given to
                    // the measurement runs from 0 to 1020.
                    for (u32 i = 1; i <= TIPS; ++i)
                        if (const FrameId tip = FrameGetChild(root, i))
                            FrameMeasure(tip, {r.Get<uint8_t>() * 4.0f, 0});
                    // Recycled between operations, when this function holds no text from an
                    // earlier call.
                    TextBufferRecycle();
                    break;
                }
            }
        }
        // The tooltips are destroyed while the callbacks are still set, and the callbacks are
        // unset before procs leaves scope.
        FrameDestroy(root);
        GmSetUiProcs(nullptr);
    }
    FrameResetGlobals();
    return 0;
}

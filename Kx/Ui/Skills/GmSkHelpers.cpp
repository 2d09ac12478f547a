/*
 * Answers questions about a skill from its table record: whether it may be used on a map, what
 * using a bar slot sends, at what level an agent has it, and how its type, description and
 * activation time read as coded text. Ids passed in go through one checked lookup that gives null
 * for 0 and for ids past the table, and callers turn null into a neutral answer: available,
 * nothing sent, level 0 or empty text. Descriptions join three scaled values, a title or attribute
 * qualifier and the type label. The only state kept here is what has already been logged.
 */
#include "Kx/Ui/Skills/GmSkHelpers.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Const/Programmer/ConstSealedDeck.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr TextId TEXT_EMPTY = 1, TEXT_UNKNOWN = 3, TEXT_NUMBER = 4, TEXT_LITERAL = 8, TEXT_RANGE = 859;
constexpr TextId TEXT_DESCRIPTION_LABELLED = 876, TEXT_DESCRIPTION = 877, TEXT_QUALIFIER_ATTRIBUTE = 878,
                 TEXT_QUALIFIER_TITLE = 97702;
constexpr const char16_t* COLOUR_ON = u"<c=#8fff8f>";
constexpr const char16_t* COLOUR_OFF = u"</c>";
// Quarters of a second: none, a quarter, a half, three quarters.
constexpr char16_t FRACTION_WCHAR_LUT[4] = {0, 0x00BC, 0x00BD, 0x00BE};

constexpr u32 TYPE_ATTACK = 14, TYPE_GLOBAL = 22, TYPE_SPELL = 8, TYPE_SIGNET = 6;
constexpr u32 TYPE_UNLABELLED_A = 17, TYPE_UNLABELLED_B = 18, TYPE_UNLABELLED_ON_KIND_5 = 29;
constexpr u32 TITLE_GLOBAL = 40, PROFESSION_GLOBAL_A = 2, PROFESSION_GLOBAL_B = 8;
constexpr u32 SEALED_PROFESSION_COMMON = 0;
constexpr u32 PREF_VALUE_SEALED_SEED = 34;
constexpr u32 TITLE_RANK_FACTOR = 30, TIER_FLAG_TENTHS = 0x1;
// Words of a map's record: its kind, region and type flags.
constexpr u32 MAP_WORD_KIND = 0, MAP_WORD_REGION = 3, MAP_WORD_TYPE = 4, MAP_KIND_5 = 5;

// The map id is checked first because it indexes the mission table.
bool OnMapOfKind5() {
    const u32 mapId = GmProcs().missionGetMapId();
    return mapId < MISSION_MAPS && ConstMissionGet(mapId)[MAP_WORD_KIND] == MAP_KIND_5;
}

// The record's fields that have no name of their own in the table: the target rule and the
// combo state an attack skill provides (bytes after the store kind); the attack-compatibility
// word; the three scaled values, first to third.
u32 TargetRule(const ConstSkill& s) {
    return s.data2[1];
}
u32 ComboState(const ConstSkill& s) {
    return s.data2[0];
}
u32 AttackCompat(const ConstSkill& s) {
    return s.small;
}
// The order is scaleB, scaleC, scaleA, not that of the field names. GmSkGetDescription fills the
// text's segments by this index, so changing the order would put numbers in the wrong places of
// the sentence.
const u32* ScaledValue(const ConstSkill& s, u32 index) {
    switch (index) {
        case 0: return s.scaleB;
        case 1: return s.scaleC;
        default: return s.scaleA;
    }
}

// The conversion to bool turns the flag bit into 0 or 1, which the attack label tables rely on as
// an index.
bool IsElite(u32 flags) {
    return flags & GM_SK_FLAG_ELITE;
}

// Labels of the ordinary types: normal and elite, with the half-range and touch variants (0
// where the type has none; a flag the type never carries is ignored).
struct TypeLabel {
    // The key of the row: a skill type in TYPE_LABELS, an attack-compatibility word in
    // ATTACK_LABELS.
    u32 type;
    TextId normal, elite;
    TextId halfRange, halfRangeElite;
    TextId touch, touchElite;
};
// Types 14, 17, 18 and 22 have no row because GmSkGetTypeText deals with them before it looks
// here.
constexpr TypeLabel TYPE_LABELS[] = {
    {1, 34036, 0, 0, 0, 0, 0},         {2, 931, 0, 0, 0, 0, 0},
    {3, 956, 957, 0, 0, 0, 0},         {4, 948, 949, 64890, 71977, 64891, 64889},
    {5, 946, 947, 64887, 71976, 64888, 64886},
    {6, 950, 951, 0, 0, 0, 0},         {7, 936, 937, 82819, 82818, 64885, 64884},
    {8, 940, 941, 0, 0, 0, 0},         {9, 32224, 32225, 0, 0, 0, 0},
    {10, 960, 961, 71979, 71978, 64895, 64894},
    {11, 32222, 32223, 0, 0, 0, 0},    {12, 952, 953, 0, 0, 0, 0},
    {13, 52243, 0, 0, 0, 0, 0},        {15, 944, 945, 0, 0, 0, 0},
    {16, 942, 943, 0, 0, 0, 0},        {19, 923, 924, 0, 0, 0, 0},
    {20, 938, 939, 0, 0, 0, 0},        {21, 958, 959, 0, 0, 0, 0},
    {23, 32219, 0, 0, 0, 0, 0},        {24, 32220, 32221, 0, 0, 0, 0},
    {25, 954, 955, 0, 0, 0, 0},        {26, 38863, 39729, 0, 0, 0, 0},
    {27, 36382, 36383, 0, 0, 0, 0},    {28, 18450, 18451, 0, 0, 0, 0},
    {29, 51773, 0, 0, 0, 0, 0},
};
constexpr TextId SIGNET_ALT = 92313, SIGNET_ALT_ELITE = 92312;

// Attack skills that provide no combo state, by attack-compatibility word.
constexpr TypeLabel ATTACK_LABELS[] = {
    {1, 913, 914, 0, 0, 0, 0},         {2, 915, 916, 64883, 71973, 0, 0},
    {16, 917, 918, 0, 0, 0, 0},        {32, 36630, 36631, 0, 0, 0, 0},
    {64, 36632, 36633, 0, 0, 71975, 71974},
    {70, 40705, 40706, 0, 0, 0, 0},    {128, 921, 922, 0, 0, 0, 0},
    {185, 919, 920, 0, 0, 0, 0},       {255, 911, 912, 0, 0, 0, 0},
};
// Attack skills that provide combo state 1, 2 or 3.
constexpr u32 ATTACK_COMBO_WORD = 8, ATTACK_COMBO_ANY_WORD = 185;
// Indexed by combo state less one, then by normal or elite.
constexpr TextId ATTACK_COMBO[3][2] = {{927, 928}, {929, 930}, {925, 926}};
constexpr TextId ATTACK_COMBO_ANY[2] = {919, 920};

// Half range is tried before touch, and a variant the row lacks falls through to the plain label.
// Type 5 with the elite and half-range flags gives 71976; type 2 with the elite flag gives 931,
// since its row has no elite label.
TextId Pick(const TypeLabel& l, u32 flags) {
    const bool elite = IsElite(flags) && l.elite;
    if ((flags & GM_SK_FLAG_HALF_RANGE) && l.halfRange)
        return elite ? l.halfRangeElite : l.halfRange;
    if ((flags & GM_SK_FLAG_TOUCH) && l.touch)
        return elite ? l.touchElite : l.touch;
    return elite ? l.elite : l.normal;
}

// The last id past the table that was logged: a bar or offer that keeps it is logged once.
u32 s_lastBadId = 0;

}  // namespace

// Null means an empty slot to the callers, so they must test the result before reading it. Only
// the last bad id is remembered: two bad ids asked for in turn are logged each time.
const ConstSkill* GmSkRecord(u32 skill) {
    if (!skill)
        return nullptr;
    if (skill >= SKILLS) {
        if (skill != s_lastBadId) {
            s_lastBadId = skill;
            LOG_AT(2, "Skills: skill %u is past the skill table; it is shown as an empty slot", skill);
        }
        return nullptr;
    }
    return GmProcs().skillRecord(skill);
}

// ---- Availability -------------------------------------------------------------------------

GmSkMapState GmSkCurrentMapState() {
    const GmUiProcs& p = GmProcs();
    GmSkMapState m{};
    m.mapId = p.missionGetMapId();
    // With a map id past the table the three map words keep their initial values; likewise the
    // primary profession when no agent is controlled.
    if (m.mapId < MISSION_MAPS) {
        const u32* record = ConstMissionGet(m.mapId);
        m.mapType = record[MAP_WORD_TYPE];
        m.region = record[MAP_WORD_REGION];
        m.eliteRule = record[GM_SK_MAP_WORD_ELITE_RULE];
    }
    m.sealedSeed = PrefGetValue(PREF_VALUE_SEALED_SEED);
    if (const u32 controlled = p.charGetControlledAgent()) {
        u32 secondary = 0;
        p.avGetAgentProfessions(controlled, &m.primary, &secondary);
    }
    return m;
}

// The rules run from general to special, and the first that decides ends the check. An empty or
// unknown skill counts as available.
bool GmSkIsSkillAvailableOn(u32 skill, const GmSkMapState& map) {
    const ConstSkill* s = GmSkRecord(skill);
    if (!s)
        return true;
    if ((s->flags & (GM_SK_FLAG_MAP_RESTRICTED_A | GM_SK_FLAG_MAP_RESTRICTED_B)) && (map.mapType & GM_SK_MAP_TYPE_RESTRICTS))
        return false;
    if (IsElite(s->flags) && map.region == GM_SK_REGION_ELITE_RULE && map.eliteRule != GM_SK_ELITE_RULE_USUAL)
        return false;
    // Stands after the two refusals above, so those hold even on maps that allow all skills.
    if (ConstMapAllowsAllSkills(map.mapId))
        return true;
    // The sealed deck matters only on maps with PvP skills and with a seed other than 0.
    if (!ConstMapUsesPvpSkills(map.mapId) || !map.sealedSeed)
        return true;
    // A PvP version is judged as its original.
    const ConstSkill* judged = s;
    // Only the deck rules below use the original; the flag checks above read the version's own
    // flags. The counterpart is bounded here because it is looked up without GmSkRecord.
    if ((s->flags & GM_SK_FLAG_PVP_VERSION) && s->counterpart < SKILLS)
        judged = GmProcs().skillRecord(s->counterpart);
    const bool elite = IsElite(judged->flags);
    // Elites of any profession but the controlled character's primary are out, before the deck is
    // asked.
    if (elite && judged->profession != map.primary)
        return false;
    // Keeps a profession the sealed decks do not know from reaching the deck lookup.
    if (judged->profession >= SEALED_DECK_PROFESSIONS + 1)
        return false;
    // A skill may be in the deck under its own profession or under the common one, so either hit
    // is enough.
    return ConstSealedDeckHasSkill(judged->id, map.sealedSeed, judged->profession, elite) ||
           ConstSealedDeckHasSkill(judged->id, map.sealedSeed, SEALED_PROFESSION_COMMON, elite);
}

// Skill 0 is answered without collecting the map state.
bool GmSkIsSkillAvailable(u32 skill) {
    return !skill || GmSkIsSkillAvailableOn(skill, GmSkCurrentMapState());
}

// ---- Use ------------------------------------------------------------------------------------

u32 GmSkUseHotkey(u32 agent, u32 hotKey) {
    // Returns 1 once a use has been sent and 0 for an empty slot or unknown skill. The target is
    // sought in a fixed order: the manual selection, the agent itself, then the automatic
    // selection.
    const GmUiProcs& p = GmProcs();
    ASSERTMSG(agent, "agentId");
    ASSERTMSG(hotKey < GM_SK_HOTKEYS, "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    ASSERTMSG(p.charGetControlledAgent() == agent, "CharCliAgentGetControlled() == agentId");
    u32 skill = 0, copy = 0;
    p.charSkillBarGet(agent, hotKey, &skill, &copy);
    if (!skill)
        return 0;
    const ConstSkill* s = GmSkRecord(skill);
    if (!s)
        return 0;
    const u32 modifier = p.actionKeyIsHeld() ? 1 : 0;
    const u32 rule = TargetRule(*s);
    LogMsg(2, "Skill %u used", skill);
    // A target rule of 0 needs no target, so the selection is neither read nor changed.
    if (!rule) {
        p.charSkillUse(agent, hotKey, 0, modifier);
        return 1;
    }
    const auto valid = [&](u32 candidate) { return candidate && p.charSkillCanTarget(rule, candidate); };
    u32 manual = p.avSelectGetManual();
    // A selection that no longer validates is treated as none before the target rule sees it.
    if (manual && !p.avValidate(manual))
        manual = 0;
    u32 target = manual;
    if (!valid(manual)) {
        // The agent itself comes before the automatic selection, so a skill that may target its
        // user does not move the selection.
        if (valid(agent)) {
            target = agent;
        } else {
            u32 automatic = p.avSelectGetAuto();
            if (automatic && !p.avValidate(automatic))
                automatic = 0;
            if (valid(automatic)) {
                p.charSkillUse(agent, hotKey, automatic, modifier);
                // The automatic target becomes the manual selection only when the skill was used
                // on it.
                p.avSelectSetManual(automatic);
                return 1;
            }
        }
    }
    // Also reached when no candidate fits: the use then goes out with the manual selection, or 0
    // if there is none.
    p.charSkillUse(agent, hotKey, target, modifier);
    return 1;
}

void GmSkUseHotkeyFromInput(u32 agent, u32 hotKey) {
    // The same conditions GmSkUseHotkey asserts. Here a stale agent or slot from input is logged
    // and dropped instead.
    if (!agent || hotKey >= GM_SK_HOTKEYS || agent != GmProcs().charGetControlledAgent()) {
        LOG_AT(1, "Skills: slot %u of agent %u is no slot of the controlled character's bar", hotKey, agent);
        return;
    }
    GmSkUseHotkey(agent, hotKey);
}

// ---- Levels ---------------------------------------------------------------------------------

u32 GmSkTitleLevel(u32 tierFlags, u32 rank, u32 rankScale) {
    if (tierFlags & TIER_FLAG_TENTHS) {
        LOG_AT(2, "Skills: a title tier kept in tenths gives a title skill no level");
        return 0;
    }
    if (!rankScale) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            LOG_AT(2, "Skills: a title with a rank scale of 0 gives its skills level 0");
        }
        return 0;
    }
    // The share of the scale in thirtieths, rounded down and capped: rank 5,000 on a scale of
    // 10,000 gives 15, and so does 5,100. The product is taken in 64 bits because a rank above
    // 143,165,576 times 30 would overflow 32.
    const u64 level = (u64)rank * TITLE_RANK_FACTOR / rankScale;
    return level > GM_SK_LEVEL_TITLE_TOP ? GM_SK_LEVEL_TITLE_TOP : (u32)level;
}

// A skill tied to a title takes its level from that title, any other from its attribute; with
// neither the level is 0.
u32 GmSkGetSkillAttributeLevel(u32 skill, u32 agent) {
    ASSERTMSG(skill, "skillId");
    ASSERTMSG(agent, "agentId");
    const ConstSkill* s = GmSkRecord(skill);
    if (!s)
        return 0;
    if (s->title >= SKILL_TITLE_NONE)
        return s->attribute < SKILL_ATTRIBUTE_NONE ? GmProcs().charGetAttribLevel(agent, s->attribute) : 0;
    const GmUiProcs& p = GmProcs();
    if (p.charIsHero(agent))
        return 0;
    // Titles are the controlled character's own; another agent holds none.
    if (agent != p.charGetControlledAgent())
        return 0;
    u32 cursor = 0;
    i32 title;
    // The loop does its work in the condition: it steps the cursor until the skill's title turns
    // up, or ends with a negative value when the titles run out.
    while ((title = p.charTitleEnum(&cursor)) >= 0 && (u32)title != s->title) {
    }
    GmCharTitle held{};
    GmCharTitleTier tier{};
    // The order matters: the title must be known to be non-negative before the cast, and held must
    // be filled before its tier is looked up.
    if (title < 0 || !p.charTitleGet((u32)title, &held) || !p.charTitleTierGet(held.tier, &tier))
        return 0;
    return GmSkTitleLevel(tier.flags, tier.rank, held.rankScale);
}

// ---- Texts ----------------------------------------------------------------------------------

f32 GmSkGetActivationTime(u32 skill) {
    const ConstSkill* s = GmSkRecord(skill);
    return s ? s->activation : 0.0f;
}

TextId GmSkGetTypeTextByType(u32 type, u32 skillFlags, u32 skill) {
    for (const TypeLabel& l : TYPE_LABELS) {
        if (l.type != type)
            continue;
        // Signets with the alternative label skip Pick; their row has no range variants to lose.
        if (type == TYPE_SIGNET && (skillFlags & GM_SK_FLAG_ALT_LABEL))
            return IsElite(skillFlags) ? SIGNET_ALT_ELITE : SIGNET_ALT;
        return Pick(l, skillFlags);
    }
    LOG_AT(2, "There is no string to describe skill %u's type.", skill);
    return TEXT_UNKNOWN;
}

// Without a combo state the compatibility word alone finds the label. States 1 to 3 have labels
// only for words 8 and 185: state 2 with word 8 gives 929, or 930 when elite. Any other pairing is
// logged and gets the unknown text.
TextId GmSkGetAttackTypeText(u32 attackCompat, u32 comboState, u32 skillFlags, u32 skill) {
    const bool elite = IsElite(skillFlags);
    if (!comboState) {
        for (const TypeLabel& l : ATTACK_LABELS)
            if (l.type == attackCompat)
                return Pick(l, skillFlags);
        LOG_AT(2, "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill %u)",
               attackCompat, skill);
        return TEXT_UNKNOWN;
    }
    if (comboState <= 3) {
        if (attackCompat == ATTACK_COMBO_WORD)
            return ATTACK_COMBO[comboState - 1][elite];
        if (attackCompat == ATTACK_COMBO_ANY_WORD)
            return ATTACK_COMBO_ANY[elite];
    }
    LOG_AT(2,
           "There is no string to describe an attack skill that provides combo state %u and has attackCompat flags "
           "of 0x%04x. (skill %u)",
           comboState, attackCompat, skill);
    return TEXT_UNKNOWN;
}

TextId GmSkGetTypeText(u32 skill, bool plain) {
    const ConstSkill* s = GmSkRecord(skill);
    if (!s)
        return TEXT_EMPTY;
    if (s->type == TYPE_UNLABELLED_A || s->type == TYPE_UNLABELLED_B)
        return TEXT_EMPTY;
    if (s->type == TYPE_UNLABELLED_ON_KIND_5 && OnMapOfKind5())
        return TEXT_EMPTY;
    u32 flags = s->flags;
    // Clearing the flags makes the label functions choose the plain variant. An elite half-range
    // skill of type 5 reads 946 when plain, 947 without the concise preference and 71976 with it.
    if (plain)
        flags &= ~(GM_SK_FLAG_TOUCH | GM_SK_FLAG_ELITE | GM_SK_FLAG_HALF_RANGE);
    if (!PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT))
        flags &= ~(GM_SK_FLAG_TOUCH | GM_SK_FLAG_HALF_RANGE);
    if (s->type == TYPE_ATTACK)
        return GmSkGetAttackTypeText(AttackCompat(*s), ComboState(*s), flags, skill);
    if (s->type == TYPE_GLOBAL) {
        const bool elite = IsElite(flags);
        // The title is tested before the profession, so a skill with title 40 gets the title's
        // label whatever its profession.
        if (s->title == TITLE_GLOBAL)
            return elite ? 73527 : 73526;
        if (s->profession == PROFESSION_GLOBAL_A)
            return elite ? 933 : 932;
        if (s->profession == PROFESSION_GLOBAL_B)
            return elite ? 935 : 934;
        LOG_AT(2,
               "There is no string to describe a global skill that is associated with profession %u and title %u. "
               "(skill %u)",
               (u32)s->profession, (u32)s->title, skill);
        return TEXT_UNKNOWN;
    }
    return GmSkGetTypeTextByType(s->type, flags, skill);
}

const char16_t* GmSkGetTypeName(u32 skill) {
    return TextEncodeId(GmSkGetTypeText(skill, true));
}

const char16_t* GmSkGetAttributeName(u32 skill) {
    const ConstSkill* s = GmSkRecord(skill);
    // The attribute is bounded before it is used to find a name.
    if (!s || s->attribute >= SKILL_ATTRIBUTE_NONE)
        return TextEncodeId(TEXT_EMPTY);
    return TextEncodeId(ConstAttribGetNameText(s->attribute));
}

// Replaces the buffer's content. The colour depends on base and top, not on the results: a value
// that differs between them is coloured even when both levels give the same number, which is then
// shown once and not as a range.
void GmSkAppendScaledValue(TextBuffer* buffer, u32 base, u32 top, u32 lowLevel, u32 highLevel) {
    buffer->SetCount(0);
    const i32 a = ConstSkillScale(lowLevel, (i32)base, (i32)top);
    const i32 b = ConstSkillScale(highLevel, (i32)base, (i32)top);
    const bool scales = base != top;
    if (scales)
        TextAppendToBuffer(buffer, TEXT_LITERAL, TEXT_PARAM_LITERAL1, COLOUR_ON, 0u);
    if (a == b)
        TextAppendToBuffer(buffer, TEXT_NUMBER, TEXT_PARAM_NUM1, (u32)a, 0u);
    else
        TextAppendToBuffer(buffer, TEXT_RANGE, TEXT_PARAM_NUM1, (u32)a, TEXT_PARAM_NUM1 + 1, (u32)b, 0u);
    if (scales)
        TextAppendToBuffer(buffer, TEXT_LITERAL, TEXT_PARAM_LITERAL1, COLOUR_OFF, 0u);
}

const char16_t* GmSkGetDescription(u32 skill, u32 lowLevel, u32 highLevel, bool concise) {
    const ConstSkill* s = GmSkRecord(skill);
    if (!s)
        return TextEncodeId(TEXT_EMPTY);
    // The buffers must live until the body is encoded, since it is given pointers into them.
    TextBuffer values[3];
    for (u32 i = 0; i < 3; ++i) {
        values[i].Reserve(64);
        const u32* pair = ScaledValue(*s, i);
        GmSkAppendScaledValue(&values[i], pair[0], pair[1], lowLevel, highLevel);
    }
    const char16_t* qualifier;
    // A title wins over an attribute. The attribute test also guards the name lookup in the last
    // branch; spells get no attribute qualifier.
    if (s->title < SKILL_TITLE_NONE)
        qualifier = TextEncode(TEXT_QUALIFIER_TITLE, TEXT_PARAM_SEGMENT1, TextEncodeId(ConstTitleGet(s->title)->text), 0u);
    else if (s->attribute >= SKILL_ATTRIBUTE_NONE || s->type == TYPE_SPELL)
        qualifier = TextEncodeId(TEXT_EMPTY);
    else
        qualifier = TextEncode(TEXT_QUALIFIER_ATTRIBUTE, TEXT_PARAM_SEGMENT1,
                               TextEncodeId(ConstAttribGetNameText(s->attribute)), 0u);
    // The three values are passed whichever text is chosen. `concise` selects the body alone; the
    // label below follows the preference, which GmSkGetTypeText reads itself.
    const char16_t* body = TextEncode(concise ? s->shortDescription : s->description, TEXT_PARAM_SEGMENT1,
                                      values[0].Ptr(), TEXT_PARAM_SEGMENT1 + 1, values[1].Ptr(),
                                      TEXT_PARAM_SEGMENT1 + 2, values[2].Ptr(), 0u);
    const TextId label = GmSkGetTypeText(skill, false);
    if (label == TEXT_EMPTY)
        return TextEncode(TEXT_DESCRIPTION, TEXT_PARAM_SEGMENT1, body, TEXT_PARAM_SEGMENT1 + 1, qualifier, 0u);
    return TextEncode(TEXT_DESCRIPTION_LABELLED, TEXT_PARAM_SEGMENT1, TextEncodeId(label), TEXT_PARAM_SEGMENT1 + 1,
                      body, TEXT_PARAM_SEGMENT1 + 2, qualifier, 0u);
}

// The range runs from level 0 to the top of the scale the skill follows, which differs for title
// and attribute skills. An unknown skill ends as empty text in GmSkGetDescription.
const char16_t* GmSkGetDescriptionRangeAs(u32 skill, bool concise) {
    const ConstSkill* s = GmSkRecord(skill);
    const u32 top = s && s->title < SKILL_TITLE_NONE ? GM_SK_LEVEL_TITLE_TOP : GM_SK_LEVEL_ATTRIBUTE_TOP;
    return GmSkGetDescription(skill, 0, top, concise);
}

const char16_t* GmSkGetDescriptionRange(u32 skill) {
    return GmSkGetDescriptionRangeAs(skill, PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT) != 0);
}

// Equal levels make each scaled value a single number instead of a range.
const char16_t* GmSkGetDescriptionAtLevel(u32 skill, u32 level) {
    return GmSkGetDescription(skill, level, level, PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT) != 0);
}

const char16_t* GmSkFormatSeconds(f32 seconds) {
    ASSERTMSG(seconds >= 0, "value >= 0");
    if (!(seconds > 0))
        return TextEncodeId(TEXT_EMPTY);
    // Rounds to the nearest quarter: 1.3 s is 5.2 quarters, so 5, shown as 1¼. A positive time
    // that rounds to 0, such as 0.1 s, is raised to one quarter so that it still shows.
    const f32 quarters = std::round(seconds * 4);
    // 4294967040 is the largest float below 2^32; converting a greater one to u32 would be
    // undefined, so such times are held at that value.
    u32 q = quarters >= 4294967040.0f ? 0xFFFFFF00u : (u32)quarters;
    if (!q)
        q = 1;
    const u32 whole = q / 4, fraction = q % 4;
    // Below one second the whole part is left out: 0.75 s reads ¾, not 0¾.
    const char16_t* text = whole ? TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, whole, 0u) : TextEncodeId(TEXT_EMPTY);
    if (!fraction)
        return text;
    const char16_t literal[2] = {FRACTION_WCHAR_LUT[fraction], 0};
    return TextAppend(text, TEXT_LITERAL, TEXT_PARAM_LITERAL1, literal, 0u);
}

// A skill without activation time, or an empty slot, gives the empty text.
const char16_t* GmSkActivationText(u32 skill) {
    return GmSkFormatSeconds(GmSkGetActivationTime(skill));
}

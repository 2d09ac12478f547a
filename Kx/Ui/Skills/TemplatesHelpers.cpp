// The template helpers. The agent's attributes, professions and skill bar come from the server,
// and a template read from them must be one the encoder takes: an agent with more attributes
// than a template holds keeps the first twelve, and a profession, attribute, attribute value or
// skill past the known ones reads as none (each logged once).
#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Skills/Templates.h"

namespace {

// Turns an agent's current build into template data, checks whether a template fits an agent, and
// sends a template's contents to one. Reading starts from a cleared record and drops or zeroes
// values outside the known ranges. The checks gather error bits, and the skill bits for a wrong
// profession or a locked secondary can then be turned into a message. Applying asserts the same
// check, so callers must run it first. Skill ids go through one mapping both when read from an
// agent and when encoded as text.
constexpr u32 SKILL_KEPT_AS_ANOTHER = 3068;
constexpr u32 PROFESSIONS = 11;
constexpr TextId TEXT_WRONG_PROFESSION = 47356, TEXT_SECONDARY_LOCKED = 47352, TEXT_NONE = 3;
constexpr TextId TEXT_TYPE_SKILL = 54246, TEXT_TYPE_EQUIP = 54245;
constexpr u32 SKILL_KEPT_FOR_IT = 411;
// The equipment slots left out of a build read from an agent, and the colours a template holds.
constexpr u32 EQUIP_SLOT_LEFT_OUT_A = 7, EQUIP_SLOT_LEFT_OUT_B = 8;
constexpr u32 DYES = 16;
bool s_loggedEquipEntry = false;

bool s_loggedManyAttribs = false;
// One flag serves professions, attributes, attribute values and skills alike, so the first unknown
// value of any of these kinds is the one that gets logged.
bool s_loggedUnknown = false;

void LogUnknown(const char* what, u32 agent, u32 value) {
    if (!s_loggedUnknown)
        LOG_AT(2, "Templates: agent %u has %s %u, past the known ones; the template reads it as none", agent, what,
               value);
    s_loggedUnknown = true;
}

u32 KnownProfession(u32 agent, u32 profession) {
    if (profession < PROFESSIONS)
        return profession;
    LogUnknown("profession", agent, profession);
    return 0;
}

// A copy of the profession's coded name; a server's profession past the known ones reads as
// none (logged).
std::u16string ProfessionName(u32 profession) {
    if (profession >= PROFESSIONS) {
        LOG_AT(2, "Templates: profession %u is past the known ones; it reads as none", profession);
        profession = 0;
    }
    return TextEncodeId(ConstCharGetProfessionName(profession));
}

}  // namespace

// A PvP version is swapped for its counterpart when it has one, and an id without a record stays
// as it is. The last test looks at the id after that swap, so 3068 becomes 411 whether it was
// passed in or reached as a counterpart.
u32 TemplatesStoredSkillId(u32 skill) {
    if (const ConstSkill* record = GmSkRecord(skill)) {
        if ((record->flags & GM_SK_FLAG_PVP_VERSION) && record->counterpart != SKILL_NONE)
            skill = record->counterpart;
    }
    return skill == SKILL_KEPT_AS_ANOTHER ? SKILL_KEPT_FOR_IT : skill;
}

void TemplatesSkillDataFromAgent(u32 agent, AccountTemplateDataSkill* data) {
    *data = {};
    const GmUiProcs& procs = GmProcs();
    data->profPrimary = KnownProfession(agent, procs.charProfessionPrimary(agent));
    data->profSecondary = KnownProfession(agent, procs.charProfessionSecondary(agent));

    // The enumeration keeps its place in `cursor`, which has to start at 0 and must not be touched
    // between calls.
    u32 cursor = 0;
    GmCharAttrib attrib{};
    while (procs.charAttribEnum(agent, &cursor, &attrib)) {
        // Attributes without base points are skipped before the count is looked at, so they never
        // use up one of the template's places.
        if (attrib.base < 1)
            continue;
        // Either value out of range drops the whole attribute, because a rank without its
        // attribute, or the reverse, would be no usable pair. If both are out of range, the
        // attribute is the one reported.
        if (attrib.attribute >= ATTRIBUTES || attrib.base > TEMPLATE_MAX_ATTRIB_VALUE) {
            LogUnknown(attrib.attribute >= ATTRIBUTES ? "attribute" : "attribute value",
                       agent, attrib.attribute >= ATTRIBUTES ? attrib.attribute : attrib.base);
            continue;
        }
        // Reached only with a further valid attribute in hand, so an agent with exactly twelve
        // fills the template without a warning and the thirteenth triggers it.
        if (data->attribCount == TEMPLATE_ATTRIBS) {
            if (!s_loggedManyAttribs)
                LOG_AT(2, "Templates: agent %u has more than %u attributes with points; the rest are left out", agent,
                       TEMPLATE_ATTRIBS);
            s_loggedManyAttribs = true;
            break;
        }
        data->attrib[data->attribCount] = attrib.attribute;
        data->attribValue[data->attribCount] = attrib.base;
        ++data->attribCount;
    }

    // The test compares before it decrements, so the unsigned counter runs from TEMPLATE_SKILLS -
    // 1 down to 0 and the loop ends without using a wrapped value.
    for (u32 slot = TEMPLATE_SKILLS; slot-- > 0;) {
        u32 skill = 0, copy = 0;
        procs.charSkillBarGet(agent, slot, &skill, &copy);
        if (skill >= SKILLS) {
            LogUnknown("skill", agent, skill);
            skill = 0;
        }
        data->skill[slot] = TemplatesStoredSkillId(skill);
    }
    // Has to follow both loops: before them the record holds no attributes or skills from which
    // the use of the secondary profession could be told.
    TemplateSkillDropUnusedSecondary(data);
}

// Gathers every reason that holds instead of stopping at the first, and `errors` may be null.
// While observing, the location bit is the whole answer and the target is not looked at, so it may
// be 0 there. The secondary check reads one bit per profession: with bits 0x6, profession 2 is
// open and 3 is locked. Values of 32 and up count as locked before the shift, which would be
// undefined for them.
bool TemplatesSkillsCanApply(u32 targetAgent, const AccountTemplateDataSkill& data, u32* errors) {
    u32 flags = 0;
    const GmUiProcs& procs = GmProcs();
    if (procs.missionIsObserver()) {
        flags = TEMPLATES_ERROR_LOCATION;
    } else {
        ASSERT(targetAgent);
        if (procs.missionGetMapKind() != MISSION_MAP_OUTPOST)
            flags |= TEMPLATES_ERROR_LOCATION;
        if (procs.charProfessionPrimary(targetAgent) != data.profPrimary)
            flags |= TEMPLATES_ERROR_PROFESSION;
        // Heroes take any secondary profession; the controlled character only those it has.
        if (TemplateSkillUsesSecondary(data) && targetAgent == procs.charGetControlledAgent() &&
            (data.profSecondary >= 32 || !(procs.charProfessionSecondaryBits(targetAgent) >> data.profSecondary & 1u)))
            flags |= TEMPLATES_ERROR_SECONDARY_LOCKED;
    }
    if (errors)
        *errors = flags;
    return !flags;
}

void TemplatesSkillsApply(u32 targetAgent, const AccountTemplateDataSkill& data) {
    ASSERT(targetAgent);
    ASSERT(TemplatesSkillsCanApply(targetAgent, data, nullptr));
    const GmUiProcs& procs = GmProcs();
    ASSERT(procs.charProfessionPrimary(targetAgent) == data.profPrimary);
    // The secondary profession is sent ahead of the attributes and skills, which may draw on it. A
    // template that does not use one leaves the agent's current secondary alone.
    if (TemplateSkillUsesSecondary(data))
        procs.charSetProfessionSecondary(targetAgent, data.profSecondary);
    // The count is capped so that a record with too large a count cannot make the call read past
    // the two parallel arrays.
    const u32 count = data.attribCount < TEMPLATE_ATTRIBS ? data.attribCount : TEMPLATE_ATTRIBS;
    procs.charAttribSetAll(targetAgent, count, data.attrib, data.attribValue);
    procs.charSkillBarSetAll(targetAgent, TEMPLATE_SKILLS, data.skill);
}

namespace {
// The professions an equipment entry ties its wearer to: its PvP item's, or with no item given
// the upgrades' from the last to the first, each one other than any (11) in turn; an entry of a
// weapon slot (0, 1) ties to none. `found` is called with each profession taken.
template <typename Found>
void EntryProfessions(const AccountTemplateItem& entry, Found found) {
    // The slot's range is tested first, which keeps the shift below within the equipment slots.
    if (entry.slot >= ITEM_EQUIP_SLOTS || !GmItemEquipMaskHasArmor(1u << entry.slot))
        return;
    // A PvP item decides alone: when its profession is any, the entry ties to none, and the
    // upgrades are not consulted.
    if (entry.pvpItem) {
        if (entry.pvpItem < ITEM_PVP_ITEM_COUNT && ConstItemPvpGet(entry.pvpItem)->profession < PROFESSIONS)
            found(ConstItemPvpGet(entry.pvpItem)->profession);
        return;
    }
    const u32 upgrades = entry.upgradeCount < TEMPLATE_UPGRADES ? entry.upgradeCount : TEMPLATE_UPGRADES;
    // Going from last to first means the lowest upgrade with a profession is reported last, and a
    // caller that keeps the latest call ends up with that one.
    for (u32 u = upgrades; u-- > 0;) {
        const u32 unlock = entry.unlock[u];
        if (unlock < ITEM_PVP_UNLOCK_COUNT && ConstItemPvpGetUnlock(unlock)->profession < PROFESSIONS)
            found(ConstItemPvpGetUnlock(unlock)->profession);
    }
}
}  // namespace

// The result and the error bits have to be read separately: a controlled character that is not
// PvP-only gets false with `errors` at 0. In that case, and while observing, `*profession` is not
// written, so the caller should set it beforehand. Both out pointers may be null.
bool TemplatesEquipmentCanApply(u32 targetAgent, const AccountTemplateDataEquip& data, u32* errors, u32* profession) {
    u32 flags = 0;
    const GmUiProcs& procs = GmProcs();
    bool canApply = false;
    if (procs.missionIsObserver()) {
        flags = TEMPLATES_ERROR_LOCATION;
    } else {
        ASSERT(targetAgent);
        // The controlled character takes equipment templates only as a PvP-only character.
        if (targetAgent != procs.charGetControlledAgent() || procs.charIsPvpOnly()) {
            // PROFESSIONS, one past the last valid profession, stands for "no entry asks for one"
            // until an entry reports a profession.
            if (profession)
                *profession = PROFESSIONS;
            if (procs.missionGetMapKind() != MISSION_MAP_OUTPOST)
                flags |= TEMPLATES_ERROR_LOCATION;
            // The last profession an entry asks for is the one the summary names.
            const u32 primary = procs.charProfessionPrimary(targetAgent);
            const u32 count = data.itemCount < TEMPLATE_ITEMS ? data.itemCount : TEMPLATE_ITEMS;
            for (u32 i = 0; i < count; ++i)
                EntryProfessions(data.items[i], [&](u32 wearer) {
                    if (profession)
                        *profession = wearer;
                    if (wearer != primary)
                        flags |= TEMPLATES_ERROR_PROFESSION;
                });
            canApply = !flags;
        }
    }
    if (errors)
        *errors = flags;
    return canApply;
}

// False means there is nothing to use yet, and `data` is then left empty. If the agent has an
// inventory but its equipment spec is not at hand, the call requests it, so a later call can
// succeed.
bool TemplatesEquipDataFromAgent(u32 agent, AccountTemplateDataEquip* data) {
    *data = {};
    const u32 inventory = agent ? GmItemGetAgentInventory(agent) : 0;
    if (!inventory)
        return false;
    ItemEquipSpec spec{};
    if (!ItemCliGetEquipSpec(inventory, &spec)) {
        ItemCliRequestEquipSpec(inventory);
        return false;
    }
    const u32 count = spec.count < TEMPLATE_ITEMS ? spec.count : TEMPLATE_ITEMS;
    for (u32 i = 0; i < count; ++i) {
        const u32* e = spec.entries[i];
        const AccountTemplateItem item{e[0], e[1], e[2], {e[3], e[4], e[5]}, e[6]};
        if (item.slot == EQUIP_SLOT_LEFT_OUT_A || item.slot == EQUIP_SLOT_LEFT_OUT_B)
            continue;
        // The upgrade count is checked before the loop that uses it as a bound, and the loop stops
        // at the first unknown unlock, so `item.unlock` is not read past its end.
        bool known = item.slot < ITEM_EQUIP_SLOTS && item.pvpItem < ITEM_PVP_ITEM_COUNT &&
                     item.upgradeCount <= TEMPLATE_UPGRADES && item.dye < DYES;
        for (u32 u = 0; known && u < item.upgradeCount; ++u)
            known = item.unlock[u] < ITEM_PVP_UNLOCK_COUNT;
        if (!known) {
            if (!s_loggedEquipEntry)
                LOG_AT(2, "Templates: agent %u's PvP equipment entry %u has a field past the known ones; left out",
                       agent, i);
            s_loggedEquipEntry = true;
            continue;
        }
        // At most one item is kept per entry read, and the entries are capped at TEMPLATE_ITEMS,
        // so this index stays inside the array.
        AccountTemplateItem& kept = data->items[data->itemCount++];
        kept = item;
        // Words past the upgrade count were not range-checked above, so they are cleared instead
        // of being carried into the template.
        for (u32 u = item.upgradeCount; u < TEMPLATE_UPGRADES; ++u)
            kept.unlock[u] = 0;
    }
    return true;
}

void TemplatesEquipmentApply(u32 targetAgent, const AccountTemplateDataEquip& data) {
    ASSERT(TemplatesEquipmentCanApply(targetAgent, data, nullptr, nullptr));
    const u32 inventory = GmItemGetAgentInventory(targetAgent);
    const bool controlled = targetAgent == GmProcs().charGetControlledAgent();
    const u32 count = data.itemCount < TEMPLATE_ITEMS ? data.itemCount : TEMPLATE_ITEMS;
    for (u32 i = 0; i < count; ++i) {
        const AccountTemplateItem& entry = data.items[i];
        u32 active = 0;
        const u32 equipped = ItemCliGetEquipped(inventory, entry.slot, &active);
        const ItemData* item = equipped ? ItemCliGetData(equipped) : nullptr;
        // An occupied slot is changed only when its item is known to be a PvP item. One whose data
        // is not at hand is treated like a normal item and left alone, while an empty slot goes
        // on.
        if (equipped && (!item || !(item->flags & ITEM_FLAG_PVP)))
            continue;
        u32 pvpItem = entry.pvpItem;
        // For the controlled character, an entry that names no item keeps the PvP item now in the
        // slot and gives it the template's upgrades and dye. With nothing there to keep, the entry
        // is skipped. For other agents the 0 is sent as it is.
        if (!pvpItem && controlled) {
            pvpItem = equipped ? ItemCliGetPvpItemIndex(equipped) : 0;
            if (!pvpItem)
                continue;
        }
        const u32 upgrades = entry.upgradeCount < TEMPLATE_UPGRADES ? entry.upgradeCount : TEMPLATE_UPGRADES;
        ItemCliSendPvpItemUnlock(inventory, pvpItem, upgrades, entry.unlock, entry.dye, entry.slot, ITEM_SLOT_ANY);
    }
}

// Maps the skills in a copy, so the caller's record keeps the ids it came with.
void TemplatesSkillEncodeStored(const AccountTemplateDataSkill& data, std::u16string* code) {
    AccountTemplateDataSkill stored = data;
    for (u32& skill : stored.skill)
        skill = TemplatesStoredSkillId(skill);
    TemplateSkillEncode(stored, code);
}

// Builds "[name;code]" from a name stripped of tags and of the characters that would break the
// link apart. The name "<b>My;Build</b>" with the code "ABC" gives "[MyBuild;ABC]". On false,
// `text` is left empty.
bool TemplatesChatLink(const char16_t* name, const std::u16string& code, std::u16string* text) {
    text->clear();
    std::u16string kept;
    // The limit counts characters of the source name, including those that are dropped, so a name
    // with many tags gives a shorter link.
    for (u32 i = 0; name && name[i] && i < TEMPLATES_NAME_CHARS; ++i) {
        const char16_t c = name[i];
        if (c == u'<') {
            // A tag goes whole; a "<" that closes nothing goes alone.
            u32 end = i + 1;
            while (name[end] && end < TEMPLATES_NAME_CHARS && name[end] != u'>')
                ++end;
            if (name[end] == u'>' && end < TEMPLATES_NAME_CHARS)
                i = end;
            continue;
        }
        if (c != u'[' && c != u']' && c != u';' && c != u'>')
            kept.push_back(c);
    }
    // The name has been cleaned by now, but the code is not altered: one that holds a bracket or
    // semicolon is refused, as changing it would make it another code.
    if (kept.empty() || code.empty() || code.find_first_of(u"[];") != std::u16string::npos)
        return false;
    *text = u"[" + kept + u";" + code + u"]";
    return true;
}

// `primary` and `secondary` are the template's professions, not the agent's. A wrong primary takes
// precedence over a locked secondary, and null comes back when neither bit is set, as with a
// location error alone.
const char16_t* TemplatesCanApplyErrorText(u32 targetAgent, u32 errors, u32 primary, u32 secondary) {
    ASSERT(primary < PROFESSIONS && secondary < PROFESSIONS);
    const GmUiProcs& procs = GmProcs();
    if (errors & TEMPLATES_ERROR_PROFESSION) {
        ASSERT(targetAgent);
        // The names are held in local strings because the encode call below takes bare pointers
        // into them, which must stay valid until it returns.
        const std::u16string wanted = ProfessionName(primary);
        const std::u16string own = ProfessionName(procs.charProfessionPrimary(targetAgent));
        const char16_t* agentName = procs.charAgentGetName(targetAgent);
        const std::u16string name = agentName ? agentName : TextEncodeId(TEXT_NONE);
        return TextEncode(TEXT_WRONG_PROFESSION, TEXT_PARAM_SEGMENT1, wanted.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                          own.c_str(), TEXT_PARAM_SEGMENT1 + 2, name.c_str(), 0u);
    }
    if (errors & TEMPLATES_ERROR_SECONDARY_LOCKED) {
        // Matches TemplatesSkillsCanApply, which sets this bit for the controlled character alone.
        ASSERT(procs.charGetControlledAgent() == targetAgent && secondary);
        const std::u16string name = ProfessionName(secondary);
        return TextEncode(TEXT_SECONDARY_LOCKED, TEXT_PARAM_SEGMENT1, name.c_str(), 0u);
    }
    return nullptr;
}

const char16_t* TemplatesGetTypeName(u32 store, u32 type) {
    ASSERT(store == ACCOUNT_TEMPLATE_STORE_LOCAL);
    ASSERT(type == ACCOUNT_TEMPLATE_TYPE_SKILL || type == ACCOUNT_TEMPLATE_TYPE_EQUIP);
    return TextEncodeId(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEXT_TYPE_SKILL : TEXT_TYPE_EQUIP);
}

// The template summary: one build shown as a title and either its skill part (the eight skills
// as skill images with their tooltips, the attribute values and the professions) or its
// equipment part (the PvP items with their upgrades), an error text for a stored template that
// does not read, and optionally a button that opens the build in the code dialog. Parts of the
// build that do not fit the target agent are drawn in the warning colour. A passive summary
// (the template tooltip's) takes no mouse input and sizes its part to its content.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/GmDeckBuilderSkills.h"
#include "Kx/Ui/Skills/GmSkHelpers.h"
#include "Kx/Ui/Skills/GmTipSkill.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Draws a template build as a small tree of frames. CTemplatesSummary keeps the build, read from
// the store by template id or handed over directly, and owns one child part for the current type.
// Its Update turns that state into children: it reads the template, switches the part, sends it
// the target and then the data, and sets or removes the texts. Each part class keeps its own copy
// of the build and refreshes its image and text children from it. Messages enter through the three
// procs at the end. Layout runs downward while y grows upward, so rects are computed from the
// client height.
constexpr u32 SUMMARY_TITLE_STYLE = 0x300, SUMMARY_TITLE_TEXT_STYLE = 7, SUMMARY_TITLE_COLOR = 0xFFFFEAB8;
constexpr u32 SUMMARY_PART_STYLE = 0x300, SUMMARY_PASSIVE_PART = 0x1000, SUMMARY_ERROR_STYLE = 0x300;
constexpr u32 SUMMARY_BUTTON_STYLE = 0x20300;
constexpr TextId SUMMARY_TEXT_TITLE = 8, SUMMARY_TEXT_CODE = 59953;
constexpr TextId SUMMARY_TEXT_UNREADABLE = 47349, SUMMARY_TEXT_NO_FILE = 47351, SUMMARY_TEXT_BROKEN = 47350;
constexpr TextId SUMMARY_TEXT_ATTRIB = 47348, SUMMARY_TEXT_JOIN = 9, SUMMARY_TEXT_PAIR = 767, SUMMARY_TEXT_NONE = 3;
constexpr u32 SUMMARY_NOTIFY_PRESSED = 6;
// The warning colour's markup, as literal text around the coded text.
constexpr TextId SUMMARY_TEXT_LITERAL = 8;
constexpr const char16_t* SUMMARY_WARNING_ON = u"<c=@Warning>";
constexpr const char16_t* SUMMARY_WARNING_OFF = u"</c>";
constexpr float SUMMARY_GAP = 2, SUMMARY_PASSIVE_ICON = 32, SUMMARY_ITEM_SIZE = 36, SUMMARY_ROW_GAP = 4;
constexpr float SUMMARY_EQUIP_MIN_WIDTH = 400;
// Known professions are 0 to 10. The count itself, 11, also serves the equipment part as the value
// for "no profession required".
constexpr u32 PROFESSIONS = 11;
// On maps that use PvP skills the first is drawn as the second. Only the display changes; the
// build data keeps 411.
constexpr u32 SKILL_SHOWN_FOR_IT = 411, SKILL_SHOWN_AS = 3068;
constexpr u32 ITEM_IMAGE_MSG_ITEM = 75;
// Entries in these two slots get no row, whatever else they hold.
constexpr u32 EQUIP_SLOT_SKIPPED_A = 7, EQUIP_SLOT_SKIPPED_B = 8;

// The parts' messages from the summary.
enum : u32 { PART_MSG_SET_TARGET = FRAME_MSG_EX, PART_MSG_SET_DATA = 71 };
// The skill part's children: images 0..7, the attributes and the professions.
enum : u32 { SKILL_CHILD_ATTRIBS = 9, SKILL_CHILD_PROFESSIONS = 10 };
// The equipment part's: the profession, then per entry position j the item (j + 1) and its
// upgrades (j + 11, j + 21, j + 31).
enum : u32 { EQUIP_CHILD_PROFESSION = 0 };

// For the summary's own frame only. The parts carry SUMMARY_PASSIVE_PART instead, which SetType
// adds when it creates them, so they test that bit on their own frame.
bool Passive(FrameId f) {
    return FrameTestStyles(f, TEMPLATES_SUMMARY_STYLE_PASSIVE);
}

// Answers coded text. A number past the table is replaced by 0 before the lookup, so a value such
// as 11 logs a line and reads as profession 0 instead of reaching ConstCharGetProfessionName.
std::u16string ProfessionName(u32 profession) {
    if (profession >= PROFESSIONS) {
        LOG_AT(2, "Templates: the summary's profession %u is past the known ones; shown as none", profession);
        profession = 0;
    }
    return TextEncodeId(ConstCharGetProfessionName(profession));
}

FrameId MakeText(FrameId parent, u32 code, bool passive) {
    const FrameId f = FrameCreate(parent, SUMMARY_ERROR_STYLE, code, CtlTextMlProc, 0, nullptr);
    if (passive)
        FrameSetMouseFlags(f, 0, ~0u);
    return f;
}

// ---- The skill part -------------------------------------------------------------------------

class CTemplatesSummarySkill final : public UiCtlInstanceBase {
public:
    // Each image's child code is its slot number, which is how SetData and OnLayout find it again.
    // All children are made once here; later builds only change what they show.
    void OnCreate(uintptr_t) override {
        const bool passive = FrameTestStyles(m_frameId, SUMMARY_PASSIVE_PART);
        if (passive)
            FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (u32 slot = 0; slot < TEMPLATE_SKILLS; ++slot) {
            const FrameId image = FrameCreate(m_frameId, SUMMARY_PART_STYLE, slot, GmCtlSkImageProc, 0, nullptr);
            if (passive)
                FrameSetMouseFlags(image, 0, ~0u);
        }
        // Starts hidden, since a build may have no attributes; SetData decides whether it shows,
        // and measuring and layout skip it while hidden.
        FrameShow(MakeText(m_frameId, SKILL_CHILD_ATTRIBS, passive), false);
        // The profession line takes no mouse input even when the summary itself does.
        MakeText(m_frameId, SKILL_CHILD_PROFESSIONS, true);
        FrameRegisterBroadcast(m_frameId, UI_MSG_PROFESSION_BITS);
    }
    // The summary sends the target on each Update, often unchanged. It is not compared with the
    // old one, so the check whether the build can be applied runs again each time.
    void SetTarget(u32 agent) {
        m_target = agent;
        UpdateProfessions();
    }
    // The broadcast names the agent it concerns, and others are ignored. Agent 0 is ruled out
    // first because it would equal the m_target of a part that has no target.
    void OnProfessionBits(u32 agent) {
        if (agent && agent == m_target)
            UpdateProfessions();
    }
    // Takes a copy of the build and refreshes every child from it. The same bytes sent again are
    // ignored, which makes repeated Updates of the summary cheap. m_hasData is needed beside the
    // comparison: without it a first build of all zeros would equal the zeroed m_data and never be
    // shown.
    void SetData(const AccountTemplateDataSkill& data) {
        if (m_hasData && !std::memcmp(&data, &m_data, sizeof data))
            return;
        m_data = data;
        m_hasData = true;
        UpdateProfessions();

        // Indexed by attribute, for the tooltips below. An attribute the build does not list stays
        // at 0, and numbers outside the table are skipped so that they cannot write past the
        // array.
        u32 levels[ATTRIBUTES] = {};
        const u32 count = std::min<u32>(m_data.attribCount, TEMPLATE_ATTRIBS);
        for (u32 i = 0; i < count; ++i)
            if (m_data.attrib[i] < ATTRIBUTES)
                levels[m_data.attrib[i]] = m_data.attribValue[i];
        const bool pvpSkills = ConstMapUsesPvpSkills(GmProcs().missionGetMapId());
        const bool input = !FrameTestStyles(m_frameId, SUMMARY_PASSIVE_PART);
        for (u32 slot = TEMPLATE_SKILLS; slot-- > 0;) {
            // The skill passes through the deck builder's mapping first, and the PvP replacement
            // applies to its result. Both come before the image and the tooltip, so the two agree.
            u32 skill = GmDeckBuilderListSkill(m_data.skill[slot]);
            if (skill == SKILL_SHOWN_FOR_IT && pvpSkills)
                skill = SKILL_SHOWN_AS;
            const FrameId image = FrameGetChild(m_frameId, slot);
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
            if (!input)
                continue;
            // An empty slot must drop its tooltip, or the one from the previous build would remain
            // on the image.
            if (!skill) {
                FrameClearTooltip(image);
                continue;
            }
            // The tooltip shows the skill at the build's own level. If the build gives the skill's
            // attribute 12 points, levels holds 12 there and the tip gets 12; a skill with no
            // record or no valid attribute gets 0.
            const ConstSkill* record = GmSkRecord(skill);
            const u32 attribute = record ? record->attribute : SKILL_ATTRIBUTE_NONE;
            const TipSkillMsgCreate tip{skill, 0, GM_TIP_SKILL_POWER_LEVEL, 0,
                                        attribute < ATTRIBUTES ? levels[attribute] : 0};
            FrameSetTooltip(image, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof tip);
        }

        // Largest value last: the pairs sorted by value, largest first (equal ones in build
        // order), joined from the last to the first.
        struct Pair {
            u32 value, attribute;
        };
        Pair pairs[TEMPLATE_ATTRIBS];
        u32 pairCount = 0;
        // Filters like the levels loop above, so pairCount can be smaller than count, and the
        // attribute line hides when no valid pair is left.
        for (u32 i = 0; i < count; ++i)
            if (m_data.attrib[i] < ATTRIBUTES)
                pairs[pairCount++] = {m_data.attribValue[i], m_data.attrib[i]};
        std::stable_sort(pairs, pairs + pairCount, [](const Pair& a, const Pair& b) { return a.value > b.value; });
        std::u16string text;
        // With values 9, 12 and 3 in the build the sorted order is 12, 9, 3. The loop starts with
        // the text for 3, joins 9 to it and then 12. Each join nests the text so far as the first
        // segment.
        for (u32 i = pairCount; i-- > 0;) {
            const std::u16string name = TextEncodeId(ConstAttribGetNameText(pairs[i].attribute));
            const std::u16string pair =
                TextEncode(SUMMARY_TEXT_ATTRIB, TEXT_PARAM_NUM1, pairs[i].value, TEXT_PARAM_SEGMENT1, name.c_str(), 0u);
            text = text.empty() ? pair : std::u16string(TextEncode(SUMMARY_TEXT_JOIN, TEXT_PARAM_SEGMENT1, text.c_str(),
                                                                   TEXT_PARAM_SEGMENT1 + 1, pair.c_str(), 0u));
        }
        const FrameId attribs = FrameGetChild(m_frameId, SKILL_CHILD_ATTRIBS);
        // With no pairs the old text is left in place, which does not show because the line is
        // hidden next.
        if (!text.empty())
            CtlTextMlSetText(attribs, text.c_str());
        FrameShow(attribs, pairCount > 0);
    }
    // Adds up the same stack that OnLayout places: professions, attributes if shown, then the row
    // of images. Offered 400, an active part takes images of 50 and answers a width of 400. A
    // passive one takes images of 32 and answers 256, or the offered width if that is smaller.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float icon = Icon(measure.maxWidth);
        float height = FrameMeasure(FrameGetChild(m_frameId, SKILL_CHILD_PROFESSIONS), {measure.maxWidth, 0}).y +
                       SUMMARY_GAP;
        const FrameId attribs = FrameGetChild(m_frameId, SKILL_CHILD_ATTRIBS);
        if (FrameIsShown(attribs))
            height += FrameMeasure(attribs, {measure.maxWidth, 0}).y + SUMMARY_GAP;
        measure.answer[0] = std::min(8 * icon, measure.maxWidth > 0 ? measure.maxWidth : 8 * icon);
        measure.answer[1] = height + icon;
    }
    // Here y counts the height used from the top, so a frame's lower edge is the client height
    // minus y minus its own height. In a client 100 high, a profession line of 12 sits at 88 and
    // the next frame starts below 86.
    void OnLayout(const FrameMsgLayout& layout) override {
        const float width = layout.clientWidth;
        float y = 0;
        const FrameId professions = FrameGetChild(m_frameId, SKILL_CHILD_PROFESSIONS);
        const float ph = FrameMeasure(professions, {width, 0}).y;
        FrameSetRect(professions, {0, layout.clientHeight - ph}, {width, ph});
        y += ph + SUMMARY_GAP;
        const FrameId attribs = FrameGetChild(m_frameId, SKILL_CHILD_ATTRIBS);
        if (FrameIsShown(attribs)) {
            const float ah = FrameMeasure(attribs, {width, 0}).y;
            FrameSetRect(attribs, {0, layout.clientHeight - y - ah}, {width, ah});
            y += ah + SUMMARY_GAP;
        }
        const float icon = width / TEMPLATE_SKILLS;
        for (u32 slot = 0; slot < TEMPLATE_SKILLS; ++slot)
            FrameSetRect(FrameGetChild(m_frameId, slot), {slot * icon, layout.clientHeight - y - icon}, {icon, icon});
    }

private:
    // An offered width of 0 or less means no limit was given, so there is nothing to divide among
    // the slots and the fixed size is used.
    float Icon(float offered) const {
        if (FrameTestStyles(m_frameId, SUMMARY_PASSIVE_PART) || offered <= 0)
            return SUMMARY_PASSIVE_ICON;
        return offered / TEMPLATE_SKILLS;
    }
    // Rebuilds the profession line from the build and the target. It runs for a new target, new
    // data or changed profession bits, and does nothing until data has come, since a new part gets
    // its target first.
    void UpdateProfessions() {
        if (!m_hasData)
            return;
        u32 errors = 0;
        // Without a target there is nothing to check against, so errors stays 0 and no name is
        // drawn as a warning.
        if (m_target) {
            const bool canApply = TemplatesSkillsCanApply(m_target, m_data, &errors);
            ASSERTMSG(!(canApply && errors), "!(canApply && canApplyErrorFlags)");
        }
        std::u16string primary;
        // Primary 0 stays an empty string here and becomes the "none" text below, so it is never
        // wrapped in the warning colour.
        if (m_data.profPrimary) {
            primary = ProfessionName(m_data.profPrimary);
            if (errors & TEMPLATES_ERROR_PROFESSION)
                primary = TemplatesWarningText(primary.c_str());
        }
        std::u16string line;
        // The pair form needs two segments, so a missing primary is filled with the "none" text.
        // Without a secondary in use the line is the primary alone.
        if (AccountCliTemplateSkillUsesSecondary(m_data)) {
            std::u16string secondary = ProfessionName(m_data.profSecondary);
            if (errors & TEMPLATES_ERROR_SECONDARY_LOCKED)
                secondary = TemplatesWarningText(secondary.c_str());
            const std::u16string first = primary.empty() ? std::u16string(TextEncodeId(SUMMARY_TEXT_NONE)) : primary;
            line = TextEncode(SUMMARY_TEXT_PAIR, TEXT_PARAM_SEGMENT1, first.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                              secondary.c_str(), 0u);
        } else {
            line = primary.empty() ? std::u16string(TextEncodeId(SUMMARY_TEXT_NONE)) : primary;
        }
        CtlTextMlSetText(FrameGetChild(m_frameId, SKILL_CHILD_PROFESSIONS), line.c_str());
        FrameInvalidateLayout(m_frameId);
    }

    AccountTemplateDataSkill m_data{};
    bool m_hasData = false;
    u32 m_target = 0;
};

// ---- The equipment part ---------------------------------------------------------------------

bool EquipRowShown(const AccountTemplateItem& item) {
    return item.slot != EQUIP_SLOT_SKIPPED_A && item.slot != EQUIP_SLOT_SKIPPED_B && item.pvpItem;
}

// The equipment part. Its children are addressed by the entry's position in the build, not by its
// row on screen: a skipped entry leaves its frames hidden and the rows below move up.
class CTemplatesSummaryEquip final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const bool passive = FrameTestStyles(m_frameId, SUMMARY_PASSIVE_PART);
        if (passive)
            FrameSetMouseFlags(m_frameId, 0, ~0u);
        MakeText(m_frameId, EQUIP_CHILD_PROFESSION, true);
        FrameShow(FrameGetChild(m_frameId, EQUIP_CHILD_PROFESSION), false);
        // The image proc comes from the game's table and can be null. No item frames are made
        // then, and Show and OnLayout pass over the missing children.
        const FrameProc image = GmProcs().itemImageProc;
        for (u32 j = 0; image && j < TEMPLATE_ITEMS; ++j)
            for (u32 code : {j + 1, j + 11, j + 21, j + 31}) {
                const FrameId f = FrameCreate(m_frameId, 0, code, image, 0, nullptr);
                FrameShow(f, false);
                if (passive)
                    FrameSetMouseFlags(f, 0, ~0u);
            }
    }
    void SetTarget(u32 agent) {
        m_target = agent;
        UpdateProfession();
    }
    // Ignores a build equal to the one it holds, as the skill part does, and otherwise copies it
    // and refreshes the profession line and all item frames.
    void SetData(const AccountTemplateDataEquip& data) {
        if (m_hasData && !std::memcmp(&data, &m_data, sizeof data))
            return;
        m_data = data;
        m_hasData = true;
        UpdateProfession();
        const u32 count = std::min<u32>(m_data.itemCount, TEMPLATE_ITEMS);
        // Runs over all positions, not just count, so that frames used by a longer previous build
        // are hidden.
        for (u32 j = 0; j < TEMPLATE_ITEMS; ++j) {
            const AccountTemplateItem& item = m_data.items[j];
            const bool shown = j < count && EquipRowShown(item);
            // The last word is 1 for an item and 2 for an upgrade. The array is a temporary that
            // ends with the call to Show, so its address must not be kept.
            Show(j + 1, shown, {item.dye, item.pvpItem, 1});
            const u32 upgrades = std::min<u32>(item.upgradeCount, TEMPLATE_UPGRADES);
            for (u32 u = 0; u < TEMPLATE_UPGRADES; ++u)
                Show(j + 11 + 10 * u, shown && u < upgrades, {0, item.unlock[u], 2});
        }
        FrameInvalidateLayout(m_frameId);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        float width = 0, height = 0;
        const u32 count = std::min<u32>(m_data.itemCount, TEMPLATE_ITEMS);
        for (u32 j = 0; j < count; ++j) {
            if (!EquipRowShown(m_data.items[j]))
                continue;
            height += SUMMARY_ITEM_SIZE;
            // A row is the item plus its upgrades: with two upgrades it needs 3 * 36 = 108. The
            // widest row counts, or the profession line if that is wider.
            width = std::max(width, (std::min<u32>(m_data.items[j].upgradeCount, TEMPLATE_UPGRADES) + 1) * SUMMARY_ITEM_SIZE);
        }
        const FrameId profession = FrameGetChild(m_frameId, EQUIP_CHILD_PROFESSION);
        if (FrameIsShown(profession)) {
            const FrameVec2 text = FrameMeasure(profession, {measure.maxWidth, 0});
            height += text.y + SUMMARY_GAP;
            width = std::max(width, text.x);
        }
        measure.answer[0] = width;
        measure.answer[1] = height;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        float top = layout.clientHeight;
        const FrameId profession = FrameGetChild(m_frameId, EQUIP_CHILD_PROFESSION);
        if (FrameIsShown(profession)) {
            const float h = FrameMeasure(profession, {layout.clientWidth, 0}).y;
            FrameSetRect(profession, {0, top - h}, {layout.clientWidth, h});
            top -= h + SUMMARY_GAP;
        }
        const u32 count = std::min<u32>(m_data.itemCount, TEMPLATE_ITEMS);
        for (u32 j = 0; j < count; ++j) {
            if (!EquipRowShown(m_data.items[j]))
                continue;
            top -= SUMMARY_ITEM_SIZE;
            // Column 0 is the item and columns 1 and up are its upgrades, at x = 0, 36, 72 and so
            // on. Hidden upgrade frames are placed too, which does no harm and needs no check of
            // the upgrade count.
            for (u32 i = 0; i <= TEMPLATE_UPGRADES; ++i)
                if (const FrameId f = FrameGetChild(m_frameId, i ? j + 1 + 10 * i : j + 1))
                    FrameSetRect(f, {i * SUMMARY_ITEM_SIZE, top}, {SUMMARY_ITEM_SIZE, SUMMARY_ITEM_SIZE});
            top -= SUMMARY_ROW_GAP;
        }
    }

private:
    // The profession the items require, against the target or else the controlled character;
    // hidden when they require none.
    void UpdateProfession() {
        if (!m_hasData)
            return;
        const u32 agent = m_target ? m_target : GmProcs().charGetControlledAgent();
        // PROFESSIONS as the starting value means "none". It stays so when there is no agent to
        // check against, and the line is then hidden.
        u32 errors = 0, profession = PROFESSIONS;
        if (agent) {
            const bool canApply = TemplatesEquipmentCanApply(agent, m_data, &errors, &profession);
            ASSERTMSG(!(canApply && errors), "!(canApply && canApplyErrorFlags)");
        }
        const FrameId line = FrameGetChild(m_frameId, EQUIP_CHILD_PROFESSION);
        if (profession >= PROFESSIONS) {
            FrameShow(line, false);
            return;
        }
        std::u16string name = ProfessionName(profession);
        if (errors & TEMPLATES_ERROR_PROFESSION)
            name = TemplatesWarningText(name.c_str());
        CtlTextMlSetText(line, name.c_str());
        FrameShow(line, true);
        FrameInvalidateLayout(m_frameId);
    }
    // Hides or fills one item or upgrade frame. A frame being hidden gets no item message and
    // keeps its last one until it is shown again.
    void Show(u32 code, bool shown, const std::array<uintptr_t, 3>& item) {
        const FrameId f = FrameGetChild(m_frameId, code);
        if (!f)
            return;
        if (shown)
            FrameSendMessage(f, ITEM_IMAGE_MSG_ITEM, (uintptr_t)item.data(), 0);
        FrameShow(f, shown);
    }

    AccountTemplateDataEquip m_data{};
    bool m_hasData = false;
    u32 m_target = 0;
};

// ---- The summary ----------------------------------------------------------------------------

class CTemplatesSummary final : public UiCtlInstanceBase {
public:
    // A passive summary cannot be clicked, so asking for the code button as well is a caller's
    // error. The broadcasts let the summary follow changes to the stored template it shows.
    void OnCreate(uintptr_t) override {
        if (Passive(m_frameId)) {
            ASSERTMSG(!FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON),
                      "!FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)");
            FrameSetMouseFlags(m_frameId, 0, ~0u);
        }
        FrameRegisterBroadcast(m_frameId, UI_MSG_TEMPLATE_UPDATED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_TEMPLATES_CHANGED);
    }
    // Takes coded text, which wins over both the name and the template's own name. Null clears it
    // and lets those through again.
    void SetTitle(const char16_t* coded) {
        if (!coded)
            m_codedTitle.clear();
        else if (m_codedTitle == coded)
            return;
        else
            m_codedTitle = coded;
        Update();
    }
    // Takes plain text, not coded. It is only stored: unlike the other setters this one does not
    // call Update, so the name shows from the next Update on and should be set before the build.
    void SetName(const char16_t* name) { m_name = name ? name : u""; }
    void SetTarget(u32 agent) {
        if (agent == m_target)
            return;
        m_target = agent;
        Update();
    }
    // Clearing the template id detaches the summary from the store: later broadcasts no longer
    // match it, and Update shows m_equip as given instead of reading a template. SetType comes
    // before Update because Update sends the data to the part that exists by then.
    void ShowEquip(const AccountTemplateDataEquip& data) {
        m_templateId = 0;
        m_equip = data;
        SetType(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        Update();
    }
    void ShowSkill(const AccountTemplateDataSkill& data) {
        m_templateId = 0;
        m_skill = data;
        SetType(ACCOUNT_TEMPLATE_TYPE_SKILL);
        Update();
    }
    // Template 0 clears what shows, also a build given directly (whose template id is 0 too):
    // a dialog whose build no longer decodes shows nothing rather than the last good one.
    void ShowTemplate(u32 id) {
        if (id == m_templateId && (id || m_type == ACCOUNT_TEMPLATE_TYPES))
            return;
        m_templateId = id;
        if (!id)
            SetType(ACCOUNT_TEMPLATE_TYPES);
        Update();
    }
    // Update reads the template afresh, so a changed name, build or even type is picked up. The
    // check for 0 keeps a build given directly out of this.
    void OnTemplateUpdated(u32 id) {
        if (id && id == m_templateId)
            Update();
    }
    // The store freed the template (deleted, renamed away, unloaded): its id names nothing any
    // more, so the summary lets it go before anything reads it again.
    void OnTemplateFreed(u32 id) {
        if (id && id == m_templateId)
            ShowTemplate(0);
    }
    // Opens the shown build by broadcasting its type, code and title. The button exists only while
    // a type is set, which is what the assertion relies on.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != TEMPLATES_SUMMARY_CHILD_CODE || n.notifyId != SUMMARY_NOTIFY_PRESSED)
            return;
        ASSERTMSG(m_type != ACCOUNT_TEMPLATE_TYPES, "ACCOUNT_TEMPLATE_TYPES != m_activeSummaryType");
        // The title is asked from its frame as decoded text, because it can come from any of three
        // sources and m_codedTitle is still coded. No title frame gives an empty name.
        TArray<char16_t> decoded;
        if (const FrameId title = FrameGetChild(m_frameId, TEMPLATES_SUMMARY_CHILD_TITLE))
            FrameSendMessage(title, CTLTEXT_MSG_GET_DECODED, 0, (uintptr_t)&decoded);
        std::u16string code;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
            AccountCliTemplateEquipEncode(m_equip, &code);
        else
            TemplatesSkillEncodeStored(m_skill, &code);
        TArray<char16_t> codeText(128);
        // The count includes the terminating zero.
        codeText.Set(code.c_str(), (u32)code.size() + 1);
        const std::u16string name = decoded.Count() ? decoded.Ptr() : u"";
        // The words point at locals of this method, so a receiver has to copy what it wants to
        // keep before the broadcast returns.
        const uintptr_t words[4] = {0, m_type, (uintptr_t)&codeText, (uintptr_t)name.c_str()};
        FrameBroadcast(UI_MSG_OPEN_TEMPLATE, (uintptr_t)words, 4);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 size = Arrange(measure.maxWidth, 0, false);
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override { Arrange(layout.clientWidth, layout.clientHeight, true); }

private:
    // A part's child code is its type plus 1. ACCOUNT_TEMPLATE_TYPES means nothing is shown and
    // answers 0.
    FrameId Part() const {
        return m_type < ACCOUNT_TEMPLATE_TYPES ? FrameGetChild(m_frameId, m_type + 1) : 0;
    }
    // Switches the part and the code button to another type; the same type keeps the existing part
    // with its data. m_type is assigned last because Part() uses it to find the old part that has
    // to be destroyed. The new part is empty until Update sends it the build.
    void SetType(u32 type) {
        ASSERTMSG(type <= ACCOUNT_TEMPLATE_TYPES, "templateType <= ACCOUNT_TEMPLATE_TYPES");
        if (type == m_type)
            return;
        if (const FrameId old = Part())
            FrameDestroy(old);
        if (type < ACCOUNT_TEMPLATE_TYPES) {
            const u32 style = Passive(m_frameId) ? SUMMARY_PART_STYLE | SUMMARY_PASSIVE_PART : SUMMARY_PART_STYLE;
            FrameCreate(m_frameId, style, type + 1,
                        type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TemplatesSummarySkillProc : TemplatesSummaryEquipProc, 0,
                        nullptr);
        }
        // The button exists exactly while there is a build to encode. Going from skills to
        // equipment keeps it, and showing nothing or an unreadable template removes it.
        if (FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)) {
            const FrameId button = FrameGetChild(m_frameId, TEMPLATES_SUMMARY_CHILD_CODE);
            if (type == ACCOUNT_TEMPLATE_TYPES && button) {
                FrameDestroy(button);
            } else if (type != ACCOUNT_TEMPLATE_TYPES && !button) {
                const FrameId b = FrameCreate(m_frameId, SUMMARY_BUTTON_STYLE, TEMPLATES_SUMMARY_CHILD_CODE, UiCtlBtnProc,
                                              0, nullptr);
                CtlBtnSetText(b, TextEncodeId(SUMMARY_TEXT_CODE));
            }
        }
        m_type = type;
    }
    // Brings all children in line with the members. A build given directly skips the reading and
    // keeps its type. The title is chosen by overwriting: the template's name first, then m_name,
    // then m_codedTitle, so the last one set wins.
    void Update() {
        std::u16string title, error;
        if (m_templateId) {
            const char16_t* name = AccountCliTemplateGetName(m_templateId);
            title = TextEncode(SUMMARY_TEXT_TITLE, TEXT_PARAM_LITERAL1, name ? name : u"", 0u);
            const u32 type = AccountCliTemplateGetType(m_templateId);
            u32 result = TEMPLATE_RESULT_OK;
            // Any type other than equipment is read as a skill template. The result code matters
            // only when reading fails, where it selects the error text.
            const bool read = type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? AccountCliTemplateGetEquip(m_templateId, &m_equip, &result)
                                                                  : AccountCliTemplateGetSkill(m_templateId, &m_skill, &result);
            if (read) {
                SetType(type);
            } else {
                error = TextEncodeId(result == TEMPLATE_RESULT_INVALID ? SUMMARY_TEXT_UNREADABLE
                                     : result == TEMPLATE_RESULT_FILE  ? SUMMARY_TEXT_NO_FILE
                                                                       : SUMMARY_TEXT_BROKEN);
                // Drops the part, so the error text never stands beside a previous build. Part()
                // then answers 0 and nothing is sent below.
                SetType(ACCOUNT_TEMPLATE_TYPES);
            }
        }
        if (!m_name.empty())
            title = TextEncode(SUMMARY_TEXT_TITLE, TEXT_PARAM_LITERAL1, m_name.c_str(), 0u);
        if (!m_codedTitle.empty())
            title = m_codedTitle;

        if (const FrameId part = Part()) {
            // The target goes first, so a newly made part has it when the data arrives and checks
            // the build once. The data pointer must match m_type, since the part's proc casts it
            // to its own type.
            FrameSendMessage(part, PART_MSG_SET_TARGET, m_target, 0);
            FrameSendMessage(part, PART_MSG_SET_DATA,
                             m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? (uintptr_t)&m_equip : (uintptr_t)&m_skill, 0);
        }
        SetChildText(TEMPLATES_SUMMARY_CHILD_ERROR, error, false);
        SetChildText(TEMPLATES_SUMMARY_CHILD_TITLE, title, true);
        FrameInvalidateLayout(m_frameId);
    }
    // Empty text destroys the child instead of blanking it, so Arrange leaves out both the child
    // and the gap before it. The frame is made again when text returns.
    void SetChildText(u32 code, const std::u16string& text, bool title) {
        FrameId f = FrameGetChild(m_frameId, code);
        if (text.empty()) {
            if (f)
                FrameDestroy(f);
            return;
        }
        if (!f) {
            if (title) {
                f = FrameCreate(m_frameId, SUMMARY_TITLE_STYLE, code, CtlTextProc, 0, nullptr);
                FrameSetTextStyle(f, SUMMARY_TITLE_TEXT_STYLE);
                CtlTextSetColor(f, SUMMARY_TITLE_COLOR);
            } else {
                f = FrameCreate(m_frameId, SUMMARY_ERROR_STYLE, code, CtlTextMlProc, 0, nullptr);
            }
            if (Passive(m_frameId))
                FrameSetMouseFlags(f, 0, ~0u);
        }
        if (title)
            CtlTextSetText(f, text.c_str());
        else
            CtlTextMlSetText(f, text.c_str());
    }
    // Top to bottom: the title, 2 units, the part, half a font height, the error text, half a
    // font height, the code button. Places the children when asked; answers the size.
    FrameVec2 Arrange(float width, float height, bool place) {
        const float half = FrameGetFontHeight(m_frameId) / 2;
        float used = 0, widest = 0;
        // Stacks one child below the space already used. In a height of 200, a title of 14 lands
        // at 186; a part of 50 after the gap of 2 lands at 200 - 16 - 50 = 134, leaving used at
        // 66. A missing child takes neither height nor gap.
        const auto put = [&](FrameId f, float gapBefore, float w) {
            if (!f)
                return;
            const FrameVec2 size = FrameMeasure(f, {w, 0});
            used += gapBefore;
            if (place)
                FrameSetRect(f, {0, height - used - size.y}, {w, size.y});
            used += size.y;
            widest = std::max(widest, size.x);
        };
        // An active summary gives its part the full width. A passive one shrinks the part to its
        // measured width, with 1e9 standing for "no limit" when no width is offered. Equipment is
        // then raised to at least 400, even past the offered width.
        float partWidth = width;
        if (Passive(m_frameId) && Part()) {
            partWidth = std::min(width > 0 ? width : 1e9f, FrameMeasure(Part(), {width, 0}).x);
            if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
                partWidth = std::max(partWidth, SUMMARY_EQUIP_MIN_WIDTH);
        }
        const FrameId title = FrameGetChild(m_frameId, TEMPLATES_SUMMARY_CHILD_TITLE);
        // While measuring, the texts are offered the part's width rather than the full one, so
        // that the part guides the size of a passive summary. When placing they get the whole
        // client width.
        put(title, 0, place ? width : partWidth);
        put(Part(), title ? SUMMARY_GAP : 0, partWidth);
        // The gap depends on what is already used, so an error text that stands alone starts at
        // the very top.
        put(FrameGetChild(m_frameId, TEMPLATES_SUMMARY_CHILD_ERROR), used > 0 ? half : 0, place ? width : partWidth);
        put(FrameGetChild(m_frameId, TEMPLATES_SUMMARY_CHILD_CODE), used > 0 ? half : 0, place ? width : partWidth);
        return {Passive(m_frameId) ? std::max(widest, partWidth) : width, used};
    }

    u32 m_target = 0;
    u32 m_type = ACCOUNT_TEMPLATE_TYPES;
    AccountTemplateDataEquip m_equip{};
    AccountTemplateDataSkill m_skill{};
    u32 m_templateId = 0;
    std::u16string m_name, m_codedTitle;
};

}  // namespace

// Wraps coded text in the warning colour. The markup is plain text and cannot simply be glued to
// coded text, so each tag goes in as a literal of its own: opening tag, the given text, closing
// tag. The callers in the parts copy the result into a string at once.
const char16_t* TemplatesWarningText(const char16_t* codedText) {
    ASSERTMSG(codedText, "codedText");
    TextBuffer* buffer = TextBufferGet();
    TextEncodeToBuffer(buffer, SUMMARY_TEXT_LITERAL, TEXT_PARAM_LITERAL1, SUMMARY_WARNING_ON, 0u);
    TextAppendCodedToBuffer(buffer, codedText);
    return TextAppendToBuffer(buffer, SUMMARY_TEXT_LITERAL, TEXT_PARAM_LITERAL1, SUMMARY_WARNING_OFF, 0u);
}

// The title and name may be null, which clears them; the two direct builds must not be. Messages
// without a case go to UiCtlInstanceProc.
i32 TemplatesSummaryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case TEMPLATES_SUMMARY_MSG_SET_TITLE:
            UiCtlInstanceGet<CTemplatesSummary>(hdr)->SetTitle(reinterpret_cast<const char16_t*>(wparam));
            return 0;
        case TEMPLATES_SUMMARY_MSG_SET_NAME:
            UiCtlInstanceGet<CTemplatesSummary>(hdr)->SetName(reinterpret_cast<const char16_t*>(wparam));
            return 0;
        case TEMPLATES_SUMMARY_MSG_SET_TARGET:
            UiCtlInstanceGet<CTemplatesSummary>(hdr)->SetTarget((u32)wparam);
            return 0;
        case TEMPLATES_SUMMARY_MSG_SHOW_EQUIP:
            ASSERT(wparam);
            UiCtlInstanceGet<CTemplatesSummary>(hdr)->ShowEquip(*reinterpret_cast<const AccountTemplateDataEquip*>(wparam));
            return 0;
        case TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE:
            UiCtlInstanceGet<CTemplatesSummary>(hdr)->ShowTemplate((u32)wparam);
            return 0;
        case TEMPLATES_SUMMARY_MSG_SHOW_SKILL:
            ASSERT(wparam);
            UiCtlInstanceGet<CTemplatesSummary>(hdr)->ShowSkill(*reinterpret_cast<const AccountTemplateDataSkill*>(wparam));
            return 0;
        case UI_MSG_TEMPLATE_UPDATED:
            // For a broadcast wparam is an array of words and lparam their count, so the count is
            // checked before the first word, the template id, is read.
            if (wparam && lparam >= 1)
                UiCtlInstanceGet<CTemplatesSummary>(hdr)->OnTemplateUpdated((u32)reinterpret_cast<const uintptr_t*>(wparam)[0]);
            return 0;
        case UI_MSG_TEMPLATES_CHANGED:
            if (wparam && lparam >= 1)
                UiCtlInstanceGet<CTemplatesSummary>(hdr)->OnTemplateFreed((u32)reinterpret_cast<const uintptr_t*>(wparam)[0]);
            return 0;
        default:
            return UiCtlInstanceProc<CTemplatesSummary>(hdr, wparam, lparam);
    }
}

i32 TemplatesSummarySkillProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case PART_MSG_SET_TARGET: UiCtlInstanceGet<CTemplatesSummarySkill>(hdr)->SetTarget((u32)wparam); return 0;
        case PART_MSG_SET_DATA:
            // wparam is read as a skill build without a check, so only the summary's Update, which
            // matches the pointer to the part's type, should send this.
            UiCtlInstanceGet<CTemplatesSummarySkill>(hdr)->SetData(*reinterpret_cast<const AccountTemplateDataSkill*>(wparam));
            return 0;
        case UI_MSG_PROFESSION_BITS:
            if (wparam && lparam >= 1)
                UiCtlInstanceGet<CTemplatesSummarySkill>(hdr)->OnProfessionBits((u32)reinterpret_cast<const uintptr_t*>(wparam)[0]);
            return 0;
        default: return UiCtlInstanceProc<CTemplatesSummarySkill>(hdr, wparam, lparam);
    }
}

// Works like the skill part's proc, but has no broadcast to handle: this part checks the
// profession again only when the summary sends a target or a new build.
i32 TemplatesSummaryEquipProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case PART_MSG_SET_TARGET: UiCtlInstanceGet<CTemplatesSummaryEquip>(hdr)->SetTarget((u32)wparam); return 0;
        case PART_MSG_SET_DATA:
            UiCtlInstanceGet<CTemplatesSummaryEquip>(hdr)->SetData(*reinterpret_cast<const AccountTemplateDataEquip*>(wparam));
            return 0;
        default: return UiCtlInstanceProc<CTemplatesSummaryEquip>(hdr, wparam, lparam);
    }
}

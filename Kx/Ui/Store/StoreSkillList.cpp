// The skill list overlay of a skill pack's details: the skills the pack unlocks, grouped by
// profession under a header, two to a row with their icons and names (elite skills in gold).
// Names are decoded asynchronously; a profession's group is sorted by name and drawn once its
// last name has arrived. The overlay answers how many core and campaign skills it listed.
#include <algorithm>
#include <iterator>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreFiles.h"

// Turns a product number into a list of profession headers and two-skill rows, then fills the rows
// as their names arrive. ShowSkills empties the list and runs Fill for each profession of the
// pack; Fill numbers the items in order, collects the rows in m_groups and requests their names.
// OnTextDecoded finds the group from the request's key, waits for its last name, sorts it and
// works out the item numbers again from the group sizes, so that sum and Fill's numbering must
// change together. The row items receive their skills by message, poll for the icon files and
// share one opening of the icon overlays.
i32 StoreSkillHeaderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 StoreSkillRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

namespace {

// A group's index is campaign * PROFESSIONS + profession: campaign 2 with profession 3 is 25, and
// the last of the 66 is 65.
constexpr u32 CAMPAIGNS = 6, PROFESSIONS = 11, GROUPS = CAMPAIGNS * PROFESSIONS;
constexpr u32 NAME_UNITS = 128;
constexpr u32 LIST_CHILD_VIEW = 0, LIST_CHILD_TITLE = 1, LIST_STYLE_VIEW = 0x20300, ITEM_STYLE = 768;
constexpr u32 TITLE_TEXT = 353, TITLE_COLOR = 0xFFFFEAB8u, TITLE_TEXT_VALUE = 16, TITLE_TEXT_STYLE = 8;
constexpr u32 HEADER_TEXT_STYLE = 8, HEADER_ICON_ART = 200559;
constexpr float HEADER_ICON_SIDE = 16, ICON_SIDE = 32;
constexpr u32 COLOR_ELITE = 0xFFE6B932u, COLOR_PLAIN = 0xFFF0F0F0u;
constexpr u32 SKILL_ELITE = 0x4;
constexpr u32 SKILL_UNLISTED = 0x80000 | 0x2000000;
// Indexed by profession number, so the order of the entries matters.
constexpr u32 PROFESSION_NAMES[PROFESSIONS] = {57818, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549};

// An empty name marks a row still waiting for its text. A zeroed row, with skillId 0, is the blank
// second half of an odd pair.
struct StoreSkillRow {
    u32 campaign;
    u32 profession;
    char16_t name[NAME_UNITS];
    u32 skillId;
};

// Skill 0, the blank slot, and ids without a record count as not elite, so they get the plain
// colour.
bool Elite(u32 skill) {
    const ConstSkill* record = skill ? ConstSkillGet(skill) : nullptr;
    return record && (record->flags & SKILL_ELITE);
}

// ---- Profession header ------------------------------------------------------------------------

class StoreSkillHeader final : public UiCtlInstanceBase {
public:
    // The create parameter is the profession number passed by Fill; the remainder keeps the table
    // index in range. Child 0 is the name and child 1 the icon, the numbers OnLayout and OnMeasure
    // look up.
    void OnCreate(uintptr_t profession) override {
        const FrameId name = FrameCreate(m_frameId, 0, 0, CtlTextProc,
                                         (uintptr_t)TextEncodeId(PROFESSION_NAMES[profession % PROFESSIONS]), nullptr);
        FrameSetTextStyle(name, HEADER_TEXT_STYLE);
        const FrameId icon = FrameCreate(m_frameId, 0, 1, CtlImgProc, 0, nullptr);
        StoreImageSetFromFile(icon, HEADER_ICON_ART, {0, 0}, {1, 1}, {HEADER_ICON_SIDE, HEADER_ICON_SIDE});
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        FrameSetRect(FrameGetChild(m_frameId, 1), {g, g}, {HEADER_ICON_SIDE, HEADER_ICON_SIDE});
        // The icon has a gap of half a font height on both sides: at font height 16 it spans 8 to
        // 24 and the name starts at 32, with 268 left of a width of 300.
        const float x = 2 * g + HEADER_ICON_SIDE;
        FrameSetRect(FrameGetChild(m_frameId, 0), {x, g}, {std::max(0.0f, layout.clientWidth - x), layout.clientHeight - g});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        const FrameVec2 name = FrameMeasure(FrameGetChild(m_frameId, 0), {measure.maxWidth, 0});
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = g + std::max(name.y, HEADER_ICON_SIDE);
    }
};

// ---- Row of two skills ------------------------------------------------------------------------

// The icon overlays the rows draw with: opened by the first live row unless the game view holds
// them already, closed with the last row that opened them.
u32 s_liveRows = 0;
bool s_ownsIcons = false;

class StoreSkillRowItem final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        if (s_liveRows++ == 0 && !UiIconIsInitialized()) {
            UiIconInit();
            s_ownsIcons = true;
        }
        for (u32 i = 0; i < 2; ++i) {
            FrameCreate(m_frameId, 0, i, CtlTextProc, 0, nullptr);
            m_images[i] = UiIconImageListCreate(1, 0);
        }
        // The broadcast drives the polling in OnUpdate, since an icon file may become ready after
        // SetRows has asked for it.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnDestroy() override {
        FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
        // The row closes its own image lists while the overlays are still open, also when it is
        // the last row and shuts them down next.
        for (HFrameImageList& list : m_images) {
            HandleCloseSafe(list);
            list = nullptr;
        }
        if (--s_liveRows == 0 && s_ownsIcons) {
            UiIconShutdown();
            s_ownsIcons = false;
        }
    }
    // Reads two entries, so the caller must pass both; the second may be a zeroed row. Clearing
    // m_ready keeps OnPainted from showing the previous skill's picture until the new icon has
    // been drawn into the list.
    void SetRows(const StoreSkillRow* rows) {
        for (u32 i = 0; i < 2; ++i) {
            m_skill[i] = rows[i].skillId;
            m_ready[i] = 0;
            const FrameId text = FrameGetChild(m_frameId, i);
            CtlTextSetLiteral(text, rows[i].name);
            CtlTextSetColor(text, Elite(m_skill[i]) ? COLOR_ELITE : COLOR_PLAIN);
            AskIcon(i);
        }
    }
    // Asks again for each slot without an icon. A blank slot stays unready for good, and AskIcon
    // returns from it at once.
    void OnUpdate(const float[2]) override {
        for (u32 i = 0; i < 2; ++i)
            if (!m_ready[i])
                AskIcon(i);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        const float g = FrameGetFontHeight(m_frameId) / 2, w = painted.client.x1 - painted.client.x0;
        for (u32 i = 0; i < 2; ++i) {
            if (!m_ready[i] || !m_images[i])
                continue;
            const float x = painted.client.x0 + (float)i * (w / 2), y = painted.client.y0 + g;
            FrameAddImage(m_frameId, {x, y, x + ICON_SIDE, y + ICON_SIDE}, m_images[i], 0, 0, nullptr);
        }
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const float g = FrameGetFontHeight(m_frameId) / 2, half = layout.clientWidth / 2;
        // Follows the same halves as OnPainted: at a width of 400 and font height 16 the icons sit
        // at 0 and 200, and the names start at 40 and 240, each 160 wide.
        for (u32 i = 0; i < 2; ++i)
            FrameSetRect(FrameGetChild(m_frameId, i), {(float)i * half + ICON_SIDE + g, g},
                         {std::max(0.0f, half - ICON_SIDE - g), std::max(0.0f, layout.clientHeight - g)});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        float height = ICON_SIDE;
        // Each name is measured at the width OnLayout will give it, so a name that wraps makes the
        // row taller. With names no taller than the icon and font height 16 the row is 32 + 8 = 40
        // high.
        for (u32 i = 0; i < 2; ++i)
            height = std::max(height, FrameMeasure(FrameGetChild(m_frameId, i),
                                                   {std::max(0.0f, measure.maxWidth / 2 - ICON_SIDE - g), 0}).y);
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = height + g;
    }

private:
    // The icon, once its file is ready, drawn with the icon frame (and the elite mark).
    void AskIcon(u32 i) {
        if (!m_skill[i] || m_ready[i])
            return;
        const u32 file = UiSkillGetIconFileId(m_skill[i]);
        // Leaving m_ready at 0 here is what makes OnUpdate try again.
        if (!file || !StoreFileIsReady(file))
            return;
        // Set even when the slot has no image list to draw into, which ends the polling; OnPainted
        // therefore tests the list as well.
        m_ready[i] = 1;
        if (m_images[i] && UiIconIsInitialized())
            UiIconDrawSkill(m_images[i], 0, m_skill[i], 0);
        FrameInvalidateContent(m_frameId);
    }

    u32 m_skill[2] = {};
    u32 m_ready[2] = {};
    HFrameImageList m_images[2] = {};
};

// ---- The overlay --------------------------------------------------------------------------------

struct PackGroups {
    // professions is a count, not a last index: product 27 lists professions 0 to 6 of campaign 1,
    // each together with its core skills.
    u32 product, campaign, professions;
    bool withCore;
};
// Core skills are those of campaign 0, so the entry for campaign 0 itself has withCore off; with
// it on, Fill would append the same skills twice.
constexpr PackGroups PACKS[] = {
    {27, 1, 7, true},   {28, 2, 9, true},   {29, 3, 11, true},  {49, 0, 7, false},
    {50, 1, 7, false},  {51, 2, 9, false},  {52, 3, 11, false}, {53, 4, 11, false},
};

class StoreSkillList final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId title =
            FrameCreate(m_frameId, 0, LIST_CHILD_TITLE, CtlTextProc, (uintptr_t)TextEncodeId(TITLE_TEXT), nullptr);
        CtlTextSetColor(title, TITLE_COLOR);
        FrameSendMessage(title, CTLTEXT_MSG_SET_FLAGS, TITLE_TEXT_VALUE, 0);
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        const CtlViewPage page{0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, LIST_STYLE_VIEW, LIST_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
    }
    void OnDestroy() override { FrameTextCancelRequests(m_frameId); }

    // counts[0] takes the core skills and counts[1] the campaign's own. Product 49 has no core
    // flag, so its campaign 0 skills are answered in counts[1]. A product that is not in PACKS
    // leaves the list empty and both counts 0.
    void ShowSkills(u32 product, u32 counts[2]) {
        counts[0] = counts[1] = 0;
        const FrameId list = List();
        if (list)
            FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        // A late name for the previous product could carry a key that matches a row of the new
        // one, so the requests are dropped before the groups are refilled.
        FrameTextCancelRequests(m_frameId);
        // Item numbers restart at 0 because OnTextDecoded counts them from there.
        m_itemCount = 0;
        for (u32 g = 0; g < GROUPS; ++g) {
            m_groups[g].clear();
            m_groupShown[g] = 0;
        }
        for (const PackGroups& pack : PACKS) {
            if (pack.product != product)
                continue;
            for (u32 p = 0; p < pack.professions; ++p)
                counts[1] += pack.withCore ? AddGroupWithCore(pack.campaign, p, &counts[0]) : AddGroup(pack.campaign, p);
        }
    }

    // A decoded name lands in its row; the group is sorted and drawn once it has every name.
    void OnTextDecoded(const FrameTextDecoded& decoded) override {
        // Undoes the packing in Fill: campaign 2, profession 3 and skill 1000 travel as
        // 0x020303E8.
        const u32 campaign = decoded.key >> 24, profession = (decoded.key >> 16) & 0xFF, skill = decoded.key & 0xFFFF;
        if (campaign >= CAMPAIGNS || profession >= PROFESSIONS)
            return;
        const u32 group = campaign * PROFESSIONS + profession;
        std::vector<StoreSkillRow>& rows = m_groups[group];
        for (StoreSkillRow& row : rows)
            if (row.skillId == skill) {
                StrCopy(row.name, decoded.text ? decoded.text : u"", NAME_UNITS);
                break;
            }
        // A name that is still empty ends the call here, so a group is neither sorted nor drawn in
        // part.
        for (const StoreSkillRow& row : rows)
            if (!row.name[0])
                return;
        // The group's first row item: one code per shown header and per pair of rows before it.
        u32 code = 0;
        // Relies on Fill having added the groups in rising index order. Two earlier groups of 5
        // and 4 skills give 1 + 3 + 1 + 2 = 7, the number of this group's header, and the step
        // after the loop moves on to 8. An empty group still counts 1 for its hidden header.
        for (u32 g = 0; g < group; ++g)
            if (m_groupShown[g])
                code += 1 + ((u32)m_groups[g].size() + 1) / 2;
        code += 1;
        // Core and campaign skills are mixed by name here. The group's size does not change, so
        // the item numbers of later groups hold.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const StoreSkillRow& a, const StoreSkillRow& b) { return StrCmp(a.name, b.name) < 0; });
        const FrameId list = List();
        for (u32 i = 0; i < rows.size(); i += 2, ++code) {
            // The second entry starts zeroed: with 5 skills the third pair carries a blank right
            // half.
            StoreSkillRow pair[2] = {rows[i], {}};
            if (i + 1 < rows.size())
                pair[1] = rows[i + 1];
            if (const FrameId item = list ? CtlFrameListGetItemFrameId(list, code) : 0)
                FrameSendMessage(item, STORE_SKILL_ROW_MSG_SET, (uintptr_t)pair, 0);
        }
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameId title = FrameGetChild(m_frameId, LIST_CHILD_TITLE);
        // Measured at the full width, so a title that wraps pushes the view down. A title 20 high
        // at font height 16 puts the view at 28.
        const FrameVec2 t = FrameMeasure(title, {layout.clientWidth, 0});
        FrameSetRect(title, {0, 0}, {layout.clientWidth, t.y});
        const float y = t.y + FrameGetFontHeight(m_frameId) / 2;
        FrameSetRect(FrameGetChild(m_frameId, LIST_CHILD_VIEW), {0, y},
                     {layout.clientWidth, std::max(0.0f, layout.clientHeight - y)});
    }

    // Public because StoreSkillRowProc, outside the class, tests for it. wparam points to an array
    // of two StoreSkillRow.
    static constexpr u32 STORE_SKILL_ROW_MSG_SET = FRAME_MSG_EX;

private:
    // The answer stays 0 when the view writes no page, and the callers test for that.
    FrameId List() const {
        FrameId list = 0;
        FrameSendMessage(FrameGetChild(m_frameId, LIST_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&list);
        return list;
    }
    // Adds behind the rows already there, which lets Fill take the core skills first and the
    // campaign's after them.
    void Append(u32 campaign, u32 profession, std::vector<StoreSkillRow>& rows) {
        u32 cursor = 0, skill = 0;
        while (SkillEnumNext(campaign, profession, &cursor, &skill)) {
            const ConstSkill* record = ConstSkillGet(skill);
            if (!record || (record->flags & SKILL_UNLISTED))
                continue;
            StoreSkillRow row{campaign, profession, {}, skill};
            rows.push_back(row);
        }
    }
    u32 AddGroup(u32 campaign, u32 profession) { return Fill(campaign, profession, nullptr); }
    u32 AddGroupWithCore(u32 campaign, u32 profession, u32* core) { return Fill(campaign, profession, core); }
    // The header, the rows (the core skills first when asked), one row item per two rows; the
    // names asked for. Returns the number of the campaign's own skills.
    u32 Fill(u32 campaign, u32 profession, u32* core) {
        const FrameId list = List();
        const u32 group = campaign * PROFESSIONS + profession;
        // The header takes its number even if the list is missing or the group turns out empty, so
        // the numbering depends on neither.
        const u32 headerCode = m_itemCount++;
        if (list)
            CtlFrameListAddItem(list, ITEM_STYLE, headerCode, StoreSkillHeaderProc, profession);
        m_groupShown[group] = 1;
        std::vector<StoreSkillRow>& rows = m_groups[group];
        if (core) {
            // ShowSkills has cleared the group, so its size after this call is the number of core
            // skills.
            Append(0, profession, rows);
            // The core skills are kept under the campaign's own group.
            for (StoreSkillRow& row : rows)
                row.campaign = campaign;
            *core += (u32)rows.size();
        }
        // Marks where the campaign's own skills begin: 10 core and 7 campaign skills make 17 rows,
        // 9 row items and an answer of 7.
        const u32 coreCount = (u32)rows.size();
        Append(campaign, profession, rows);
        for (u32 i = 0; i < rows.size(); i += 2)
            if (list)
                CtlFrameListAddItem(list, ITEM_STYLE, m_itemCount++, StoreSkillRowProc, 0);
            else
                ++m_itemCount;
        // The request's key gives campaign and profession eight bits each and the skill id
        // sixteen; a larger value would spill into its neighbour.
        ASSERTMSG(campaign < 0xFF, "chapter < 0xFF");
        ASSERTMSG(profession < 0xFF, "profession < 0xFF");
        // Names are requested after the last row is in, so that no answer can find a half-filled
        // group complete.
        for (const StoreSkillRow& row : rows) {
            ASSERTMSG(row.skillId < 0xFFFF, "skillId < 0xFFFF");
            const ConstSkill* record = ConstSkillGet(row.skillId);
            FrameDecodeText(m_frameId, TextEncodeId(record->name), (profession | campaign << 8) << 16 | row.skillId);
        }
        // Hidden rather than removed, so its number stays taken and the later items keep theirs.
        if (rows.empty() && list)
            CtlFrameListShowItem(list, headerCode, false);
        return (u32)rows.size() - coreCount;
    }

    u32 m_itemCount = 0;
    u32 m_groupShown[GROUPS] = {};
    std::vector<StoreSkillRow> m_groups[GROUPS];
};

}  // namespace

i32 StoreSkillHeaderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StoreSkillHeader>(hdr, wparam, lparam);
}

i32 StoreSkillRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The pair is handed to the item here, ahead of the common instance procedure. Without an
    // instance or a pair the message is consumed with no effect.
    if (hdr.msgId == StoreSkillList::STORE_SKILL_ROW_MSG_SET) {
        if (hdr.param && *hdr.param && wparam)
            UiCtlInstanceGet<StoreSkillRowItem>(hdr)->SetRows(reinterpret_cast<const StoreSkillRow*>(wparam));
        return 0;
    }
    return UiCtlInstanceProc<StoreSkillRowItem>(hdr, wparam, lparam);
}

i32 StoreSkillListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == STORE_SKILLS_MSG_SHOW && hdr.param && *hdr.param) {
        // ShowSkills writes both counts without a test, so a caller that passes no array gets this
        // one in its place.
        u32 ignored[2];
        UiCtlInstanceGet<StoreSkillList>(hdr)->ShowSkills((u32)wparam, lparam ? reinterpret_cast<u32*>(lparam) : ignored);
        return 0;
    }
    return UiCtlInstanceProc<StoreSkillList>(hdr, wparam, lparam);
}

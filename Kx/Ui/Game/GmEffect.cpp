/*
 * Shows what currently affects an agent as a strip of icons: skill effects with their timers, or
 * upkeeps, along with a counter, morale and the state of the map's mission. The monitor frame
 * turns broadcasts and the client's lists into child frames, one per effect, whose child code is
 * made from the skill or buff id. Once created, an icon follows its own broadcasts and reports to
 * the monitor with an activate or a gone notice. The monitor answers by sorting the icon into its
 * group and asking for a pop-in, or by destroying it. Skill icons keep a list of casters and one
 * common timer, while value and mission icons read the client again at each change. The frame
 * procedures at the end check the message words and hand them to these classes.
 */
#include "Kx/Ui/Game/GmEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiIcon.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmEffectFloater.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// The messages the monitor and its icons follow: the per-agent counter {agent, value}, morale
// {agent, value}, buff targets and sources added {agent, record*}, a target's renewal {buff id,
// level, duration (f32 bits)} and removal (the buff id itself), a source's removal {agent, buff}.
constexpr u32 MSG_COUNTER = UI_MSG_KEY_VALUE_SET, MSG_MORALE = UI_MSG_MORALE;
// The mission state icon's: the current map's mission counts {count A, count B} and a mission's
// completion notice.
constexpr u32 MSG_MISSION_COUNTS = UI_MSG_CHAR_PAIR_CHANGED, MSG_MISSION_DONE = UI_MSG_ACCOUNT_BIT_SET;

// The compact style is the plain one with ICON_COMPACT added. Icons test that single bit to choose
// the height of their pop-in and the style of their value text.
constexpr u32 ICON_STYLE = 0x300, ICON_STYLE_COMPACT = 0x1300, ICON_COMPACT = 0x1000;
constexpr u32 SKILL_IMAGE_STYLE = 0x1080, UPKEEP_IMAGE_STYLE = 0x80, IMAGE_LIST_STYLE = 0x80;
constexpr u32 VALUE_TEXT_STYLE = 0x94080, FLOATER_STYLE = 0x1080;
constexpr u32 TEXT_EMPTY = 1, TEXT_NUMBER = 4;
constexpr u32 TEXT_COUNTER_OWN = 50499, TEXT_COUNTER_OTHER = 50498;
constexpr u32 TEXT_MORALE_LOW_OWN = 50503, TEXT_MORALE_LOW_OTHER = 50502;
constexpr u32 TEXT_MORALE_HIGH_OWN = 50501, TEXT_MORALE_HIGH_OTHER = 50500;
constexpr u32 ACTION_MISSION = 4, ACTION_COUNTER = 6, ACTION_MORALE = 7, ACTION_SKILL = 8;
constexpr u32 SELECT = 6, SELECT_DOUBLE = 7;
// Morale is held as a percentage around 100, so 100 itself means no icon. A level of 100 or more
// carries a bonus that Relevel takes off before display: 112 is shown as 12.
constexpr u32 MORALE_NEUTRAL = 100, LEVEL_BONUS = 100;
// The class art: the counter's picture and morale's two (above and below 100).
constexpr u32 ART_COUNTER = 193167, ART_MORALE_HIGH = 32745, ART_MORALE_LOW = 32746;
// The mission state's art: two 56 x 56 images (in progress, done) in a 128 x 64 picture.
constexpr u32 ART_MISSION = 293028, ART_MISSION_FORMAT = 0, ART_MISSION_OP = 7, ART_MISSION_OP_ARG = 26;
constexpr Coord2u ART_MISSION_IMAGE{56, 56}, ART_MISSION_SIZE{128, 64};
constexpr u32 MISSION_CHILD_STYLE = 0x100, MISSION_TEXT_COLOR = 0xFFFFFFFF;
constexpr u32 MISSION_BAR_DONE = 0xFFCCAA00, MISSION_BAR_OPEN = 0xFFCC0000;
// The mission state's layout, in shares of the icon: the bar's width and the height its bottom
// stands at (snapped down to screen pixels), the count's right edge and bottom.
constexpr float MISSION_BAR_WIDTH = 0.85f, MISSION_BAR_BOTTOM = 0.04f, MISSION_COUNT_RIGHT = 0.89f,
                MISSION_COUNT_BOTTOM = 0.125f;
// The flash: it starts clamp(0.2 t, 2, 4) s before the end; each toggle comes an eighth of the
// time left later, within these bounds.
constexpr float FLASH_SHARE = 0.2f, FLASH_LEAD_MIN = 2, FLASH_LEAD_MAX = 4, FLASH_STEP_MIN = 0.0625f,
                FLASH_STEP_MAX = 0.333f;
// The pop-in: opacity 0 -> 1 over 0.2 s; scale 0.25 -> 4.0 (1.3 compact) -> 1.0 over 0.5 s.
constexpr float POP_RISE = 0.2f, POP_SETTLE = 0.3f, POP_START = 0.25f, POP_PEAK = 4.0f, POP_PEAK_COMPACT = 1.3f;

bool IsIcon(u32 code) {
    // Upkeep codes form the last range, so one comparison takes in the fixed codes, the skill
    // range and the upkeep range. Code 0 is no icon, which leaves it free as the end of an
    // enumeration.
    return code != 0 && code < CTL_EFFECT_UPKEEP_TERM;
}
bool IsSkillCode(u32 code) {
    return code >= CTL_EFFECT_SKILL_FIRST && code < CTL_EFFECT_SKILL_TERM;
}
bool IsUpkeepCode(u32 code) {
    return code >= CTL_EFFECT_UPKEEP_FIRST && code < CTL_EFFECT_UPKEEP_TERM;
}
// The skill's type; 0 for an id past the table (server data), which sorts it last.
u32 SkillType(u32 skill) {
    const ConstSkill* s = skill < SKILLS ? GmProcs().skillRecord(skill) : nullptr;
    return s ? s->type : 0;
}
const uintptr_t* Words(uintptr_t wparam, uintptr_t lparam, u32 need) {
    // The message's lparam is the number of words behind wparam. A caller must ask for as many
    // words as it reads; a shorter or empty message gives null and is ignored.
    return wparam && lparam >= need ? (const uintptr_t*)wparam : nullptr;
}
float FloatOf(uintptr_t word) {
    // The word carries the bits of a float, not its value: 0x3F800000 must come out as 1.0, where
    // a plain cast would give 1065353216.
    const u32 bits = (u32)word;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}
bool Clicked(const FrameMouseMsg& m) {
    return m.button == 0 && m.over != 0;
}
void FillChildren(FrameId frame, float w, float h) {
    // Takes in the floater as well as the image, so a pop-in under way follows a change of the
    // icon's size.
    for (FrameId c = FrameEnumChildren(frame, FRAME_REL_FIRST_CHILD, 0); c; c = FrameEnumChildren(frame, FRAME_REL_NEXT_CHILD, c))
        FrameSetRect(c, {0, 0}, {w, h});
}

// ---- Class art --------------------------------------------------------------------------------

// An image list the icons of a class share, made with the first icon and released with the last.
struct ClassArt {
    HFrameImageList list = nullptr;
    // Counts the living icons that use the list. The list is set exactly while this is above zero,
    // which both asserts below rely on.
    u32 users = 0;
};
ClassArt s_counterArt, s_moraleArt;

void DrawArt(HFrameImageList list, u32 image, u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    UiIconDrawFile(list, image, path);
}
HFrameImageList ArtAcquire(ClassArt* art, bool morale) {
    // The count is tested before it rises, so only the first user loads the pictures. Image 0 is
    // high morale and image 1 low morale; CGmEffectValue::Refresh picks by the same numbers. Each
    // call needs one ArtRelease, made in the icon's OnDestroy.
    if (!art->users++) {
        ASSERTMSG(!art->list, "!s_imageList");
        art->list = UiIconImageListCreate(morale ? 2 : 1, 1);
        if (morale) {
            DrawArt(art->list, 0, ART_MORALE_HIGH);
            DrawArt(art->list, 1, ART_MORALE_LOW);
        } else {
            DrawArt(art->list, 0, ART_COUNTER);
        }
    }
    return art->list;
}
void ArtRelease(ClassArt* art) {
    ASSERTMSG(art->users && art->list, "s_imageList");
    if (--art->users)
        return;
    // The last user closes the list and clears the pointer; a pointer left behind would trip the
    // assert when the next icon of the class is created.
    HandleCloseSafe(art->list);
    art->list = nullptr;
}

// ---- Tooltip placement ------------------------------------------------------------------------

void PlaceTooltip(FrameId icon, u32 f) {
    // The placement takes one horizontal bit (2 or 4) and one vertical bit (1 or 8) from the half
    // of the screen the monitor is in. The anchor flips the horizontal bit for a tall monitor and
    // the vertical bit for a wide one. On the upper right, the placement is 2 | 1 = 3, and the
    // anchor is 10 when wide, 5 when tall.
    const bool right = f & GM_EFFECT_PLACE_RIGHT, lower = f & GM_EFFECT_PLACE_LOWER;
    const u32 placement = (right ? 2u : 4u) | (lower ? 8u : 1u);
    const u32 anchor = (f & GM_EFFECT_PLACE_TALL) ? ((right ? 4u : 2u) | (lower ? 8u : 1u))
                                                   : ((right ? 2u : 4u) | (lower ? 1u : 8u));
    FrameSetTooltipPlacement(icon, placement, anchor, {0, 0});
}

// ---- Icons ------------------------------------------------------------------------------------

// What every icon does: its placement message, and the pop-in of its image child through a
// floater child, which it destroys again when the floater is done.
class CGmEffectIcon : public UiCtlInstanceBase {
public:
    void OnNotify(const NotifyParams& n) override {
        // Other children's notices and other ids are not for this class. The image is shown before
        // the floater goes, so that there is no moment with neither of them.
        if (n.childId != m_floaterCode || n.notifyId != GM_EFFECT_FLOATER_NOTIFY_DONE)
            return;
        ShowForPopIn(true);
        FrameDestroy(n.childFrameId);
    }
    void OnLayout(const FrameMsgLayout& layout) override { FillChildren(m_frameId, layout.clientWidth, layout.clientHeight); }
    // Runs one pop-in at a time: while a floater child exists, a further request is dropped rather
    // than restarting the animation. The image is hidden only after its model has been made, so an
    // icon whose picture is not available stays visible instead of blank.
    void PopIn() {
        if (FrameGetChild(m_frameId, m_floaterCode))
            return;
        const FrameId image = FrameGetChild(m_frameId, m_imageCode);
        if (!image)
            return;
        GmCtlSkIconModel model{};
        if (!ImageModel(image, &model) || !model.model)
            return;
        ShowForPopIn(false);
        const float peak = FrameTestStyles(m_frameId, ICON_COMPACT) ? POP_PEAK_COMPACT : POP_PEAK;
        const GmEffectFloaterKey opacity[] = {{0, 0, 0}, {POP_RISE, GM_EFFECT_FLOATER_CUBE_ROOT, 1}};
        const GmEffectFloaterPointKey position[] = {{0, 0, 0.5f, 0.5f}};
        // Each key's first number is the length of its own step, not a point in time: 0.2 s up to
        // the peak, then 0.3 s down to 1, makes 0.5 s in all. The opacity is done after the first
        // 0.2 s.
        const GmEffectFloaterKey scale[] = {
            {0, 0, POP_START}, {POP_RISE, GM_EFFECT_FLOATER_CUBE_ROOT, peak}, {POP_SETTLE, GM_EFFECT_FLOATER_CUBIC, 1}};
        const GmEffectFloaterCreate c{model.model, model.x0, model.y0, model.x1, model.y1, 1, 1, opacity, 2, position, 1, scale, 3};
        const FrameId floater = FrameCreate(m_frameId, FLOATER_STYLE, m_floaterCode, GmEffectFloaterProc, (uintptr_t)&c, nullptr);
        // ImageModel handed this reference to PopIn, so it is closed here once the floater has
        // been created with it.
        HandleClose(model.model);
        FrameSetMouseFlags(floater, 0, ~0u);
        FrameSetZOrder(floater, (i32)m_floaterPriority);
        // The floater is sized at once from the icon's rectangle instead of waiting for the next
        // layout; OnLayout keeps it filled afterwards.
        const FrameRect r = FrameGetRect(m_frameId);
        FrameSetRect(floater, {0, 0}, {r.x1 - r.x0, r.y1 - r.y0});
    }

protected:
    // What the pop-in hides while its floater runs and shows again once it is done.
    virtual void ShowForPopIn(bool show) {
        if (const FrameId image = FrameGetChild(m_frameId, m_imageCode))
            FrameShow(image, show);
    }
    // The image child's picture as a model over the unit rectangle: the skill image's own, or
    // an image list control's image as one quad.
    virtual bool ImageModel(FrameId image, GmCtlSkIconModel* out) {
        // The list and the material are closed here on each path that obtained them. The quad
        // model goes to the caller, which has to close it, as PopIn does.
        HFrameImageList list = nullptr;
        u32 index = 0;
        CtlImageListGetImage(image, &list, &index);
        if (!list)
            return false;
        FrameVec2 dims{}, pos{};
        const HGrMaterial material = FrameImageListGetImage(list, index, &dims, &pos);
        HandleClose(list);
        if (!material)
            return false;
        const float uv[2] = {pos.x, pos.y}, size[2] = {dims.x, dims.y};
        *out = {SkillImageCreateQuadModel({0, 0, 1, 1}, material, uv, size), 0, 0, 1, 1};
        HandleClose(material);
        return true;
    }
    void Notify(u32 id) { FrameNotifyParent(m_frameId, id, 0, 0); }
    bool ActionKey() const { return GmProcs().actionKeyIsHeld(); }

    // Each class sets these in OnCreate, since PopIn and OnNotify find the children by them. The
    // skill icon has its image at 0 and its floater at 1; the other icons use 1 and 0. The
    // priority is the floater's z-order, above the icon's other children.
    u32 m_imageCode = 0, m_floaterCode = 1, m_floaterPriority = 1;
};

// The icons' common dispatch: the derived procedures take their own messages first and leave the
// rest to this one. The placement is applied straight to the frame and not stored in the icon, so
// the monitor sends it after creation and again when it changes.
template <class T>
i32 IconProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_EFFECT_ICON_MSG_POP_IN: UiCtlInstanceGet<T>(hdr)->PopIn(); return 0;
        case GM_EFFECT_ICON_MSG_PLACEMENT: PlaceTooltip(hdr.frameId, (u32)wparam); return 0;
        default: return UiCtlInstanceProc<T>(hdr, wparam, lparam);
    }
}

// A skill effect: one icon per skill on the agent, with an entry per caster, sorted by level.
struct SkillEffectCreate {
    // Passed by address as the create parameter and copied in OnCreate, so a local of the monitor
    // is enough to hold it.
    u32 agent, skill;
};
struct SkillEntry {
    // The level is kept as received, with any bonus still in it, because the list is sorted by
    // that raw value. The source is the agent that a click on the icon selects.
    u32 buffId, source, level;
};

// The entries are sorted by rising level, so the last one is the strongest and gives the icon its
// level. The timer belongs to the icon and not to an entry: it follows the longest time left among
// those added, until a renewal sets it anew.
class CGmEffectSkill final : public CGmEffectIcon {
public:
    // Creates the icon without entries and at level 0. The first entry comes afterwards with
    // GM_EFFECT_ICON_MSG_ADD, and later ones through the broadcasts registered here.
    void OnCreate(uintptr_t createParam) override {
        const SkillEffectCreate& c = *reinterpret_cast<const SkillEffectCreate*>(createParam);
        m_agent = c.agent;
        m_skill = c.skill;
        ASSERTMSG(m_agent, "m_agentId");
        ASSERTMSG(m_skill, "m_skillId");
        m_imageCode = 0;
        m_floaterCode = 1;
        m_floaterPriority = 1;
        const FrameId image = FrameCreate(m_frameId, SKILL_IMAGE_STYLE, 0, GmCtlSkImageProc, 0, nullptr);
        FrameSetMouseFlags(image, 0, ~0u);
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill, 0);
        SetTooltip();
        for (u32 msg : {UI_MSG_BUFF_TARGET_ADD, UI_MSG_BUFF_TARGET_EXTEND, UI_MSG_BUFF_TARGET_REMOVE, UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void Add(const CharCliBuffTarget& t) {
        // Among equal levels the new entry goes in front of the old ones. Adding 12 to levels 5
        // and 12 puts it in the middle, so the earlier caster stays last and remains the first
        // choice for a click.
        const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), t.value,
                                         [](const SkillEntry& e, u32 level) { return e.level < level; });
        m_entries.insert(at, {t.buffId, t.sourceAgent, t.value});
        if (t.duration > 0) {
            // A start later than now (server data) starts no timer rather than one from a
            // difference that wrapped around the clock.
            const u32 passed = TimeGetMs() - t.startTime;
            const float left = t.duration - (float)passed / 1000;
            if ((i32)passed < 0)
                LOG_AT(1, "Effect monitor: buff %u of skill %u starts %u ms from now; no timer", t.buffId, m_skill, 0u - passed);
            else if (left > 0)
                StartTimer(left);
        }
        Relevel();
        // The monitor answers by moving the icon to the end of its group and popping it in if it
        // moved.
        Notify(GM_EFFECT_NOTIFY_ACTIVATE);
    }
    void OnAdded(u32 agent, const CharCliBuffTarget& t) {
        // Each skill icon hears the broadcast for each agent and skill, so it has to pick out its
        // own.
        if (agent == m_agent && t.skill == m_skill)
            Add(t);
    }
    void OnExtended(u32 buffId, u32 level, float duration) {
        // The broadcast carries only the buff id, so an icon that does not hold the buff leaves
        // here without touching its timer.
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const SkillEntry& e) { return e.buffId == buffId; });
        if (it == m_entries.end())
            return;
        it->level = level;
        std::stable_sort(m_entries.begin(), m_entries.end(), [](const SkillEntry& a, const SkillEntry& b) { return a.level < b.level; });
        // Clearing the timer first lets a renewal shorten it as well. StartTimer ignores a time
        // that is not longer than what is left, and with both at 0 any positive duration passes
        // that test.
        m_duration = m_elapsed = 0;
        if (duration > 0)
            StartTimer(duration);
        Relevel();
        Notify(GM_EFFECT_NOTIFY_ACTIVATE);
    }
    void OnRemoved(u32 buffId) {
        for (size_t i = m_entries.size(); i-- > 0;) {
            if (m_entries[i].buffId != buffId)
                continue;
            m_entries.erase(m_entries.begin() + (ptrdiff_t)i);
            // The strongest entry may have been the one erased, so the level is worked out again
            // before the monitor hears of an empty list. The monitor destroys the icon on the gone
            // notice, so nothing may use a member after it.
            Relevel();
            if (m_entries.empty())
                Notify(GM_EFFECT_NOTIFY_GONE);
            return;
        }
    }
    void OnPrefChanged(u32 pref) {
        if (pref == GM_EFFECT_PREF_NO_TIPS)
            SetTooltip();
    }
    // Runs only between StartTimer and the end of the time. Negative frame times count as zero, so
    // the clock cannot run backwards.
    void OnUpdate(const float seconds[2]) override {
        m_elapsed += std::max(seconds[0], 0.0f);
        const FrameId image = FrameGetChild(m_frameId, m_imageCode);
        // At the end the icon is dimmed and stops listening for frames, but it stays in the strip:
        // only the removal of its last entry takes it away.
        if (m_duration < m_elapsed) {
            if (image)
                FrameSetOpacity(image, GM_EFFECT_DIM);
            FrameUnregisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
            return;
        }
        if (m_elapsed <= m_nextFlash)
            return;
        if (image)
            FrameSetOpacity(image, FrameGetOpacity(image) <= GM_EFFECT_DIM ? 1.0f : GM_EFFECT_DIM);
        // The toggles come faster towards the end. With 10 s the first is at 8 s, the next 2 / 8 =
        // 0.25 s later at 8.25 s, then 0.22 s later; with half a second or less to go they come
        // every 0.0625 s.
        m_nextFlash += std::clamp((m_duration - m_nextFlash) / 8, FLASH_STEP_MIN, FLASH_STEP_MAX);
    }
    GmEffectSkillInfo Info() const {
        const FrameId image = FrameGetChild(m_frameId, m_imageCode);
        return {(u32)m_entries.size(), m_level, image ? FrameGetOpacity(image) : 0, m_duration, m_elapsed};
    }
    void OnMouseDown(const FrameMouseMsg& m) override {
        if (!Clicked(m))
            return;
        const GmUiProcs& p = GmProcs();
        // Goes from the strongest entry down and selects the first caster that avValidate accepts.
        // The action key is checked separately below, so its message is sent even when no caster
        // could be selected.
        for (size_t i = m_entries.size(); i-- > 0;) {
            if (!p.avValidate(m_entries[i].source))
                continue;
            FrameBroadcastWords(UI_MSG_GAME_SELECT, {(m.doubleClick & 1) ? SELECT_DOUBLE : SELECT, m_entries[i].source});
            break;
        }
        if (!ActionKey())
            return;
        // One particular skill is reported with the general agent action, as the counter and
        // morale are; the others are sent with their skill id.
        if (m_skill == GM_EFFECT_ACTION_SKILL)
            p.charSendAgentAction(ACTION_SKILL, m_agent);
        else
            p.charSendSkillEffectAction(m_agent, m_skill);
    }

protected:
    bool ImageModel(FrameId image, GmCtlSkIconModel* out) override {
        // The image control fills in the model itself. PopIn passes a zeroed record, so a control
        // that has no picture to give leaves the model null and the pop-in does not take place.
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, (uintptr_t)out, 0);
        return out->model != nullptr;
    }

private:
    void StartTimer(float t) {
        // Several casters share the timer and the longest time left wins: with 12 s to go, a new
        // 10 s effect changes nothing and a 15 s one starts the clock again at 15.
        if (t <= m_duration - m_elapsed)
            return;
        // The longest time seen is the full length of the progress display. After a 30 s effect, a
        // renewal of 10 s sends {10, 30} and starts at a third.
        m_longest = std::max(t, m_longest);
        m_elapsed = 0;
        m_duration = t;
        // How long before the end the flashing starts: 30 s gives 6, limited to 4, so at 26 s; 5 s
        // gives 1, raised to 2, so at 3 s. For a time under 2 s the result would be negative, and
        // the flashing starts at once.
        m_nextFlash = std::max(0.0f, t - std::clamp(FLASH_SHARE * t, FLASH_LEAD_MIN, FLASH_LEAD_MAX));
        if (const FrameId image = FrameGetChild(m_frameId, m_imageCode)) {
            // An earlier timer may have left the image dimmed, either at its end or in the middle
            // of a flash.
            FrameSetOpacity(image, 1);
            const float progress[2] = {t, m_longest};
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_PROGRESS, (uintptr_t)progress, 0);
        }
        // OnUpdate gives up this registration when the time runs out, so each start has to
        // register again.
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_UPDATE);
    }
    void Relevel() {
        // An empty list counts as level 0. The tooltip is set again only when the shown level
        // changes, since the level is part of what it is given.
        u32 level = m_entries.empty() ? 0 : m_entries.back().level;
        if (level >= LEVEL_BONUS)
            level -= LEVEL_BONUS;
        if (level == m_level)
            return;
        m_level = level;
        SetTooltip();
    }
    void SetTooltip() {
        // Without a skill tooltip procedure among the game's procedures the icon has no tooltip,
        // the same as with the preference that turns them off.
        if (PrefGetFlag(GM_EFFECT_PREF_NO_TIPS) || !GmProcs().skTipProc) {
            FrameClearTooltip(m_frameId);
            return;
        }
        const TipSkillMsgCreate tip{m_skill, 0, GM_TIP_SKILL_POWER_LEVEL, m_agent, m_level};
        FrameSetTooltip(m_frameId, 0, GmProcs().skTipProc, (uintptr_t)&tip, sizeof tip);
    }

    // Must stay sorted by rising level: Add searches it by halves, and Relevel and the click take
    // the strongest from its end.
    std::vector<SkillEntry> m_entries;
    u32 m_agent = 0, m_skill = 0, m_level = 0;
    // All in seconds. The elapsed time restarts with each timer, and the next flash is a point on
    // that same clock, not a distance from now.
    float m_longest = 0, m_elapsed = 0, m_duration = 0, m_nextFlash = 0;
};

// An upkeep: one icon per buff the agent maintains on another.
struct UpkeepCreate {
    // The agent that maintains the buff, which is the one the monitor shows; the target is inside
    // the buff record.
    u32 source;
    CharCliBuffSource buff;
};

class CGmEffectUpkeep final : public CGmEffectIcon {
public:
    // The whole buff record is copied, since clicks and the removal message need its ids long
    // after creation. One icon stands for one buff, so there is no list here, no level and no
    // timer.
    void OnCreate(uintptr_t createParam) override {
        const UpkeepCreate& c = *reinterpret_cast<const UpkeepCreate*>(createParam);
        m_source = c.source;
        m_buff = c.buff;
        ASSERTMSG(m_source, "m_sourceAgentId");
        m_imageCode = 1;
        m_floaterCode = 0;
        m_floaterPriority = 1;
        const FrameId image = FrameCreate(m_frameId, UPKEEP_IMAGE_STYLE, 1, GmCtlSkImageProc, 0, nullptr);
        FrameSetZOrder(image, 0);
        FrameSetMouseFlags(image, 0, ~0u);
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_buff.skill, 0);
        const GmUpkeepInfoCreate tip{m_buff.buffId, m_buff.skill, m_buff.targetAgent};
        FrameSetTooltip(m_frameId, 0, GmUpkeepInfoProc, (uintptr_t)&tip, sizeof tip);
        FrameRegisterBroadcast(m_frameId, UI_MSG_BUFF_SOURCE_REMOVE);
    }
    void OnRemoved(u32 buffId) {
        // Only the buff id is compared; each upkeep icon hears each removal and the others let it
        // pass.
        if (buffId == m_buff.buffId)
            Notify(GM_EFFECT_NOTIFY_GONE);
    }
    void OnMouseDown(const FrameMouseMsg& m) override {
        if (!Clicked(m))
            return;
        const GmUiProcs& p = GmProcs();
        // A double click ends the upkeep and stops there, without selecting the target or sending
        // the action. A single click selects the target if it has one that avValidate accepts, and
        // only then may the action key send its message.
        if (m.doubleClick & 1) {
            p.charDropUpkeep(m_buff.buffId);
            return;
        }
        if (!m_buff.targetAgent || !p.avValidate(m_buff.targetAgent))
            return;
        p.avSelectSetManual(m_buff.targetAgent);
        if (ActionKey())
            p.charSendUpkeepAction(m_source, m_buff.buffId);
    }

private:
    u32 m_source = 0;
    CharCliBuffSource m_buff{};
};

// The counter and morale icons: an image of the class art and a value text, refreshed from the
// character client; a live tooltip tells the value.
class CGmEffectValue : public CGmEffectIcon {
public:
    // The create parameter is the agent id itself, not a pointer as with the skill and upkeep
    // icons. IsMorale is pure virtual, so work that depends on it belongs here and could not be
    // done in a constructor of this class.
    void OnCreate(uintptr_t createParam) override {
        m_agent = (u32)createParam;
        ASSERTMSG(m_agent, "m_agentId");
        m_imageCode = 1;
        m_floaterCode = 0;
        m_floaterPriority = 2;
        const CtlImageListImage art{ArtAcquire(Art(), IsMorale()), 0};
        const FrameId image = FrameCreate(m_frameId, IMAGE_LIST_STYLE, 1, CtlImageListProc, (uintptr_t)&art, nullptr);
        FrameSetZOrder(image, 0);
        const FrameId text = FrameCreate(m_frameId, VALUE_TEXT_STYLE, 2, CtlTextProc, 0, nullptr);
        FrameSetZOrder(text, 1);
        // The compact icon gives its value text style 0, the plain one style 8.
        FrameSetTextStyle(text, FrameTestStyles(m_frameId, ICON_COMPACT) ? 0 : 8);
        SetTooltip();
        FrameRegisterBroadcast(m_frameId, IsMorale() ? MSG_MORALE : MSG_COUNTER);
        FrameRegisterBroadcast(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
        Refresh(false);
    }
    // Pairs with the ArtAcquire in OnCreate and keeps the number of users right.
    void OnDestroy() override { ArtRelease(Art()); }
    void OnValue(u32 agent) {
        // The value in the message is not used: Refresh asks the client for it, as it does on
        // creation.
        if (agent == m_agent)
            Refresh(true);
    }
    void OnPrefChanged(u32 pref) {
        if (pref == GM_EFFECT_PREF_NO_TIPS)
            SetTooltip();
    }
    void OnMouseDown(const FrameMouseMsg& m) override {
        if (Clicked(m) && ActionKey())
            GmProcs().charSendAgentAction(IsMorale() ? ACTION_MORALE : ACTION_COUNTER, m_agent);
    }

    // The live tooltip's text of the icon's value.
    class Tip final : public UiTipContent {
    public:
        // The text is built at once, so GetText has something to give before any message arrives.
        // The tip keeps its own agent and kind and does not refer back to the icon.
        Tip(u32 agent, bool morale) : m_agent(agent), m_morale(morale) { Build(); }
        const char16_t* GetText() override { return m_text.c_str(); }
        bool OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) override {
            const uintptr_t* w = Words(wparam, lparam, 1);
            // The messages tested here must be those listed in GetBroadcasts. Changes of other
            // agents answer false and leave the text as it is.
            if (hdr.msgId != (m_morale ? MSG_MORALE : MSG_COUNTER) || !w || w[0] != m_agent)
                return false;
            Build();
            return true;
        }
        void GetBroadcasts(TArray<u32>* messages) override { messages->Add(m_morale ? MSG_MORALE : MSG_COUNTER); }

    private:
        void Build() {
            const GmUiProcs& p = GmProcs();
            // The player's own agent gets texts that need no name; for another agent the name goes
            // in as a text segment, with the empty text standing in when there is none.
            const bool own = m_agent == p.charGetControlledAgent();
            const char16_t* name = own ? nullptr : p.charAgentGetName(m_agent);
            const char16_t* coded;
            if (m_morale) {
                // Exactly 100 takes the low text here, but Refresh has the icon removed at that
                // value.
                const bool high = p.charAgentGetMorale(m_agent) > MORALE_NEUTRAL;
                const u32 id = high ? (own ? TEXT_MORALE_HIGH_OWN : TEXT_MORALE_HIGH_OTHER)
                                    : (own ? TEXT_MORALE_LOW_OWN : TEXT_MORALE_LOW_OTHER);
                coded = own ? TextEncodeId(id) : TextEncode(id, TEXT_PARAM_SEGMENT1, name ? name : TextEncodeId(TEXT_EMPTY), 0u);
            } else {
                const u32 counter = p.charAgentGetCounter(m_agent);
                coded = own ? TextEncode(TEXT_COUNTER_OWN, TEXT_PARAM_NUM1, counter, 0u)
                            : TextEncode(TEXT_COUNTER_OTHER, TEXT_PARAM_NUM1, counter, TEXT_PARAM_SEGMENT1,
                                         name ? name : TextEncodeId(TEXT_EMPTY), 0u);
            }
            // A string must not be built from a null pointer, so a missing text becomes an empty
            // one.
            m_text = coded ? coded : u"";
        }

        u32 m_agent;
        bool m_morale;
        std::u16string m_text;
    };

protected:
    virtual bool IsMorale() const = 0;

private:
    ClassArt* Art() const { return IsMorale() ? &s_moraleArt : &s_counterArt; }
    // The value shown again; the monitor hears of it (activation or removal) but while the icon
    // is being created, whose creator activates it.
    void Refresh(bool notify) {
        const GmUiProcs& p = GmProcs();
        const FrameId text = FrameGetChild(m_frameId, 2);
        if (IsMorale()) {
            const u32 morale = p.charAgentGetMorale(m_agent);
            // At the neutral value the monitor is asked to remove the icon, which may destroy it,
            // so nothing follows the notice. On creation no notice is sent: the monitor creates
            // the icon only after finding a value other than neutral.
            if (morale == MORALE_NEUTRAL) {
                if (notify)
                    Notify(GM_EFFECT_NOTIFY_GONE);
                return;
            }
            // The same order as in ArtAcquire: image 0 above 100, image 1 below.
            if (const FrameId image = FrameGetChild(m_frameId, 1))
                FrameSendMessage(image, CTL_IMAGELIST_MSG_SET_INDEX, morale > MORALE_NEUTRAL ? 0 : 1, 0);
            // Room for any int: the label keeps its first five characters.
            char buffer[16];
            // The difference from 100 with its sign: 110 gives "+10%" and 85 gives "-15%". The
            // casts to int come first, as an unsigned difference would wrap below 100.
            snprintf(buffer, sizeof buffer, "%+i%%", (int)morale - (int)MORALE_NEUTRAL);
            // Six zeroed places for at most five characters, so the text is ended however long the
            // number was.
            char16_t plain[6] = {};
            for (u32 i = 0; i < 5 && buffer[i]; ++i)
                plain[i] = (char16_t)buffer[i];
            CtlTextSetLiteral(text, plain);
        } else {
            const u32 counter = p.charAgentGetCounter(m_agent);
            // Zero is the counter's neutral value and ends the icon in the same way as morale at
            // 100.
            if (!counter) {
                if (notify)
                    Notify(GM_EFFECT_NOTIFY_GONE);
                return;
            }
            CtlTextSetText(text, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, counter, 0u));
        }
        if (notify)
            Notify(GM_EFFECT_NOTIFY_ACTIVATE);
    }
    void SetTooltip() {
        if (PrefGetFlag(GM_EFFECT_PREF_NO_TIPS)) {
            FrameClearTooltip(m_frameId);
            return;
        }
        // The tooltip is given a function that makes its content and the agent to make it for. The
        // two static functions below differ only in the kind of Tip they create.
        const UiTipLiveParam tip{IsMorale() ? MoraleTip : CounterTip, m_agent};
        FrameSetTooltip(m_frameId, UI_TIP_STYLE_NARROW, UiTipLiveProc, (uintptr_t)&tip, sizeof tip);
    }
    // The new content passes to the caller, which has to delete it; the icon keeps no pointer to
    // it.
    static UiTipContent* CounterTip(const UiTipLiveParam& param) { return new Tip((u32)param.data, false); }
    static UiTipContent* MoraleTip(const UiTipLiveParam& param) { return new Tip((u32)param.data, true); }

    u32 m_agent = 0;
};

// The two value icons differ only in this answer, which selects the art, the broadcast, the
// click's action, the texts and the way the value is shown.
class CGmEffectCounter final : public CGmEffectValue {
    bool IsMorale() const override { return false; }
};
class CGmEffectMorale final : public CGmEffectValue {
    bool IsMorale() const override { return true; }
};

// The mission state of the current map: an image of done or in progress, a thin bar of the
// mission counts and the second count as a number, refreshed from the character client's
// counts and completion sets; a live tooltip tells the state. The monitor never removes it.
constexpr u32 MISSION_CHILD_IMAGE = 1, MISSION_CHILD_BAR = 2, MISSION_CHILD_COUNT = 3;
// Uses the same counted record as the class art above, so ArtRelease serves for it too.
ClassArt s_missionArt;

HFrameImageList MissionArtAcquire() {
    // Loads with the first icon only, like ArtAcquire, but cuts both images from a single picture:
    // two of 56 side by side take 112 of its 128 across. Image 0 is in progress and image 1 is
    // done.
    if (!s_missionArt.users++) {
        ASSERTMSG(!s_missionArt.list, "!s_imageList");
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(ART_MISSION, path);
        s_missionArt.list = FrameImageListCreate(ART_MISSION_FORMAT, ART_MISSION_OP, ART_MISSION_OP_ARG,
                                                 ART_MISSION_IMAGE, ART_MISSION_SIZE, path, 2);
    }
    return s_missionArt.list;
}

bool MapBitIn(const u32* (*set)(u32* words), u32 map) {
    u32 words = 0;
    const u32* bits = set(&words);
    // The set holds one bit per map, 32 to a word: map 70 is bit 6 of word 2. A missing set, or a
    // map past its end, counts as not in it.
    return bits && map / 32 < words && (bits[map / 32] >> (map % 32) & 1);
}

// The inputs of the current map's state from the mission and character clients.
GmEffectMissionInput MissionInput() {
    const GmUiProcs& p = GmProcs();
    const u32 map = p.missionGetMapId();
    // The counts are filled in before the map is checked, so a map without a record still shows
    // them, with type, region and flags at zero.
    GmEffectMissionInput in{0, 0, 0, false, 0, p.charGetMissionCountA(), p.charGetMissionCountB()};
    // Tested before the record is fetched, since the map id is the index into the mission table.
    if (map >= MISSION_MAPS) {
        LOG_AT(1, "Effect monitor: map %u has no record; its mission state is none", map);
        return in;
    }
    const u32* record = ConstMissionGet(map);
    in.missionType = record[MISSION_WORD_MAP_TYPE];
    in.region = record[MISSION_WORD_REGION];
    in.flags = record[MISSION_WORD_FLAGS];
    // The map has to be in both sets; being in one of them is not enough.
    in.inBothSets = MapBitIn(p.charGetMapBitSet1, map) && MapBitIn(p.charGetMapBitSet2, map);
    in.medalLevel = p.charGetMapBitsA(map);
    return in;
}

class CGmEffectMission final : public CGmEffectIcon {
public:
    // From bottom to top the children are the image, the count, the bar and, while popping in, the
    // floater at 3. Refresh comes last because it fills in the children created before it.
    void OnCreate(uintptr_t createParam) override {
        m_agent = (u32)createParam;
        ASSERTMSG(m_agent, "m_agentId");
        m_imageCode = MISSION_CHILD_IMAGE;
        m_floaterCode = 0;
        m_floaterPriority = 3;
        const CtlImageListImage art{MissionArtAcquire(), 0};
        const FrameId image =
            FrameCreate(m_frameId, MISSION_CHILD_STYLE, MISSION_CHILD_IMAGE, CtlImageListProc, (uintptr_t)&art, nullptr);
        FrameSetZOrder(image, 0);
        const FrameId bar = FrameCreate(m_frameId, MISSION_CHILD_STYLE, MISSION_CHILD_BAR, UiCtlProgressRectProc, 0, nullptr);
        FrameSetZOrder(bar, 2);
        const FrameId count = FrameCreate(m_frameId, MISSION_CHILD_STYLE, MISSION_CHILD_COUNT, CtlTextProc, 0, nullptr);
        FrameSetZOrder(count, 1);
        CtlTextSetColor(count, MISSION_TEXT_COLOR);
        FrameSetTextStyle(count, 0);
        SetTooltip();
        for (u32 msg : {MSG_MISSION_COUNTS, MSG_MISSION_DONE, (u32)UI_MSG_PREF_FLAG_CHANGED})
            FrameRegisterBroadcast(m_frameId, msg);
        Refresh();
    }
    void OnDestroy() override { ArtRelease(&s_missionArt); }
    void OnCounts(u32 countA, u32 countB) {
        // The message's counts only decide about the pop-in; what is shown comes from the client.
        // The pop-in marks the case where the first count is set and the second still zero, as
        // when a new count begins.
        Refresh();
        if (countA && !countB)
            PopIn();
    }
    void OnCompleted() { Refresh(); }
    void OnPrefChanged(u32 pref) {
        if (pref == GM_EFFECT_PREF_NO_TIPS)
            SetTooltip();
    }
    void OnMouseDown(const FrameMouseMsg& m) override {
        if (Clicked(m) && ActionKey())
            GmProcs().charSendAgentAction(ACTION_MISSION, m_agent);
    }
    // Replaces the common layout because only the image and the floater fill the icon. In an icon
    // of 50 x 50 the bar is 42.5 wide and centred with its bottom at 2, and the number ends at
    // 44.5 with its bottom at 6.25.
    void OnLayout(const FrameMsgLayout& layout) override {
        const float w = layout.clientWidth, h = layout.clientHeight;
        if (const FrameId image = FrameGetChild(m_frameId, MISSION_CHILD_IMAGE))
            FrameSetRect(image, {0, 0}, {w, h});
        if (const FrameId floater = FrameGetChild(m_frameId, m_floaterCode))
            FrameSetRect(floater, {0, 0}, {w, h});
        if (const FrameId bar = FrameGetChild(m_frameId, MISSION_CHILD_BAR)) {
            const float bw = MISSION_BAR_WIDTH * w, bh = FrameMeasure(bar, {bw, h}).y;
            const float pixel = FrameGetPixelSize();
            // Rounding down to whole screen pixels keeps the thin bar's edge sharp: with a pixel
            // of 0.75, a height of 2 becomes 1.5. A pixel size of zero skips the division.
            const float bottom = pixel > 0 ? std::floor(MISSION_BAR_BOTTOM * h / pixel) * pixel : MISSION_BAR_BOTTOM * h;
            FrameSetRect(bar, {(w - bw) / 2, bottom}, {bw, bh});
        }
        if (const FrameId count = FrameGetChild(m_frameId, MISSION_CHILD_COUNT)) {
            const FrameVec2 size = FrameMeasure(count, {w, h});
            // Right-aligned by its measured size, so the number grows to the left as it gains
            // digits.
            FrameSetRect(count, {MISSION_COUNT_RIGHT * w - size.x, MISSION_COUNT_BOTTOM * h}, size);
        }
    }

    // The live tooltip's text of the state.
    class Tip final : public UiTipContent {
    public:
        Tip() { Build(); }
        const char16_t* GetText() override { return m_text.c_str(); }
        bool OnMessage(const FrameMsgHeader& hdr, uintptr_t, uintptr_t) override {
            // Either message can change the state, and neither one's words are read: the text is
            // built again from the clients. Both have to be in GetBroadcasts as well.
            if (hdr.msgId != MSG_MISSION_COUNTS && hdr.msgId != MSG_MISSION_DONE)
                return false;
            Build();
            return true;
        }
        void GetBroadcasts(TArray<u32>* messages) override {
            messages->Add(MSG_MISSION_COUNTS);
            messages->Add(MSG_MISSION_DONE);
        }

    private:
        void Build() {
            // The same function that decides what the icon shows, so the tooltip and the icon
            // agree for the same input.
            const GmEffectMissionState s = GmEffectMissionStateOf(MissionInput());
            const char16_t* coded = s.tipCount ? TextEncode(s.tipText, TEXT_PARAM_NUM1, s.count, 0u) : TextEncodeId(s.tipText);
            m_text = coded ? coded : u"";
        }
        std::u16string m_text;
    };

protected:
    void ShowForPopIn(bool show) override {
        // Set before anything is hidden: a count message can arrive during the pop-in, and Refresh
        // must then update the children without showing them.
        m_popping = !show;
        if (!show) {
            for (u32 child : {MISSION_CHILD_IMAGE, MISSION_CHILD_BAR, MISSION_CHILD_COUNT})
                if (const FrameId c = FrameGetChild(m_frameId, child))
                    FrameShow(c, false);
            return;
        }
        // Showing again goes through Refresh because not every child belongs on screen afterwards:
        // the count and the bar stay hidden when the state has nothing for them.
        Refresh();
    }

private:
    void Refresh() {
        const GmEffectMissionState s = GmEffectMissionStateOf(MissionInput());
        if (const FrameId image = FrameGetChild(m_frameId, MISSION_CHILD_IMAGE)) {
            FrameSendMessage(image, CTL_IMAGELIST_MSG_SET_INDEX, s.done ? 1 : 0, 0);
            FrameShow(image, !m_popping);
        }
        if (const FrameId count = FrameGetChild(m_frameId, MISSION_CHILD_COUNT)) {
            // A hidden count keeps its old text; it is set before it is shown again.
            if (s.showCount)
                CtlTextSetText(count, TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, s.count, 0u));
            FrameShow(count, s.showCount && !m_popping);
        }
        if (const FrameId bar = FrameGetChild(m_frameId, MISSION_CHILD_BAR)) {
            // Without a total the bar is hidden and gets no values, so it is not given a maximum
            // of zero. Counts of 3 and 2 give a bar of 2 out of 5.
            if (s.barTotal) {
                FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, s.barTotal, 0);
                FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, s.count, 0);
                // Flashes only when the count has risen since the bar was last filled. The stored
                // value starts at 0, so an icon created with a count above zero flashes as well.
                if (s.count > m_barCurrent)
                    FrameSendMessage(bar, UI_CTL_PROGRESS_RECT_MSG_FLASH, 0, 0);
                FrameSendMessage(bar, UI_CTL_PROGRESS_RECT_MSG_SET_COLOR, s.barColor, 0);
                m_barCurrent = s.count;
            }
            FrameShow(bar, s.barTotal && !m_popping);
        }
    }
    void SetTooltip() {
        if (PrefGetFlag(GM_EFFECT_PREF_NO_TIPS)) {
            FrameClearTooltip(m_frameId);
            return;
        }
        const UiTipLiveParam tip{MissionTip, m_agent};
        FrameSetTooltip(m_frameId, UI_TIP_STYLE_NARROW, UiTipLiveProc, (uintptr_t)&tip, sizeof tip);
    }
    static UiTipContent* MissionTip(const UiTipLiveParam&) { return new Tip(); }

    // The last count the bar was given, kept to recognise a rise.
    u32 m_agent = 0, m_barCurrent = 0;
    bool m_popping = false;
};

// ---- The monitor --------------------------------------------------------------------------------

bool IdFits(u32 id, const char* what, u32 agent) {
    // An icon's code is the start of its range plus the id, so an id at or past the limit would
    // give a code belonging to something else. The ids arrive from outside, hence a log entry
    // instead of an assert.
    if (id < GM_EFFECT_ID_LIMIT)
        return true;
    LOG_AT(1, "Effect monitor: %s id %u of agent %u is past the icon codes; ignored", what, id, agent);
    return false;
}

// The upkeep style splits monitors into two kinds: one shows only upkeeps, the other the counter,
// morale, mission and skill effects. Both register the same broadcasts, and each handler tests the
// style and the agent before it acts.
class GmEffect final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (u32 msg : {MSG_COUNTER, MSG_MORALE, (u32)UI_MSG_BUFF_TARGET_ADD, (u32)UI_MSG_BUFF_SOURCE_ADD})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void SetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        // Asks for the first child anew each time, because a destroyed frame cannot be used to
        // find its sibling. Everything of the former agent goes before anything of the new one is
        // created; agent 0 leaves the monitor empty.
        while (const FrameId c = FrameEnumChildren(m_frameId, FRAME_REL_FIRST_CHILD, 0))
            FrameDestroy(c);
        if (!agent)
            return;
        const GmUiProcs& p = GmProcs();
        if (Upkeeps()) {
            CharCliBuffSource s{};
            // The enumeration advances the index itself, which is why the loop has no step of its
            // own.
            for (u32 i = 0; p.charBuffSourceEnum(agent, &i, &s);)
                AddUpkeep(s);
            return;
        }
        CounterChanged(agent);
        MoraleChanged(agent);
        CharCliBuffTarget t{};
        // These effects exist already and no broadcast is under way for them, so false tells
        // AddSkillEffect to hand each record to its icon itself.
        for (u32 i = 0; p.charBuffTargetEnum(agent, &i, &t);)
            AddSkillEffect(t, false);
    }
    void SetIconSize(float size) {
        // Written as a negated comparison so that a NaN is turned away together with zero and
        // negative sizes.
        if (size == m_iconSize || !(size > 0))
            return;
        m_iconSize = size;
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
    }
    void CounterChanged(u32 agent) {
        // Only creates the icon. Once it exists it hears the same broadcast and updates or ends
        // itself, and the test for the child also keeps Create's assert satisfied.
        if (Upkeeps() || !m_agent || agent != m_agent || FrameGetChild(m_frameId, GM_EFFECT_CODE_COUNTER))
            return;
        if (GmProcs().charAgentGetCounter(agent))
            Create(GM_EFFECT_CODE_COUNTER, GmEffectCounterProc, agent);
    }
    void MoraleChanged(u32 agent) {
        if (Upkeeps() || !m_agent || agent != m_agent || FrameGetChild(m_frameId, GM_EFFECT_CODE_MORALE))
            return;
        // Any value but 100 needs an icon, below as well as above.
        if (GmProcs().charAgentGetMorale(agent) != MORALE_NEUTRAL)
            Create(GM_EFFECT_CODE_MORALE, GmEffectMoraleProc, agent);
    }
    void TargetAdded(u32 agent, const CharCliBuffTarget& t) {
        if (!Upkeeps() && m_agent && agent == m_agent)
            AddSkillEffect(t, true);
    }
    void SourceAdded(u32 agent, const CharCliBuffSource& s) {
        if (Upkeeps() && m_agent && agent == m_agent)
            AddUpkeep(s);
    }
    void OnNotify(const NotifyParams& n) override {
        // Children that are not icons may send notices with the same ids; their codes keep them
        // out of the sorting and the removal.
        if (!IsIcon(n.childId))
            return;
        if (n.notifyId == GM_EFFECT_NOTIFY_ACTIVATE)
            ActivateEffect(n.childFrameId, n.childId);
        else if (n.notifyId == GM_EFFECT_NOTIFY_GONE)
            FrameDestroy(n.childFrameId);
    }
    void OnPlacement(const FrameMsgRectChanged& r) override {
        const FrameVec2 root = FrameGetRootSize();
        // The centre is mapped to the root frame so that it can be compared with the middle of the
        // screen. y grows upwards, so a smaller y means the lower half.
        const FrameVec2 centre = FrameMapPoint(m_frameId, {r.width / 2, r.height / 2}, 0);
        u32 flags = 0;
        if (centre.x >= root.x / 2)
            flags |= GM_EFFECT_PLACE_RIGHT;
        if (centre.y < root.y / 2)
            flags |= GM_EFFECT_PLACE_LOWER;
        if (r.width < r.height)
            flags |= GM_EFFECT_PLACE_TALL;
        // Nothing to do while the monitor stays in the same quarter with the same shape, which
        // spares a layout at each small move.
        if (flags == m_placement)
            return;
        // Stored as well as sent: Create passes it on to icons that come later, and OnLayout reads
        // it for the direction of growth.
        m_placement = flags;
        for (FrameId c = First(); c; c = Next(c))
            FrameSendMessage(c, GM_EFFECT_ICON_MSG_PLACEMENT, m_placement, 0);
        FrameInvalidateLayout(m_frameId);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const float w = layout.clientWidth, h = layout.clientHeight;
        // The icon shrinks to fit the shorter side but not below 1, which keeps the divisions
        // below from dividing by zero.
        const float c = std::max(1.0f, std::min({w, h, m_iconSize}));
        const bool up = m_placement & GM_EFFECT_PLACE_LOWER, left = m_placement & GM_EFFECT_PLACE_RIGHT;
        // Icons start in the corner nearest the screen's own corner and grow towards its middle:
        // in the right half from the right edge leftwards, in the lower half from the bottom up.
        const float x0 = left ? w - c : 0, y0 = up ? 0 : h - c, dx = left ? -c : c, dy = up ? c : -c;
        const bool rows = w >= h;
        // A client of 200 x 100 with icons of 50 has 4 to a line and 2 lines, so the fifth icon
        // starts the second line.
        const u32 perLine = (u32)std::floor((rows ? w : h) / c), lines = (u32)std::floor((rows ? h : w) / c);
        float x = x0, y = y0;
        u32 inLine = 0;
        for (FrameId icon = First(); icon; icon = Next(icon)) {
            FrameSetRect(icon, {x, y}, {c, c});
            if (rows)
                x += dx;
            else
                y += dy;
            // With room for one line only there is no wrap, and further icons run on past the edge
            // in the same direction.
            if (++inLine == perLine && lines >= 2) {
                inLine = 0;
                if (rows) {
                    x = x0;
                    y += dy;
                } else {
                    y = y0;
                    x += dx;
                }
            }
        }
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        // A monitor of fixed size takes all the room it is offered; the others ask for what their
        // icons need.
        if (FrameTestStyles(m_frameId, GM_EFFECT_STYLE_FIXED)) {
            m.answer[0] = m.maxWidth;
            m.answer[1] = m.maxHeight;
            return;
        }
        u32 n = 0;
        for (FrameId icon = First(); icon; icon = Next(icon))
            ++n;
        const FrameVec2 size = GmEffectMeasure(n, m.maxWidth, m.maxHeight, m_iconSize);
        m.answer[0] = size.x;
        m.answer[1] = size.y;
    }

private:
    bool Upkeeps() const { return FrameTestStyles(m_frameId, GM_EFFECT_STYLE_UPKEEP) != 0; }
    // First and Next walk only the icons, in sibling order, which is the order they are laid out
    // in. Skip passes over any child whose code is not an icon's.
    FrameId First() const { return Skip(FrameEnumChildren(m_frameId, FRAME_REL_FIRST_CHILD, 0)); }
    FrameId Next(FrameId c) const { return Skip(FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, c)); }
    FrameId Skip(FrameId c) const {
        while (c && !IsIcon(FrameGetChildId(c)))
            c = FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, c);
        return c;
    }

    // A buff target of the agent: a new icon takes the record as its first entry; an existing
    // one takes it from the UI message itself, or here while the monitor fills.
    void AddSkillEffect(const CharCliBuffTarget& t, bool fromMessage) {
        if (!t.skill || !IdFits(t.skill, "an effect's skill", m_agent) || !IdFits(t.buffId, "an effect's buff", m_agent))
            return;
        // This skill stands for the map's mission. Its icon takes its state from the clients and
        // not from the record, so a second record of it creates nothing and is passed on to
        // nobody.
        if (t.skill == GM_EFFECT_MISSION_SKILL) {
            if (!FrameGetChild(m_frameId, GM_EFFECT_CODE_MISSION))
                Create(GM_EFFECT_CODE_MISSION, GmEffectMissionProc, m_agent);
            NoteSkill(t.skill);
            return;
        }
        const u32 code = CTL_EFFECT_SKILL_FIRST + t.skill;
        FrameId icon = FrameGetChild(m_frameId, code);
        if (!icon) {
            const SkillEffectCreate c{m_agent, t.skill};
            icon = Create(code, GmEffectSkillProc, (uintptr_t)&c);
            // The icon gets the address of the record only for the length of this call and copies
            // what it needs.
            FrameSendMessage(icon, GM_EFFECT_ICON_MSG_ADD, (uintptr_t)&t, 0);
        } else if (!fromMessage) {
            // Only while the monitor fills. On a broadcast the existing icon adds the record
            // itself, and sending it here too would enter the caster twice.
            FrameSendMessage(icon, GM_EFFECT_ICON_MSG_ADD, (uintptr_t)&t, 0);
        }
        NoteSkill(t.skill);
    }
    static void NoteSkill(u32 skill) {
        if (SkillType(skill) != 8)
            GmProcs().helpGuideNoteSkill(skill);
    }
    void AddUpkeep(const CharCliBuffSource& s) {
        if (!IdFits(s.buffId, "an upkeep's buff", m_agent) || !IdFits(s.skill, "an upkeep's skill", m_agent))
            return;
        const u32 code = CTL_EFFECT_UPKEEP_FIRST + s.buffId;
        // A repeated record is logged and dropped here, as Create asserts that the code is still
        // free.
        if (FrameGetChild(m_frameId, code)) {
            LOG_AT(1, "Effect monitor: upkeep of buff %u shown already; ignored", s.buffId);
            return;
        }
        const UpkeepCreate c{m_agent, s};
        Create(code, GmEffectUpkeepProc, (uintptr_t)&c);
    }
    FrameId Create(u32 code, FrameProc proc, uintptr_t param) {
        ASSERTMSG(!FrameGetChild(m_frameId, code), "!FrameGetChild(ThisFrame(), effectCode)");
        const u32 style = FrameTestStyles(m_frameId, GM_EFFECT_STYLE_COMPACT) ? ICON_STYLE_COMPACT : ICON_STYLE;
        const FrameId icon = FrameCreate(m_frameId, style, code, proc, param, nullptr);
        // A rising number puts each new icon above the earlier ones, so a picture that grows past
        // its icon while popping in is not covered by its neighbours.
        FrameSetZOrder(icon, (i32)m_z++);
        FrameSendMessage(icon, GM_EFFECT_ICON_MSG_PLACEMENT, m_placement, 0);
        // Marks the icon as not yet sorted. ActivateEffect below then works out its group and pops
        // it in even if it is already in the right place.
        FrameSetUserData(icon, GM_EFFECT_GROUP_NONE);
        FrameMoveSibling(icon, 1, 0);
        FrameInvalidateLayout(m_frameId);
        ActivateEffect(icon, code);
        return icon;
    }
    void ActivateEffect(FrameId icon, u32 code) {
        bool grouped = false;
        if (FrameGetUserData(icon) == GM_EFFECT_GROUP_NONE) {
            // Kept with the frame, so the group is normally worked out once. A skill type without
            // a group gives the same mark again, and such an icon is treated as new at each
            // activation.
            FrameSetUserData(icon, GmEffectGroup(code, IsSkillCode(code) ? SkillType(code - CTL_EFFECT_SKILL_FIRST) : 0));
            grouped = true;
        }
        const uintptr_t group = FrameGetUserData(icon);
        FrameId before = 0;
        // Finds the first icon of a higher group; the activated icon belongs right before it,
        // behind the others of its own group. With groups 2, 4, 4, 6 the first 4 moves behind the
        // second, while the second stays where it is.
        for (FrameId c = First(); c; c = Next(c)) {
            if (FrameGetUserData(c) > group) {
                before = c;
                break;
            }
        }
        const bool moved = FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, icon) != before;
        if (moved) {
            FrameMoveSibling(icon, 1, before);
            FrameInvalidateLayout(m_frameId);
        }
        // An icon that is already last in its group is left in peace, so repeated renewals of the
        // same effect do not pop it in again and again.
        if (!moved && !grouped)
            return;
        FrameSendMessage(icon, GM_EFFECT_ICON_MSG_POP_IN, 0, 0);
        FrameSetZOrder(icon, (i32)m_z++);
    }

    u32 m_agent = 0;
    float m_iconSize = GM_EFFECT_ICON_SIZE;
    // The z counter only goes up, for new icons and for those popped in, so the latest one is on
    // top.
    u32 m_z = 0, m_placement = 0;
};

}  // namespace

// A smaller group comes earlier in the strip: 0 to 2 for the fixed icons, 3 for upkeeps, 4 to 12
// for the skill types listed below and 13 for the other types up to 29.
u32 GmEffectGroup(u32 code, u32 skillType) {
    ASSERTMSG(IsIcon(code), "an effect code");
    switch (code) {
        case GM_EFFECT_CODE_MISSION: return 0;
        case GM_EFFECT_CODE_MORALE: return 1;
        case GM_EFFECT_CODE_COUNTER: return 2;
        default: break;
    }
    if (IsUpkeepCode(code))
        return 3;
    // The place in this list is the rank, not the type's number: type 8 gets group 4 and type 22
    // gets 4 + 2 = 6. Adding an entry would run into group 13, which then has to move.
    static constexpr u32 ORDER[] = {8, 4, 22, 5, 10, 3, 19, 12, 6};
    for (u32 i = 0; i < std::size(ORDER); ++i) {
        if (skillType == ORDER[i])
            return 4 + i;
    }
    if (skillType >= 1 && skillType <= 29)
        return 13;
    LOG_AT(2,
           "GmEffect::ActivateEffect() ERROR: Skill type %u could not be assigned to a sort group. (Skill: %u) \n PLEASE "
           "REPORT THIS ERROR IN THE FORUMS!",
           skillType, code - CTL_EFFECT_SKILL_FIRST);
    return GM_EFFECT_GROUP_NONE;
}

FrameVec2 GmEffectMeasure(u32 n, float w, float h, float iconSize) {
    // Must work out the icon's size and the direction just as OnLayout does, or the icons would
    // not fit the size asked for here.
    const float c = std::max(1.0f, std::min({w, h, iconSize}));
    const bool rows = w >= h;
    // Here a counts icons across the shorter side and b along the longer one. Five icons of 50 in
    // 200 x 100 give a = 2 and b = 4, then three lines of two, and the answer is 150 x 100.
    const u32 a = (u32)std::floor((rows ? h : w) / c), b = (u32)std::floor((rows ? w : h) / c);
    // Icons across a line and lines: the line takes at most a, wrapping only with room for two.
    const u32 m = std::min(n, a);
    // Rounds up, so a part-filled line counts in full. The test for a = 0, possible when a side is
    // under 1, has to come before the division.
    const u32 lines = b <= 1 || a == 0 ? 1 : (n + a - 1) / a;
    const FrameVec2 answer{(float)m * c, (float)lines * c};
    return rows ? FrameVec2{answer.y, answer.x} : answer;
}

// Agent and size are set by the owner's messages, the rest arrives as broadcasts. A broadcast with
// too few words is dropped here, before the monitor is looked up.
i32 GmEffectProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_EFFECT_MSG_SET_AGENT: UiCtlInstanceGet<GmEffect>(hdr)->SetAgent((u32)wparam); return 0;
        case GM_EFFECT_MSG_SET_ICON_SIZE:
            if (wparam)
                UiCtlInstanceGet<GmEffect>(hdr)->SetIconSize(*(const float*)wparam);
            return 0;
        case MSG_COUNTER:
        case MSG_MORALE:
            if (const uintptr_t* w = Words(wparam, lparam, 2)) {
                GmEffect* e = UiCtlInstanceGet<GmEffect>(hdr);
                hdr.msgId == MSG_COUNTER ? e->CounterChanged((u32)w[0]) : e->MoraleChanged((u32)w[0]);
            }
            return 0;
        case UI_MSG_BUFF_TARGET_ADD:
            // The second word is the address of the record and is tested on its own, as a message
            // can have enough words and still carry a null there.
            if (const uintptr_t* w = Words(wparam, lparam, 2); w && w[1])
                UiCtlInstanceGet<GmEffect>(hdr)->TargetAdded((u32)w[0], *(const CharCliBuffTarget*)w[1]);
            return 0;
        case UI_MSG_BUFF_SOURCE_ADD:
            if (const uintptr_t* w = Words(wparam, lparam, 2); w && w[1])
                UiCtlInstanceGet<GmEffect>(hdr)->SourceAdded((u32)w[0], *(const CharCliBuffSource*)w[1]);
            return 0;
        default: return UiCtlInstanceProc<GmEffect>(hdr, wparam, lparam);
    }
}

// The skill icon has two ways to gain an entry: the monitor's own message, which is taken as it
// is, and the broadcast, where OnAdded first compares agent and skill.
i32 GmEffectSkillProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_EFFECT_ICON_MSG_ADD:
            if (wparam)
                UiCtlInstanceGet<CGmEffectSkill>(hdr)->Add(*(const CharCliBuffTarget*)wparam);
            return 0;
        case GM_EFFECT_ICON_MSG_GET_INFO:
            if (wparam)
                *(GmEffectSkillInfo*)wparam = UiCtlInstanceGet<CGmEffectSkill>(hdr)->Info();
            return 0;
        case UI_MSG_BUFF_TARGET_ADD:
            if (const uintptr_t* w = Words(wparam, lparam, 2); w && w[1])
                UiCtlInstanceGet<CGmEffectSkill>(hdr)->OnAdded((u32)w[0], *(const CharCliBuffTarget*)w[1]);
            return 0;
        case UI_MSG_BUFF_TARGET_EXTEND:
            if (const uintptr_t* w = Words(wparam, lparam, 3))
                UiCtlInstanceGet<CGmEffectSkill>(hdr)->OnExtended((u32)w[0], (u32)w[1], FloatOf(w[2]));
            return 0;
        case UI_MSG_BUFF_TARGET_REMOVE: UiCtlInstanceGet<CGmEffectSkill>(hdr)->OnRemoved((u32)wparam); return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (const uintptr_t* w = Words(wparam, lparam, 1))
                UiCtlInstanceGet<CGmEffectSkill>(hdr)->OnPrefChanged((u32)w[0]);
            return 0;
        default: return IconProc<CGmEffectSkill>(hdr, wparam, lparam);
    }
}

i32 GmEffectUpkeepProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_BUFF_SOURCE_REMOVE) {
        // The buff id is the second word; the agent in the first is not needed, since the icon
        // compares the buff id alone.
        if (const uintptr_t* w = Words(wparam, lparam, 2))
            UiCtlInstanceGet<CGmEffectUpkeep>(hdr)->OnRemoved((u32)w[1]);
        return 0;
    }
    return IconProc<CGmEffectUpkeep>(hdr, wparam, lparam);
}

template <class T>
i32 ValueProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, u32 valueMsg) {
    // The message differs between the two icons and comes in as a parameter, so it cannot be a
    // case label and is tested with an if. Only the agent is read, hence one word is enough.
    if (hdr.msgId == valueMsg) {
        if (const uintptr_t* w = Words(wparam, lparam, 1))
            UiCtlInstanceGet<T>(hdr)->OnValue((u32)w[0]);
        return 0;
    }
    if (hdr.msgId == UI_MSG_PREF_FLAG_CHANGED) {
        if (const uintptr_t* w = Words(wparam, lparam, 1))
            UiCtlInstanceGet<T>(hdr)->OnPrefChanged((u32)w[0]);
        return 0;
    }
    return IconProc<T>(hdr, wparam, lparam);
}

i32 GmEffectCounterProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Has to be the message that CGmEffectValue::OnCreate registers for this kind of icon;
    // otherwise the icon would not follow its value.
    return ValueProc<CGmEffectCounter>(hdr, wparam, lparam, MSG_COUNTER);
}

i32 GmEffectMoraleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return ValueProc<CGmEffectMorale>(hdr, wparam, lparam, MSG_MORALE);
}

// Depends on its input alone, apart from a log entry, so the icon and its tooltip can each call it
// whenever they need the state.
GmEffectMissionState GmEffectMissionStateOf(const GmEffectMissionInput& in) {
    constexpr u32 TEXT_COUNTED_OPEN = 64880, TEXT_COUNTED = 64879, TEXT_NEVER = 64878, TEXT_COMPLETE = 64875,
                  TEXT_OPEN_MEDALS = 64876, TEXT_OPEN = 64877;
    constexpr u32 REGION_MISSION = 5, REGION_MISSION_ALT = 6, MEDALS_ALL = 3;
    const bool completable = in.region == REGION_MISSION || in.region == REGION_MISSION_ALT;
    bool medals = false, complete = false;
    // The mission type decides how completion is read: type 0 needs the map in both sets, types 2,
    // 4, 5 and 6 need medal level 3. An unknown type is logged and counts as not complete.
    switch (in.missionType) {
        case 0: complete = in.inBothSets; break;
        case 2:
        case 4:
        case 5:
        case 6:
            medals = true;
            complete = in.medalLevel == MEDALS_ALL;
            break;
        default: LOG_AT(1, "Effect monitor: mission type %u of the map is none known; not complete", in.missionType); break;
    }
    const bool counted = in.flags & GM_EFFECT_MISSION_COUNTED;
    GmEffectMissionState s{};
    // An open count outweighs completion: with the counted flag and a first count above zero the
    // state is not done. Otherwise it is done when complete, or when the region is one that has
    // nothing to complete.
    s.done = counted && in.countA ? false : !completable || complete;
    s.showCount = in.countA != 0;
    s.count = in.countB;
    // The counts' sum in 64 bits: counts near the top of their range (server data) fill the bar.
    const u64 total = (u64)in.countA + in.countB;
    // Counts of 3 and 2 give 5. A sum past 32 bits is held at the largest value, as wrapping round
    // could make the total smaller than the count.
    s.barTotal = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)total;
    s.barColor = s.done ? MISSION_BAR_DONE : MISSION_BAR_OPEN;
    // Tells the tooltip to put the count into its text; the counted texts are chosen under the
    // same condition.
    s.tipCount = counted;
    if (counted)
        s.tipText = in.countA ? TEXT_COUNTED_OPEN : TEXT_COUNTED;
    else
        s.tipText = !completable ? TEXT_NEVER : complete ? TEXT_COMPLETE : medals ? TEXT_OPEN_MEDALS : TEXT_OPEN;
    return s;
}

i32 GmEffectMissionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case MSG_MISSION_COUNTS:
            if (const uintptr_t* w = Words(wparam, lparam, 2))
                UiCtlInstanceGet<CGmEffectMission>(hdr)->OnCounts((u32)w[0], (u32)w[1]);
            return 0;
        // The notice's words are not read: OnCompleted reads the completion sets again, whichever
        // mission the notice was about.
        case MSG_MISSION_DONE: UiCtlInstanceGet<CGmEffectMission>(hdr)->OnCompleted(); return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (const uintptr_t* w = Words(wparam, lparam, 1))
                UiCtlInstanceGet<CGmEffectMission>(hdr)->OnPrefChanged((u32)w[0]);
            return 0;
        default: return IconProc<CGmEffectMission>(hdr, wparam, lparam);
    }
}

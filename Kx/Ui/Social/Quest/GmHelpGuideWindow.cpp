// The help guide window: the general pages, then the groups of links drawn from what the player
// does (the quests and the mission, the professions and the skill bar, recent skills, visited
// maps, the guilds), each group shown while it holds a link and filled again when its source
// changes (the quests and the guilds in the order of their names), and
// the search row at the foot. Every link is a web link, which builds its page's address and opens
// it; the search opens the reference's search for the typed text, or its main page.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDivider.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Controls/UiCtlWebLink.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Social/Quest/GmHelpGuide.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 BUTTON_STYLE = 0x20100, EDIT_STYLE = 0x100, DIVIDER_STYLE = 0x2100, VIEW_STYLE = 0x20100;
constexpr u32 LIST_STYLE = 0x300, HEADING_STYLE = 0x80300, HEADING_TEXT_STYLE = 8, HEADER_STYLE = 0x300;
constexpr u32 ITEM_STYLE_HEADER = 0x1000, LINK_STYLE = UI_CTL_WEB_LINK_STYLE_TALL;
constexpr u32 TEXT_SEARCH = 70138, TEXT_GENERAL = 69096, TEXT_GROUPS = 70163,
              TEXT_PROFESSION = 70157, TEXT_MAP = 70139, TEXT_NO_TYPE = 3, TEXT_LITERAL = 8;
constexpr u32 URL_REFERENCE = 20, URL_CHARS = 256, SEARCH_CHARS = 256;
// The guide's context keeps up to 18 skills and the bar holds 8, so a full list still has 10 to
// show when every bar skill is among them. Professions count from 1 up to, but not including,
// NO_PROFESSION.
constexpr u32 SKILL_BAR_SLOTS = 8, RECENT_SKILLS_SHOWN = 10, NO_PROFESSION = 11;
constexpr float BUTTON_MIN_WIDTH = 100, EDIT_GAP = 3, LIST_GAP = 12, INDENT = 18;
constexpr u32 PLACE_DIVIDER = 0x121, PLACE_VIEW = 0x160, PLACE_BELOW = 0x130, PLACE_HEADER = 0x114;
constexpr u32 EDGE_LEFT = 0x04, EDGE_TOP = 0x10;

// Group types: the page's first list holds the general pages alone; its second the others in
// this order, items 1 to 5.
enum : u32 { GROUP_QUESTS, GROUP_GUILDS, GROUP_MAPS, GROUP_SKILLS, GROUP_CHARACTER, GROUP_GENERAL, GROUP_TYPES };
// Indexed by group type, so the entries must stay in the enum's order. The general entry is not
// drawn, because that group is created without the header style and the page puts its own heading
// above it.
constexpr u32 GROUP_HEADERS[GROUP_TYPES] = {69095, 70159, 70160, 70161, 70162, 69096};
// The position here, not the type's value, gives the item code in the second list: GROUP_CHARACTER
// has the value 4 but is item 2.
constexpr u32 GROUP_ORDER[] = {GROUP_QUESTS, GROUP_CHARACTER, GROUP_SKILLS, GROUP_MAPS, GROUP_GUILDS};
// The page sends the first to a group, which answers through lparam; a group sends the second to
// its parent when it gains its first link or loses its last.
constexpr u32 GROUP_MSG_HAS_PAGES = 70, GROUP_NOTIFY_PAGES = 6;
struct General {
    u32 text, url;
};
constexpr General GENERAL[] = {{69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};

// The messages each group fills again on.
constexpr u32 MESSAGES[] = {UI_MSG_CHALLENGE_ADDED, UI_MSG_CHALLENGE_REMOVED, UI_MSG_DIALOG_OPTION_ADDED,
                            UI_MSG_HELP_GUIDE_MAPS_CHANGED, UI_MSG_HELP_GUIDE_SKILLS_CHANGED, UI_MSG_SKILL_BAR,
                            UI_MSG_PROFESSIONS, UI_MSG_GUILD_ALLIANCE_ADDED, UI_MSG_GUILD_ALLIANCE_REMOVED,
                            UI_MSG_GUILD_ALLIANCE_CLEARED, UI_MSG_GUILD_JOINED, UI_MSG_GUILD_CLEARED, UI_MSG_GUILD_FLAG,
                            UI_MSG_GUILD_INVITE_ADDED, UI_MSG_GUILD_INVITE_REMOVED};

// Gives GROUP_TYPES, which no group has as its type, for a message without a case. The skill bar
// message has none because it concerns two groups, and OnMessage deals with it before asking here.
u32 GroupOf(u32 msg) {
    switch (msg) {
        case UI_MSG_CHALLENGE_ADDED:
        case UI_MSG_CHALLENGE_REMOVED:
        case UI_MSG_DIALOG_OPTION_ADDED: return GROUP_QUESTS;
        case UI_MSG_HELP_GUIDE_MAPS_CHANGED: return GROUP_MAPS;
        case UI_MSG_HELP_GUIDE_SKILLS_CHANGED: return GROUP_SKILLS;
        case UI_MSG_PROFESSIONS: return GROUP_CHARACTER;
        case UI_MSG_GUILD_ALLIANCE_ADDED:
        case UI_MSG_GUILD_ALLIANCE_REMOVED:
        case UI_MSG_GUILD_ALLIANCE_CLEARED:
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_CLEARED:
        case UI_MSG_GUILD_FLAG:
        case UI_MSG_GUILD_INVITE_ADDED:
        case UI_MSG_GUILD_INVITE_REMOVED: return GROUP_GUILDS;
        default: return GROUP_TYPES;
    }
}

// The open groups, for the program's life: every group opens at first.
u32 s_openBits = (1u << GROUP_TYPES) - 1;

// A map's type text by its record's type and whether the link is to the area or the outpost.
u32 MapTypeText(u32 mapType, u32 missionMap) {
    struct Row {
        u32 area, outpost;
    };
    constexpr u32 NONE = 0;
    // Indexed by map type, 0 to 20, with NONE where that kind has no text. Type 4 as an outpost
    // gives 70147; type 4 as an area finds NONE, so it is logged and gets TEXT_NO_TYPE.
    constexpr Row ROWS[] = {{70143, 70144}, {70150, 70151}, {70145, NONE}, {70146, NONE}, {NONE, 70147},
                            {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149},
                            {NONE, 70152},  {70153, 70154}, {70150, 70151}, {NONE, 70155}, {NONE, NONE},
                            {NONE, 70142},  {70140, 70141}, {NONE, NONE},   {71286, NONE}, {NONE, 77604},
                            {3, NONE}};
    const u32 text = mapType < std::size(ROWS) ? (missionMap ? ROWS[mapType].area : ROWS[mapType].outpost) : NONE;
    if (text == NONE) {
        LogMsg(2, "Help guide: no type text for map type %u of kind %u; the empty text used", mapType, missionMap);
        return TEXT_NO_TYPE;
    }
    return text;
}

// The guild names gathered while the guild group fills: each name once, empty ones left out,
// handed out in the order their links take (by TextCompareNumeric, as the captions compare).
class HelpGuideStringSet {
public:
    bool Find(const std::u16string& text) const { return std::find(m_strings.begin(), m_strings.end(), text) != m_strings.end(); }
    // The match is exact, so a guild that is in the alliance and also invites the player gets one
    // link, at the cost of a linear search per name.
    void Add(std::u16string text) {
        if (!text.empty() && !Find(text))
            m_strings.push_back(std::move(text));
    }
    std::vector<std::u16string> Sorted() const {
        std::vector<std::u16string> sorted = m_strings;
        // The sort is stable, so different names that compare as equal keep the order in which
        // they were gathered.
        std::stable_sort(sorted.begin(), sorted.end(), [](const std::u16string& a, const std::u16string& b) {
            return TextCompareNumeric(a.c_str(), b.c_str()) < 0;
        });
        return sorted;
    }

private:
    std::vector<std::u16string> m_strings;
};

// A guild name of the guild client's records, which hold at most GUILD_NAME_UNITS characters.
std::u16string GuildName(const char16_t* name) {
    std::u16string out;
    // Stops at a zero or at GUILD_NAME_UNITS, so a name that fills its whole field needs no
    // terminator. A null pointer gives an empty string, which the set then leaves out.
    for (u32 i = 0; name && i < GUILD_NAME_UNITS && name[i]; ++i)
        out += name[i];
    return out;
}

// Non-zero when link a sorts after link b by their decoded captions.
u32 LinkAfter(FrameId a, FrameId b) {
    TArray<char16_t> ta{128}, tb{128};
    FrameSendMessage(a, UI_CTL_WEB_LINK_MSG_GET_TEXT, 0, (uintptr_t)&ta);
    FrameSendMessage(b, UI_CTL_WEB_LINK_MSG_GET_TEXT, 0, (uintptr_t)&tb);
    // A link that hands back no characters, for one whose caption has not decoded, compares as an
    // empty string.
    const char16_t empty = 0;
    return TextCompareNumeric(ta.Count() ? ta.Ptr() : &empty, tb.Count() ? tb.Ptr() : &empty) > 0;
}

// ---- A group -------------------------------------------------------------------------------------

class CGroup final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // A type out of range becomes the general group, which keeps m_type a valid index into
        // GROUP_HEADERS and a valid bit of s_openBits.
        m_type = (u32)createParam < GROUP_TYPES ? (u32)createParam : GROUP_GENERAL;
        // The header is child 0 and exists on styled groups alone; the list is child 1 either way.
        // Measuring, layout and notifications rely on these ids and accept a missing header.
        if (FrameTestStyles(m_frameId, ITEM_STYLE_HEADER)) {
            const FrameId header = FrameCreate(m_frameId, HEADER_STYLE, 0, UiCtlGroupHeaderProc,
                                               (uintptr_t)TextEncodeId(GROUP_HEADERS[m_type]), nullptr);
            // The open state comes from s_openBits, which outlives the window, so a group folded
            // before the window closed is folded again when it reopens. The header and the list
            // below must be given the same state.
            FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, Open(), 0);
        }
        const FrameId list = FrameCreate(m_frameId, LIST_STYLE, 1, CtlFrameListProc, 0, nullptr);
        // The quests' names decode later: each link takes its place as its caption decodes.
        if (m_type == GROUP_QUESTS)
            CtlFrameListSetSortHandler(list, LinkAfter);
        FrameShow(list, Open());
        // The page asks whether the new group holds a link once the group stands.
        m_creating = true;
        // The count starts at 0, so a first fill that adds a link looks like a change. The flag
        // around this call holds back the notification, and ShowByPages asks for the count
        // instead.
        Fill();
        m_creating = false;
        // Each group registers for the whole table, whatever its type, and OnMessage picks out the
        // messages that concern it.
        for (u32 msg : MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    bool HasPages() const { return m_links != 0; }

    void OnMessage(u32 msg, uintptr_t wparam, uintptr_t lparam) {
        if (msg == UI_MSG_SKILL_BAR || msg == UI_MSG_PROFESSIONS) {
            // Only the controlled agent's bar and professions count.
            const u32 agent = lparam ? (u32)reinterpret_cast<const uintptr_t*>(wparam)[0] : (u32)wparam;
            if (agent != GmProcs().charGetControlledAgent())
                return;
            // Both groups depend on the bar: the character group lists its skills, and the recent
            // skills group leaves them out.
            if (m_type == GROUP_SKILLS || m_type == GROUP_CHARACTER)
                Fill();
            return;
        }
        if (GroupOf(msg) == m_type)
            Fill();
    }

    void OnNotify(const NotifyParams& n) override {
        if (n.childId == 0 && n.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED) {
            // The notification carries the new state. Closing the maps group, type 2, clears bit
            // value 4, so with all six groups open 63 becomes 59.
            s_openBits = n.data ? s_openBits | (1u << m_type) : s_openBits & ~(1u << m_type);
            // A hidden list drops out of OnMeasure, so the group's height changes and Relayout has
            // to follow.
            FrameShow(List(), n.data != 0);
            Relayout();
        } else if (n.childId == 1 && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && m_type == GROUP_QUESTS) {
            // The list wraps the link's own notification, so the inner record holds the link's
            // code and what happened to it. Other groups skip this, since their links keep the
            // order in which Fill adds them.
            const auto& item = *reinterpret_cast<const NotifyParams*>(n.data);
            if (item.notifyId == UI_CTL_WEB_LINK_NOTIFY_DECODED)
                FrameSendMessage(List(), CTL_FRAMELIST_MSG_REPOSITION, item.childId, 0);
        }
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        float h = 0, w = 0;
        if (const FrameId header = FrameGetChild(m_frameId, 0)) {
            const FrameVec2 s = FrameMeasure(header, {m.maxWidth, 0});
            h += s.y, w = s.x;
        }
        // A closed group counts its header alone, which is what makes it fold up on the page.
        if (FrameIsShown(List())) {
            // The links are measured in the width left after the indent, and the indent is added
            // back to the result. At a maximum of 200 the list gets 182, and a list that uses it
            // all reports 200. A maximum of 18 or less gives the list 0 instead of a negative
            // width.
            const FrameVec2 s = FrameMeasure(List(), {m.maxWidth > INDENT ? m.maxWidth - INDENT : 0, 0});
            h += s.y, w = std::max(w, s.x + INDENT);
        }
        m.answer[0] = w, m.answer[1] = h;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins = layout.frame;
        FrameMarginsParams none{};
        if (const FrameId header = FrameGetChild(m_frameId, 0))
            FramePlaceInMargins(header, PLACE_HEADER, &margins, &none);
        // Links are indented under a header only; without one they start at the left edge. The
        // margins carry over from one placement to the next, so the header has to be placed first.
        FrameMarginsShrink(FrameGetChild(m_frameId, 0) ? INDENT : 0, EDGE_LEFT, &margins);
        FramePlaceInMargins(List(), PLACE_BELOW, &margins, &none);
    }

private:
    FrameId List() const { return FrameGetChild(m_frameId, 1); }
    bool Open() const { return (s_openBits >> m_type) & 1; }
    // The parent is invalidated as well, because a group that grows or shrinks moves the groups
    // below it.
    void Relayout() {
        FrameInvalidateSize(m_frameId);
        FrameInvalidateLayout(m_frameId);
        if (const FrameId parent = FrameGetParent(m_frameId)) {
            FrameInvalidateSize(parent);
            FrameInvalidateLayout(parent);
        }
    }

    // A link with its caption; it takes its target by the message of its kind.
    FrameId Link(const char16_t* caption, u32 msg, uintptr_t target) {
        // The code keeps counting across refills, so a code used before a refill does not come to
        // stand for another link afterwards.
        const FrameId link = CtlFrameListAddItem(List(), LINK_STYLE, m_nextCode++, UiCtlWebLinkProc, 0);
        FrameSendMessage(link, UI_CTL_WEB_LINK_MSG_SET_TEXT, (uintptr_t)caption, 0);
        // What target holds depends on the message: an id for quests, skills, professions and
        // general pages, but a pointer for maps and guilds. Those pointers lead to the caller's
        // own data, so they are good for the length of this call.
        FrameSendMessage(link, msg, target, 0);
        ++m_links;
        return link;
    }
    void CreateEntryForWikiMission(u32 map, u32 missionMap) {
        // The map is checked before it is used to fetch a record, and a map or kind out of range
        // adds no link.
        if (map >= MISSION_MAPS || missionMap >= UI_CTL_WEB_LINK_MAP_KINDS)
            return;
        const u32* record = ConstMissionGet(map);
        // Word 29 of the record is used as the name's text id and word 3 as the map type.
        const std::u16string name = TextEncodeId(record[29]);
        const std::u16string kind = TextEncodeId(MapTypeText(record[3], missionMap));
        // Both parts are already encoded, so they go in as segments of the outer text: the name
        // first, the type second. The final 0u ends the argument list.
        const std::u16string caption =
            TextEncode(TEXT_MAP, TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_SEGMENT1 + 1, kind.c_str(), 0u);
        const UiCtlWebLinkMap target{map, missionMap};
        Link(caption.c_str(), UI_CTL_WEB_LINK_MSG_SET_MAP, (uintptr_t)&target);
    }
    // A guild's link, named by the guild.
    void GuildLink(const std::u16string& name) {
        // A guild's name is plain text, not an encoded id, so it is wrapped as a literal for the
        // caption. The target takes the bare name.
        const std::u16string caption = TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, name.c_str(), 0u);
        Link(caption.c_str(), UI_CTL_WEB_LINK_MSG_SET_GUILD, (uintptr_t)name.c_str());
    }
    void SkillLink(u32 skill) {
        // Zero stands for an empty bar slot here, and an id past the table has no record to name
        // it, so neither gets a link.
        if (skill && skill < SKILLS)
            Link(TextEncodeId(ConstSkillGet(skill)->name), UI_CTL_WEB_LINK_MSG_SET_SKILL, skill);
    }
    bool OnBar(u32 agent, u32 skill) const {
        for (u32 slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
            // Both start from 0 for each slot, so a call that writes nothing cannot leave the
            // previous slot's skill to be matched.
            u32 onBar = 0, copy = 0;
            GmProcs().charSkillBarGet(agent, slot, &onBar, &copy);
            if (onBar == skill)
                return true;
        }
        return false;
    }

    // Rebuilds the whole list from its source instead of patching it, whatever the change was. It
    // must be able to run at any time, including with no controlled agent: the character group is
    // then empty, and recent skills are shown without leaving any out.
    void Fill() {
        // Read before the count is cleared, for the comparison at the end.
        const bool had = HasPages();
        FrameSendMessage(List(), CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        m_links = 0;
        const GmUiProcs& p = GmProcs();
        const u32 agent = p.charGetControlledAgent();
        switch (m_type) {
            case GROUP_QUESTS: {
                u32 index = 0;
                // The enumeration keeps its place in index and ends with 0xFFFFFFFF, so index must
                // start at 0 and be left alone in between.
                for (u32 id = CharCliQuestEnum(&index); id != 0xFFFFFFFF; id = CharCliQuestEnum(&index)) {
                    CharCliQuestInfo info{};
                    // A quest whose details cannot be had, or whose name does not pass as encoded
                    // text, is left out, and the rest still get their links.
                    if (CharCliQuestGetInfo(id, &info) && TextValidateCoded(info.second))
                        Link(info.second, UI_CTL_WEB_LINK_MSG_SET_QUEST, id);
                }
                u32 objective = 0;
                // One objective is enough to show that a mission is under way, so the enumeration
                // is asked once and not walked. The link goes to the map the player is on now.
                if (CharCliObjectiveEnum(&objective) != 0xFFFFFFFF)
                    CreateEntryForWikiMission(p.missionGetMapId(), p.missionGetMapKind() ? UI_CTL_WEB_LINK_MAP_AREA : UI_CTL_WEB_LINK_MAP_OUTPOST);
                break;
            }
            case GROUP_MAPS:
                // The guide's order is kept, so the map entered last stands at the top.
                for (const HelpGuideMap& m : HelpGuideGetMaps())
                    CreateEntryForWikiMission(m.mapId, m.missionMap);
                break;
            case GROUP_SKILLS: {
                u32 shown = 0;
                for (u32 skill : HelpGuideGetSkills()) {
                    if (shown == RECENT_SKILLS_SHOWN)
                        break;
                    // A skill on the bar already has its link in the character group, and skipping
                    // it does not use up one of the ten places. Of 18 recent skills with 3 on the
                    // bar, 15 remain and the first 10 are shown.
                    if (agent && OnBar(agent, skill))
                        continue;
                    SkillLink(skill);
                    ++shown;
                }
                break;
            }
            case GROUP_CHARACTER: {
                if (!agent)
                    break;
                for (u32 profession : {CharCliGetProfessionPrimary(agent), CharCliGetProfessionSecondary(agent)}) {
                    // Ids 1 to 10 get a link. A character without a secondary profession, given as
                    // 0, shows the primary alone.
                    if (!profession || profession >= NO_PROFESSION)
                        continue;
                    const std::u16string name = TextEncodeId(ConstCharGetProfessionName(profession));
                    const std::u16string caption = TextEncode(TEXT_PROFESSION, TEXT_PARAM_SEGMENT1, name.c_str(), 0u);
                    Link(caption.c_str(), UI_CTL_WEB_LINK_MSG_SET_PROFESSION, profession);
                }
                // The bar's skills follow the professions in slot order; SkillLink drops the empty
                // slots, so they leave no gap.
                for (u32 slot = 0; slot < SKILL_BAR_SLOTS; ++slot) {
                    u32 skill = 0, copy = 0;
                    p.charSkillBarGet(agent, slot, &skill, &copy);
                    SkillLink(skill);
                }
                break;
            }
            case GROUP_GENERAL:
                // No message in the table leads to this type, so these links are made once, when
                // the group is created. Each url is a page number, not an address.
                for (const General& g : GENERAL)
                    Link(TextEncodeId(g.text), UI_CTL_WEB_LINK_MSG_SET_URL, g.url);
                break;
            case GROUP_GUILDS: {
                // The alliance's guilds, then the guilds that invite the player.
                HelpGuideStringSet names;
                // Each entry is passed back to get the next, starting from null. An entry with
                // guild index 0 has no guild to name and is passed over.
                for (const GuildClient::AllianceEntry* e = p.guildEnumGuilds(nullptr); e; e = p.guildEnumGuilds(e))
                    if (e->guildIndex)
                        names.Add(GuildName(p.guildGetName(e->guildIndex)));
                u32 index = 0;
                for (const GuildClient::Invite* invite = p.guildEnumNames(&index); invite; invite = p.guildEnumNames(&index))
                    names.Add(GuildName(invite->guildName));
                // These names are plain text that can be compared at once, so they are sorted
                // before the links are made and the list needs no sort handler, unlike the quests.
                for (const std::u16string& name : names.Sorted())
                    GuildLink(name);
                break;
            }
            default: break;
        }
        // The parent hears about a change between none and some, not about each link: going from 3
        // links to 5 is silent, going from 3 to 0 notifies with 0.
        if (had != HasPages() && !m_creating)
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_PAGES, HasPages(), 0);
        // Needed even when the count is the same, since the new captions can have other widths and
        // heights.
        Relayout();
    }

    u32 m_type = GROUP_GENERAL;
    // The next link's code; Fill does not reset it.
    u32 m_nextCode = 0;
    // Links added since the last clearing, which decides whether the page shows the group.
    u32 m_links = 0;
    bool m_creating = false;
};

i32 GroupProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == GROUP_MSG_HAS_PAGES) {
        *reinterpret_cast<u32*>(lparam) = UiCtlInstanceGet<CGroup>(hdr)->HasPages();
        return 0;
    }
    // The same table drives registration and routing, so a new message added to it arrives here by
    // itself. It also needs a case in GroupOf, or OnMessage will ignore it.
    for (u32 msg : MESSAGES)
        if (hdr.msgId == msg) {
            UiCtlInstanceGet<CGroup>(hdr)->OnMessage(msg, wparam, lparam);
            return 0;
        }
    return UiCtlInstanceProc<CGroup>(hdr, wparam, lparam);
}

// ---- The contents --------------------------------------------------------------------------------

class CPage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId general = FrameCreate(m_frameId, LIST_STYLE, 0, CtlFrameListProc, 0, nullptr);
        const FrameId groups = FrameCreate(m_frameId, LIST_STYLE, 1, CtlFrameListProc, 0, nullptr);
        Heading(2, TEXT_GENERAL);
        Heading(3, TEXT_GROUPS);
        // The group fills itself while it is being created, so its count is ready to be asked for
        // as soon as the item is returned.
        ShowByPages(general, CtlFrameListAddItem(general, 0, 0, GroupProc, GROUP_GENERAL), 0);
        for (u32 i = 0; i < std::size(GROUP_ORDER); ++i)
            ShowByPages(groups, CtlFrameListAddItem(groups, ITEM_STYLE_HEADER, i + 1, GroupProc, GROUP_ORDER[i]), i + 1);
    }
    // A group shows while it holds a link.
    void OnNotify(const NotifyParams& n) override {
        // The notification comes in two layers: the outer one is from a list, the inner one from
        // the group inside it. A maps group that loses its last link arrives as list 1, item 4,
        // data 0, and that item is hidden.
        if ((n.childId == 0 || n.childId == 1) && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.data) {
            const auto& inner = *reinterpret_cast<const NotifyParams*>(n.data);
            if (inner.notifyId == GROUP_NOTIFY_PAGES)
                CtlFrameListShowItem(n.childFrameId, inner.childId, inner.data != 0);
        }
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        // Starts with the gap that OnLayout takes out above the second heading; the two must stay
        // equal or the page's height will not fit its contents.
        float h = LIST_GAP, w = 0;
        // The children in the order they stand on the page, which differs from their ids: general
        // heading, general list, groups heading, groups list. Heights add up and the widest sets
        // the width.
        for (u32 child : {2u, 0u, 3u, 1u}) {
            const FrameVec2 s = FrameMeasure(FrameGetChild(m_frameId, child), {m.maxWidth, 0});
            h += s.y, w = std::max(w, s.x);
        }
        m.answer[0] = w, m.answer[1] = h;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect margins = layout.frame;
        FrameMarginsParams none{};
        FramePlaceInMargins(FrameGetChild(m_frameId, 2), PLACE_BELOW, &margins, &none);
        FramePlaceInMargins(FrameGetChild(m_frameId, 0), PLACE_BELOW, &margins, &none);
        // The gap separates the general pages from the groups, so it has to come between these
        // placements.
        FrameMarginsShrink(LIST_GAP, EDGE_TOP, &margins);
        FramePlaceInMargins(FrameGetChild(m_frameId, 3), PLACE_BELOW, &margins, &none);
        FramePlaceInMargins(FrameGetChild(m_frameId, 1), PLACE_BELOW, &margins, &none);
    }

private:
    void Heading(u32 child, u32 text) {
        const FrameId heading = FrameCreate(m_frameId, HEADING_STYLE, child, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(heading, HEADING_TEXT_STYLE);
        CtlTextSetText(heading, TextEncodeId(text));
    }
    static void ShowByPages(FrameId list, FrameId group, u32 code) {
        // Starts at 0, so a group that gives no answer stays hidden.
        u32 pages = 0;
        FrameSendMessage(group, GROUP_MSG_HAS_PAGES, 0, (uintptr_t)&pages);
        CtlFrameListShowItem(list, code, pages != 0);
    }
};

i32 GmHelpGuidePageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CPage>(hdr, wparam, lparam);
}

// ---- The window ----------------------------------------------------------------------------------

enum : u32 { CHILD_SEARCH = 0, CHILD_EDIT = 1, CHILD_DIVIDER = 2, CHILD_CONTENTS = 3 };

class CGuide final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId button = FrameCreate(m_frameId, BUTTON_STYLE, CHILD_SEARCH, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(button, TextEncodeId(TEXT_SEARCH));
        FrameCreate(m_frameId, EDIT_STYLE, CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        FrameCreate(m_frameId, DIVIDER_STYLE, CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
        // Tells the view which procedure makes its contents, so the headings and lists scroll
        // inside the view while the search row stays outside it.
        const CtlViewPage page{0, GmHelpGuidePageProc, 0};
        FrameCreate(m_frameId, VIEW_STYLE, CHILD_CONTENTS, UiCtlViewProc, (uintptr_t)&page, nullptr);
    }
    void OnNotify(const NotifyParams& n) override {
        // Enter clicks the button instead of searching directly, so the key and the mouse both
        // reach Search by the button's notification.
        if (n.childId == CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameSendMessage(Child(CHILD_SEARCH), CTL_BTN_MSG_CLICK, 0, 0);
        else if (n.childId == CHILD_SEARCH && n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Search();
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f = layout.frame;
        const FrameId button = Child(CHILD_SEARCH), edit = Child(CHILD_EDIT);
        const FrameVec2 b = FrameMeasure(button, {0, 0});
        // The button keeps its measured width but at least 100, and the edit takes what is left.
        // In a row from 0 to 400 with a button measured at 80, the button spans 300 to 400 and the
        // edit gets 400 - 100 - 3 = 297.
        const float bw = std::max(BUTTON_MIN_WIDTH, b.x);
        FrameSetRect(button, {f.x1 - bw, f.y0}, {bw, b.y});
        const float ew = f.x1 - bw - EDIT_GAP - f.x0;
        const float eh = FrameMeasure(edit, {ew > 0 ? ew : 0, 0}).y;
        // The edit is centred on the button's height: 20 high beside a button of 24, it starts 2
        // lower. A window too narrow for both gives it width 0, not a negative one.
        FrameSetRect(edit, {f.x0, f.y0 + (b.y - eh) / 2}, {ew > 0 ? ew : 0, eh});
        // The top is held at the frame's bottom, so a window shorter than the button leaves an
        // empty rectangle, not an inverted one.
        FrameRect margins{f.x0, std::min(f.y0 + b.y, f.y1), f.x1, f.y1};
        FrameMarginsParams none{};
        FramePlaceInMargins(Child(CHILD_DIVIDER), PLACE_DIVIDER, &margins, &none);
        // The view comes last and is placed in what the search row and the divider leave.
        FramePlaceInMargins(Child(CHILD_CONTENTS), PLACE_VIEW, &margins, &none);
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The reference's search for the typed text; its main page without one.
    void Search() {
        // Zero-filled, so if nothing is read from the edit the text counts as empty and the main
        // page is opened.
        char16_t text[SEARCH_CHARS] = {};
        CtlEditGetText(Child(CHILD_EDIT), SEARCH_CHARS, text);
        char url[URL_CHARS] = {};
        if (text[0])
            UrlBuildSearch(text, URL_CHARS, url);
        else
            UrlBuildDefault(URL_REFERENCE, URL_CHARS, url);
        // An address still empty here means that none was built, and then nothing is opened.
        if (url[0])
            UiOpenUrlA(url);
    }
};

}  // namespace

i32 GmHelpGuideProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CGuide>(hdr, wparam, lparam);
}

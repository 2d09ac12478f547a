/*
 * Keeps one link target and derives both the tooltip and the opened address from it. Control
 * messages check their argument and go through Set, which replaces the target and rebuilds the
 * tooltip. A click builds the address afresh and opens it unless it comes back empty. Addresses
 * follow two paths: a URL id is looked up directly, while the other kinds first become a page name
 * that is then joined to the encyclopedia's site. The caption belongs to the child text button and
 * does not depend on the target.
 */
#include "Kx/Ui/Controls/UiCtlWebLink.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Shell/Ui.h"

namespace {

constexpr u32 TEXT_STYLE = 0x300;
constexpr u32 TEXT_DEFAULT_CAPTION = 3, TEXT_TIP = 8;
constexpr u32 DEFAULT_URL_ID = URL_ID_WEB_SITE;
constexpr u32 CHALLENGES = 1440;
constexpr u32 PAGE_NAME_BYTES = 256;
constexpr u32 DOCK_TEXT = FrameMargin::CONSUME_V | FrameMargin::CENTER | FrameMargin::FILL_V;
constexpr float TALL_EXTRA_HEIGHT = 8;
constexpr u32 MISSION_MAP_TYPE_EXPLORABLE = 2;

// The buffer holds 256 characters and a NUL. The longest format used here, the profession one,
// needs 42 characters with a ten-digit value, so nothing is cut.
std::string Formatted(const char* format, u32 value) {
    char page[PAGE_NAME_BYTES + 1] = {};
    std::snprintf(page, sizeof page, format, value);
    return page;
}

// "Guild:" and the name, its spaces as underscores, escaped for an address as UTF-8.
std::string GuildPage(const std::u16string& name) {
    std::u16string underscored = name;
    for (char16_t& c : underscored)
        if (c == u' ')
            c = u'_';
    // Each UTF-16 unit takes at most three UTF-8 bytes, each at most three characters escaped.
    std::vector<char> escaped(underscored.size() * 9 + 1, 0);
    // A name of 10 units gets a buffer of 91 characters, the last for the NUL. A surrogate pair
    // needs less than its share: four bytes, or 12 characters escaped, out of 18.
    UrlEncode(escaped.data(), underscored.c_str(), (u32)escaped.size());
    return std::string("Guild:") + escaped.data();
}

std::string PageName(const UiCtlWebLinkTarget& t) {
    switch (t.kind) {
        case UI_CTL_WEB_LINK_QUEST: return Formatted("Game_link:Quest_%u", t.value);
        case UI_CTL_WEB_LINK_GUILD: return GuildPage(t.guildName);
        case UI_CTL_WEB_LINK_MAP:
            // The outpost test comes first because an outpost link needs no look at the mission
            // table; the map's type only decides between an explorable area and a mission.
            if (t.mapKind == UI_CTL_WEB_LINK_MAP_OUTPOST)
                return Formatted("Game_link:Outpost_%u", t.value);
            if (ConstMissionGet(t.value)[MISSION_WORD_MAP_TYPE] == MISSION_MAP_TYPE_EXPLORABLE)
                return Formatted("Game_link:Explorable_%u", t.value);
            return Formatted("Game_link:Mission_%u", t.value);
        case UI_CTL_WEB_LINK_SKILL: return Formatted("Game_link:Skill_%u", t.value);
        case UI_CTL_WEB_LINK_PROFESSION: return Formatted("Game_link:Skills_for_profession_%u", t.value);
        default: ASSERTMSG(false, "No valid case for switch variable 'linkType'"); return {};
    }
}

// The empty result is the signal for failure: the click handler opens nothing when it gets one.
std::string Refused(const UiCtlWebLinkTarget& t, size_t length) {
    LOG_AT(1, "Web link: an address of kind %u would take %zu characters; nothing opened", t.kind, length);
    return {};
}

// Only the text is lowered, so the prefix must be passed in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (CharToLower(text[i]) != prefix[i])
            return false;
    return true;
}

class UiCtlWebLink final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        (void)createParam;
        FrameCreate(m_frameId, TEXT_STYLE, UI_CTL_WEB_LINK_CHILD_TEXT, CtlTextBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_DEFAULT_CAPTION)), nullptr);
        // The target starts as UI_CTL_WEB_LINK_TYPES, a kind that has no page name, so a real one
        // must be set before SetTooltip builds an address from it.
        m_target = {UI_CTL_WEB_LINK_URL, DEFAULT_URL_ID, {}, 0};
        SetTooltip();
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        (void)lparam;
        // The tooltip's text is made again in the new language.
        if (hdr.msgId == FRAME_MSG_LANGUAGE_CHANGED)
            SetTooltip();
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        // Notifications from anything but the text child are passed on untouched.
        if (n.childId != UI_CTL_WEB_LINK_CHILD_TEXT)
            return CTL_PASS;
        if (n.notifyId == CTLTEXTBTN_NOTIFY_CLICK) {
            // Built at the click from the current target, so it follows the latest set message.
            const std::string address = UiCtlWebLinkAddress(m_target);
            if (!address.empty())
                UiOpenUrlA(address.c_str());
            return 0;
        }
        // The text button's decode is sent on under the link's own notification id, so the parent
        // need not know about the child.
        if (n.notifyId == CTLTEXTBTN_NOTIFY_DECODED)
            return FrameNotifyParent(m_frameId, UI_CTL_WEB_LINK_NOTIFY_DECODED, n.data, n.result);
        return CTL_PASS;
    }

    // The set messages check their ids against the table sizes before the value is stored, since
    // PageName later uses it, for a map as an index, without checking again.
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case UI_CTL_WEB_LINK_MSG_SET_URL:
                ASSERTMSG(wparam != URL_ID_NONE, "urlId != URL_ID_NONE");
                ASSERTMSG(wparam < URL_IDS, "urlId < URL_IDS");
                Set(UI_CTL_WEB_LINK_URL, (u32)wparam);
                return 0;
            case UI_CTL_WEB_LINK_MSG_SET_QUEST:
                ASSERTMSG(wparam < CHALLENGES, "challengeId < CHALLENGES");
                Set(UI_CTL_WEB_LINK_QUEST, (u32)wparam);
                return 0;
            case UI_CTL_WEB_LINK_MSG_SET_GUILD: {
                const auto* name = reinterpret_cast<const char16_t*>(wparam);
                ASSERTMSG(name, "guildName");
                ASSERTMSG(name[0], "guildName[0]");
                // The name is copied into the target's string, so the sender's buffer need not
                // outlive the message.
                Set(UI_CTL_WEB_LINK_GUILD, 0, name);
                return 0;
            }
            case UI_CTL_WEB_LINK_MSG_SET_MAP: {
                const auto* map = reinterpret_cast<const UiCtlWebLinkMap*>(wparam);
                ASSERTMSG(map, "map");
                ASSERTMSG(map->mapId < MISSION_MAPS, "mapId < MISSIONS");
                ASSERTMSG(map->mapKind < UI_CTL_WEB_LINK_MAP_KINDS, "mapKind < MISSION_MAPS");
                Set(UI_CTL_WEB_LINK_MAP, map->mapId, nullptr, map->mapKind);
                return 0;
            }
            case UI_CTL_WEB_LINK_MSG_SET_SKILL:
                ASSERTMSG(wparam < SKILLS, "skillId < SKILLS");
                Set(UI_CTL_WEB_LINK_SKILL, (u32)wparam);
                return 0;
            case UI_CTL_WEB_LINK_MSG_SET_PROFESSION:
                ASSERTMSG(wparam < CHAR_PROFESSIONS, "professionId < CHAR_PROFESSIONS");
                Set(UI_CTL_WEB_LINK_PROFESSION, (u32)wparam);
                return 0;
            case UI_CTL_WEB_LINK_MSG_GET_TEXT: {
                ASSERTMSG(lparam, "decodedText");
                auto& out = *reinterpret_cast<TArray<char16_t>*>(lparam);
                // Starts zeroed, so a missing text child gives an empty caption. The array then
                // still holds one element, the NUL.
                char16_t caption[256] = {};
                if (const FrameId text = Text())
                    CtlTextBtnGetText(text, caption, (u32)std::size(caption));
                const u32 chars = StrLen(caption);
                // The count includes the NUL: a caption of "abc" gives 4 elements, and the loop
                // runs up to and including the terminator.
                out.SetCount(chars + 1);
                for (u32 i = 0; i <= chars; ++i)
                    out[i] = caption[i];
                return 0;
            }
            case UI_CTL_WEB_LINK_MSG_IS_PAGE_AVAILABLE:
                ASSERTMSG(lparam, "pageIsAvailable");
                *reinterpret_cast<bool*>(lparam) = m_pageIsAvailable;
                return 0;
            case UI_CTL_WEB_LINK_MSG_SET_TEXT:
                if (const FrameId text = Text())
                    CtlTextBtnSetText(text, reinterpret_cast<const char16_t*>(wparam));
                return 0;
            default: return CTL_PASS;
        }
    }

    CtlAnswer OnLayout(const FrameMsgHeader& hdr, const FrameMsgLayout& layout) {
        (void)hdr;
        if (const FrameId text = Text()) {
            // The text is placed in the whole client area with zero margins.
            FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
            FrameMarginsParams p{};
            FramePlaceInMargins(text, DOCK_TEXT, &m, &p);
        }
        return 0;
    }

    CtlAnswer OnMeasure(const FrameMsgHeader& hdr, FrameMsgMeasure& measure) {
        if (const FrameId text = Text()) {
            const FrameVec2 size = FrameMeasure(text, {measure.maxWidth, measure.maxHeight});
            measure.answer[0] = size.x;
            // The extra height is added to the caption's own: a caption 20 high measures 28 with
            // the tall style.
            measure.answer[1] = size.y + ((hdr.style & UI_CTL_WEB_LINK_STYLE_TALL) ? TALL_EXTRA_HEIGHT : 0);
        }
        return 0;
    }

private:
    FrameId Text() const { return FrameGetChild(m_frameId, UI_CTL_WEB_LINK_CHILD_TEXT); }

    // A change of kind forgets the last kind's guild name, value and map kind.
    void Set(u32 kind, u32 value, const char16_t* guildName = nullptr, u32 mapKind = 0) {
        // UI_CTL_WEB_LINK_TYPES marks a link with no target yet and is not a kind that can be set.
        ASSERTMSG(UI_CTL_WEB_LINK_TYPES != kind, "LINK_TYPES != m_linkType");
        if (kind != m_target.kind)
            m_target = {kind, 0, {}, 0};
        // All three fields are written even when the kind stays the same, so a call that leaves
        // out the name or map kind clears them.
        m_target.value = value;
        m_target.mapKind = mapKind;
        m_target.guildName = guildName ? guildName : u"";
        // Must come last, because the tooltip is made from the target just stored.
        SetTooltip();
    }

    void SetTooltip() {
        const std::string tip = UiCtlWebLinkTipText(UiCtlWebLinkAddress(m_target));
        // One UTF-16 unit per UTF-8 byte is always enough, as no character takes more units than
        // bytes; the extra one is the NUL.
        std::vector<char16_t> wide(tip.size() + 1, 0);
        StrFromUtf8(wide.data(), tip.c_str(), (u32)wide.size());
        const char16_t* coded = TextEncode(TEXT_TIP, TEXT_PARAM_LITERAL1, wide.data(), 0u);
        // The size is given in bytes and includes the terminator: 10 coded units make 22 bytes.
        FrameSetTooltip(m_frameId, UI_TIP_STYLE_WIDE, UiTipTextProc, reinterpret_cast<uintptr_t>(coded),
                        (StrLen(coded) + 1) * sizeof(char16_t));
    }

    UiCtlWebLinkTarget m_target{UI_CTL_WEB_LINK_TYPES, 0, {}, 0};
    bool m_pageIsAvailable = true;
};

}  // namespace

std::string UiCtlWebLinkAddress(const UiCtlWebLinkTarget& target) {
    if (target.kind == UI_CTL_WEB_LINK_URL) {
        char url[UI_CTL_WEB_LINK_ADDRESS_CHARS + 1] = {};
        UrlBuildDefault(target.value, sizeof url, url);
        ASSERTMSG(url[0], "urlText[0]");
        return url;
    }
    const std::string page = PageName(target);
    // A page name of exactly 256 bytes is accepted and one of 257 is refused before any address is
    // built.
    if (page.size() > PAGE_NAME_BYTES)
        return Refused(target, page.size());
    // Room for the site besides the page, so that a cut shows as a length past the limit.
    std::vector<char> url(page.size() + 2 * UI_CTL_WEB_LINK_ADDRESS_CHARS, 0);
    // A page name of 40 characters gets a buffer of 552, well past the limit of 256, so an address
    // that is too long can be measured and refused instead of being opened in part.
    UrlBuild(URL_ID_WIKI, page.c_str(), (u32)url.size(), url.data());
    const size_t length = std::strlen(url.data());
    ASSERTMSG(length, "urlText[0]");
    if (length > UI_CTL_WEB_LINK_ADDRESS_CHARS)
        return Refused(target, length);
    return url.data();
}

std::string UiCtlWebLinkTipText(const std::string& address) {
    std::string tip = address;
    for (const char* scheme : {"http://", "https://"})
        if (StartsWithNoCase(tip, scheme)) {
            tip.erase(0, std::strlen(scheme));
            // At most one scheme is removed.
            break;
        }
    if (UiUrlIsWiki(tip.c_str()))
        tip = tip.substr(0, tip.find('/'));
    return tip;
}

i32 UiCtlWebLinkProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<UiCtlWebLink>(hdr, wparam, lparam);
}

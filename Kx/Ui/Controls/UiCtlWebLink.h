// The web link: a text button that opens a page of the game's web site (a URL id) or of its web
// encyclopedia about a quest, guild, map, skill or profession, with the page's address (the host
// alone for the encyclopedia) as its tooltip. Event thread only.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_WEB_LINK_CHILD_TEXT = 0,
};

// Link kinds.
enum : u32 {
    UI_CTL_WEB_LINK_URL = 0,
    UI_CTL_WEB_LINK_QUEST = 1,
    UI_CTL_WEB_LINK_GUILD = 2,
    UI_CTL_WEB_LINK_MAP = 3,
    UI_CTL_WEB_LINK_SKILL = 4,
    UI_CTL_WEB_LINK_PROFESSION = 5,
    UI_CTL_WEB_LINK_TYPES = 6,  // none
};

enum : u32 {
    UI_CTL_WEB_LINK_MSG_SET_URL = 70,         // wparam: URL id
    UI_CTL_WEB_LINK_MSG_SET_QUEST = 71,       // wparam: challenge id
    UI_CTL_WEB_LINK_MSG_SET_GUILD = 72,       // wparam: guild name (const char16_t*, not empty)
    UI_CTL_WEB_LINK_MSG_SET_MAP = 73,         // wparam: const UiCtlWebLinkMap*
    UI_CTL_WEB_LINK_MSG_SET_SKILL = 74,       // wparam: skill id
    UI_CTL_WEB_LINK_MSG_SET_PROFESSION = 75,  // wparam: profession id
    UI_CTL_WEB_LINK_MSG_GET_TEXT = 76,        // lparam: TArray<char16_t>*, the decoded caption with its NUL
    UI_CTL_WEB_LINK_MSG_IS_PAGE_AVAILABLE = 77,  // lparam: bool*
    UI_CTL_WEB_LINK_MSG_SET_TEXT = 78,        // wparam: coded caption
};

// Notifications to the parent: 7 the text button's decode (data: its decode value).
enum : u32 {
    UI_CTL_WEB_LINK_NOTIFY_DECODED = 7,
};

// Style: 8 units higher than the caption.
constexpr u32 UI_CTL_WEB_LINK_STYLE_TALL = 0x1000;

// Map kinds of a map link: its outpost, or the mission or explorable area.
enum : u32 {
    UI_CTL_WEB_LINK_MAP_OUTPOST = 0,
    UI_CTL_WEB_LINK_MAP_AREA = 1,
    UI_CTL_WEB_LINK_MAP_KINDS = 2,
};
struct UiCtlWebLinkMap {
    u32 mapId;
    u32 mapKind;
};

// The longest address a link opens, in characters.
constexpr u32 UI_CTL_WEB_LINK_ADDRESS_CHARS = 256;

// What a link points at: its kind and value, the guild's name, the map's kind.
struct UiCtlWebLinkTarget {
    u32 kind;
    u32 value;
    std::u16string guildName;
    u32 mapKind;
};

i32 UiCtlWebLinkProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The address of a target; empty (logged) when it would pass UI_CTL_WEB_LINK_ADDRESS_CHARS
// characters or its page name 256 bytes: an address is never cut.
std::string UiCtlWebLinkAddress(const UiCtlWebLinkTarget& target);
// The tooltip's text of an address: without its "http://" (any case), and for the web
// encyclopedia only its host.
std::string UiCtlWebLinkTipText(const std::string& address);

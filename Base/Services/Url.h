// Web addresses of the links the game offers, opening an address in the user's browser,
// and the host names of the authentication and file servers.
#pragma once

#include "Base/Rtl/Types.h"

constexpr i32 LANGUAGE_INVALID = -1;

// Link ids (rows of the link table).
enum : u32 {
    URL_ID_NONE = 0,
    URL_ID_3D_INIT_FAILURE = 1,
    URL_ID_UNSUPPORTED_HARDWARE = 2,
    URL_ID_FANSITES = 3,
    URL_ID_WEB_SITE = 4,
    URL_ID_GUIDES = 5,
    URL_ID_GRAPHICS_DRIVER_FAILURE = 6,
    URL_ID_HARDWARE_FAILURE = 7,
    URL_ID_NETWORK_NEWS = 8,
    URL_ID_NEW_PLAYER_FAQ = 9,
    URL_ID_ACCOUNT = 10,
    URL_ID_PASSWORD_RESET = 11,
    URL_ID_PASSWORD_CHANGE = 12,
    URL_ID_BLOCKED_REGION = 13,
    URL_ID_GOLD_BUYING = 14,
    URL_ID_HELP_ARTICLE = 15,
    URL_ID_OPEN_PROXY = 16,
    URL_ID_HELP_HOME = 17,
    URL_ID_SUPPORT = 18,
    URL_ID_GAME_UPDATES = 19,
    URL_ID_WIKI = 20,
    URL_ID_ERROR_CODE_45 = 39,
    URL_IDS = 52,
};

// Link kinds.
enum : u32 {
    URL_TYPE_PRODUCT = 0,
    URL_TYPE_ACCOUNT = 1,
    URL_TYPE_NEWS = 2,
    URL_TYPE_FIXED = 3,
    URL_TYPE_HELP = 4,
    URL_TYPE_WIKI = 5,
    URL_TYPE_SUPPORT = 6,
    URL_TYPE_NEWS_ARTICLE = 7,
};

// Sets the language of the addresses built (0 for values outside 0 to 10).
void UrlSetLanguage(i32 language);
i32 UrlGetLanguage();

// Formats the address of a link into a narrow buffer of chars characters (cut when longer).
void UrlBuild(u32 urlId, const char* pageName, u32 chars, char* buffer);
void UrlBuildDefault(u32 urlId, u32 chars, char* buffer);
// The wiki's search page for the text.
void UrlBuildSearch(const char16_t* searchText, u32 chars, char* buffer);

// Form encoding of a text (as UTF-8): ' ' -> '+', 0-9 A-Z a-z _ stay, others %XX.
// Output stops, terminated, when the buffer is full.
void UrlEncode(char* buffer, const char16_t* text, u32 chars);
u32 UrlEncodedSize(const char16_t* text);
// The reverse of UrlEncode; false (buffer emptied) on a malformed escape or an encoded zero,
// or when the result does not fit. Malformed UTF-8 decodes as U+FFFD.
bool UrlDecode(char16_t* buffer, const char* text, u32 chars);

// Opens an address in the user's browser (xdg-open, the address passed as one argument).
// Only http, https and mailto addresses without control characters are opened. False when
// refused or when the opener could not be started.
bool UrlOpenId(u32 urlId);
bool UrlOpen(const char* url);
bool UrlOpenW(const char16_t* url);
// Opens a file the program wrote itself (a log) with the desktop's opener; the path must be
// absolute. False when refused or when the opener could not be started.
bool UrlOpenFile(const char* path);

// Tests: when set, the address is handed to the hook instead of the opener.
using UrlOpenHook = void (*)(const char* url, void* param);
void UrlSetOpenHook(UrlOpenHook hook, void* param);

// Host-name bases.
enum : u32 {
    DNS_BASE_GAME = 0,
    DNS_BASE_PUBLISHER = 1,
    DNS_BASES = 2,
};
enum : u32 {
    DNS_FLAG_FQDN = 0x01,      // a final '.'
    DNS_FLAG_INSTANCE = 0x02,  // the instance even when it is 1
};

// prefix, number, ['.' instance], '.' base domain, ['.']: "File3.<domain>".
void DnsNameBuild(u32 dnsBase, const char16_t* prefix, u32 number, u32 instance, u32 chars, char16_t* buffer,
                  u32 flags);

// Web addresses, the browser opener and server host names.
#include "Base/Services/Url.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

extern char** environ;

namespace {

// Deployment endpoints.
const char URL_PRODUCT_SITE[] = "https://www.thornvale.example";
const char URL_ACCOUNT_SITE[] = "https://account.thornvale.example";
const char URL_HELP_SITE[] = "https://help.thornvale.example";
const char URL_WIKI_SITE[] = "https://wiki.thornvale.example";

// Support pages by language: French, German, Italian, Spanish, Japanese, any other.
const char* const s_supportUrls[] = {
    "https://support.thornvale.example/fr",  "https://support.thornvale.example/de",
    "https://support.thornvale.example/it",  "https://support.thornvale.example/es",
    "https://support.thornvale.example/jpn", "https://support.thornvale.example/en",
};

const char* const s_dnsBaseNames[DNS_BASES] = {
    "thornvale.example",
    "halverd.example",
};

const char* const s_languageAbbrev[] = {"en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru"};

struct UrlData {
    u32 type;
    const char* data;
};

const UrlData s_urls[URL_IDS] = {
    /*  0 */ {URL_TYPE_FIXED, ""},
    /*  1 */ {URL_TYPE_HELP, "3d-init-failure"},
    /*  2 */ {URL_TYPE_HELP, "unsupported-hardware"},
    /*  3 */ {URL_TYPE_WIKI, "List_of_fansites"},
    /*  4 */ {URL_TYPE_PRODUCT, ""},
    /*  5 */ {URL_TYPE_WIKI, "Category:Guides"},
    /*  6 */ {URL_TYPE_HELP, "graphics-driver-failure"},
    /*  7 */ {URL_TYPE_HELP, "hardware-failure"},
    /*  8 */ {URL_TYPE_HELP, "networknews"},
    /*  9 */ {URL_TYPE_HELP, "new-player-faq"},
    /* 10 */ {URL_TYPE_FIXED, "https://account.thornvale.example/"},
    /* 11 */ {URL_TYPE_ACCOUNT, "password-reset"},
    /* 12 */ {URL_TYPE_FIXED, "https://account.thornvale.example/password/change"},
    /* 13 */ {URL_TYPE_HELP, "blocked-region"},
    /* 14 */ {URL_TYPE_HELP, "gold-buying"},
    /* 15 */ {URL_TYPE_FIXED, "https://help.thornvale.example/hc/articles/account-security"},
    /* 16 */ {URL_TYPE_HELP, "open-proxy"},
    /* 17 */ {URL_TYPE_FIXED, "https://help.thornvale.example/hc/"},
    /* 18 */ {URL_TYPE_SUPPORT, ""},
    /* 19 */ {URL_TYPE_WIKI, "Game_updates"},
    /* 20 */ {URL_TYPE_WIKI, ""},
    /* 21 */ {URL_TYPE_NEWS, "2"},
    /* 22 */ {URL_TYPE_NEWS, "4"},
    /* 23 */ {URL_TYPE_NEWS, "5"},
    /* 24 */ {URL_TYPE_NEWS, "1"},
    /* 25 */ {URL_TYPE_NEWS, "3"},
    /* 26 */ {URL_TYPE_FIXED, "https://account.thornvale.example/chs/create"},
    /* 27 */ {URL_TYPE_FIXED, "https://account.thornvale.example/jpn/create"},
    /* 28 */ {URL_TYPE_FIXED, "https://account.thornvale.example/kr/create"},
    /* 29 */ {URL_TYPE_FIXED, "https://store.thornvale.example/"},
    /* 30 */ {URL_TYPE_FIXED, "https://account.thornvale.example/cht/create"},
    /* 31 */ {URL_TYPE_FIXED, "https://account.thornvale.example/chs/edit"},
    /* 32 */ {URL_TYPE_FIXED, "https://account.thornvale.example/jpn/edit"},
    /* 33 */ {URL_TYPE_FIXED, "https://accounts.halverd.example/manage"},
    /* 34 */ {URL_TYPE_FIXED, "https://account.thornvale.example/portal/edit"},
    /* 35 */ {URL_TYPE_FIXED, "https://account.thornvale.example/cht/edit"},
    /* 36 */ {URL_TYPE_FIXED, "https://account.thornvale.example/cht/password"},
    /* 37 */ {URL_TYPE_FIXED, "https://accounts.halverd.example/login"},
    /* 38 */ {URL_TYPE_FIXED, "https://www.halverd.example/"},
    /* 39 */ {URL_TYPE_HELP, "articles/115015910888-Error-Code-45"},
    /* 40 */ {URL_TYPE_NEWS_ARTICLE, "11"},
    /* 41 */ {URL_TYPE_NEWS_ARTICLE, "12"},
    /* 42 */ {URL_TYPE_NEWS_ARTICLE, "13"},
    /* 43 */ {URL_TYPE_NEWS_ARTICLE, "14"},
    /* 44 */ {URL_TYPE_NEWS_ARTICLE, "15"},
    /* 45 */ {URL_TYPE_NEWS_ARTICLE, "16"},
    /* 46 */ {URL_TYPE_NEWS_ARTICLE, "17"},
    /* 47 */ {URL_TYPE_NEWS_ARTICLE, "18"},
    /* 48 */ {URL_TYPE_FIXED, "https://store.thornvale.example/"},
    /* 49 */ {URL_TYPE_NEWS_ARTICLE, "20"},
    /* 50 */ {URL_TYPE_NEWS_ARTICLE, "21"},
    /* 51 */ {URL_TYPE_NEWS_ARTICLE, "23"},
};

std::atomic<i32> s_language{LANGUAGE_INVALID};
std::atomic<UrlOpenHook> s_openHook{nullptr};
std::atomic<void*> s_openHookParam{nullptr};

// snprintf that never fails: an encoding error leaves the empty text.
void Format(char* buffer, u32 chars, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Format(char* buffer, u32 chars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, chars, format, args);
    va_end(args);
    if (n < 0)
        buffer[0] = 0;
}

const char* LanguageAbbrev() {
    i32 language = s_language.load();
    ASSERT(LANGUAGE_INVALID != language);
    ASSERT((unsigned)language < arrsize(s_languageAbbrev));
    return s_languageAbbrev[language];
}

// Appends the UTF-8 bytes of one code point; returns the number written (0 when it does not fit).
u32 PutUtf8(u32 cp, char* out, u32 room) {
    u8 bytes[4];
    u32 n;
    if (cp < 0x80) {
        bytes[0] = (u8)cp;
        n = 1;
    } else if (cp < 0x800) {
        bytes[0] = (u8)(0xC0 | (cp >> 6));
        bytes[1] = (u8)(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        bytes[0] = (u8)(0xE0 | (cp >> 12));
        bytes[1] = (u8)(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = (u8)(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        bytes[0] = (u8)(0xF0 | (cp >> 18));
        bytes[1] = (u8)(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = (u8)(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = (u8)(0x80 | (cp & 0x3F));
        n = 4;
    }
    if (n > room)
        return 0;
    for (u32 i = 0; i < n; ++i)
        out[i] = (char)bytes[i];
    return n;
}

// Next code point of a UTF-16 text; unpaired surrogates become U+FFFD.
u32 NextCodePoint(const char16_t*& text) {
    u32 c = *text++;
    if (c >= 0xD800 && c <= 0xDBFF && *text >= 0xDC00 && *text <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (*text++ - 0xDC00);
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0xFFFD;
    return c;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

void UrlSetLanguage(i32 language) {
    s_language.store((unsigned)language < arrsize(s_languageAbbrev) ? language : 0);
}

i32 UrlGetLanguage() {
    return s_language.load();
}

void UrlBuild(u32 urlId, const char* pageName, u32 chars, char* buffer) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < arrsize(s_urls));
    ASSERT(pageName);
    ASSERT(chars > 0);
    ASSERT(buffer);
    const UrlData& urlData = s_urls[urlId];
    switch (urlData.type) {
        case URL_TYPE_PRODUCT:
            if (urlData.data[0])
                Format(buffer, chars, "%s/%s/%s", URL_PRODUCT_SITE, urlData.data, LanguageAbbrev());
            else
                Format(buffer, chars, "%s/%s", URL_PRODUCT_SITE, LanguageAbbrev());
            break;
        case URL_TYPE_ACCOUNT:
            Format(buffer, chars, "%s/%s", URL_ACCOUNT_SITE, urlData.data);
            break;
        case URL_TYPE_NEWS:
        case URL_TYPE_NEWS_ARTICLE:
            ASSERT(!pageName[0]);
            Format(buffer, chars, "%s/herald/default.php?id=%s&lang=%s", URL_PRODUCT_SITE, urlData.data,
                   LanguageAbbrev());
            break;
        case URL_TYPE_FIXED:
            ASSERT(!pageName[0]);
            Format(buffer, chars, "%s", urlData.data);
            break;
        case URL_TYPE_HELP: {
            ASSERT(!pageName[0]);
            const char* abbrev = LanguageAbbrev();
            Format(buffer, chars, "%s/hc/%s/%s", URL_HELP_SITE, s_language.load() == 0 ? "en-us" : abbrev,
                   urlData.data);
            break;
        }
        case URL_TYPE_WIKI: {
            const char* page = pageName[0] ? pageName : urlData.data[0] ? urlData.data : "Main_Page";
            Format(buffer, chars, "%s/wiki/%s", URL_WIKI_SITE, page);
            break;
        }
        case URL_TYPE_SUPPORT: {
            LanguageAbbrev();
            u32 index;
            switch (s_language.load()) {
                case 2:
                    index = 0;
                    break;
                case 3:
                    index = 1;
                    break;
                case 4:
                    index = 2;
                    break;
                case 5:
                    index = 3;
                    break;
                case 8:
                    index = 4;
                    break;
                default:
                    index = 5;
                    break;
            }
            Format(buffer, chars, "%s", s_supportUrls[index]);
            break;
        }
        default:
            ASSERT_SWITCH(urlData.type);
    }
}

void UrlBuildDefault(u32 urlId, u32 chars, char* buffer) {
    UrlBuild(urlId, "", chars, buffer);
}

u32 UrlEncodedSize(const char16_t* text) {
    u32 length = 0;
    while (text[length])
        ++length;
    return 3 * length + 1;
}

void UrlEncode(char* buffer, const char16_t* text, u32 chars) {
    ASSERT(buffer);
    ASSERT(text);
    ASSERT(chars > 0);
    static const char HEX[] = "0123456789ABCDEF";
    u32 out = 0;
    while (*text) {
        char utf8[4];
        u32 n = PutUtf8(NextCodePoint(text), utf8, 4);
        u32 need = 0;
        for (u32 i = 0; i < n; ++i) {
            u8 b = (u8)utf8[i];
            need += (b == ' ' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                     b == '_')
                        ? 1
                        : 3;
        }
        if (out + need >= chars)
            break;
        for (u32 i = 0; i < n; ++i) {
            u8 b = (u8)utf8[i];
            if (b == ' ') {
                buffer[out++] = '+';
            } else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                       b == '_') {
                buffer[out++] = (char)b;
            } else {
                buffer[out++] = '%';
                buffer[out++] = HEX[b >> 4];
                buffer[out++] = HEX[b & 15];
            }
        }
    }
    buffer[out] = 0;
}

bool UrlDecode(char16_t* buffer, const char* text, u32 chars) {
    ASSERT(buffer);
    ASSERT(text);
    ASSERT(chars > 0);
    u32 out = 0;
    u32 cp = 0, pending = 0;  // code point being assembled, continuation bytes still due
    for (const char* p = text; *p; ++p) {
        u32 b;
        if (*p == '+') {
            b = ' ';
        } else if (*p == '%') {
            int hi = HexValue(p[1]), lo = hi < 0 ? -1 : HexValue(p[2]);
            if (hi < 0 || lo < 0)
                goto bad;
            b = (u32)(hi * 16 + lo);
            p += 2;
        } else {
            b = (u8)*p;
        }
        if (pending) {
            if ((b & 0xC0) != 0x80)
                goto bad;
            cp = (cp << 6) | (b & 0x3F);
            if (--pending)
                continue;
        } else if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            pending = 1;
            continue;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            pending = 2;
            continue;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            pending = 3;
            continue;
        } else {
            goto bad;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0)
            goto bad;
        if (cp >= 0x10000) {
            if (out + 2 >= chars)
                goto bad;
            buffer[out++] = (char16_t)(0xD800 + ((cp - 0x10000) >> 10));
            buffer[out++] = (char16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            if (out + 1 >= chars)
                goto bad;
            buffer[out++] = (char16_t)cp;
        }
    }
    if (pending)
        goto bad;
    buffer[out] = 0;
    return true;
bad:
    buffer[0] = 0;
    return false;
}

void UrlBuildSearch(const char16_t* searchText, u32 chars, char* buffer) {
    ASSERT(searchText);
    ASSERT(searchText[0]);
    static const char PREFIX[] = "?search=";
    u32 size = (u32)sizeof(PREFIX) - 1 + UrlEncodedSize(searchText);
    char* page = static_cast<char*>(MEMALLOC(size, 0));
    MemCopy(page, PREFIX, sizeof(PREFIX) - 1);
    UrlEncode(page + sizeof(PREFIX) - 1, searchText, size - (u32)(sizeof(PREFIX) - 1));
    UrlBuild(URL_ID_WIKI, page, chars, buffer);
    MemFree(page);
}

void UrlSetOpenHook(UrlOpenHook hook, void* param) {
    s_openHookParam.store(param);
    s_openHook.store(hook);
}

bool UrlOpen(const char* url) {
    ASSERT(url);
    ASSERTMSG(url[0], "url[0]");
    // The address is one argument of the opener; one that starts like an option is refused.
    if (url[0] == '-')
        return false;
    for (const char* p = url; *p; ++p)
        if ((u8)*p < 0x20 || *p == 0x7F)
            return false;
    if (UrlOpenHook hook = s_openHook.load()) {
        hook(url, s_openHookParam.load());
        return true;
    }
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(url), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0)
        return false;
    // Reap the opener without making the caller wait for it.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool UrlOpenW(const char16_t* url) {
    ASSERT(url);
    ASSERTMSG(url[0], "url[0]");
    u32 size = UrlEncodedSize(url) + 1;  // at least 3 bytes per unit: room for any UTF-8
    char* narrow = static_cast<char*>(MEMALLOC(size, 0));
    u32 out = 0;
    for (const char16_t* p = url; *p;)
        out += PutUtf8(NextCodePoint(p), narrow + out, size - 1 - out);
    narrow[out] = 0;
    bool opened = UrlOpen(narrow);
    MemFree(narrow);
    return opened;
}

bool UrlOpenId(u32 urlId) {
    char url[256];
    UrlBuildDefault(urlId, arrsize(url), url);
    return UrlOpen(url);
}

void DnsNameBuild(u32 dnsBase, const char16_t* prefix, u32 number, u32 instance, u32 chars, char16_t* buffer,
                  u32 flags) {
    ASSERT((unsigned)dnsBase < arrsize(s_dnsBaseNames));
    ASSERT(prefix);
    ASSERT(buffer);
    ASSERT(chars > 0);
    char tail[160];
    if (instance != 1 || (flags & DNS_FLAG_INSTANCE))
        Format(tail, sizeof(tail), "%u.%u.%s%s", number, instance, s_dnsBaseNames[dnsBase],
               (flags & DNS_FLAG_FQDN) ? "." : "");
    else
        Format(tail, sizeof(tail), "%u.%s%s", number, s_dnsBaseNames[dnsBase],
               (flags & DNS_FLAG_FQDN) ? "." : "");
    u32 out = 0;
    for (const char16_t* p = prefix; *p && out + 1 < chars; ++p)
        buffer[out++] = *p;
    for (const char* p = tail; *p && out + 1 < chars; ++p)
        buffer[out++] = (char16_t)(u8)*p;
    buffer[out] = 0;
}

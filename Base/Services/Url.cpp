// Web addresses, the browser opener and server host names.
#include "Base/Services/Url.h"

#include "Base/Services/Deploy.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

// Passed to posix_spawnp in StartOpener, so the opener inherits this process's environment.
extern char** environ;

namespace {

// Deployment endpoints (rows of the deployment settings).
const char* UrlSite(const char* row) {
    // The text is handed on exactly as DeployGetText returns it; nothing here copies or frees it.
    return DeployGetText(row);
}
// These are macros rather than constants, so each use looks its row up again when an address is
// built, and nothing is read during static initialisation.
#define URL_PRODUCT_SITE UrlSite("url.productSite")
#define URL_ACCOUNT_SITE UrlSite("url.accountSite")
#define URL_HELP_SITE UrlSite("url.helpSite")
#define URL_WIKI_SITE UrlSite("url.wikiSite")

// Support pages by language: French, German, Italian, Spanish, Japanese, any other.
const char* const s_supportPages[] = {"fr", "de", "it", "es", "jpn", "en"};

// Indexed by the dnsBase argument of DnsNameBuild, so the order must follow the DNS_BASE_ values.
const char* const s_dnsBaseRows[DNS_BASES] = {"url.dnsBase0", "url.dnsBase1"};

// The language number is the index. UrlBuild also tests bare numbers from this list (0 for "en", 2
// to 5 and 8 for the support pages), so reordering the entries means changing those tests too.
const char* const s_languageAbbrev[] = {"en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru"};

// The type decides how UrlBuild reads data: the whole address for a fixed link, the id parameter
// for news, and otherwise a path below the site. Support links ignore it and choose their page by
// language.
struct UrlData {
    u32 type;
    const char* data;
};

// The link id is the index, so a row must stay at the position its id names. The bound is URL_IDS:
// if that grows without a new row, the last entry is zero-filled and becomes a product link with
// null data.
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

// Stays LANGUAGE_INVALID until UrlSetLanguage runs. Fixed and account links can be built before
// that, but wiki links too; the other kinds go through LanguageAbbrev, which asserts.
std::atomic<i32> s_language{LANGUAGE_INVALID};
std::atomic<UrlOpenHook> s_openHook{nullptr};
// Only meaningful together with s_openHook; UrlSetOpenHook stores it first and StartOpener loads
// it second.
std::atomic<void*> s_openHookParam{nullptr};

// snprintf that never fails: an encoding error leaves the empty text.
void Format(char* buffer, u32 chars, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Format(char* buffer, u32 chars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Text that does not fit is cut and still terminated, and the return value is then the full
    // length, which is not treated as an error. This needs chars to be at least 1.
    int n = vsnprintf(buffer, chars, format, args);
    va_end(args);
    if (n < 0)
        buffer[0] = 0;
}

const char* LanguageAbbrev() {
    i32 language = s_language.load();
    ASSERT(LANGUAGE_INVALID != language);
    // The cast turns a negative number into a huge one, so a single comparison covers both ends of
    // the range.
    ASSERT((unsigned)language < arrsize(s_languageAbbrev));
    return s_languageAbbrev[language];
}

}  // namespace

void UrlSetLanguage(i32 language) {
    // Out-of-range values fall back to English: -1 becomes 4294967295 as unsigned and fails the
    // test just as 11 does. The stored value is therefore always a valid index into
    // s_languageAbbrev.
    s_language.store((unsigned)language < arrsize(s_languageAbbrev) ? language : 0);
}

i32 UrlGetLanguage() {
    return s_language.load();
}

// Looks the row up by id and lets its type choose the address pattern. Of the kinds handled here,
// only wiki links use pageName; fixed, news and help links assert that it is empty.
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
            // Row 21 holds "2", so with language 3 this gives the product site followed by
            // "/herald/default.php?id=2&lang=de".
            Format(buffer, chars, "%s/herald/default.php?id=%s&lang=%s", URL_PRODUCT_SITE, urlData.data,
                   LanguageAbbrev());
            break;
        case URL_TYPE_FIXED:
            ASSERT(!pageName[0]);
            Format(buffer, chars, "%s", urlData.data);
            break;
        case URL_TYPE_HELP: {
            ASSERT(!pageName[0]);
            // Fetched even when the language is English and the result goes unused, because the
            // call also asserts that a language has been set.
            const char* abbrev = LanguageAbbrev();
            // The help site's path uses "en-us" where the table has "en"; other languages use
            // their table entry. Row 9 in language 2 ends in "/hc/fr/new-player-faq".
            Format(buffer, chars, "%s/hc/%s/%s", URL_HELP_SITE, s_language.load() == 0 ? "en-us" : abbrev,
                   urlData.data);
            break;
        }
        case URL_TYPE_WIKI: {
            // The caller's page wins, then the page in the row, then the main page. UrlBuildSearch
            // relies on the first choice to put its query here.
            const char* page = pageName[0] ? pageName : urlData.data[0] ? urlData.data : "Main_Page";
            Format(buffer, chars, "%s/wiki/%s", URL_WIKI_SITE, page);
            break;
        }
        case URL_TYPE_SUPPORT: {
            // Called only for its assertions; the page is chosen from the number below.
            LanguageAbbrev();
            u32 index;
            // Maps language numbers to positions in s_supportPages: French 2 to 0, German 3 to 1,
            // Italian 4 to 2, Spanish 5 to 3 and Japanese 8 to 4. The rest, Korean and Polish
            // included, get the English page at 5.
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
            Format(buffer, chars, "%s/%s", UrlSite("url.supportSite"), s_supportPages[index]);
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

// Converts to UTF-8 first and then encodes byte by byte, so a character outside ASCII becomes
// several escapes: U+00E9 is the bytes C3 A9 and comes out as "%C3%A9".
void UrlEncode(char* buffer, const char16_t* text, u32 chars) {
    ASSERT(buffer);
    ASSERT(text);
    ASSERT(chars > 0);
    TArray<char> utf8;
    utf8.SetCount(OsStrNarrowLength(text) + 1);
    OsStrToNarrow(utf8.Ptr(), text, utf8.Count());
    u32 out = 0;
    for (const char* p = utf8.Ptr(); *p; ++p) {
        u8 b = (u8)*p;
        bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
        u32 need = (plain || b == ' ') ? 1 : 3;
        // Stops before a unit that would leave no room for the terminator, so an escape is never
        // written in part. With chars 4, a lone "%C3" just fits, since 0 + 3 is below 4.
        if (out + need >= chars)
            break;
        if (b == ' ') {
            buffer[out++] = '+';
        } else if (plain) {
            buffer[out++] = (char)b;
        } else {
            buffer[out++] = '%';
            buffer[out++] = (char)CharHexDigit(b >> 4);
            buffer[out++] = (char)CharHexDigit(b);
        }
    }
    buffer[out] = 0;
}

// Collects the decoded bytes first and converts them to wide text at the end, because one
// character may be spread over several escapes.
bool UrlDecode(char16_t* buffer, const char* text, u32 chars) {
    ASSERT(buffer);
    ASSERT(text);
    ASSERT(chars > 0);
    TArray<char> bytes;
    for (const char* p = text; *p; ++p) {
        char b = *p;
        if (b == '+') {
            b = ' ';
        } else if (b == '%') {
            // The second digit is read only if the first was valid, so a text ending in "%" is not
            // read past its terminator.
            int hi = CharHexValue((u8)p[1]), lo = hi < 0 ? -1 : CharHexValue((u8)p[2]);
            // The last test rejects "%00", which would otherwise end the decoded text early.
            if (hi < 0 || lo < 0 || (hi | lo) == 0) {
                buffer[0] = 0;
                return false;
            }
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The loop's own step then passes the "%"
            // while the line below passes the two digits.
            b = (char)(hi * 16 + lo);
            p += 2;
        }
        bytes.Add(b);
    }
    bytes.Add('\0');
    // Measured before converting, so a result that is too long is refused as a whole instead of
    // being cut.
    if (OsStrWideLength(bytes.Ptr()) + 1 > chars) {
        buffer[0] = 0;
        return false;
    }
    OsStrToWide(buffer, bytes.Ptr(), chars);
    return true;
}

void UrlBuildSearch(const char16_t* searchText, u32 chars, char* buffer) {
    ASSERT(searchText);
    ASSERT(searchText[0]);
    static const char PREFIX[] = "?search=";
    u32 size = (u32)sizeof(PREFIX) - 1 + UrlEncodedSize(searchText);
    char* page = static_cast<char*>(MEMALLOC(size, 0));
    // The prefix is copied raw and only the search text is encoded; encoding both would turn the
    // "?" and "=" into escapes. Its terminator is left out so that the encoded text follows
    // directly: "ab c" becomes "?search=ab+c".
    MemCopy(page, PREFIX, sizeof(PREFIX) - 1);
    UrlEncode(page + sizeof(PREFIX) - 1, searchText, size - (u32)(sizeof(PREFIX) - 1));
    UrlBuild(URL_ID_WIKI, page, chars, buffer);
    // The page can go now, since UrlBuild has already formatted it into the caller's buffer.
    MemFree(page);
}

void UrlSetOpenHook(UrlOpenHook hook, void* param) {
    // The parameter is stored before the hook, so a thread that sees a newly installed hook also
    // sees its parameter.
    s_openHookParam.store(param);
    s_openHook.store(hook);
}

namespace {

// Hands the address or path to the desktop's opener as its one argument (or to the tests' hook).
bool StartOpener(const char* target) {
    if (UrlOpenHook hook = s_openHook.load()) {
        hook(target, s_openHookParam.load());
        return true;
    }
    // A writable array, because posix_spawnp takes its arguments as non-const char pointers.
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(target), nullptr};
    pid_t pid;
    // Looks the opener up on PATH and runs it without a shell, so characters in the target have no
    // shell meaning. The error comes back as the return value, not in errno.
    int error = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
    if (error != 0) {
        LogMsg(2, "Url: could not start %s (error %d)", opener, error);
        return false;
    }
    // Reap the opener without making the caller wait for it.
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // True means only that the opener was started; its exit status is discarded in the thread
    // above.
    return true;
}

}  // namespace

bool UrlOpen(const char* url) {
    ASSERT(url);
    ASSERTMSG(url[0], "url[0]");
    // The address is one argument of the opener; one that starts like an option is refused.
    // Only web and mail addresses go to the opener, which would otherwise also open local
    // files and hand other schemes to whatever program claims them.
    bool refused = StrCmpIA(url, "https://", 8) && StrCmpIA(url, "http://", 7) && StrCmpIA(url, "mailto:", 7);
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // count as control characters.
    for (const char* p = url; *p; ++p)
        refused |= (u8)*p < 0x20 || *p == 0x7F;
    if (refused) {
        LogMsg(2, "Url: refused an address that is not a web or mail address, or holds control characters");
        return false;
    }
    return StartOpener(url);
}

bool UrlOpenFile(const char* path) {
    ASSERT(path);
    // An absolute path cannot be taken for an option of the opener.
    if (path[0] != '/') {
        LogMsg(2, "Url: refused to open a file named by a relative path");
        return false;
    }
    return StartOpener(path);
}

bool UrlOpenW(const char16_t* url) {
    ASSERT(url);
    ASSERTMSG(url[0], "url[0]");
    TArray<char> narrow;
    // One more than the narrow length, for the terminator.
    narrow.SetCount(OsStrNarrowLength(url) + 1);
    OsStrToNarrow(narrow.Ptr(), url, narrow.Count());
    return UrlOpen(narrow.Ptr());
}

bool UrlOpenId(u32 urlId) {
    char url[256];
    // An address of 256 characters or more would be cut to 255 and still be opened, so table rows
    // and site settings must stay shorter.
    UrlBuildDefault(urlId, arrsize(url), url);
    return UrlOpen(url);
}

void DnsNameBuild(u32 dnsBase, const char16_t* prefix, u32 number, u32 instance, u32 chars, char16_t* buffer,
                  u32 flags) {
    ASSERT((unsigned)dnsBase < arrsize(s_dnsBaseRows));
    ASSERT(prefix);
    ASSERT(buffer);
    ASSERT(chars > 0);
    char tail[160];
    // With prefix "File" and number 3, instance 1 gives "File3." and the domain, and instance 2
    // gives "File3.2." and the domain. DNS_FLAG_INSTANCE makes instance 1 show as "File3.1." too.
    if (instance != 1 || (flags & DNS_FLAG_INSTANCE))
        Format(tail, sizeof(tail), "%u.%u.%s%s", number, instance, DeployGetText(s_dnsBaseRows[dnsBase]),
               (flags & DNS_FLAG_FQDN) ? "." : "");
    else
        Format(tail, sizeof(tail), "%u.%s%s", number, DeployGetText(s_dnsBaseRows[dnsBase]),
               (flags & DNS_FLAG_FQDN) ? "." : "");
    u32 out = 0;
    // Both loops keep one place free for the terminator, so a name that is too long loses its end.
    // The prefix is written first and the domain is what gets cut.
    for (const char16_t* p = prefix; *p && out + 1 < chars; ++p)
        buffer[out++] = *p;
    for (const char* p = tail; *p && out + 1 < chars; ++p)
        buffer[out++] = (char16_t)(u8)*p;
    buffer[out] = 0;
}

/*
 * Checks how links are built from an id and the current language, how text is escaped for them,
 * which addresses may be opened, and how host names are put together. The language and the open
 * hook are process-wide state, so a test that depends on either sets it first. Opening is observed
 * through a hook that records the addresses, and misuse is run in child processes because it is
 * fatal.
 */
#include "Base/Services/Url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Support/TestSupport.h"

namespace {

// An empty page selects the link's own default, such as Main_Page for the wiki.
std::string Build(u32 id, const char* page = "") {
    char buf[256];
    UrlBuild(id, page, sizeof(buf), buf);
    return buf;
}

// The chars argument is the limit told to the builder and must not exceed the 128 elements of buf.
std::u16string Dns(u32 base, const char16_t* prefix, u32 number, u32 instance, u32 flags, u32 chars = 128) {
    char16_t buf[128];
    DnsNameBuild(base, prefix, number, instance, chars, buf, flags);
    return buf;
}

// The static hook finds its recorder through param and copies the address into a string, so
// nothing depends on the caller's buffer afterwards.
struct Recorder {
    std::vector<std::string> urls;
    static void Hook(const char* url, void* param) { static_cast<Recorder*>(param)->urls.push_back(url); }
};

}  // namespace

TEST(Url, LinksByKindAndLanguage) {
    UrlSetLanguage(0);
    // The language is spelled by kind of link: language 0 is "en-us" here but "en" on the web site
    // and support links.
    EXPECT_EQ(Build(URL_ID_3D_INIT_FAILURE), "https://help.thornvale.example/hc/en-us/3d-init-failure");
    EXPECT_EQ(Build(URL_ID_WIKI), "https://wiki.thornvale.example/wiki/Main_Page");
    EXPECT_EQ(Build(URL_ID_WIKI, "Skills"), "https://wiki.thornvale.example/wiki/Skills");
    EXPECT_EQ(Build(URL_ID_FANSITES), "https://wiki.thornvale.example/wiki/List_of_fansites");
    EXPECT_EQ(Build(URL_ID_WEB_SITE), "https://www.thornvale.example/en");
    EXPECT_EQ(Build(URL_ID_PASSWORD_RESET), "https://account.thornvale.example/password-reset");
    // The number in the query is looked up, not computed from the link id: 21 gives 2, 51 gives 23
    // and 40 gives 11.
    EXPECT_EQ(Build(21), "https://www.thornvale.example/herald/default.php?id=2&lang=en");
    EXPECT_EQ(Build(51), "https://www.thornvale.example/herald/default.php?id=23&lang=en");
    EXPECT_EQ(Build(URL_ID_SUPPORT), "https://support.thornvale.example/en");

    UrlSetLanguage(2);
    EXPECT_EQ(Build(URL_ID_3D_INIT_FAILURE), "https://help.thornvale.example/hc/fr/3d-init-failure");
    EXPECT_EQ(Build(URL_ID_WEB_SITE), "https://www.thornvale.example/fr");
    EXPECT_EQ(Build(URL_ID_SUPPORT), "https://support.thornvale.example/fr");
    UrlSetLanguage(8);
    EXPECT_EQ(Build(URL_ID_SUPPORT), "https://support.thornvale.example/jpn");
    EXPECT_EQ(Build(40), "https://www.thornvale.example/herald/default.php?id=11&lang=jpn");

    // Out-of-range languages are stored as 0.
    UrlSetLanguage(17);
    EXPECT_EQ(UrlGetLanguage(), 0);
    UrlSetLanguage(-1);
    EXPECT_EQ(UrlGetLanguage(), 0);

    // Every row builds and fits.
    for (u32 id = 1; id < URL_IDS; ++id)
        EXPECT_FALSE(Build(id).empty()) << id;

    // A short buffer cuts the address, terminated.
    char small[10];
    UrlBuildDefault(URL_ID_WIKI, sizeof(small), small);
    EXPECT_STREQ(small, "https://w");
}

TEST(Url, EncodeAndDecodeRoundTrip) {
    char buf[256];
    UrlEncode(buf, u"a b&c", sizeof(buf));
    EXPECT_STREQ(buf, "a+b%26c");
    // The size is an upper bound: three bytes for each of the five characters plus the terminator
    // make 16, while the actual result takes 8.
    EXPECT_EQ(UrlEncodedSize(u"a b&c"), 16u);

    // The texts cover a surrogate pair, a literal percent sign and the empty string. Of the
    // punctuation only the underscore may stay as it is; the check below requires the rest to be
    // escaped.
    const std::u16string texts[] = {u"a b&c", u"Ünïcödé 中文 😀", u"100% sure?", u"_-.~/\\", u""};
    for (const std::u16string& t : texts) {
        UrlEncode(buf, t.c_str(), sizeof(buf));
        for (const char* p = buf; *p; ++p)
            EXPECT_TRUE(isalnum((unsigned char)*p) || *p == '%' || *p == '+' || *p == '_') << buf;
        char16_t back[128];
        ASSERT_TRUE(UrlDecode(back, buf, 128)) << buf;
        EXPECT_EQ(std::u16string(back), t);
    }
    UrlEncode(buf, u"é", sizeof(buf));
    EXPECT_STREQ(buf, "%C3%A9");

    // Output stops before an escape that does not fit.
    char small[6];
    // The five characters "ab%26" and the terminator fill the six bytes exactly, so "cd" is
    // dropped.
    UrlEncode(small, u"ab&cd", sizeof(small));
    EXPECT_STREQ(small, "ab%26");
    // After "abc" only two places are left before the terminator and the escape needs three.
    // Output ends there and does not skip ahead to "d".
    UrlEncode(small, u"abc&d", sizeof(small));
    EXPECT_STREQ(small, "abc");

    char16_t back[16];
    // Missing digits, digits that are not hexadecimal and an encoded zero all fail. "a%0" fails
    // after a good character, and the output must still be emptied.
    for (const char* bad : {"%", "%4", "%zz", "%00", "a%0"}) {
        EXPECT_FALSE(UrlDecode(back, bad, 16)) << bad;
        EXPECT_EQ(back[0], 0);
    }
    EXPECT_FALSE(UrlDecode(back, "abcd", 4));  // no room for the terminator
    // The byte 0xFF never occurs in UTF-8; it decodes to the replacement character and is not an
    // error.
    ASSERT_TRUE(UrlDecode(back, "%FF", 16));
    EXPECT_EQ(std::u16string(back), u"\uFFFD");
}

TEST(Url, Search) {
    UrlSetLanguage(0);
    char buf[256];
    UrlBuildSearch(u"a b&c", sizeof(buf), buf);
    EXPECT_STREQ(buf, "https://wiki.thornvale.example/wiki/?search=a+b%26c");
}

TEST(Url, OpenGoesToTheHookAsOneArgument) {
    Recorder rec;
    UrlSetOpenHook(&Recorder::Hook, &rec);
    UrlSetLanguage(0);
    // Spaces and shell characters must reach the hook unchanged, as part of one string.
    EXPECT_TRUE(UrlOpen("https://example.test/a b;$(rm -rf)"));
    EXPECT_TRUE(UrlOpenW(u"https://example.test/é"));
    EXPECT_TRUE(UrlOpenId(URL_ID_WIKI));
    // The scheme is matched without regard to case.
    EXPECT_TRUE(UrlOpen("HTTP://example.test/"));
    EXPECT_TRUE(UrlOpen("mailto:support@example.test"));
    // Refused are a leading dash, which a command could read as an option, a control character,
    // schemes other than those accepted above, a bare path, and "https:/" with its second slash
    // missing.
    for (const char* refused :
         {"--help", "-https://example.test/", "https://example.test/\nx", "file:///etc/passwd",
          "/home/user/run.desktop", "steam://run/1", "javascript:alert(1)", "https:/"})
        EXPECT_FALSE(UrlOpen(refused)) << refused;
    // The hook holds a pointer to the local recorder, so it is removed before rec goes out of
    // scope.
    UrlSetOpenHook(nullptr, nullptr);
    // Five addresses were accepted; a refused one must not reach the hook.
    ASSERT_EQ(rec.urls.size(), 5u);
    EXPECT_EQ(rec.urls[0], "https://example.test/a b;$(rm -rf)");
    EXPECT_EQ(rec.urls[1], "https://example.test/\xC3\xA9");
    EXPECT_EQ(rec.urls[2], "https://wiki.thornvale.example/wiki/Main_Page");
}

TEST(Url, HostNames) {
    EXPECT_EQ(Dns(DNS_BASE_GAME, u"File", 3, 1, 0), u"File3.thornvale.example");
    EXPECT_EQ(Dns(DNS_BASE_GAME, u"File", 3, 1, DNS_FLAG_FQDN), u"File3.thornvale.example.");
    // Instance 1 is left out unless DNS_FLAG_INSTANCE asks for it, whereas instance 2 is written
    // without the flag.
    EXPECT_EQ(Dns(DNS_BASE_GAME, u"File", 3, 2, 0), u"File3.2.thornvale.example");
    EXPECT_EQ(Dns(DNS_BASE_GAME, u"Auth", 1, 1, DNS_FLAG_INSTANCE), u"Auth1.1.thornvale.example");
    // Flags 3 combine both options: the instance is written and the name ends in a dot.
    EXPECT_EQ(Dns(DNS_BASE_PUBLISHER, u"Auth", 12, 1, 3), u"Auth12.1.halverd.example.");
    // Six characters hold "File3" and the terminator, so the domain is cut off.
    EXPECT_EQ(Dns(DNS_BASE_GAME, u"File", 3, 1, 0, 6), u"File3");
    EXPECT_EQ(Dns(DNS_BASE_GAME, u"File", 4294967295u, 1, 0), u"File4294967295.thornvale.example");
}

TEST(UrlDeath, Misuse) {
    auto dies = [](const std::function<void()>& body) {
        TestSupport::ChildResult r = TestSupport::RunChild(body);
        return r.exitCode == 1;
    };
    char buf[64];
    char16_t wbuf[64];
    EXPECT_TRUE(dies([&] { UrlBuildDefault(URL_ID_NONE, 64, buf); }));
    EXPECT_TRUE(dies([&] { UrlBuildDefault(URL_IDS, 64, buf); }));
    // This link takes no page, so passing one is fatal, unlike for the wiki link.
    EXPECT_TRUE(dies([&] { UrlBuild(URL_ID_3D_INIT_FAILURE, "page", 64, buf); }));
    EXPECT_TRUE(dies([&] { UrlBuildSearch(u"", 64, buf); }));
    EXPECT_TRUE(dies([&] { UrlOpen(""); }));
    EXPECT_TRUE(dies([&] { DnsNameBuild(2, u"File", 1, 1, 64, wbuf, 0); }));
}

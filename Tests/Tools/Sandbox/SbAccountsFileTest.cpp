// The scripted accounts of thv-sandbox's --accounts file: what each key scripts, the road
// account's defaults for the rest, and files that are refused whole with their line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Sandbox/SbAccountsFile.h"

namespace SbAccountsFileTests {

namespace {

// Parses one text of four accounts and checks, account by account, both the fields its keys set
// and the defaults left in the fields no key named.
TEST(SbAccountsFile, EachKeyScriptsItsPathAndTheRestIsTheRoads) {
    // The layout varies along with the keys: a comment at the margin and an indented one, an empty
    // line, a double space, a tab, a CRLF ending and a last line with no newline at all.
    const std::string text =
        "# scripted accounts\n"
        "\n"
        "Region@Thornvale.example  pw-1 result=3039\r\n"
        "   # an indented comment\n"
        "card@thornvale.example pw2 email-status=3 licence=23 matrix=0,40,0x50 characters=Bryn,Ash_Vale,Cato "
        "slots=0x2 territory=2\n"
        "portal@thornvale.example\tpw3 portal-error=42 portal-code=1 secondary=77 game-accounts=Main,Alt "
        "accounts-error=5 delay-ms=600000\n"
        "none@thornvale.example pw4 game-accounts=- characters=-";
    std::vector<SbScriptedAccount> accounts;
    std::string error;
    ASSERT_TRUE(SbAccountsParse(text, &accounts, &error)) << error;
    // Seven lines make four accounts; the two comments and the empty line add none.
    ASSERT_EQ(accounts.size(), 4u);

    const SbScriptedAccount& region = accounts[0];
    // The address was written with capitals and is kept in lower case, which is what lets a later
    // line with other capitals count as the same account.
    EXPECT_EQ(region.email, "region@thornvale.example");
    EXPECT_EQ(region.password, "pw-1");
    // This value stood right before the carriage return, so the line ending must not be taken as
    // part of the number.
    EXPECT_EQ(region.login.result, 3039u);
    // The road's script for everything not named.
    EXPECT_EQ(region.login.replyByte, 24u);
    EXPECT_EQ(region.login.emailStatus, 0u);
    EXPECT_EQ(region.login.slots, 4u);
    ASSERT_EQ(region.login.characters.size(), 1u);
    EXPECT_EQ(region.login.characters[0].name, u"Rowan Ash");
    EXPECT_FALSE(region.login.extra);
    EXPECT_EQ(region.portal.gameAccounts, std::vector<std::string>{"Main"});
    EXPECT_EQ(region.portal.loginError, 0u);

    const SbScriptedAccount& card = accounts[1];
    EXPECT_EQ(card.login.emailStatus, 3u);
    // The licence key sets replyByte, which is 24 when the key is absent, as for the first
    // account.
    EXPECT_EQ(card.login.replyByte, 23u);
    EXPECT_EQ(card.login.slots, 2u);
    EXPECT_EQ(card.login.territory, 2u);
    // The matrix key turns extra on and stores its three words one after another in little-endian
    // order, 4 bytes each: 0, 40 and 0x50, which is 80.
    ASSERT_TRUE(card.login.extra);
    EXPECT_EQ(LoadLe32(card.login.extraBytes), 0u);
    EXPECT_EQ(LoadLe32(card.login.extraBytes + 4), 40u);
    EXPECT_EQ(LoadLe32(card.login.extraBytes + 8), 80u);
    ASSERT_EQ(card.login.characters.size(), 3u);
    // Spaces separate the keys of a line, so a name writes its space as an underscore: Ash_Vale
    // becomes "Ash Vale".
    EXPECT_EQ(card.login.characters[1].name, u"Ash Vale");
    // Characters of one account need 16-byte ids that differ.
    EXPECT_NE(memcmp(card.login.characters[0].id, card.login.characters[2].id, 16), 0);

    const SbScriptedAccount& portal = accounts[2];
    EXPECT_EQ(portal.portal.loginError, 42u);
    EXPECT_EQ(portal.portal.loginCode, 1u);
    EXPECT_EQ(portal.portal.secondaryValue, 77u);
    EXPECT_EQ(portal.portal.gameAccounts, (std::vector<std::string>{"Main", "Alt"}));
    EXPECT_EQ(portal.portal.accountsError, 5u);
    // 600000 is the largest delay taken; the next test has 600001 refused.
    EXPECT_EQ(portal.portal.delayMs, 600000u);

    // A lone "-" means an empty list, which differs from leaving the key out: that would give the
    // default game account Main and the default character.
    EXPECT_TRUE(accounts[3].portal.gameAccounts.empty());
    EXPECT_TRUE(accounts[3].login.characters.empty());

    SbAccountsWipe(&accounts);
    EXPECT_TRUE(accounts.empty());
}

// Puts one bad line at a time between good ones and checks that nothing is kept and that the
// message names both the line and the fault.
TEST(SbAccountsFile, AFaultRefusesTheWholeFileWithItsLine) {
    const std::string good = "a@thornvale.example pw\n";
    // Many rows sit just past a limit: 4294967296 is one more than 32 bits hold, 256 one more than
    // a byte, 65536 one more than 16 bits. The two rows with too many statuses or summaries count
    // against the characters of their own line, and "107,0" is too many because an account without
    // the characters key has just one.
    struct Case {
        std::string line;
        const char* fault;
    } cases[] = {
        {"b@thornvale.example pw colour=3", "unknown key colour"},
        {"b@thornvale.example pw result", "not key=value"},
        {"b@thornvale.example pw =3", "not key=value"},
        {"b@thornvale.example pw result=4294967296", "bad number for result"},
        {"b@thornvale.example pw result=12a", "bad number"},
        {"b@thornvale.example pw result=0x", "bad number"},
        {"b@thornvale.example pw result=-1", "bad number"},
        {"b@thornvale.example pw licence=256", "bad number for licence"},
        {"b@thornvale.example pw delay-ms=600001", "bad number for delay-ms"},
        {"b@thornvale.example pw matrix=1,2", "matrix needs three words"},
        {"b@thornvale.example pw matrix=1,,2", "matrix needs three words"},
        {"b@thornvale.example pw characters=Bad-Name", "bad name in characters"},
        {"b@thornvale.example pw characters=ABCDEFGHIJKLMNOPQRST", "bad name in characters"},
        {"b@thornvale.example pw game-accounts=a,b,c,d,e,f,g,h,i", "bad list for game-accounts"},
        {"b@thornvale.example pw summaries=0600,-,ABC", "a summary is hex"},
        {"b@thornvale.example pw summaries=0g", "a summary is hex"},
        {"b@thornvale.example pw summaries=" + std::string(130, '0'), "a summary is hex"},
        {"b@thornvale.example pw characters=A,B summaries=00,00,00", "more summaries or statuses"},
        {"b@thornvale.example pw statuses=107,0", "more summaries or statuses"},
        {"b@thornvale.example pw statuses=x", "bad number for statuses"},
        {"b@thornvale.example pw items=1", "id:count pairs"},
        {"b@thornvale.example pw items=1:65536", "id:count pairs"},
        {"b@thornvale.example pw items=65536:1", "id:count pairs"},
        {"b@thornvale.example", "no password"},
        {"b@thornvale.example " + std::string(101, 'p'), "no password"},
        {"no-at-sign pw", "bad e-mail"},
        {"@thornvale.example pw", "bad e-mail"},
        {std::string(60, 'b') + "@x.ex pw", "bad e-mail"},
        {"b@thornvale.example p\x01w", "not printable"},
        {"b@thornvale.example p\xC3\xA9w", "not printable"},
        {"b@thornvale.example pw result=1" + std::string(600, ' '), "line too long"},
        {"A@Thornvale.example pw2", "named before"},
        {"Player@Thornvale.example pw", "built in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        std::vector<SbScriptedAccount> accounts;
        std::string error;
        EXPECT_FALSE(SbAccountsParse(good + "# note\n" + c.line + "\n" + good, &accounts, &error));
        EXPECT_TRUE(accounts.empty());
        // rfind with position 0 looks only at the start of the string, so this is a "begins with"
        // test.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
    // More accounts than the sandbox takes.
    std::string many;
    // The bound is inclusive to make one account too many: with a maximum of 32, i runs from 0 to
    // 32 and the 33rd line is the one refused. The message below spells out both numbers, so it
    // has to follow a change of the constant.
    for (u32 i = 0; i <= SB_ACCOUNTS_MAX; ++i)
        many += "a" + std::to_string(i) + "@thornvale.example pw\n";
    std::vector<SbScriptedAccount> accounts;
    std::string error;
    EXPECT_FALSE(SbAccountsParse(many, &accounts, &error));
    EXPECT_EQ(error, "line 33: more than 32 accounts");
}

// The character-select keys: summaries and statuses per character in order (the characters
// named before or after them), the account's items, renames used, account status and unlocks; the road
// account's one character carries a version-6 summary.
TEST(SbAccountsFile, CharacterSelectKeys) {
    // The first line names its summaries before its characters, so the two can be matched only
    // once the whole line is read.
    const std::string text =
        "three@thornvale.example pw summaries=0600AB,-,030001 characters=Ada,Bryn,Cato statuses=0,107 "
        "items=1:2,89:1 renames-used=1 account-status=0x30 unlocks=0x9\n"
        "road@thornvale.example pw items=-\n";
    std::vector<SbScriptedAccount> accounts;
    std::string error;
    ASSERT_TRUE(SbAccountsParse(text, &accounts, &error)) << error;
    ASSERT_EQ(accounts.size(), 2u);
    const SbLoginAccount& three = accounts[0].login;
    ASSERT_EQ(three.characters.size(), 3u);
    // Each pair of hex digits is one byte. The length is given because the second byte is 0, where
    // a plain literal would end.
    EXPECT_EQ(three.characters[0].summary, std::string("\x06\x00\xAB", 3));
    EXPECT_EQ(three.characters[1].summary, "");
    EXPECT_EQ(three.characters[2].summary, std::string("\x03\x00\x01", 3));
    EXPECT_EQ(three.characters[0].value, 0u);
    EXPECT_EQ(three.characters[1].value, 107u);
    // Two statuses were given for three characters; the one left over gets 0.
    EXPECT_EQ(three.characters[2].value, 0u);
    // An item is packed into one word, count in the high 16 bits and id in the low: 1:2 becomes
    // 0x20001 and 89:1 becomes 0x10059. This is why neither half may reach 65536.
    EXPECT_EQ(three.items, (std::vector<u32>{2u << 16 | 1, 1u << 16 | 89}));
    // The renames-used key lands in the field second, and unlocks in unlockA.
    EXPECT_EQ(three.second, 1u);
    EXPECT_EQ(three.accountStatus, 0x30u);
    EXPECT_EQ(three.unlockA, 9u);

    const SbLoginAccount& road = accounts[1].login;
    EXPECT_TRUE(road.items.empty());
    EXPECT_EQ(road.unlockA, 0u);
    ASSERT_EQ(road.characters.size(), 1u);
    // No key named a character or a summary here, so this is the default character's own summary,
    // with its version in the first two bytes, low byte first.
    const std::string& blob = road.characters[0].summary;
    ASSERT_EQ(blob.size(), 37u);  // version 6 without items
    EXPECT_EQ(LoadLe16(blob.data()), 6u);
    EXPECT_EQ(blob[32], 0);
    SbAccountsWipe(&accounts);
}

TEST(SbAccountsFile, FilesAreReadWithinTheirSize) {
    TestSupport::TempDir dir;
    std::vector<SbScriptedAccount> accounts;
    std::string error;
    // A fault of the file as a whole has no line to name, so the message comes without the "line
    // N: " prefix.
    EXPECT_FALSE(SbAccountsLoad((dir.Path() + "/missing").c_str(), &accounts, &error));
    EXPECT_EQ(error, "cannot be read");

    const std::string path = dir.Path() + "/accounts";
    std::string big = "a@thornvale.example pw\n";
    // The first line alone would parse; the filler pushes the file past the limit by that line's
    // length. The filler is also an overlong line, so the "larger than" message shows that the
    // size is judged before the lines are.
    big += std::string(SB_ACCOUNTS_FILE_MAX, '#');
    TestSupport::WriteFile(path, big);
    EXPECT_FALSE(SbAccountsLoad(path.c_str(), &accounts, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos);
    EXPECT_TRUE(accounts.empty());

    // The same path, vector and error string are used again, so an earlier refusal must not spoil
    // a later load.
    TestSupport::WriteFile(path, "a@thornvale.example pw result=8\n");
    ASSERT_TRUE(SbAccountsLoad(path.c_str(), &accounts, &error)) << error;
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].login.result, 8u);
}

}  // namespace

}  // namespace SbAccountsFileTests

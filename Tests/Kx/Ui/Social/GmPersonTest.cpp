// Person notices: one notice per character name (whatever its letter case) and report kind
// within the notice's 2 s, each freed at the first update at which its time has run out, and the
// reports without names or state logged and ignored.
#include <gtest/gtest.h>

#include "Kx/Ui/Social/GmPerson.h"

namespace {

class PersonTest : public ::testing::Test {
protected:
    PersonTest() { PersonCreate(); }
    ~PersonTest() override { PersonDestroy(); }
};

}  // namespace

TEST_F(PersonTest, ReportsAboutOneCharacterAndKindMakeOneNotice) {
    PersonNoteFriendType0(u"Ann", u"Rowan Ash");
    PersonNoteGuildMemberType0(u"Ann of the Hall", u"rowan ash");  // letter case does not matter
    PersonNoteFriendType1(u"Ann", u"Rowan Ash");                   // another kind: another notice
    PersonNoteFriendType0(u"Bram", u"Wren");
    const std::vector<PersonNotice> notices = PersonGetNotices();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].type, 0u);
    EXPECT_EQ(notices[0].characterName, u"Rowan Ash");
    EXPECT_EQ(notices[0].friendName, u"Ann");
    EXPECT_EQ(notices[0].guildMemberName, u"Ann of the Hall");
    EXPECT_EQ(notices[1].type, 1u);
    EXPECT_EQ(notices[2].characterName, u"Wren");
}

TEST_F(PersonTest, NoticesGoAtTheFirstUpdateAfterTheirTime) {
    PersonNoteFriendType0(u"Ann", u"Rowan Ash");
    PersonUpdate(1.5f);
    PersonNoteGuildMemberType1(u"Cato", u"Wren");
    ASSERT_EQ(PersonGetNotices().size(), 2u);
    PersonUpdate(0.5f);  // exactly due
    ASSERT_EQ(PersonGetNotices().size(), 1u);
    EXPECT_EQ(PersonGetNotices()[0].characterName, u"Wren");
    PersonUpdate(60.0f);  // any elapsed time
    EXPECT_TRUE(PersonGetNotices().empty());
    // A report after the notice went makes a new one with its full time.
    PersonNoteFriendType0(u"Ann", u"Rowan Ash");
    EXPECT_EQ(PersonGetNotices()[0].secondsUntilDispatch, PERSON_NOTICE_SECONDS);
    PersonReset();
    EXPECT_TRUE(PersonGetNotices().empty());
}

TEST_F(PersonTest, ReportsWithoutNamesOrStateAreIgnored) {
    PersonNoteFriendType0(nullptr, u"Rowan Ash");
    PersonNoteFriendType1(u"Ann", nullptr);
    PersonNoteGuildMemberType0(u"Ann", u"");
    EXPECT_TRUE(PersonGetNotices().empty());
    PersonDestroy();
    PersonNoteFriendType0(u"Ann", u"Rowan Ash");
    PersonUpdate(3);
    EXPECT_TRUE(PersonGetNotices().empty());
    PersonCreate();
}

// Time and key texts decoded through the real string files, in English and French, and key
// names under another keyboard layout.
#include <cstdlib>
#include <ctime>

#include "Base/Os/Linux/OsKeyChar.h"
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Os/Linux/OsTimeConv.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Tests/Engine/Text/TextTestUtil.h"

namespace {

constexpr u32 ENGLISH = 0;
constexpr u32 FRENCH = 2;
// Letter key codes follow each other from KEY_A, and Q is 16 after A.
constexpr u32 KEY_LETTER_Q = KEY_A + 16;

// Runs each test in UTC with the string files loaded, and afterwards restores the process-wide
// time zone and keyboard layout, so that later tests don't inherit them.
class ConstTimeKeyTest : public TextFilesTest {
protected:
    void SetUp() override {
        TextFilesTest::SetUp();
        const char* tz = getenv("TZ");
        // The value is copied because setenv below may invalidate the pointer from getenv.
        m_tz = tz ? tz : "";
        // Tells an unset TZ from an empty one; both leave m_tz empty, but TearDown must remove the
        // first and restore the second.
        m_hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        OsKeySetLayout(nullptr);
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library takes up the changed TZ only here.
        tzset();
        TextFilesTest::TearDown();
    }
    std::string In(u32 language, const char16_t* coded) { return Narrow(DecodeIn(language, coded)); }

    // A file time of a UTC date.
    static u64 At(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second) {
        OsDateTime d = {year, month, day, 0, hour, minute, second};
        return OsTimeFromDate(&d);
    }

    std::string m_tz;
    bool m_hadTz = false;
};

TEST_F(ConstTimeKeyTest, DatesAndClocks) {
    // Years are numbers like any other, with the language's thousands separator.
    const u64 t = At(2001, 6, 4, 13, 5, 9);  // a Monday
    // All coded texts are made before the first is decoded, so each must outlive the later format
    // calls. 3725 seconds are 1 h 2 min 5 s; 125 seconds have no hour part and give "02:05".
    // Midnight reads as 12 on the AM/PM clock, and elapsed time drops the 5 seconds after 3 days.
    struct Case {
        const char16_t* coded;
        const char* english;
        const char* french;
    } cases[] = {
        {ConstTimeFormatDate(t), "Monday, June 4, 2,001", "lundi 4 juin 2.001"},
        {ConstTimeFormatClock(t, CONST_CLOCK_AM_PM), "1:05 PM", "1:05 PM"},
        {ConstTimeFormatClock(t, CONST_CLOCK_24_HOUR | CONST_CLOCK_TWO_DIGIT_HOUR), "13:05", "13:05"},
        {ConstTimeFormatClock(At(2001, 6, 4, 0, 7, 0), CONST_CLOCK_AM_PM | CONST_CLOCK_TWO_DIGIT_HOUR), "12:07 AM",
         "12:07 AM"},
        {ConstTimeFormatClock(At(2001, 6, 4, 9, 30, 0), CONST_CLOCK_UNIVERSAL), "9:30", "9:30"},
        {ConstTimeFormatHms(3725), "01:02:05", "01:02:05"},
        {ConstTimeFormatHms(125), "02:05", "02:05"},
        {ConstTimeFormatText(t, true), "6/4/2,001", "4/6/2.001"},
        {ConstTimeFormatHoursMinutes(3725), "1 h 2 min", "1 h 2 min"},
        {ConstTimeFormatElapsed(3 * 86400 + 5), "3 day(s)", "3 jour(s)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(In(ENGLISH, c.coded), c.english);
        EXPECT_EQ(In(FRENCH, c.coded), c.french);
    }
}

TEST_F(ConstTimeKeyTest, KeyAndActionNames) {
    // Mouse buttons are numbered from 1 in the text, so base + 3 is button 4. Code 140 belongs to
    // no set or group here and is named by its own number.
    struct Case {
        u32 key;
        const char* english;
        const char* french;
    } cases[] = {
        {KEY_LETTER_Q, "Q", "Q"},  // the US layout's character
        {KEY_SLASH, "/", "/"},
        {(KEY_F1 + 4), "F5", "F5"},
        {KEY_ENTER, "Enter", "Entrée"},
        {KEY_SPACE, "Space", "Espace"},  // the space is not a printable name
        {KEY_NUMPAD_0 + 5, "Numpad 5", "Pavé num. 5"},
        {KEY_NUMPAD_ADD, "Numpad +", "Pavé num. +"},  // numpad keys are named, not typed
        {KEY_MOUSE_BASE + 3, "Mouse Button 4", "Bouton de souris 4"},
        {240, "Command 4 of group 2", "Commande 4 du groupe 2"},
        {293, "Command 8 of group 7", "Commande 8 du groupe 7"},
        {130, "Set 1 command 2", "Commande 2 de l'ensemble 1"},
        {199, "Set 5 command 10", "Commande 10 de l'ensemble 5"},
        {140, "Command 140", "Commande 140"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(In(ENGLISH, ConstKeyGetName(c.key)), c.english) << c.key;
        EXPECT_EQ(In(FRENCH, ConstKeyGetName(c.key)), c.french) << c.key;
    }
    EXPECT_EQ(In(ENGLISH, ConstKeyGetActionName(240)), "Command 4 of group 2");
}

// An AZERTY layout: the US Q position types A, the US A position Q, and the digit row types
// accented letters and signs.
u32 Azerty(u32 scan, bool extended) {
    // The cases are scan codes, that is, positions: 0x10 is the US Q, 0x03 the digit 2 and 0x27
    // the semicolon. Other positions keep their US character.
    switch (scan) {
        case 0x10: return 'A';
        case 0x1E: return 'Q';
        case 0x11: return 'Z';
        case 0x2C: return 'W';
        case 0x03: return 0xE9;  // é
        case 0x27: return 'M';
        default: return OsKeyUsLayoutChar(scan, extended);
    }
}

TEST_F(ConstTimeKeyTest, KeyNamesFollowTheLayout) {
    OsKeySetLayout(Azerty);
    // KEY_LETTER_Q stands for a position, not a character, so under this layout it types A.
    EXPECT_EQ(OsKeyGetChar(KEY_LETTER_Q), (u32)'A');
    EXPECT_EQ(In(ENGLISH, ConstKeyGetName(KEY_LETTER_Q)), "A");
    EXPECT_EQ(In(FRENCH, ConstKeyGetName(KEY_A)), "Q");
    EXPECT_EQ(In(FRENCH, ConstKeyGetName(KEY_0 + 2)), "é");
    EXPECT_EQ(In(FRENCH, ConstKeyGetName(KEY_SEMICOLON)), "M");
    // Enter has no printable character, so its name still comes from the language's texts.
    EXPECT_EQ(In(FRENCH, ConstKeyGetName(KEY_ENTER)), "Entrée");
}

TEST(OsKeyChar, UsLayoutWithoutALayoutProcedure) {
    // This test doesn't use the fixture, so it clears the layout itself.
    OsKeySetLayout(nullptr);
    struct Case {
        u32 key, c;
    } cases[] = {{KEY_A, 'A'}, {KEY_Z, 'Z'}, {KEY_0, '0'}, {KEY_0 + 9, '9'}, {KEY_QUOTE, '\''},
                 {KEY_BACKSLASH, '\\'}, {KEY_GRAVE, '`'}, {KEY_SPACE, ' '}, {KEY_F1, 0}, {KEY_ENTER, 0},
                 {KEY_DELETE, 0}, {KEY_NUMPAD_0, 0}, {KEY_UNKNOWN, 0}, {500, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(OsKeyGetChar(c.key), c.c) << c.key;
}

}  // namespace

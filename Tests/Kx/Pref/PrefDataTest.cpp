// The account and character records: hand-made records of every older version, upgraded and
// read; the bounds of every section; and random preferences that survive a send and an apply.
#include <random>

#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/PrefHooksRecorder.h"

using PrefTest::Apply;
using PrefTest::Bytes;
using PrefTest::ExpectWindow;
using PrefTest::Record;

namespace {

constexpr u32 ACCT = PREF_LOCATION_ACCT;
constexpr u32 CHAR = PREF_LOCATION_CHAR;

class PrefDataTest : public PrefTest::Fixture {};

}  // namespace

// Version 1: sections without lengths; 'f' is one u16 of flags.
TEST_F(PrefDataTest, AccountVersion1) {
    Bytes b;
    b.U16(1);                // version 1
    b.Tag('f').U16(0x0028);  // a = keys 3 and 5 set, 6 clear: present 3..6, on = 3, 5 and 6
    b.Tag('k').U8(2);        // two key bindings
    b.U8(0).U8(50);          //   key 0 -> 50
    b.U8(116).U8(7);         //   key 116 -> 7
    Apply(ACCT, b);
    EXPECT_EQ(PrefGetFlag(23), 1u);  // key 3 on (default 1)
    EXPECT_EQ(PrefGetFlag(47), 0u);  // key 4 off (default 1)
    EXPECT_EQ(PrefGetFlag(22), 1u);  // key 5 on (default 0)
    EXPECT_EQ(PrefGetFlag(48), 1u);  // key 6 is a character boolean: untouched
    EXPECT_EQ(PrefGetKeys()[0], 50u);
    EXPECT_EQ(PrefGetKeys()[116], 7u);
    EXPECT_EQ(PrefGetKeys()[1], PrefModules().keyDefaults()[1]);
}

// Version 2: 'f' is {u16 present, u16 on}.
TEST_F(PrefDataTest, AccountVersion2) {
    Bytes b;
    b.U16(2);                        // version 2
    b.Tag('f').U16(0x0018).U16(0x0010);  // present keys 3 and 4; on: key 4
    b.Tag('k').U8(1).U8(5).U8(9);    // key 5 -> 9
    Apply(ACCT, b);
    EXPECT_EQ(PrefGetFlag(23), 0u);
    EXPECT_EQ(PrefGetFlag(47), 1u);
    EXPECT_EQ(PrefGetKeys()[5], 9u);
}

// Version 3: 'f' with its byte count, one string, windows; still no section lengths. Windows
// numbered 44 to 72 arrive hidden.
TEST_F(PrefDataTest, AccountVersion3) {
    Bytes b;
    b.U16(3);                                      // version 3
    b.Tag('f').U8(2).U8(0x00).U8(0x02).U8(0).U8(0);  // B 2; present key 9 (boolean 21); on: none
    b.Tag('k').U8(0);                              // no key bindings
    b.Tag('s').Text(u"abc");                       // SlotOrder, c = 4
    b.Tag('w').U8(8);                              // B 8
    b.U8(0).U8(0).U8(0x80).U8(0);                  // bitmap: key 23 (window 44)
    b.U8(0).U8(0x10).U8(0).U8(0);                  //         key 44 (window 3)
    b.U8(0x63).U8(10).U8(100).U8(0xFB).U8(50);     // key 23: visible, left anchor, byte forms;
                                                   //   x 10 width 100, y -5, h 50
    b.U8(0x01).U16(300).U16(400).U16(20).U16(30);  // key 44: visible, 16-bit forms
    Apply(ACCT, b);
    EXPECT_EQ(PrefGetFlag(21), 0u);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"abc");
    ExpectWindow(44, PREF_WINDOW_ANCHOR_LEFT, 10, -5, 110, 55);  // visible bit cleared
    ExpectWindow(3, PREF_WINDOW_VISIBLE, 300, 20, 100, 10);
}

// Versions 4 to 7 differ only in the windows reset after reading.
TEST_F(PrefDataTest, AccountVersions4To7ResetTheirWindows) {
    struct Case {
        u32 version;
        std::vector<u32> reset;
    };
    const Case cases[] = {{4, {18, 56}}, {5, {7}}, {6, {73}}, {7, {55}}, {8, {}}};
    const u32 windows[] = {7, 73, 55, 56, 18, 19};  // keys 0, 16, 17, 39, 57, 59
    for (const Case& c : cases) {
        PrefTest::Reload();
        Bytes w;
        w.U8(8);                                      // B 8
        w.U8(0x01).U8(0).U8(0x03).U8(0);              // keys 0, 16, 17
        w.U8(0x80).U8(0).U8(0).U8(0x0A);              // keys 39, 57, 59
        for (int i = 0; i < 6; ++i)
            w.U8(0x60).U8(1).U8(2).U8(3).U8(4);       // hidden, byte forms: a 1, c 1, b 3, d 1
        Bytes b;
        b.U16(c.version).Section('w', w);
        Apply(ACCT, b);
        for (u32 window : windows) {
            const bool reset = std::find(c.reset.begin(), c.reset.end(), window) != c.reset.end();
            if (reset)
                EXPECT_TRUE(PrefIsWindowDefault(window)) << c.version << " window " << window;
            else
                ExpectWindow(window, 0, 1, 3, 1, 1);
        }
    }
}

// Character version 2: one flags byte and key pairs; bits 0..2 become keys 3..5, which no
// character boolean has, so only the acceptance of the record shows.
TEST_F(PrefDataTest, CharacterVersions) {
    const std::string before = Record(CHAR);
    Bytes v2;
    v2.U16(2).U8(0x07).U8(1).U8(2);  // version 2, flags byte, one key pair
    Apply(CHAR, v2);
    EXPECT_EQ(Record(CHAR), before);

    Bytes v3;
    v3.U16(3);                 // version 3, no lengths
    v3.Tag('f').U16(0x00C0);   // keys 6 and 7 present and on (booleans 48 and 49)
    v3.Tag('k').U8(1).U8(3).U8(4);
    Apply(CHAR, v3);
    EXPECT_EQ(PrefGetFlag(48), 1u);
    EXPECT_EQ(PrefGetFlag(49), 1u);
    EXPECT_EQ(PrefGetKeys()[3], PrefModules().keyDefaults()[3]);  // a character record sets no keys

    Bytes v4;
    v4.U16(4);                              // version 4, no lengths
    v4.Tag('f').U16(0x0440).U16(0x0400);    // present keys 6 and 10; on: key 10
    v4.Tag('k').U8(1).U8(3).U8(4);          // checked and dropped
    v4.Tag('w').U8(4).U8(0x01).U8(0).U8(0).U8(0).U8(0x60).U8(1).U8(2).U8(3).U8(4);  // dropped
    PrefSetFlagNoDirty(13, 0);
    Apply(CHAR, v4);
    EXPECT_EQ(PrefGetFlag(48), 0u);
    EXPECT_EQ(PrefGetFlag(13), 1u);

    Bytes bad;
    bad.U16(4).Tag('f').U16(0x0040).U16(0).Tag('x');  // an unknown tag fails the upgrade
    Apply(CHAR, bad);
    EXPECT_EQ(PrefGetFlag(48), 0u);
    for (u32 version : {0u, 1u, 6u}) {  // cannot be upgraded, or newer than this client
        Bytes b;
        b.U16(version).Section('f', Bytes().U8(4).U16(0x0040).U16(0).U16(0x0040).U16(0));
        Apply(CHAR, b);
        EXPECT_EQ(PrefGetFlag(48), 0u) << version;
    }
}

// Sections: unknown tags skipped by length; a section that does not fit ends the reading
// with what came before applied; an only-version record changes nothing.
TEST_F(PrefDataTest, SectionBounds) {
    const std::string clean = Record(ACCT);
    Apply(ACCT, Bytes().U16(8));
    EXPECT_EQ(Record(ACCT), clean);

    Bytes b;
    b.U16(8).Section('z', Bytes().U8(1).U8(2).U8(3));              // unknown, skipped
    b.Section('f', Bytes().U8(4).U8(0x08).U8(0).U8(0).U8(0).U8(0x08).U8(0).U8(0).U8(0));  // key 3 on
    b.Section('f', Bytes().U8(16).U8(0xFF));                        // B 16 in 2 bytes: fails
    b.Section('s', Bytes().Text(u"never"));
    PrefSetFlagNoDirty(23, 0);
    Apply(ACCT, b);
    EXPECT_EQ(PrefGetFlag(23), 1u);
    EXPECT_EQ(PrefGetString(PREF_STRING_SLOT_ORDER)[0], 0);

    // A body longer than the record, a string cut off, keys out of range: bounded, no change.
    Apply(ACCT, Bytes().U16(8).Tag('s').U16(40).Text(u"x"));
    Apply(ACCT, Bytes().U16(8).Section('s', Bytes().U8(200).U16('y')));
    EXPECT_EQ(PrefGetString(PREF_STRING_SLOT_ORDER)[0], 0);
    Apply(ACCT, Bytes().U16(8).Section('K', Bytes().U16(2).U16(4).U16(44).U16(117).U16(1)));
    EXPECT_EQ(PrefGetKeys()[4], 44u);  // the entries before the bad index are kept
    // Upgrade steps are bounded too: a version-1 'k' that promises more pairs than follow.
    Apply(ACCT, Bytes().U16(1).Tag('k').U8(9).U8(0).U8(1));
    EXPECT_EQ(PrefGetKeys()[0], PrefModules().keyDefaults()[0]);
    Apply(ACCT, Bytes().U16(3).Tag('w').U8(4).U8(1).U8(0).U8(0).U8(0).U8(0x01).U16(1));
}

// A string of 255 characters does not fit the length byte: it is cut to 254.
TEST_F(PrefDataTest, LongStringsAreCut) {
    const std::u16string text(300, u'q');
    PrefSetStringNoDirty(PREF_STRING_SLOT_ORDER, text.substr(0, 255).c_str());
    const std::string record = Record(ACCT);
    PrefResetServerPrefs();
    PrefDataApply(ACCT, (u32)record.size(), record.data());
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), text.substr(0, 254));
}

// Width codes: 0..15 take 4 bits, ..255 8, ..32,767 16, and from 32,768 on 32 bits. Windows
// near the origin take the byte form.
TEST_F(PrefDataTest, CompactForms) {
    // Every account number 0 (4 bits each, 6 with the code) but the vote: 54 bits and the vote.
    for (u32 pref = 0; pref < PREF_VALUES; ++pref)
        if (s_valueInfo[pref].location == ACCT)
            PrefSetValueFromStored(pref, 0, false);
    auto size = [](u32 vote) {
        PrefStoreValue(PREF_VALUE_VOTE, vote, false);
        return Record(ACCT).size();
    };
    const size_t zero = size(0);            // 60 bits: 8 bytes
    EXPECT_EQ(size(15), zero);              // 60
    EXPECT_EQ(size(255), zero);             // 64
    EXPECT_EQ(size(32767), zero + 1);       // 72
    EXPECT_EQ(size(32768), zero + 3);       // 88: 32 bits, not 16
    EXPECT_EQ(size(40000), zero + 3);

    auto windowSize = [](f32 x) {
        const PrefWindow w = {PREF_WINDOW_VISIBLE, x, 10, 100, 20};
        PrefSetWindowNoDirty(0, &w);
        return Record(ACCT).size();
    };
    const size_t wide = windowSize(300);
    EXPECT_EQ(windowSize(-10) + 2, wide);
    const std::string record = Record(ACCT);
    PrefResetServerPrefs();
    PrefDataApply(ACCT, (u32)record.size(), record.data());
    ExpectWindow(0, PREF_WINDOW_VISIBLE, -10, 10, 100, 20);
}

// Random account and character preferences survive a send and an apply, through the upload
// and the character store.
TEST_F(PrefDataTest, RandomPreferencesSurviveSendThenApply) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 20; ++round) {
        PrefTest::Reload();
        for (u32 pref = 0; pref < PREF_FLAGS; ++pref)
            if (s_flagInfo[pref].location != PREF_LOCATION_LOCAL)
                PrefSetFlagNoDirty(pref, rng() % 2);
        for (u32 pref = 0; pref < PREF_VALUES; ++pref) {
            if (s_valueInfo[pref].location != ACCT)
                continue;
            const u32 pick = rng();
            if (s_valueInfo[pref].getMappingProc) {
                const u32(*table)[2];
                u32 count;
                s_valueInfo[pref].getMappingProc(pref, &table, &count);
                PrefStoreValue(pref, table[pick % count][0], false);
            } else {
                PrefStoreValue(pref, pref == PREF_VALUE_CLOCK_MODE ? pick % 3 : pick >> (pick % 32), false);
            }
        }
        u32 keys[PREF_KEYS];
        for (u32& k : keys)
            k = rng() % 3 ? rng() % 0x10000 : 0;
        PrefSetKeysNoDirty(keys);
        for (u32 pref = 0; pref < PREF_WINDOWS; ++pref) {
            // Stored as offsets and extents that are never negative: built from those.
            const u32 flags = rng() % 64 & ~PREF_WINDOW_PLACED;
            const f32 e = (f32)(rng() % 2000) - 300, f = (f32)(rng() % 700);
            const f32 g = (f32)(rng() % 900) - 100, h = (f32)(rng() % 500);
            PrefWindow w = {flags, 0, 0, 0, 0};
            if (flags & PREF_WINDOW_ANCHOR_LEFT)
                w.a = e, w.c = e + f;
            else if (flags & PREF_WINDOW_ANCHOR_RIGHT)
                w.c = e, w.a = e + f;
            else
                w.a = e, w.c = f - e;
            if (flags & PREF_WINDOW_ANCHOR_TOP)
                w.b = g, w.d = g + h;
            else if (flags & PREF_WINDOW_ANCHOR_BOTTOM)
                w.d = g, w.b = g + h;
            else
                w.b = g, w.d = h - g;
            PrefSetWindowNoDirty(pref, &w);
        }
        std::u16string slot;
        for (u32 i = rng() % 40; i--;)
            slot += (char16_t)(u'A' + rng() % 26);
        PrefSetStringNoDirty(PREF_STRING_SLOT_ORDER, slot.c_str());

        const std::string acct = Record(ACCT), chr = Record(CHAR);
        ASSERT_LE(acct.size(), PREF_ACCT_MAX_BYTES);
        TestSupport::PrefHooksRecorder hooks;
        EXPECT_TRUE(PrefDataSend(ACCT));
        PrefDataSend(CHAR);
        ASSERT_EQ(hooks.uploads.size(), 1u);
        ASSERT_EQ(hooks.charStores.size(), 1u);
        EXPECT_EQ(hooks.uploads[0].bytes, acct);
        EXPECT_EQ(hooks.charStores[0].bytes, chr);
        PrefResetServerPrefs();
        PrefApplyAccountData((u32)acct.size(), acct.data());
        PrefApplyCharData((u32)chr.size(), chr.data());
        EXPECT_EQ(Record(ACCT), acct) << round;
        EXPECT_EQ(Record(CHAR), chr) << round;
        u32 remapped[KEY_REMAP_COUNT];
        FrameGetKeyRemap(KEY_REMAP_COUNT, remapped);
        EXPECT_EQ(memcmp(remapped, keys, sizeof(keys)), 0);
    }
}

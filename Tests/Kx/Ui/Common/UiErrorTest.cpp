// The error boxes: result codes to texts against the code, kind and sub-code tables written out
// as they are documented (parsed here, not taken from the code), records read within their
// size, and the boxes walked through the frame system's notifications.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Services/Url.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Tests/Support/UiWindowFixture.h"

namespace UiErrorTests {

namespace {

using Coded = std::u16string;

// Copies the characters up to the terminator into an owned string, so the checks compare contents
// and not pointers. A null pointer gives the empty string.
Coded C(const char16_t* s) {
    return s ? Coded(s, s + std::char_traits<char16_t>::length(s)) : Coded();
}

// A button caption as the message box receives it: a coded text, named here by its id.
std::string CaptionId(uintptr_t wparam) {
    const auto* coded = reinterpret_cast<const char16_t*>(wparam);
    // Only captions 23 and 24 are recognised. Anything else, null included, becomes "?", which
    // then shows up as a mismatch in the recorded calls.
    for (u32 id : {23u, 24u})
        if (coded && C(coded) == C(TextEncodeId(id)))
            return std::to_string(id);
    return "?";
}

// Argument tags for TextEncode, each followed by its value: the SEG tags take a text that is
// already coded, the LIT tags plain characters, NUM1 a number. A list of arguments ends with 0u.
constexpr u32 SEG1 = 10, SEG2 = 11, SEG3 = 12, LIT1 = 7, LIT2 = 8, NUM1 = 1;

// "a, b -> t; c -> u; d-e -> f-g" lines of the documented tables.
struct Row {
    // The range includes both ends, and text belongs to first. A single code has first equal to
    // last.
    u32 first, last, text;
};
// Splits at semicolons, then at the arrow, then at commas. "1022, 1131 -> 38529; 1023-1032 ->
// 39401" gives the rows {1022, 1022, 38529}, {1131, 1131, 38529} and {1023, 1032, 39401}. Every
// entry needs an arrow with a number behind it, since std::stoul throws when it finds no digits.
std::vector<Row> ParseTable(const std::string& table) {
    std::vector<Row> rows;
    size_t at = 0;
    while (at < table.size()) {
        size_t end = table.find(';', at);
        // The last entry has no semicolon, so it runs to the end of the table. The step past it
        // then ends the loop.
        if (end == std::string::npos)
            end = table.size();
        const std::string entry = table.substr(at, end - at);
        const size_t arrow = entry.find("->");
        const u32 text = (u32)std::stoul(entry.substr(arrow + 2));
        std::string codes = entry.substr(0, arrow);
        for (size_t p = 0; p < codes.size();) {
            size_t comma = codes.find_first_of(",", p);
            if (comma == std::string::npos)
                comma = codes.size();
            std::string item = codes.substr(p, comma - p);
            // A piece without a digit, such as stray blanks, makes no row.
            if (item.find_first_of("0123456789") != std::string::npos) {
                const size_t dash = item.find('-');
                // std::stoul skips leading blanks and stops at the dash, so "1001-1008" gives 1001
                // here and the part behind the dash gives 1008.
                const u32 a = (u32)std::stoul(item);
                const u32 b = dash == std::string::npos ? a : (u32)std::stoul(item.substr(dash + 1));
                rows.push_back({a, b, text});
            }
            p = comma + 1;
        }
        at = end + 1;
    }
    return rows;
}

NetAddress Address(u32 a, u32 b, u32 c, u32 d, u16 port) {
    NetAddress addr{};
    addr.family = 2;
    addr.port = htons(port);
    addr.addr = htonl((a << 24) | (b << 16) | (c << 8) | d);
    return addr;
}

// A literal run as the text module carries it.
Coded Literal(const std::u16string& s) {
    // Builds the marker, the characters and the terminator. Square brackets and backslashes get a
    // backslash in front, so "[b]x" is carried as "\[b\]x" and its brackets are not taken for
    // markup.
    Coded out(1, CONCAT_LITERAL);
    for (char16_t ch : s) {
        if (ch == u'[' || ch == u']' || ch == u'\\')
            out += u'\\';
        out += ch;
    }
    out += TERM_INTERMEDIATE;
    return out;
}
// The literal run alone as a coded string.
const char16_t* Lit(const std::u16string& s) {
    // The static list keeps the string after the call returns, so the pointer can be handed to
    // TextEncode or held by a lambda that runs later, as withAddr does.
    static std::vector<Coded> keep;
    keep.push_back(Literal(s));
    return keep.back().c_str();
}

// State shared between the tests and the plain functions that serve as frame procedures and module
// hooks, which cannot reach the fixture's members. They get at it through E(), and SetUp puts it
// back to its defaults before each test.
struct Env {
    bool redirect = false;
    NetAddress redirectAddr{};
    std::vector<std::string> calls;  // the dialogs' messages, notifications, pages opened
    // Makes ParentProc destroy the box from inside the notification the box is still sending.
    bool parentDestroysBox = false;
};
Env& E() {
    static Env env;
    return env;
}

// The game dialog stands in for its class: it records what it is told.
i32 DialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Logs the creation style, a bare "dialog text" for message 72, and number and value for the
    // other messages from FRAME_MSG_EX on. The order of the log is the order of arrival, which the
    // box tests compare exactly. Each message still goes on to FrameDefProc.
    if (hdr.msgId == FRAME_MSG_CREATE)
        E().calls.push_back("dialog style " + std::to_string(hdr.style));
    // For messages 73 to 78 the value is a pointer to a caption, which differs from run to run, so
    // the log gets the caption's id instead. Message 72 is left to its own branch below.
    if (hdr.msgId >= FRAME_MSG_EX && hdr.msgId != 72)
        E().calls.push_back("dialog " + std::to_string(hdr.msgId) + " " +
                            (hdr.msgId >= 73 && hdr.msgId <= 78 ? CaptionId(wparam) : std::to_string(wparam)));
    if (hdr.msgId == 72)
        E().calls.push_back("dialog text");
    return FrameDefProc(hdr, wparam, lparam);
}

i32 ParentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The page requests come as a broadcast, so the parent has to register for them before a link
    // is followed.
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameRegisterBroadcast(hdr.frameId, UI_MSG_OPEN_URL);
    // Answered here with 1 and not passed on to FrameDefProc.
    if (hdr.msgId == UI_MSG_OPEN_URL) {
        E().calls.push_back(std::string("url ") + reinterpret_cast<const char*>(wparam));
        return 1;
    }
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
        // Lower notification ids are left out of the log; the boxes under test report with 6 and
        // 7.
        if (n->notifyId >= 6) {
            // Logged before the destruction below, so the entry is there in both variants of the
            // test.
            E().calls.push_back("parent " + std::to_string(n->notifyId));
            if (E().parentDestroysBox)
                FrameDestroy(n->childFrameId);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiErrorTest : public UiWindowFixture {
protected:
    void SetUp() override {
        // Clears what the previous test left behind, above all the recorded calls and the redirect
        // switch.
        E() = Env{};
        UiModuleProcs& p = Procs();
        // The address is written even when the answer is false. The code 7 test relies on this:
        // with redirect off, the leftover address must not appear in the text.
        p.missionGetRedirectAddress = [](NetAddress* out) {
            *out = E().redirectAddr;
            return E().redirect;
        };
        // The message box inside a box becomes the recorder, while the dialog of the reauth box
        // gets the default procedure and so logs nothing.
        p.msgBoxProc = DialogProc;
        p.authDialogProc = FrameDefProc;
        SetRootProc(ParentProc);
        UiWindowFixture::SetUp();
        GcSetLoginTerritory(2);  // in the fixture's context, which takes the session with it
        m_parent = Root();
    }

    // Passes the record's exact byte count, so a test cuts a record short just by resizing the
    // vector. The text is copied out before it is compared.
    Coded Result(u32 kind, const std::vector<u8>& record, u32* code) {
        return C(UiErrorGetResultText(kind, record.data(), (u32)record.size(), code));
    }
    // Zero-filled, with the code in the first four bytes. Under four bytes there is no room for a
    // code and the record stays all zero.
    static std::vector<u8> Record(u32 bytes, u32 code) {
        std::vector<u8> r(bytes);
        if (bytes >= 4)
            std::memcpy(r.data(), &code, 4);
        return r;
    }
    // Copies bytes because an offset in the record need not be aligned for T. Nothing checks the
    // bounds: the record must already hold offset + sizeof(T) bytes.
    template <typename T>
    static void Put(std::vector<u8>& r, u32 offset, T value) {
        std::memcpy(r.data() + offset, &value, sizeof(T));
    }
    // Offsets are in bytes, two for each character. With terminate false the name can fill the
    // record to its last byte, which the record size test needs.
    static void PutString(std::vector<u8>& r, u32 offset, const std::u16string& s, bool terminate = true) {
        std::memcpy(r.data() + offset, s.data(), s.size() * 2);
        if (terminate)
            std::memset(r.data() + offset + s.size() * 2, 0, 2);
    }

    FrameId m_parent = 0;
};

TEST_F(UiErrorTest, CodesTakeTheirTextsAndEveryOtherCodeTheUnknownText) {
    const std::vector<Row> rows = ParseTable(
        "3, 4, 10, 13, 15, 16, 19, 20, 24, 40, 42, 46, 48, 50, 56, 57, 72, 109, 127, 241 -> 1262; 5 -> 1258; 6 -> 1255; "
        "7 -> 1257; 9 -> 1283; 11 -> 1265; 12 -> 1256; 17 -> 1279; 26 -> 1264; 34 -> 1302; 35 -> 1282; 41 -> 1266; "
        "43 -> 1267; 44 -> 1268; 45 -> 1271; 47 -> 1281; 49 -> 1263; 58 -> 1253; 93 -> 1284; 94 -> 1299; 95 -> 1300; "
        "102 -> 1244; 103 -> 1243; 104 -> 1246; 105 -> 1247; 107 -> 1254; 116 -> 1288; 119 -> 1250; 120 -> 1248; "
        "121 -> 1249; 122 -> 1251; 125 -> 1297; 126 -> 1298; 133 -> 1245; 140 -> 1306; 141 -> 1305; 164 -> 1259; "
        "165 -> 1260; 180 -> 61773; 181 -> 41983; 186 -> 47358; 207 -> 59815; 223 -> 81475; 247 -> 99707");
    // One flag per code from 0 to 299, enough for the highest code in the table, 247.
    std::vector<bool> listed(300);
    // This table has single codes and no ranges, so first is the whole row.
    for (const Row& r : rows) {
        EXPECT_EQ(C(UiErrorGetText(r.first)), C(TextEncodeId(r.text))) << "code " << r.first;
        listed[r.first] = true;
    }
    // Two codes carry a second text as their parameter.
    EXPECT_EQ(C(UiErrorGetText(128)), C(TextEncode(81872, SEG1, TextEncodeId(81862), 0u)));
    EXPECT_EQ(C(UiErrorGetText(167)), C(TextEncode(31413, SEG1, TextEncodeId(31412), 0u)));
    // Marked by hand, or the sweep below would expect the unknown text for these two.
    listed[128] = listed[167] = true;
    for (u32 code = 0; code < listed.size(); ++code) {
        if (!listed[code]) {
            EXPECT_EQ(C(UiErrorGetText(code)), C(TextEncodeId(1272))) << "code " << code;
        }
    }
    // The largest code must take the same path as any other unlisted one.
    EXPECT_EQ(C(UiErrorGetText(0xFFFFFFFFu)), C(TextEncodeId(1272)));
}

TEST_F(UiErrorTest, TradeSubCodesMapElementByElementAndShowTheCombinedCode) {
    const std::vector<Row> rows = ParseTable(
        "1001-1008 -> 39379; 1009-1021 -> 39388; 1022, 1131 -> 38529; 1023-1032 -> 39401; 1036-1049 -> 39411; "
        "1051-1071 -> 39425; 1072 -> 40463; 1073-1078 -> 39446; 1079-1080 -> 38534; 1081-1082 -> 39452; "
        "1083-1087 -> 39372; 1088-1089 -> 39454; 1090 -> 39377; 1091-1092 -> 39456; 1093 -> 39378; "
        "1094-1110 -> 39458; 1111 -> 39387; 1112-1125 -> 39475; 1126 -> 40833; 1129 -> 78168; 1132 -> 77601; "
        "1133 -> 77643; 1175 -> 58887; 1187 -> 68153; 1188 -> 77602; 1189 -> 81086; 1190-1203 -> 81326; "
        "1204 -> 81088; 1205-1238 -> 81340; 1239-1240 -> 81089; 1241-1252 -> 81374; 1253 -> 81091; "
        "1254-1255 -> 81386; 1256-1257 -> 81092; 1258-1288 -> 81388; 1289 -> 81094; 1290-1296 -> 81419; "
        "1297 -> 81095; 1298-1322 -> 81426; 1323 -> 81096; 1324-1338 -> 81451; 1339 -> 81087; 1340-1346 -> 81466");
    // Indexed by sub-code; 0 means the sub-code has no text of its own. The highest listed one is
    // 1346, so the end of the table is tested as well.
    std::vector<u32> textOf(1400, 0);
    // Texts rise with the codes inside a range: 1009-1021 -> 39388 gives sub-code 1011 the text
    // 39388 + 2 = 39390.
    for (const Row& r : rows)
        for (u32 s = r.first; s <= r.last; ++s)
            textOf[s] = r.text + (s - r.first);
    for (u32 kind : {55u, 59u, 60u}) {
        for (u32 code : {175u, 179u}) {
            // Starts below the first listed sub-code, 1001, so the gap in front of the table is
            // covered too.
            for (u32 sub = 990; sub < textOf.size(); ++sub) {
                std::vector<u8> record = Record(8, code);
                Put<u32>(record, 4, sub);
                u32 shown = 0;
                const Coded text = Result(kind, record, &shown);
                // Code 175 with sub-code 1022 is shown as 175 * 10000 + 1022 = 1751022, whether or
                // not the sub-code has a text.
                EXPECT_EQ(shown, code * 10000 + sub);
                // An unlisted sub-code falls back to the general text of its code, which is the
                // unknown text 1272 for both 175 and 179.
                EXPECT_EQ(text, C(textOf[sub] ? TextEncodeId(textOf[sub]) : UiErrorGetText(code))) << sub;
            }
        }
        // Codes 173 and 174 have texts of their own in these kinds only; the general table lists
        // neither. They carry no sub-code, so the code is shown as it is. Code 7 keeps its general
        // text.
        u32 shown = 0;
        EXPECT_EQ(Result(kind, Record(4, 173), &shown), C(TextEncodeId(40825)));
        EXPECT_EQ(shown, 173u);
        EXPECT_EQ(Result(kind, Record(4, 174), &shown), C(TextEncodeId(41252)));
        EXPECT_EQ(Result(kind, Record(4, 7), &shown), C(TextEncodeId(1257)));
    }
    // Sub-code 1050 has no text: the general text of 175, and the box shows 1751050.
    std::vector<u8> record = Record(8, 175);
    Put<u32>(record, 4, 1050);
    u32 shown = 0;
    EXPECT_EQ(Result(55, record, &shown), C(TextEncodeId(1272)));
    EXPECT_EQ(shown, 1751050u);
    // A record without its sub-code reads sub-code 0.
    EXPECT_EQ(Result(55, Record(6, 175), &shown), C(TextEncodeId(1272)));
    EXPECT_EQ(shown, 1750000u);
}

TEST_F(UiErrorTest, SuspensionsNameTheirHoursOrThePermanentTextAlsoForMinutesNear32Bits) {
    // Minutes are rounded up to whole hours: 61 gives 2, 60 gives 1, 525540 gives 8759. From
    // 525600 minutes, which is 365 days, the permanent text is used and no hours are named.
    // 0xFFFFFFC5 is the lowest value at which adding 59 before the division would wrap to 0 in 32
    // bits and lose the permanent text.
    struct Case {
        u32 minutes, reason;
        u32 text;
        u32 hours;  // 0: no parameter
    } cases[] = {
        {61, 7, 1316, 2},        {1, 1, 1319, 1},         {60, 2, 1321, 1},       {525540, 7, 1316, 8759},
        {525600, 7, 1307, 0},    {525600, 99, 1310, 0},   {525600, 29, 88053, 0}, {0xFFFFFFFFu, 7, 1307, 0},
        {0xFFFFFFC5u, 4, 1315, 0}, {120, 3, 1323, 2},     {90, 30, 88053, 2},
    };
    for (const Case& c : cases) {
        std::vector<u8> record = Record(288, 45);
        // In the 288-byte login reply the minutes and the reason are the last two words.
        Put<u32>(record, 280, c.minutes);
        Put<u32>(record, 284, c.reason);
        u32 code = 0;
        const Coded expected = C(c.hours ? TextEncode(c.text, NUM1, c.hours, 0u) : TextEncodeId(c.text));
        EXPECT_EQ(Result(14, record, &code), expected) << c.minutes << " minutes, reason " << c.reason;
        EXPECT_EQ(code, 45u);
    }
    // No minutes at all gives 1271, the text code 45 has in the general table, whatever the
    // reason.
    EXPECT_EQ(C(UiErrorGetBanText(0, 7)), C(TextEncodeId(1271)));
    // Reason 25 takes another coded text as its first parameter, with the hours behind it: 61
    // minutes are 2 hours.
    EXPECT_EQ(C(UiErrorGetBanText(61, 25)), C(TextEncode(79423, SEG1, TextEncodeId(81877), NUM1, 2u, 0u)));
    // A login reply cut before the minutes reads no time.
    u32 code = 0;
    EXPECT_EQ(Result(14, Record(200, 45), &code), C(TextEncodeId(1271)));
}

// The four diagnostics are 16-bit values at bytes 200 to 207. The first and last are signed and
// the middle two unsigned, which the widest values below tell apart.
TEST_F(UiErrorTest, LoginDiagnosticsEndTheTextInBracketsOnlyWhenTheFirstIsSet) {
    std::vector<u8> record = Record(288, 3);
    u32 code = 0;
    EXPECT_EQ(Result(14, record, &code), C(TextEncodeId(1262)));
    Put<i16>(record, 200, -3);
    Put<u16>(record, 202, 5);
    Put<u16>(record, 204, 6);
    Put<i16>(record, 206, -1);
    const Coded text = Result(14, record, &code);
    Coded expected = C(TextEncodeId(1262));
    // The brackets follow the error text as a literal run of their own and are not a parameter of
    // it.
    expected += Literal(u"\n\n[-3:5:6:-1]");
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(TextValidateCoded(text.c_str()));
    // The values at their widest, and a reply cut inside them (the rest read 0).
    Put<i16>(record, 200, -32768);
    Put<u16>(record, 202, 65535);
    expected = C(TextEncodeId(1262));
    expected += Literal(u"\n\n[-32768:65535:6:-1]");
    EXPECT_EQ(Result(14, record, &code), expected);
    // 203 bytes leave the first value whole but only one byte of the second. A half value reads as
    // 0 and not as its remaining byte.
    record.resize(203);
    const Coded cut = Result(14, record, &code);
    expected = C(TextEncodeId(1262));
    expected += Literal(u"\n\n[-32768:0:0:0]");
    EXPECT_EQ(cut, expected);
}

TEST_F(UiErrorTest, KindsTakeTheirTextsNamesAndAddressesAtTheirOffsets) {
    const NetAddress a = Address(10, 1, 2, 3, 6112);
    const char16_t* addr = Lit(u"10.1.2.3:6112");
    struct Case {
        // Offset 0 can stand for "none" because each record begins with its code.
        u32 kind, code, bytes;
        u32 stringAt;   // 0: none
        u32 addressAt;  // 0: none
        Coded expected;
    };
    // Text 1241 joins an error text and an address, and is expected wherever the kind adds the
    // address of its record.
    auto withAddr = [&](const char16_t* text) { return C(TextEncode(1241, SEG1, text, SEG2, addr, 0u)); };
    // Some rows hold an address that must not be shown: code 18 of kind 14 and code 33 of kind 29
    // have texts without one, and kind 99 is not a known kind, so its record is read for the code
    // alone.
    const std::vector<Case> cases = {
        {13, 22, 80, 24, 0, C(TextEncode(1270, LIT1, u"Ayla", 0u))},
        {13, 5, 176, 0, 152, withAddr(TextEncodeId(1258))},
        {14, 18, 288, 0, 172, C(TextEncodeId(1280))},
        {14, 21, 288, 4, 0, C(TextEncode(1277, LIT1, u"Ayla", 0u))},
        {14, 244, 288, 4, 0, C(TextEncode(99708, LIT1, u"Ayla", 0u))},
        {14, 225, 288, 0, 0, C(TextEncode(81873, SEG1, TextEncodeId(81864), 0u))},
        {14, 5, 288, 0, 172, withAddr(TextEncodeId(1258))},
        {16, 22, 160, 132, 0, C(TextEncode(1270, LIT1, u"Ayla", 0u))},
        {16, 70, 160, 0, 0, C(TextEncodeId(1252))},
        {18, 67, 80, 4, 0, C(TextEncode(1278, LIT1, u"Ayla", 0u))},
        {18, 68, 80, 0, 0, C(TextEncodeId(1269))},
        {22, 5, 28, 0, 4, withAddr(TextEncodeId(1258))},
        {29, 33, 80, 0, 56, C(TextEncodeId(1291))},
        {29, 5, 80, 0, 56, withAddr(TextEncodeId(1258))},
        {30, 5, 36, 0, 12, withAddr(TextEncodeId(1258))},
        {35, 5, 84, 0, 60, withAddr(TextEncodeId(1258))},
        {37, 29, 80, 4, 0, C(TextEncode(1274, LIT1, u"Ayla", 0u))},
        {203, 235, 80, 4, 0, C(TextEncode(87738, LIT1, u"Ayla", 0u))},
        {203, 5, 80, 0, 0, C(TextEncodeId(1258))},
        {99, 5, 80, 0, 4, C(TextEncodeId(1258))},
    };
    for (const Case& c : cases) {
        std::vector<u8> record = Record(c.bytes, c.code);
        if (c.stringAt)
            PutString(record, c.stringAt, u"Ayla");
        if (c.addressAt)
            Put(record, c.addressAt, a);
        u32 code = 0;
        EXPECT_EQ(Result(c.kind, record, &code), c.expected) << "kind " << c.kind << " code " << c.code;
        EXPECT_EQ(code, c.code);
    }
    // Kind 29, code 19: word 3 picks the text.
    std::vector<u8> record = Record(16, 19);
    u32 code = 0;
    EXPECT_EQ(Result(29, record, &code), C(TextEncodeId(1289)));
    // Word 3 starts at byte 12, the last four bytes of this 16-byte record. Zero there gave 1289
    // above.
    Put<u32>(record, 12, 1);
    EXPECT_EQ(Result(29, record, &code), C(TextEncodeId(1290)));
}

TEST_F(UiErrorTest, TerritoryTextsNameTheAddressOnlyOnce) {
    const NetAddress a = Address(192, 168, 0, 9, 80);
    std::vector<u8> record = Record(288, 8);
    // The territory word of the login reply lies at byte 196, just before the diagnostics.
    Put<i32>(record, 196, 2);
    u32 code = 0;
    // Without an address the form is 1295 with two parameters. With one it is 1296, where the
    // address takes the second place and text 17 moves to the third. The address is then already
    // named, so the result must not be wrapped in 1241 as well.
    const Coded noAddress = C(TextEncode(1295, SEG1, TextEncodeId(2578), SEG2, TextEncodeId(17), 0u));
    EXPECT_EQ(Result(14, record, &code), noAddress);
    Put(record, 172, a);
    EXPECT_EQ(Result(14, record, &code),
              C(TextEncode(1296, SEG1, TextEncodeId(2578), SEG2, Lit(u"192.168.0.9:80"), SEG3, TextEncodeId(17), 0u)));
    // The play result names the login's territory; an unknown territory word from a server
    // names no territory.
    GcSetLoginTerritory(4);
    std::vector<u8> play = Record(84, 8);
    EXPECT_EQ(Result(35, play, &code), C(TextEncode(1295, SEG1, TextEncodeId(2579), SEG2, TextEncodeId(17), 0u)));
    Put<i32>(record, 196, 0x7FFFFFFF);
    // An all-zero address counts as none, which brings back the form without an address.
    Put(record, 172, NetAddress{});
    EXPECT_EQ(Result(14, record, &code), C(TextEncode(1295, SEG1, TextEncodeId(100298), SEG2, TextEncodeId(17), 0u)));
    // A reply cut inside the address has neither it nor the territory word (0 reads America).
    Put(record, 172, a);
    record.resize(180);
    EXPECT_EQ(Result(14, record, &code), C(TextEncode(1295, SEG1, TextEncodeId(2576), SEG2, TextEncodeId(17), 0u)));
}

TEST_F(UiErrorTest, Code7AddsTheRedirectAddressWhenItDiffers) {
    const NetAddress a = Address(10, 0, 0, 1, 6112), b = Address(10, 0, 0, 2, 6112);
    const char16_t* text = TextEncodeId(1257);
    const Coded base = C(text);
    E().redirect = true;
    E().redirectAddr = a;
    // The redirect equals the record's address, so it is named once, in the ordinary form 1241.
    EXPECT_EQ(C(UiErrorAddAddresses(7, &a, text)), C(TextEncode(1241, SEG1, text, SEG2, Lit(u"10.0.0.1:6112"), 0u)));
    E().redirectAddr = b;
    // Two different addresses need form 38864, with the record's address first and the redirect
    // second.
    EXPECT_EQ(C(UiErrorAddAddresses(7, &a, text)), C(TextEncode(38864, SEG1, text, SEG2, Lit(u"10.0.0.1:6112"), SEG3,
                                                                 Lit(u"10.0.0.2:6112"), 0u)));
    // Without an address in the record the redirect takes its place in the ordinary form.
    EXPECT_EQ(C(UiErrorAddAddresses(7, nullptr, text)),
              C(TextEncode(1241, SEG1, text, SEG2, Lit(u"10.0.0.2:6112"), 0u)));
    // Other codes, or no redirect record: the record's address alone.
    EXPECT_EQ(C(UiErrorAddAddresses(8, nullptr, text)), base);
    E().redirect = false;
    EXPECT_EQ(C(UiErrorAddAddresses(7, nullptr, text)), base);
    const NetAddress zero{};
    EXPECT_EQ(C(UiErrorAddAddresses(7, &zero, text)), base);
}

TEST_F(UiErrorTest, RecordsAreReadWithinTheirSize) {
    // Starts at 99 so that the 0 checked below must have been written by the call.
    u32 code = 99;
    // No record, or one too short for its code.
    EXPECT_EQ(C(UiErrorGetResultText(14, nullptr, 0, &code)), C(TextEncodeId(1272)));
    EXPECT_EQ(code, 0u);
    // Two bytes cannot hold the four-byte code, so the 21 in them must not be read.
    std::vector<u8> tiny = {21, 0};
    EXPECT_EQ(Result(14, tiny, &code), C(TextEncodeId(1272)));
    // A name without its terminator ends at the record's end; control characters are left out.
    std::vector<u8> record = Record(4 + 12, 21);
    PutString(record, 4, u"Ay\x01la!", false);
    EXPECT_EQ(Result(18, record, &code), C(TextEncode(1277, LIT1, u"Ayla!", 0u)));
    // Nine bytes are four whole characters, 'A', 'y', the control character and 'l', plus half of
    // 'a'. The half is dropped along with the control character, which leaves "Ayl".
    record.resize(4 + 9);  // half a character at the end
    EXPECT_EQ(Result(18, record, &code), C(TextEncode(1277, LIT1, u"Ayl", 0u)));
    // Brackets of a name stay literal.
    record = Record(4 + 12, 21);
    PutString(record, 4, u"[b]x");
    const Coded text = Result(18, record, &code);
    EXPECT_TRUE(TextValidateCoded(text.c_str()));
    EXPECT_EQ(text, C(TextEncode(1277, LIT1, u"[b]x", 0u)));
}

TEST_F(UiErrorTest, BoxesPickTheirClassStyleAndCodeText) {
    // Codes 5 and 227 share a class, but 227 adds 0x2000 to the style 160 (0xA0). That is the bit
    // UiDialogCreateError sets for its last argument.
    struct Case {
        u32 code;
        FrameProc proc;
        u32 style;
    } cases[] = {
        {5, UiErrorProc, 160}, {227, UiErrorProc, 0x20A0}, {104, UiErrorConfirmProc, 160}, {14, UiErrorReauthProc, 128},
    };
    for (const Case& c : cases) {
        const FrameId box = UiErrorCreateFromCode(m_parent, 15, c.code);
        ASSERT_TRUE(box);
        EXPECT_TRUE(FrameHasClass(box, c.proc)) << c.code;
        // The mask asks for all the low 24 style bits, so a bit too many fails as well as a
        // missing one.
        EXPECT_EQ(FrameTestStyles(box, 0xFFFFFF), c.style) << c.code;
        EXPECT_EQ(FrameGetChild(m_parent, 15), box);
        FrameDestroy(box);
    }
    // The error box's inner dialog: its style by the box's long-text and top bits, OK captioned 23.
    struct Inner {
        bool longText, top;
        u32 style;
    } inners[] = {{false, false, 0x188000}, {true, false, 0x108000}, {false, true, 0x588000}, {true, true, 0x508000}};
    for (const Inner& in : inners) {
        // Drops what earlier boxes logged, because the whole log is compared below.
        E().calls.clear();
        const FrameId box = UiDialogCreateError(m_parent, 3, TextEncodeId(5), in.longText, in.top);
        EXPECT_EQ(FrameTestStyles(box, 0xFFFFFF), 0xA0u | (in.longText ? 0x1000u : 0) | (in.top ? 0x2000u : 0));
        EXPECT_EQ(E().calls, (std::vector<std::string>{"dialog style " + std::to_string(in.style), "dialog text",
                                                        "dialog 77 23"}));
        FrameDestroy(box);
    }
    // The character code box: its name in text 1273, style 128.
    const FrameId box = UiErrorCreateCharCode(m_parent, 4, 25, u"Ayla");
    EXPECT_EQ(FrameTestStyles(box, 0xFFFFFF), 128u);
    FrameDestroy(box);
}

TEST_F(UiErrorTest, BoxesNotifyTheirParentThenGoEvenWhenTheParentTookThemDown) {
    for (bool parentDestroys : {false, true}) {
        E().parentDestroysBox = parentDestroys;
        // inner is the notification the inner dialog sends to its box, expected the one the box
        // sends on to the parent. The ids are translated on the way: 10 becomes 6 in the error and
        // confirm boxes, and the reauth box swaps 6 and 7.
        struct Case {
            FrameId (*create)(FrameId parent);
            u32 inner, expected;
        } cases[] = {
            {[](FrameId p) { return UiErrorCreateFromCode(p, 17, 5); }, 10, 6},
            {[](FrameId p) { return UiErrorCreateFromCode(p, 17, 104); }, 10, 6},
            {[](FrameId p) { return UiErrorCreateFromCode(p, 17, 104); }, 7, 7},
            {[](FrameId p) { return UiErrorCreateReauth(p, 17); }, 6, 7},
            {[](FrameId p) { return UiErrorCreateReauth(p, 17); }, 7, 6},
        };
        for (const Case& c : cases) {
            E().calls.clear();
            const FrameId box = c.create(m_parent);
            // Sent in the name of the inner dialog, child 0 of the box, as if the user had
            // answered it.
            FrameNotifyParent(FrameGetChild(box, 0), c.inner, 0, 0);
            std::vector<std::string> told;
            // The recording dialog writes to the same log, so only the parent's entries are kept.
            for (const std::string& s : E().calls)
                if (s.rfind("parent", 0) == 0)
                    told.push_back(s);
            // Exactly one entry: a box that the parent has already destroyed must not notify a
            // second time.
            EXPECT_EQ(told, std::vector<std::string>{"parent " + std::to_string(c.expected)});
            // Destruction may still be under way at this point, so a box that is marked as being
            // destroyed counts as gone too.
            EXPECT_TRUE(!FrameIsValid(box) || FrameIsDestroying(box));
        }
    }
}

TEST_F(UiErrorTest, LinksOfTheTextOpenTheirPages) {
    // Page ids by link number less one: link 1 opens page 17 and link 9 page 12.
    const u32 pages[] = {17, 8, 37, 13, 14, 16, 18, 11, 12};
    const i32 language = UrlGetLanguage();
    // The address depends on the language, so it is fixed for the test and put back at the end.
    UrlSetLanguage(0);
    const FrameId box = UiErrorCreateFromCode(m_parent, 17, 5);
    // Links 0 and 10 lie just outside the list on either side and must open nothing.
    for (u32 link = 0; link <= 10; ++link) {
        E().calls.clear();
        FrameNotifyParent(FrameGetChild(box, 0), 6, link, 0);
        std::vector<std::string> expected;
        if (link >= 1 && link <= 9) {
            char url[256] = {};
            UrlBuildDefault(pages[link - 1], sizeof(url), url);
            expected.push_back(std::string("url ") + url);
        }
        // The whole log is compared, so this also shows that a link is not passed on to the parent
        // as a notification.
        EXPECT_EQ(E().calls, expected) << "link " << link;
    }
    // The box stays open after a link.
    EXPECT_TRUE(FrameIsValid(box) && !FrameIsDestroying(box));
    UrlSetLanguage(language);
}

}  // namespace

}  // namespace UiErrorTests

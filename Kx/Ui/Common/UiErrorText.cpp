// Result codes to the texts of the error boxes.
#include "Kx/Ui/Common/UiError.h"

#include <cstdio>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 TEXT_UNKNOWN = 1272;
constexpr u32 TEXT_WITH_ADDRESS = 1241, TEXT_WITH_TWO_ADDRESSES = 38864;
constexpr u32 TEXT_REGION = 1295, TEXT_REGION_ADDRESS = 1296, TEXT_REGION_HELP = 17;
constexpr u32 TEXT_NAME_TAKEN = 1270;
constexpr u32 TEXT_SUSPENDED_NO_TIME = 1271;
// One hour short of 365 days (8760 hours), so a suspension of a full year is the first to count as
// permanent.
constexpr u32 HOURS_PERMANENT = 8759;
constexpr u32 ADDRESS_CHARS = 32;
// NAME_CHARS and STRING_CHARS include the terminator: a name keeps at most 63 characters.
// LITERAL_CHARS counts source characters without it.
constexpr u32 NAME_CHARS = 64, STRING_CHARS = 256, LITERAL_CHARS = 255;

constexpr u32 SEG1 = TEXT_PARAM_SEGMENT1, SEG2 = TEXT_PARAM_SEGMENT1 + 1, SEG3 = TEXT_PARAM_SEGMENT1 + 2;
constexpr u32 LIT1 = TEXT_PARAM_LITERAL1, NUM1 = TEXT_PARAM_NUM1;

// A text id with, when set, a second text as its first coded parameter.
struct CodeText {
    // An inner of 0 means the text takes no parameter; code 128, for example, puts text 81862
    // inside text 81872.
    u32 code, text, inner;
};

constexpr CodeText CODE_TEXTS[] = {
    {3, 1262, 0},     {4, 1262, 0},     {5, 1258, 0},     {6, 1255, 0},     {7, 1257, 0},
    {9, 1283, 0},     {10, 1262, 0},    {11, 1265, 0},    {12, 1256, 0},    {13, 1262, 0},
    {15, 1262, 0},    {16, 1262, 0},    {17, 1279, 0},    {19, 1262, 0},    {20, 1262, 0},
    {24, 1262, 0},    {26, 1264, 0},    {34, 1302, 0},    {35, 1282, 0},    {40, 1262, 0},
    {41, 1266, 0},    {42, 1262, 0},    {43, 1267, 0},    {44, 1268, 0},    {45, 1271, 0},
    {46, 1262, 0},    {47, 1281, 0},    {48, 1262, 0},    {49, 1263, 0},    {50, 1262, 0},
    {56, 1262, 0},    {57, 1262, 0},    {58, 1253, 0},    {72, 1262, 0},    {93, 1284, 0},
    {94, 1299, 0},    {95, 1300, 0},    {102, 1244, 0},   {103, 1243, 0},   {104, 1246, 0},
    {105, 1247, 0},   {107, 1254, 0},   {109, 1262, 0},   {116, 1288, 0},   {119, 1250, 0},
    {120, 1248, 0},   {121, 1249, 0},   {122, 1251, 0},   {125, 1297, 0},   {126, 1298, 0},
    {127, 1262, 0},   {128, 81872, 81862}, {133, 1245, 0}, {140, 1306, 0},  {141, 1305, 0},
    {164, 1259, 0},   {165, 1260, 0},   {167, 31413, 31412}, {180, 61773, 0}, {181, 41983, 0},
    {186, 47358, 0},  {207, 59815, 0},  {223, 81475, 0},  {241, 1262, 0},   {247, 99707, 0},
};

// Login results with texts of their own (kind 14); 8 and 45 are built apart.
constexpr CodeText LOGIN_TEXTS[] = {
    {18, 1280, 0},  {32, 1261, 0},  {128, 81872, 81862}, {224, 81871, 0}, {225, 81873, 81864},
    {226, 82873, 0}, {227, 89055, 0}, {249, 1272, 0},
};

// Suspensions of a year or more, by reason; shorter ones name the hours.
struct ReasonText {
    u32 reason, text;
};
constexpr ReasonText BAN_PERMANENT[] = {
    {4, 1315},  {5, 1309},  {6, 1308},  {7, 1307},  {16, 1311}, {17, 1312}, {18, 1313},
    {19, 1314}, {20, 81870}, {26, 81875}, {27, 81874}, {29, 88053}, {30, 88053},
};
constexpr u32 BAN_PERMANENT_OTHER = 1310;
constexpr ReasonText BAN_HOURS[] = {
    {1, 1319},  {2, 1321},  {4, 1322},  {5, 1318},  {6, 1317},  {7, 1316},  {10, 1320},
    {12, 1324}, {13, 1325}, {14, 1326}, {15, 1327}, {16, 1328}, {17, 1329}, {18, 1330},
    {19, 1331}, {21, 1333}, {22, 1334}, {28, 85985}, {29, 88053}, {30, 88053},
};
// Reason 25 stands outside the table because its text needs an inner text besides the hours.
constexpr u32 BAN_HOURS_OTHER = 1323, BAN_HOURS_REASON_25 = 79423, BAN_HOURS_REASON_25_INNER = 81877;

// Sub-codes of the trade results: first..last map element by element from text.
struct SubRange {
    // Both ends belong to the range. With 1009..1021 from 39388, sub-code 1011 gives 39388 + 2 =
    // 39390.
    u32 first, last, text;
};
// The ranges ascend without overlapping. A sub-code in a gap, such as 1034, has no text here and
// TradeText falls back to the text of the main code.
constexpr SubRange SUB_TEXTS[] = {
    {1001, 1008, 39379}, {1009, 1021, 39388}, {1022, 1022, 38529}, {1023, 1032, 39401}, {1036, 1049, 39411},
    {1051, 1071, 39425}, {1072, 1072, 40463}, {1073, 1078, 39446}, {1079, 1080, 38534}, {1081, 1082, 39452},
    {1083, 1087, 39372}, {1088, 1089, 39454}, {1090, 1090, 39377}, {1091, 1092, 39456}, {1093, 1093, 39378},
    {1094, 1110, 39458}, {1111, 1111, 39387}, {1112, 1125, 39475}, {1126, 1126, 40833}, {1129, 1129, 78168},
    {1131, 1131, 38529}, {1132, 1132, 77601}, {1133, 1133, 77643}, {1175, 1175, 58887}, {1187, 1187, 68153},
    {1188, 1188, 77602}, {1189, 1189, 81086}, {1190, 1203, 81326}, {1204, 1204, 81088}, {1205, 1238, 81340},
    {1239, 1240, 81089}, {1241, 1252, 81374}, {1253, 1253, 81091}, {1254, 1255, 81386}, {1256, 1257, 81092},
    {1258, 1288, 81388}, {1289, 1289, 81094}, {1290, 1296, 81419}, {1297, 1297, 81095}, {1298, 1322, 81426},
    {1323, 1323, 81096}, {1324, 1338, 81451}, {1339, 1339, 81087}, {1340, 1346, 81466},
};
constexpr u32 TRADE_CODE_A = 173, TRADE_CODE_B = 174, TRADE_CODE_SUB_A = 175, TRADE_CODE_SUB_B = 179;
constexpr u32 TRADE_TEXT_A = 40825, TRADE_TEXT_B = 41252;
// Puts both codes in one number: 175 with sub-code 1001 is shown as 1751001.
constexpr u32 SUB_CODE_SCALE = 10000;

// The result record: every read is bounded by its size.
class Record {
public:
    // Null data is given size 0, so that every later read fails its bounds check instead of
    // following the pointer.
    Record(const void* data, u32 bytes) : m_data(static_cast<const u8*>(data)), m_bytes(data ? bytes : 0) {}

    // A field that lies only partly inside the record reads 0 as a whole. The bytes are copied
    // because the offset need not be aligned for a u32.
    u32 Word(u32 offset) const {
        u32 v = 0;
        if (Has(offset, 4))
            std::memcpy(&v, m_data + offset, 4);
        return v;
    }
    u16 Half(u32 offset) const {
        u16 v = 0;
        if (Has(offset, 2))
            std::memcpy(&v, m_data + offset, 2);
        return v;
    }
    // The address record at the offset, or null when it lies past the end or is all zero.
    const NetAddress* Address(u32 offset, NetAddress* out) const {
        // The address has to fit completely; on failure *out is left as it was.
        if (!Has(offset, sizeof(NetAddress)))
            return nullptr;
        std::memcpy(out, m_data + offset, sizeof(NetAddress));
        static const NetAddress zero{};
        // The result points into the caller's storage, not into the record, so that storage must
        // live as long as the pointer is used.
        return std::memcmp(out, &zero, sizeof(zero)) ? out : nullptr;
    }
    // The UTF-16 string at the offset, cut at its terminator, the record's end or `chars`;
    // characters that a literal cannot carry are left out.
    void String(u32 offset, char16_t* out, u32 chars) const {
        u32 n = 0;
        // One place is kept for the terminator, which is written even for an empty string, so
        // chars must be at least 1. Left-out characters advance the offset but take no room in the
        // output.
        for (u32 at = offset; n + 1 < chars && Has(at, 2); at += 2) {
            char16_t ch;
            std::memcpy(&ch, m_data + at, 2);
            if (!ch)
                break;
            if (ch >= STRING_CHAR_FIRST)
                out[n++] = ch;
        }
        out[n] = 0;
    }

private:
    // Written as a subtraction because offset + size could wrap around in 32 bits. In a record of
    // 6 bytes, 4 bytes at offset 4 fail, since only 2 remain.
    bool Has(u32 offset, u32 size) const { return offset <= m_bytes && size <= m_bytes - offset; }
    const u8* m_data;
    u32 m_bytes;
};

// Returns the first entry with the code, or null when the table has none, so the callers can fall
// back.
const CodeText* FindCode(const CodeText* table, u32 count, u32 code) {
    for (u32 i = 0; i < count; ++i)
        if (table[i].code == code)
            return &table[i];
    return nullptr;
}

const char16_t* EncodeCodeText(const CodeText& t) {
    return t.inner ? TextEncode(t.text, SEG1, TextEncodeId(t.inner), 0u) : TextEncodeId(t.text);
}

const char16_t* WithName(u32 textId, const Record& record, u32 offset, u32 chars) {
    // The buffer holds STRING_CHARS, so chars must not exceed that.
    char16_t name[STRING_CHARS];
    record.String(offset, name, chars);
    return TextEncode(textId, LIT1, name, 0u);
}

const char16_t* WithString(u32 textId, const Record& record) {
    // In these results the string follows directly after the code word, at offset 4.
    return WithName(textId, record, 4, STRING_CHARS);
}

const char16_t* AddressLiteral(const NetAddress& address) {
    char16_t text[ADDRESS_CHARS + 1];
    ExeAddrToString(&address, text, ADDRESS_CHARS + 1, 1);
    // The address becomes a coded literal here, as the texts that name it take it as a segment
    // parameter.
    return UiErrorLiteral(text);
}

// The text of a trade result; code becomes code x 10,000 + sub-code for 175 and 179.
const char16_t* TradeText(const Record& record, u32* code) {
    switch (*code) {
        case TRADE_CODE_A: return TextEncodeId(TRADE_TEXT_A);
        case TRADE_CODE_B: return TextEncodeId(TRADE_TEXT_B);
        case TRADE_CODE_SUB_A:
        case TRADE_CODE_SUB_B: break;
        default: return UiErrorGetText(*code);
    }
    // The main code is kept aside because *code is about to be replaced, and the fallback at the
    // end looks up the text by it.
    const u32 base = *code;
    // A record too short for the sub-code reads 0, which lies in no range: code 175 then becomes
    // 1750000 with the fallback text.
    const u32 sub = record.Word(4);
    *code = base * SUB_CODE_SCALE + sub;
    for (const SubRange& r : SUB_TEXTS)
        if (sub >= r.first && sub <= r.last)
            return TextEncodeId(r.text + (sub - r.first));
    return UiErrorGetText(base);
}

// The login's four diagnostic numbers, appended as an empty line and "[a:b:c:d]".
const char16_t* AppendDiagnostics(const char16_t* text, const Record& record) {
    const i16 a = (i16)record.Half(UI_ERROR_LOGIN_DIAGNOSTIC);
    // A first number of 0 means there are no diagnostics, whatever the other three hold.
    if (!a)
        return text;
    char line[64];
    // The numbers 5, 1, 2 and -3 give "[5:1:2:-3]" after the two line breaks. The longest values
    // take 29 characters, well within the buffer.
    snprintf(line, sizeof(line), "\n\n[%d:%u:%u:%d]", (int)a, (unsigned)record.Half(UI_ERROR_LOGIN_DIAGNOSTIC + 2),
             (unsigned)record.Half(UI_ERROR_LOGIN_DIAGNOSTIC + 4), (int)(i16)record.Half(UI_ERROR_LOGIN_DIAGNOSTIC + 6));
    char16_t wide[64];
    u32 n = 0;
    for (; line[n] && n + 1 < 64; ++n)
        wide[n] = (char16_t)line[n];
    wide[n] = 0;
    // The literal run follows the text's own elements.
    const char16_t* literal = UiErrorLiteral(wide);
    TextBuffer* buffer = TextBufferGet();
    buffer->SetCount(0);
    // Both copies stop before the string's own end mark, so the two runs join into one coded
    // string that the last Add closes.
    buffer->Add(text, StrLen(text));
    buffer->Add(literal, StrLen(literal));
    buffer->Add(TERM_FINAL);
    return buffer->Ptr();
}

}  // namespace

const char16_t* UiErrorLiteral(const char16_t* text) {
    TextBuffer* buffer = TextBufferGet();
    buffer->SetCount(0);
    buffer->Add(CONCAT_LITERAL);
    // The limit counts the characters read, including those left out; the added backslashes do not
    // count, so the output can be longer than 255.
    for (u32 n = 0; text[n] && n < LITERAL_CHARS; ++n) {
        const char16_t ch = text[n];
        if (ch < STRING_CHAR_FIRST)
            continue;
        // Without the backslash these characters would be taken as markup of the text: "[5:1]" is
        // stored as "\[5:1\]".
        if (ch == u'[' || ch == u']' || ch == u'\\')
            buffer->Add(u'\\');
        buffer->Add(ch);
    }
    // The first mark ends the literal run, the second the whole coded string.
    buffer->Add(TERM_INTERMEDIATE);
    buffer->Add(TERM_FINAL);
    return buffer->Ptr();
}

const char16_t* UiErrorGetText(u32 code) {
    const CodeText* t = FindCode(CODE_TEXTS, sizeof(CODE_TEXTS) / sizeof(CODE_TEXTS[0]), code);
    // An unlisted code still gets a text, so callers never have to handle null.
    return t ? EncodeCodeText(*t) : TextEncodeId(TEXT_UNKNOWN);
}

const char16_t* UiErrorGetBanText(u32 minutes, u32 reason) {
    // No length given: the reason is ignored and a text without a time is used.
    if (!minutes)
        return TextEncodeId(TEXT_SUSPENDED_NO_TIME);
    // In 64 bits: minutes near 2^32 are a suspension of centuries, not of a few hours.
    u64 hours = ((u64)minutes + 59) / 60;
    if (hours < 1)
        hours = 1;
    // The hours were rounded up, so 61 minutes count as 2. 525,540 minutes make 8759 hours and
    // still name them; one minute more makes 8760 and takes a permanent text.
    if (hours > HOURS_PERMANENT) {
        for (const ReasonText& r : BAN_PERMANENT)
            if (r.reason == reason)
                return TextEncodeId(r.text);
        return TextEncodeId(BAN_PERMANENT_OTHER);
    }
    // Narrowing loses nothing, as the value is at most 8759 here.
    const u32 h = (u32)hours;
    if (reason == 25)
        return TextEncode(BAN_HOURS_REASON_25, SEG1, TextEncodeId(BAN_HOURS_REASON_25_INNER), NUM1, h, 0u);
    for (const ReasonText& r : BAN_HOURS)
        if (r.reason == reason)
            return TextEncode(r.text, NUM1, h, 0u);
    // Reasons outside the table, such as 3, share this text, which still names the hours.
    return TextEncode(BAN_HOURS_OTHER, NUM1, h, 0u);
}

const char16_t* UiErrorGetRegionText(i32 territory, const NetAddress* address, bool* addressUsed) {
    const char16_t* name = TextEncodeId(UiTerritoryGetTextId(territory));
    const char16_t* help = TextEncodeId(TEXT_REGION_HELP);
    // The flag tells the caller that the address is already in the text and must not be added a
    // second time. It may be null when the caller does not care.
    if (addressUsed)
        *addressUsed = address != nullptr;
    if (address)
        return TextEncode(TEXT_REGION_ADDRESS, SEG1, name, SEG2, AddressLiteral(*address), SEG3, help, 0u);
    return TextEncode(TEXT_REGION, SEG1, name, SEG2, help, 0u);
}

const char16_t* UiErrorAddAddresses(u32 code, const NetAddress* address, const char16_t* text) {
    static const NetAddress zero{};
    // An all-zero address is treated like null, so the tests below need only look at the pointer.
    const NetAddress* first = address && std::memcmp(address, &zero, sizeof(zero)) ? address : nullptr;
    const NetAddress* second = nullptr;
    NetAddress redirect{};
    // The redirect address is fetched first and compared afterwards, so the order of these
    // conditions matters. One equal to the record's address is skipped, so that the same server is
    // not named twice.
    if (code == 7 && UiModules().missionGetRedirectAddress(&redirect) &&
        std::memcmp(&redirect, &zero, sizeof(zero)) && (!first || ExeAddrCompare(first, &redirect) != 0)) {
        // With no address from the record the redirect takes the first place, and the text for a
        // single address serves.
        if (first)
            second = &redirect;
        else
            first = &redirect;
    }
    if (first && second)
        return TextEncode(TEXT_WITH_TWO_ADDRESSES, SEG1, text, SEG2, AddressLiteral(*first), SEG3,
                          AddressLiteral(*second), 0u);
    if (first)
        return TextEncode(TEXT_WITH_ADDRESS, SEG1, text, SEG2, AddressLiteral(*first), 0u);
    return text;
}

const char16_t* UiErrorGetResultText(u32 requestKind, const void* data, u32 bytes, u32* code) {
    ASSERTMSG(code, "errorCode");
    const Record record(data, bytes);
    *code = record.Word(0);
    // address may point at this until the last call of the function, so it is declared here and
    // not inside a case.
    NetAddress storage{};
    const NetAddress* address = nullptr;
    bool addressUsed = false;
    const char16_t* text = nullptr;
    // Besides returning the text, this sets address, which the end of the function adds to it. The
    // offset differs because each kind of result keeps its address elsewhere.
    auto general = [&](u32 offset) {
        address = record.Address(offset, &storage);
        return UiErrorGetText(*code);
    };
    switch (requestKind) {
        case UI_ERROR_KIND_CHARACTER:
            // A taken name reads the name from offset 24 and leaves address null, so no server
            // address from the record is added.
            text = *code == 22 ? WithName(TEXT_NAME_TAKEN, record, 24, NAME_CHARS) : general(152);
            break;
        case UI_ERROR_KIND_LOGIN:
            // The codes that need fields of the record come first, then the login's own table, and
            // last the general text, which alone leaves an address to be added at the end.
            if (*code == 8) {
                const i32 territory = (i32)record.Word(UI_ERROR_LOGIN_TERRITORY);
                text = UiErrorGetRegionText(territory, record.Address(UI_ERROR_LOGIN_ADDRESS, &storage), &addressUsed);
            } else if (*code == 21) {
                text = WithString(1277, record);
            } else if (*code == 45) {
                text = UiErrorGetBanText(record.Word(UI_ERROR_LOGIN_MINUTES), record.Word(UI_ERROR_LOGIN_REASON));
            } else if (*code == 244) {
                text = WithString(99708, record);
            } else if (const CodeText* t = FindCode(LOGIN_TEXTS, sizeof(LOGIN_TEXTS) / sizeof(LOGIN_TEXTS[0]), *code)) {
                // The login table is asked before the general one and wins: code 18 has a text
                // here and none in CODE_TEXTS.
                text = EncodeCodeText(*t);
            } else {
                text = general(UI_ERROR_LOGIN_ADDRESS);
            }
            // Done for every login code and before the address is added, so the numbers stay next
            // to the message they belong to.
            text = AppendDiagnostics(text, record);
            break;
        case UI_ERROR_KIND_ACCOUNT:
            // Same text as for kind 13, but this result keeps the name at offset 132.
            if (*code == 22)
                text = WithName(TEXT_NAME_TAKEN, record, 132, NAME_CHARS);
            else
                text = *code == 70 ? TextEncodeId(1252) : UiErrorGetText(*code);
            break;
        case UI_ERROR_KIND_NAME:
            if (*code == 21 || *code == 67)
                text = WithString(*code == 21 ? 1277 : 1278, record);
            else
                text = *code == 68 ? TextEncodeId(1269) : UiErrorGetText(*code);
            break;
        case UI_ERROR_KIND_SERVER: text = general(4); break;
        case UI_ERROR_KIND_JOIN:
            // The word at offset 12 picks between two texts; a record too short to hold it reads 0
            // and gets 1289.
            if (*code == 19)
                text = TextEncodeId(record.Word(12) ? 1290 : 1289);
            else
                text = *code == 33 ? TextEncodeId(1291) : general(56);
            break;
        case UI_ERROR_KIND_CONNECT: text = general(12); break;
        case UI_ERROR_KIND_PLAY:
            // Unlike the login reply, the territory comes from the client's login state, and only
            // the address from the record.
            if (*code == 8)
                text = UiErrorGetRegionText((i32)GcGetLoginTerritory(), record.Address(60, &storage), &addressUsed);
            else
                text = general(60);
            break;
        case UI_ERROR_KIND_CHAR_NAME:
            if (*code == 25 || *code == 29 || *code == 31)
                text = WithString(*code == 25 ? 1273 : *code == 29 ? 1274 : 1275, record);
            else
                text = UiErrorGetText(*code);
            break;
        case UI_ERROR_KIND_TRADE_A:
        case UI_ERROR_KIND_TRADE_B:
        case UI_ERROR_KIND_TRADE_C:
            // No server address goes with these.
            return TradeText(record, code);
        case UI_ERROR_KIND_RENAME: {
            const CodeText renames[] = {{25, 1273, 0}, {29, 1274, 0}, {31, 1275, 0}, {232, 88054, 0}, {235, 87738, 0}};
            const CodeText* t = FindCode(renames, 5, *code);
            // The listed codes show the string at offset 4 within their text; the inner field is
            // not used here.
            text = t ? WithString(t->text, record) : UiErrorGetText(*code);
            break;
        }
        // Kinds without a case get the general text for the code.
        default: text = UiErrorGetText(*code); break;
    }
    // The region text already names the address. When it had none the flag is false, and the call
    // below returns the text unchanged, because address is null and code 8 takes no redirect.
    if (addressUsed)
        return text;
    return UiErrorAddAddresses(*code, address, text);
}

// The statement descriptors and the parser: each kind's arguments and where their values land
// in the parsed statement, then the reading of the data into statements, position tokens and
// tracks.
#include <cmath>
#include <cstring>
#include <numbers>

#include "Kx/Cinematic/CineInt.h"
#include "Kx/Cinematic/CineScript.h"

namespace {

using namespace CinematicClient;

// Value types of an argument.
enum : u8 { T_U8 = 0, T_U16 = 1, T_U32 = 2, T_TEXT = 3 };

// Target fields: where a value lands.
enum : u8 {
    // The letter names the slot of ParsedStatement::p, A for p[0] up to D for p[3], and the suffix
    // names the conversion Parse applies before storing: none keeps the integer, FLOAT and DEG
    // store the bits of a float.
    F_KIND = 0,
    F_TRACK = 1,
    F_TIME = 2,
    F_A_FLOAT = 7,
    F_B_DEG16 = 8,
    F_C_DEG8 = 9,
    F_D = 10,
    F_A_DEG8 = 11,
    F_B = 12,
    F_A = 14,
    F_C = 15,
    F_B_FLOAT = 20,
    F_C_FLOAT = 21,
    F_D_FLOAT = 22,
    F_GROUP = 23,
    F_END = 24,
};

struct Arg {
    u8 field;
    u8 type;
};

// A kind's descriptor: the arguments after the header, ended by F_END.
struct CineStatementDef {
    // Separates a kind that takes no arguments, such as 28, from a kind with no descriptor. Both
    // would otherwise look like an empty argument list.
    bool defined;
    // The longest lists, kinds 8 and 23, have four arguments, so the fifth slot leaves room for
    // the closing END.
    Arg args[5];
};

constexpr Arg END = {F_END, 0};

// Builds a descriptor from its argument list. Every slot starts as END, so a short list is
// terminated without further work. A list longer than five would index past args, which the
// compiler rejects because the table is a constant expression.
constexpr CineStatementDef L(std::initializer_list<Arg> args) {
    CineStatementDef l{true, {END, END, END, END, END}};
    u32 i = 0;
    for (const Arg& a : args)
        l.args[i++] = a;
    return l;
}

// The table is indexed directly by the kind byte. Kinds the constructor does not assign keep
// defined as false, and the lookup turns them into null.
struct StatementDefs {
    CineStatementDef kinds[CINE_STATEMENTS] = {};
    constexpr StatementDefs() {
        // Shorthands for the plain integer arguments: the letter is the slot, the number the width
        // in bits. Their order in a list below is the order of the bytes in the data, so
        // reordering a list changes the format.
        const Arg a8{F_A, T_U8}, a16{F_A, T_U16}, a32{F_A, T_U32};
        const Arg b8{F_B, T_U8}, b16{F_B, T_U16}, b32{F_B, T_U32};
        const Arg c8{F_C, T_U8}, c16{F_C, T_U16}, c32{F_C, T_U32};
        kinds[1] = L({a32});
        // Kinds 8 and 9 define position tokens. Slot 0 is the token, the following slots are
        // coordinates, and kind 9 has no third one because Parse takes the height from the
        // terrain.
        kinds[8] = L({a8, {F_B_FLOAT, T_U32}, {F_C_FLOAT, T_U32}, {F_D_FLOAT, T_U32}});
        kinds[9] = L({a8, {F_B_FLOAT, T_U32}, {F_C_FLOAT, T_U32}});
        kinds[10] = L({a16});
        kinds[11] = L({a16});
        kinds[12] = L({a16, b8});
        kinds[13] = L({a8, b8, c16});
        kinds[14] = L({a32, b8});
        kinds[15] = L({a32, b32, c8});
        kinds[16] = L({a32, b8});
        kinds[17] = L({a32, b32, c8});
        kinds[18] = L({a32, b8});
        kinds[19] = L({a32, b32, c8});
        kinds[20] = L({a16, b16, c16});
        kinds[21] = L({a8, b32});
        kinds[22] = L({a8, b8, c32});
        // The camera angle takes six bytes: distance (2), yaw in degrees (2), pitch in degrees (1)
        // and the mode byte (1). PlayTrack reads the mode from slot 3, which is why kind 24 also
        // stores its only argument there.
        kinds[23] = L({{F_A_FLOAT, T_U16}, {F_B_DEG16, T_U16}, {F_C_DEG8, T_U8}, {F_D, T_U8}});
        kinds[24] = L({{F_D, T_U8}});
        kinds[25] = L({{F_A_DEG8, T_U8}, b8});
        kinds[26] = L({b8});
        kinds[27] = L({a32});
        kinds[28] = L({});
        kinds[29] = L({a8, b8});
        kinds[30] = L({a8, b8});
        kinds[31] = L({a8, b8, c8});
        kinds[32] = L({b8});
        kinds[33] = L({a8});
        // A text argument leaves its offset into m_strings in the slot, not the characters
        // themselves.
        kinds[34] = L({{F_A, T_TEXT}, b8});
        kinds[37] = L({a32, b8, c16});
        kinds[40] = L({a32, {F_B, T_TEXT}});
        kinds[41] = L({a32, {F_B, T_TEXT}, {F_C, T_TEXT}});
        kinds[44] = L({a32, b8});
        kinds[50] = L({a32, b32});
        kinds[51] = L({a32, b32});
        kinds[52] = L({a32, b32, c32});
        kinds[53] = L({a32, b32, c32});
        kinds[54] = L({a32});
        kinds[55] = L({a32, b32});
        kinds[56] = L({a32, b32});
        kinds[57] = L({a32, b32, c8});
        kinds[58] = L({a32, b32});
        kinds[76] = L({{F_A, T_TEXT}, {F_B, T_TEXT}, c16});
        kinds[82] = L({a16});
        kinds[83] = L({a8});
        kinds[84] = L({a8, b8});
        kinds[85] = L({a16});
        kinds[86] = L({a8, b8, c8});
        kinds[89] = L({a8});
        kinds[90] = L({a8});
    }
};

constexpr StatementDefs s_statementDefs;

// The descriptor of a kind; null for a kind outside the format (95 or more, or one without a
// descriptor).
const CineStatementDef* CiCommandGetStatement(u32 kind) {
    // The range check has to come first, since the kind is a raw byte from the data and may be up
    // to 255.
    if (kind >= CINE_STATEMENTS || !s_statementDefs.kinds[kind].defined)
        return nullptr;
    return &s_statementDefs.kinds[kind];
}

// Keeps the exact bit pattern of the float in a u32 slot; ParsedStatement::F is the way back.
u32 Bits(f32 f) {
    u32 u;
    memcpy(&u, &f, 4);
    return u;
}

// Reads the data's little-endian fields; a read past the end fails and leaves the reader there.
class Reader {
public:
    // Only points into the caller's buffer, which must outlive the reader.
    Reader(const u8* data, u32 size) : m_p(data), m_end(data + size) {}
    bool More() const { return m_p < m_end; }
    bool Int(u32 bytes, u32* out) {
        // m_p never passes m_end, so the difference is not negative and the cast keeps its value.
        if ((u32)(m_end - m_p) < bytes)
            return false;
        u32 v = 0;
        // The first byte is the lowest: 0x10 0x27 becomes 0x2710, that is 10000. Bytes not read
        // stay 0, so narrow values are zero-extended and the caller restores a sign where it needs
        // one.
        for (u32 i = 0; i < bytes; ++i)
            v |= (u32)m_p[i] << (8 * i);
        m_p += bytes;
        *out = v;
        return true;
    }
    // A text ending with 0, appended to the strings with its terminator.
    bool Text(std::u16string* strings) {
        // Remembered so that a text cut off by the end of the data can be removed again, leaving
        // the strings as they were before the call.
        const size_t start = strings->size();
        for (;;) {
            u32 c;
            if (!Int(2, &c)) {
                strings->resize(start);
                return false;
            }
            strings->push_back((char16_t)c);
            if (!c)
                return true;
        }
    }

private:
    const u8* m_p;
    const u8* m_end;
};

}  // namespace

f32 ParsedStatement::F(u32 i) const {
    f32 f;
    memcpy(&f, &p[i], 4);
    return f;
}

// The remainder keeps the sign of the input and lies within one turn, so a single correction is
// enough: 270 degrees gives 4.712, less 2 pi is -1.571, and -270 gives 1.571.
f32 CineDegreesToRadians(i32 degrees) {
    constexpr double PI = std::numbers::pi;
    double r = std::fmod(degrees * PI / 180.0, 2 * PI);
    if (r > PI)
        r -= 2 * PI;
    else if (r < -PI)
        r += 2 * PI;
    return (f32)r;
}

// Appends to m_events, m_strings, m_positions and m_tracks as it goes, so a false result still
// leaves all statements read before the failure in place.
bool CCineScript::Parse(u32 size, const u8* data) {
    if (!size || !data)
        return false;
    Reader r(data, size);
    u32 grouped = 0;
    // Cannot fail, as size is at least 1. Data of this byte alone is a valid script with no
    // statements.
    r.Int(1, &grouped);
    while (r.More()) {
        ParsedStatement s;
        u32 kind = 0, value = 0;
        r.Int(1, &kind);
        // A kind without a descriptor ends the data as a truncated statement does.
        const CineStatementDef* def = CiCommandGetStatement(kind);
        if (!def)
            return false;
        s.kind = kind;
        // Without the group flag the byte is absent from the data and every statement belongs to
        // group 0.
        if (grouped && !r.Int(1, &s.group))
            return false;
        if (!r.Int(1, &s.track) || !r.Int(4, &value))
            return false;
        // The offset is signed: 1500 becomes 1.5 seconds and 0xFFFFFC18 becomes -1.
        s.time = (f32)(i32)value / 1000.0f;
        for (const Arg& a : def->args) {
            if (a.field == F_END)
                break;
            if (a.type == T_TEXT) {
                // The offset is taken before the text is appended. If the first text has two
                // characters it fills units 0 to 2 with its terminator, and the next one starts at
                // 3.
                value = (u32)m_strings.size();
                if (!r.Text(&m_strings))
                    return false;
            } else if (!r.Int(a.type == T_U8 ? 1 : a.type == T_U16 ? 2 : 4, &value)) {
                return false;
            }
            switch (a.field) {
                case F_A:
                    s.p[0] = value;
                    break;
                case F_B:
                    s.p[1] = value;
                    break;
                case F_C:
                    s.p[2] = value;
                    break;
                case F_D:
                    s.p[3] = value;
                    break;
                case F_A_FLOAT:
                    // The 16-bit distance was zero-extended and so is never negative here, while
                    // the 32-bit coordinates below do keep their sign.
                    s.p[0] = Bits((f32)(i32)value);
                    break;
                case F_B_FLOAT:
                    s.p[1] = Bits((f32)(i32)value);
                    break;
                case F_C_FLOAT:
                    s.p[2] = Bits((f32)(i32)value);
                    break;
                case F_D_FLOAT:
                    s.p[3] = Bits((f32)(i32)value);
                    break;
                case F_A_DEG8:
                    // The narrowing cast restores the sign lost by zero-extension: 0xE2 is read as
                    // 226, becomes -30 degrees and is stored as about -0.524.
                    s.p[0] = Bits(CineDegreesToRadians((i8)value));
                    break;
                case F_B_DEG16:
                    s.p[1] = Bits(CineDegreesToRadians((i16)value));
                    break;
                case F_C_DEG8:
                    s.p[2] = Bits(CineDegreesToRadians((i8)value));
                    break;
                default:
                    break;
            }
        }
        // Position statements take effect while parsing. They never reach m_events and do not
        // enlarge m_tracks, so their track and time have no influence. A token defined twice keeps
        // its last point.
        if (kind == 8 || kind == 9) {
            Point& pt = m_positions[s.p[0]];
            pt.xyz[0] = s.F(1);
            pt.xyz[1] = s.F(2);
            if (kind == 8) {
                pt.xyz[2] = s.F(3);
            } else {
                const MapPoint at{pt.xyz[0], pt.xyz[1], 0, nullptr};
                // The height is asked for once, during the parse; without a terrain query it is 0.
                pt.xyz[2] = Procs().mapGetTerrainAltitude ? Procs().mapGetTerrainAltitude(at, 0) : 0;
            }
            continue;
        }
        m_events.push_back(s);
        // Grows to the highest track used, so numbers that were skipped exist with a count of 0.
        // The track comes from one byte, which bounds the table at 256.
        if (s.track >= m_tracks.size())
            m_tracks.resize(s.track + 1);
    }
    return true;
}

// Stores indices into m_events, so it must run after Parse, and the events must keep their order
// from then on.
void CCineScript::BuildTracks() {
    for (u32 i = 0; i < m_events.size(); ++i) {
        if (RepeatRuns(m_events[i].kind))
            m_repeated[m_events[i].group].push_back(i);
    }
    for (u32 i = 0; i < m_events.size();) {
        const u32 track = m_events[i].track;
        u32 n = 1;
        // Extends the run over neighbouring statements of the same track: tracks 0, 0, 1, 1, 1
        // give {0, 2} for track 0 and {2, 3} for track 1.
        while (i + n < m_events.size() && m_events[i + n].track == track)
            ++n;
        // A track in two runs keeps its last.
        m_tracks[track] = {i, n};
        i += n;
    }
}

void CCineScript::TrackRange(u32 track, u32* first, u32* count) const {
    // A track number past the table reads as an empty track instead of an error.
    const Track t = track < m_tracks.size() ? m_tracks[track] : Track{};
    *first = t.first;
    *count = t.count;
}

bool CCineScript::PositionToken(u32 token, f32 out[3]) const {
    auto it = m_positions.find(token);
    if (it == m_positions.end())
        return false;
    memcpy(out, it->second.xyz, sizeof(it->second.xyz));
    return true;
}

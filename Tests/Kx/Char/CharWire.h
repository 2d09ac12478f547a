// Server messages of the character channel written byte by byte from their field lists, with
// the record each one makes unpacked, by family; a fixture that delivers them over loopback.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Tests/Kx/Char/CharAgentEnv.h"

namespace CharTest {

// One message as the server writes it (the id as a u16, then each field little-endian) and the
// record its handler is given, with the bytes of that record that the message fixes: room past
// a text's end or a list's count is not written.
class Rec {
public:
    // The id takes two bytes on the wire but a full 4-byte slot in the record, so an id has to fit
    // 16 bits for the two to agree. Rec(0x30) starts wire with 30 00 and record with 30 00 00 00.
    explicit Rec(u32 id) : id(id) {
        Wire(id, 2);
        Slot(id);
    }
    // The narrow fields shrink only on the wire: each still takes a 4-byte slot in the record, its
    // upper bytes zero and marked fixed like the low ones.
    Rec& U8(u32 v) { return Num(v, 1); }
    Rec& U16(u32 v) { return Num(v, 2); }
    Rec& U32(u32 v) { return Num(v, 4); }
    Rec& Agent(u32 v) { return Num(v, 4); }
    // The float travels as its bit pattern, copied with memcpy because a cast would convert the
    // value. 1.5f is 0x3FC00000, so the wire gets 00 00 C0 3F.
    Rec& F(f32 v) {
        u32 bits;
        memcpy(&bits, &v, 4);
        return Num(bits, 4);
    }
    Rec& Vec2(f32 x, f32 y) { return F(x).F(y); }
    // Unlike Vec2, this takes three plain words and does no float conversion.
    Rec& Vec3(u32 a, u32 b, u32 c) { return U32(a).U32(b).U32(c); }
    // str N: a u16 length below N, then the units; N units of room, zero-terminated.
    Rec& Str(u32 room, const std::u16string& text) {
        // The length counts UTF-16 units, not bytes, and leaves out the terminator, which exists
        // only in the record.
        Wire((u32)text.size(), 2);
        for (char16_t c : text)
            Wire(c, 2);
        // The whole room is added first, zeroed and not fixed, so that the next field starts at
        // the same offset whatever the text's length. No padding follows, so an even room is what
        // keeps later slots on 4-byte offsets.
        const size_t at = record.size();
        record.resize(at + 2 * room, 0);
        fixed.resize(at + 2 * room, false);
        // The loop runs one step past the text to write and fix the zero terminator. The text must
        // therefore be shorter than the room, or Put would index beyond both vectors. Str(8,
        // u"hint") sends 2 + 8 bytes and adds 16 to the record, of which the first 10 are fixed.
        for (size_t i = 0; i <= text.size(); ++i) {
            Put(at + 2 * i, i < text.size() ? text[i] : 0, 2);
        }
        return *this;
    }
    // u32[<=N]: a u16 count, then the words; a count slot, then room for N words.
    Rec& List32(u32 room, const std::vector<u32>& words) {
        // A list may fill its room exactly, since it has no terminator, but must not exceed it:
        // nothing here checks. Two words in List32(16, ...) send 2 + 8 bytes and add 4 + 64 to the
        // record, the first 12 fixed.
        Wire((u32)words.size(), 2);
        Slot((u32)words.size());
        const size_t at = record.size();
        record.resize(at + 4 * room, 0);
        fixed.resize(at + 4 * room, false);
        for (size_t i = 0; i < words.size(); ++i) {
            Wire(words[i], 4);
            Put(at + 4 * i, words[i], 4);
        }
        return *this;
    }
    // u8[<=N]: a u16 count, then the bytes; a count slot, then room for N bytes.
    Rec& List8(u32 room, const std::vector<u8>& bytes) {
        // Bytes are packed one after another in the record too, unlike U8 fields, which get a slot
        // each. Only the count takes a slot.
        Wire((u32)bytes.size(), 2);
        Slot((u32)bytes.size());
        const size_t at = record.size();
        record.resize(at + room, 0);
        fixed.resize(at + room, false);
        for (size_t i = 0; i < bytes.size(); ++i) {
            Wire(bytes[i], 1);
            Put(at + i, bytes[i], 1);
        }
        return *this;
    }
    // rep<=N: a u8 count, then the group's fields that many times (written by the caller).
    Rec& Rep(u32 count) {
        // No room is reserved for groups that are absent, so the record ends with the last group
        // written. The count is not compared with the fields that follow; the caller has to chain
        // exactly that many groups.
        Wire(count, 1);
        Slot(count);
        return *this;
    }

    u32 id;
    // Holds raw bytes, zeros included, so its size has to be passed along with its data; treating
    // it as a C string would cut it short.
    std::string wire;
    std::vector<u8> record;
    // Parallel to record, one flag per byte: whatever resizes one must resize the other. A zero
    // byte with a true flag is a value the message sets; one with a false flag is merely unused
    // room.
    std::vector<bool> fixed;

private:
    Rec& Num(u32 v, u32 bytes) {
        Wire(v, bytes);
        // The slot gets the value cut to the width that was sent, so record and wire agree even
        // for an oversized argument: U8(300) would give 44 in both. Four-byte values skip the mask
        // because shifting a 32-bit one by 32 is undefined.
        Slot(bytes == 4 ? v : v & ((1u << (8 * bytes)) - 1));
        return *this;
    }
    void Wire(u32 v, u32 bytes) {
        // Shifting out the low byte first gives little-endian output whatever the host's byte
        // order.
        for (u32 i = 0; i < bytes; ++i)
            wire += (char)(v >> (8 * i));
    }
    void Slot(u32 v) {
        // Both vectors grow before Put, which writes in place and cannot extend them.
        const size_t at = record.size();
        record.resize(at + 4);
        fixed.resize(at + 4);
        Put(at, v, 4);
    }
    // Both vectors must already reach at + bytes. Writing a byte and marking it fixed happen
    // together here, the one place where a flag becomes true.
    void Put(size_t at, u32 v, u32 bytes) {
        for (u32 i = 0; i < bytes; ++i) {
            record[at + i] = (u8)(v >> (8 * i));
            fixed[at + i] = true;
        }
    }
};

// Rows keep their listed order, and an id can occur more than once, so a row is identified by its
// position and not by its id.
struct Family {
    const char* name;
    std::vector<Rec> rows;
};

constexpr u32 AGENT_A = 7;  // an agent
constexpr u32 AGENT_B = 8;  // another agent

// Counts upwards from the given start: Seq(8, 40) gives 40 to 47, and a count of zero gives an
// empty list.
inline std::vector<u32> Seq(u32 n, u32 from) {
    std::vector<u32> v(n);
    for (u32 i = 0; i < n; ++i)
        v[i] = from + i;
    return v;
}

// Builds a new table on each call. The chained calls return a reference to a temporary Rec, which
// is fine here because the braced list copies it before the statement ends; keeping such a
// reference would leave it dangling.
inline std::vector<Family> Families() {
    std::vector<Family> f;
    // The 0x30 row sends 2 + 10 + 24 = 36 bytes and makes a record of 4 + 64 + 24 = 92. A row with
    // no fields, such as 0xd4, is just the id: 2 bytes sent, 4 in the record.
    f.push_back({"account name and server texts",
                 {Rec(0x30).Str(32, u"acct").U32(1).U32(2).U32(3).U32(4).U32(5).U32(6),
                  Rec(0x31).Str(32, u"renamed"),
                  Rec(0x32).U32(11).U32(12).U32(13).U32(14).U32(15).U32(16),
                  Rec(0x33).Str(64, u"server string"),
                  Rec(0x3c).Str(8, u"first").Str(128, u"second").U8(3).U32(0x44),
                  Rec(0x6a).U8(4).U32(0x55),
                  Rec(0x7d).U8(2).Str(128, u"notice").U32(5).U32(6),
                  Rec(0x9d).Agent(AGENT_A).Str(32, u"name").U8(1).Str(122, u"said"),
                  Rec(0xa4).Agent(AGENT_A).Str(122, u"agent text"),
                  Rec(0xae).Str(32, u"me"),
                  Rec(0xbf).U32(1).U32(2).U32(3).Str(128, u"one").Str(128, u"two"),
                  Rec(0xcb).U8(9),
                  Rec(0xd4),
                  Rec(0xf6).U32(0x66).U32(0x77),
                  Rec(0xfb).U32(0x88).U32(0x99),
                  Rec(0xfc).Str(32, u"named").U8(3)}});
    // Values above one byte or with the top bit set exercise byte order and width: 300 as a U16
    // goes out as 2C 01, and 0xFFFF0001 as 01 00 FF FF.
    f.push_back({"camera, notices and hints",
                 {Rec(0x44).F(1.5f).F(2.5f),
                  Rec(0x45).F(0.5f).F(0.25f).Agent(AGENT_A),
                  Rec(0x46).F(3.0f).F(4.0f).Vec2(10.5f, -20.25f).U16(2),
                  Rec(0x4d).U32(21).U32(22).U32(23),
                  Rec(0x6b).U32(24).U32(25).U32(26),
                  Rec(0x95).U32(1).U32(2).U32(3).U32(4).U32(5),
                  Rec(0x79).U32(0x123).Str(8, u"hint").U32(2).U32(3).U32(4),
                  Rec(0x7a).U32(0x123),
                  Rec(0x7b).U32(0x7b7b),
                  Rec(0x7c).U32(0x7c7c),
                  Rec(0x6f).U8(5),
                  Rec(0x66).Vec2(1.0f, 2.0f).U16(3),
                  Rec(0x90).U16(1).U32(2).List32(16, {0xFFFF0001, 0x00020003}),
                  Rec(0x91).U32(0xFFFF0001).U32(4),
                  Rec(0x81).Agent(AGENT_A).U16(300),
                  Rec(0x82).Agent(AGENT_A).U8(2).U32(0x22),
                  Rec(0xe9).U32(1),
                  Rec(0xea).U32(2),
                  Rec(0xeb).U32(3),
                  Rec(0xec).U32(4)}});
    // The 0x86 row numbers its 18 fields 1 to 18, so that a swapped or skipped field changes the
    // record. It sends 46 bytes, while the record takes 4 + 18 * 4 = 76.
    f.push_back({"party, agent views, marks, links and observers",
                 {Rec(0x34).U16(2).Agent(AGENT_A),
                  Rec(0x35).Agent(AGENT_A).F(1.5f).F(2.5f),
                  Rec(0x47).Agent(AGENT_A).U8(1),
                  Rec(0x5b).Agent(AGENT_A).Agent(AGENT_B).U32(9),
                  Rec(0x86).U8(1).U32(2).U32(3).U32(4).U32(5).U32(6).U32(7).U32(8)
                      .U16(9).U16(10).U16(11).U16(12).U16(13).U8(14).U8(15).U8(16).U8(17).U8(18),
                  Rec(0x87).U8(1),
                  Rec(0x88).U8(1).Vec3(2, 3, 4).Vec2(5.5f, 6.5f),
                  Rec(0xa0).Vec2(1.0f, 2.0f).U16(3).Agent(AGENT_A).U16(4).U8(5).U8(6),
                  Rec(0xa3).Agent(AGENT_A).Vec2(1.0f, 2.0f).U16(3).F(4.0f).U32(5).U32(6).U8(7),
                  Rec(0xa5).Agent(AGENT_A).U8(1).U8(2),
                  Rec(0xa6).Agent(AGENT_A).U32(3).U32(4),
                  Rec(0xa8).Agent(AGENT_A).U32(55),
                  Rec(0xbd).Agent(AGENT_A),
                  Rec(0x70).Agent(11),
                  Rec(0x3d).Agent(11),
                  Rec(0xa9).Agent(AGENT_A).U32(1).U32(2),
                  Rec(0xab).Agent(AGENT_A).U8(1),
                  Rec(0xac).U32(3).U8(0)}});
    // Some rows repeat a value from an earlier one: 0x3f has the 11 of 0x3e, 0x43 the 21 of 0x40,
    // and 0x42 the 31 of 0x41.
    f.push_back({"attributes, professions and buffs",
                 {Rec(0x36).Agent(AGENT_A).U32(1),
                  Rec(0x37).Agent(AGENT_A).U8(5).U8(6),
                  Rec(0x38).Agent(AGENT_A).U8(3),
                  Rec(0x39).Agent(AGENT_A).U8(9),
                  Rec(0x3a).Agent(AGENT_A).List32(48, {1, 2, 3, 4, 5, 6}),
                  Rec(0x3b).Agent(AGENT_A).U8(1).U8(2).U8(3),
                  Rec(0xb5).Agent(AGENT_A).U32(0x0F),
                  Rec(0xb6).Agent(AGENT_A).U8(1).U8(2).U8(3),
                  Rec(0x3e).Agent(AGENT_A).Agent(AGENT_B).U16(10).U32(11).U32(12),
                  Rec(0x3f).Agent(AGENT_A).U32(11),
                  Rec(0x40).Agent(AGENT_A).Agent(AGENT_B).U16(20).U32(21).U32(22),
                  Rec(0x41).Agent(AGENT_A).U16(30).U32(31).U32(32).F(5.0f),
                  Rec(0x42).Agent(AGENT_A).U32(31).U32(33).F(6.0f),
                  Rec(0x43).Agent(AGENT_A).U32(21),
                  Rec(0xf7).Agent(AGENT_B)}});
    // In the 0x48 row each one-letter text sends 4 bytes but takes 16 in the record, so 36 bytes
    // sent become a record of 80, of which 44 are fixed.
    f.push_back({"challenges",
                 {Rec(0x48).U32(5).Vec2(1.5f, 2.5f).U16(3).U16(100).U32(1).Str(8, u"a").Str(8, u"b")
                      .Str(8, u"c").U16(7),
                  Rec(0x4f).U32(6).U32(0).Str(8, u"n").Str(8, u"s").Str(8, u"t").U16(2),
                  Rec(0x4b).U32(6).Str(128, u"d1").Str(128, u"d2"),
                  Rec(0x53).U32(6).Str(128, u"d3"),
                  Rec(0x4c).U32(6).Vec2(4.0f, 5.0f).U16(1).U16(200),
                  Rec(0x50).U32(5).Vec2(6.0f, 7.0f).U16(1).U16(201),
                  Rec(0x52).U32(6).Vec2(8.0f, 9.0f).U16(2).U16(202),
                  Rec(0x49).U32(5),
                  Rec(0x4a).List32(64, {0x20, 0, 1}),
                  Rec(0x51).U32(6)}});
    // Seq(8, 40) fills the 0x56 list's room of 8 completely, so that record has no unfixed byte.
    f.push_back({"monster classes, players and agent values",
                 {Rec(0x55).U32(3).U32(1).U32(2).U32(3).U32(4).U32(5).U8(6).U8(7).Str(8, u"orc"),
                  Rec(0x56).U32(3).List32(8, Seq(8, 40)),
                  Rec(0x57).U32(2).Str(32, u"Aria"),
                  Rec(0x58).U32(2).Agent(AGENT_A).U32(0x30000002).U8(1).U32(4).U32(5).Str(32, u"Aria"),
                  Rec(0xf3).U16(2).U32(77),
                  Rec(0xaf).U16(2).U8(1),
                  Rec(0xb0).U16(2).U16(3),
                  Rec(0x59).U32(2),
                  Rec(0x5a).U32(0),
                  Rec(0x99).Agent(AGENT_A).U32(0x01000005),
                  Rec(0x9a).Agent(AGENT_A).Str(32, u"Agent"),
                  Rec(0x9c).Agent(AGENT_A).F(10.0f).F(0.5f),
                  Rec(0x9e).U32(0).Agent(AGENT_A).U32(12),
                  Rec(0x9f).U32(14).Agent(AGENT_A).Agent(2).U32(13),
                  Rec(0xa1).U32(1).Agent(AGENT_A).F(0.75f),
                  Rec(0xa2).U32(1).Agent(AGENT_A).Agent(AGENT_B).F(0.5f),
                  Rec(0xad).Agent(AGENT_A).U32(3),
                  Rec(0x6c).Agent(AGENT_A).U32(1).U32(2),
                  Rec(0x6d).Agent(AGENT_A).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6).U32(7).U32(8).U32(9),
                  Rec(0x6e).Agent(AGENT_A).U32(2).U32(3),
                  Rec(0xef).Agent(AGENT_A).U32(0x10),
                  Rec(0xf0).Agent(AGENT_A).U32(0)}});
    // Room belongs to the message, not the text: "tag" sends 8 bytes in both 0x5e and 0x5f, but
    // takes 16 record bytes in the first and 12 in the second.
    f.push_back({"chat",
                 {Rec(0x5c).Str(122, u"ab"),
                  Rec(0x5d).U16(2).U8(1),
                  Rec(0x5e).Agent(AGENT_A).U8(1).Str(8, u"tag"),
                  Rec(0x5f).U8(1).Str(32, u"Sender").Str(6, u"tag"),
                  Rec(0x60).U16(2).U8(1),
                  Rec(0x7f).Str(122, u"notice"),
                  Rec(0x80).Agent(AGENT_A)}});
    // The 0x73 row opens with the same eight field widths as 0x72, then adds eleven words and a
    // name: 71 bytes sent, 144 in the record.
    f.push_back({"heroes, pets and morale",
                 {Rec(0x72).U16(1).U8(2).U8(3).U8(4).U32(5).U32(6).U8(7).U8(8),
                  Rec(0x73).U16(2).U8(2).U8(3).U8(4).U32(5).U32(6).U8(7).U8(8).U32(9).U32(10).U32(11)
                      .U32(12).U32(13).U32(14).U32(15).U32(16).U32(17).U32(18).U32(19).Str(32, u"Hero"),
                  Rec(0x71).U16(1).Agent(AGENT_B).U32(3).U32(4),
                  Rec(0x61).Agent(AGENT_B).U32(1),
                  Rec(0x62).Agent(AGENT_B).Agent(AGENT_A),
                  Rec(0x65).Agent(AGENT_B).Vec2(3.0f, 4.0f).U16(0),
                  Rec(0x78).U16(1).U32(44),
                  Rec(0x75).U16(1),
                  Rec(0x76).U16(1),
                  Rec(0x74).Agent(AGENT_B),
                  Rec(0xb1).Agent(9).Agent(AGENT_A).Str(32, u"Pet").U32(1).U32(2).U32(3),
                  Rec(0xb3).Agent(9).Str(32, u"Renamed"),
                  Rec(0xb2).Agent(9),
                  Rec(0x9b).Agent(AGENT_A).U32(120)}});
    // The two lists of 0xd9 show why unused room counts: the second list's count sits at record
    // offset 44, after the first list's full eight words, though only three were sent.
    f.push_back({"skills, skill bar and skill inventory",
                 {Rec(0xd8).Agent(AGENT_A).U8(1).U16(20).U32(0),
                  Rec(0xd9).Agent(AGENT_A).List32(8, {1, 2, 3}).List32(8, {0, 0, 1}).U8(1),
                  Rec(0x63).Agent(AGENT_A).U8(1).U8(1),
                  Rec(0x64).Agent(AGENT_A).U8(0x0F),
                  Rec(0x67).Agent(AGENT_A).U16(2).U32(0),
                  Rec(0x68).Agent(AGENT_A),
                  Rec(0xce).Agent(AGENT_A).U32(5),
                  Rec(0xcf).Agent(AGENT_A),
                  Rec(0xd0).Agent(AGENT_A).U16(2).U32(0).U32(7),
                  Rec(0xd1).Agent(AGENT_A).U16(2).U32(0),
                  Rec(0xd2).List32(128, Seq(3, 1)),
                  Rec(0xda).List32(128, {0x6, 0, 0x80000000}),
                  Rec(0xdb).U16(1).U32(2),
                  Rec(0xdc).U16(1).U32(3),
                  Rec(0xd5).U16(4).U16(1).U32(0),
                  Rec(0xdd).U16(4),
                  Rec(0xde).Agent(AGENT_A).U32(3),
                  Rec(0xe3).Agent(AGENT_B).U16(2).U32(0),
                  Rec(0xe1).Agent(AGENT_B).U16(2).U32(0),
                  Rec(0xe2).Agent(AGENT_B).U16(3).U32(0),
                  Rec(0xe4).Agent(AGENT_A).U16(2).U32(0).U32(10),
                  Rec(0xe5).Agent(AGENT_A).U16(2).U32(0),
                  Rec(0xe6).Agent(AGENT_A).U16(3).U32(0),
                  Rec(0xe7).Agent(AGENT_A).U16(3).U32(0).U32(20).F(12.5f)}});
    // The 0x77 row's Rep(2) is followed by two groups of five fields, U16, U8, U32, U32 and U8.
    // Each group sends 12 bytes and takes five slots, 20 bytes, in the record.
    f.push_back({"accumulated lists and records",
                 {Rec(0x83).List32(16, {1, 2}),
                  Rec(0xd7).List32(4, {3, 4}),
                  Rec(0x85).U8(1),
                  Rec(0xd6).List32(8, {5}),
                  Rec(0x84).U8(2),
                  Rec(0xf8).List32(16, {6}),
                  Rec(0xdf).U8(0).List32(16, {7, 8}),
                  Rec(0xe0).U8(3),
                  Rec(0xdf).U8(1).List32(16, {9}),
                  Rec(0xd3),
                  Rec(0x77).U8(1).Rep(2).U16(1).U8(2).U32(3).U32(4).U8(5).U16(6).U8(7).U32(8).U32(9).U8(10),
                  Rec(0x97).U8(1).U32(2).U32(3).U32(4),
                  Rec(0x96).U8(1).Str(128, u"records"),
                  Rec(0xbe).List32(64, {1, 2, 3, 4, 5, 6}),
                  Rec(0xc0).U32(2).U32(1),  // two slices of one channel, three words each
                  Rec(0xbe).List32(64, {7, 8, 9}),
                  Rec(0xc1).U32(2).U32(1)}});
    // The id 0xd6 appears twice here and once in the family before, with different words each
    // time.
    f.push_back({"dialogs and interaction windows",
                 {Rec(0xb7),
                  Rec(0xb8).Str(128, u"line").U32(1),
                  Rec(0xba).U32(2).U32(3).Str(128, u"option"),
                  Rec(0xbb).U32(2),
                  Rec(0xbc).U32(2).Str(128, u"changed"),
                  Rec(0xb9),
                  Rec(0xaa),
                  Rec(0xc3).Agent(AGENT_A),
                  Rec(0xc2).U8(1).U32(2),
                  Rec(0xd6).List32(8, {3, 4}),
                  Rec(0xc4).U8(2).Str(122, u"window"),
                  Rec(0xc5).U8(3).U32(4),
                  Rec(0xc6).U8(4).U32(5).List32(16, {6, 7}),
                  Rec(0xc7).U8(5).U32(6).U32(7),
                  Rec(0xc8).U8(6).U8(7),
                  Rec(0xd6).List32(8, {8}),
                  Rec(0xc9).U8(7).F(1.5f),
                  Rec(0xca).U8(9),
                  Rec(0xcc).U8(12).U32(1).U8(2).U8(3),
                  Rec(0xcd).U32(1).U32(2)}});
    // The single zero word of 0x89 is still a sent value: its four record bytes are fixed, while
    // the 252 zero bytes of room after it are not.
    f.push_back({"map exploration, markers and files",
                 {Rec(0x8a).U32(32).U32(32).U32(4),
                  Rec(0x89).List32(64, {0}),
                  Rec(0x8b).U32(3).U32(4),
                  Rec(0x8c).U32(3).Vec2(1.0f, 2.0f).U16(0).U8(9).U32(10).U32(11).Str(8, u"m"),
                  Rec(0x8e).U32(3).U8(4),
                  Rec(0x8f).U32(3).U32(5),
                  Rec(0x8d).U32(3),
                  Rec(0x69).U32(77),
                  Rec(0xa7).Vec2(1.0f, 2.0f).U16(0).U32(88)}});
    // Each of the five lists in 0x93 sends 6 bytes and takes 132 in the record: 32 bytes sent in
    // all against 664, only 44 of them fixed.
    f.push_back({"statistics, titles and bit sets",
                 {Rec(0xe8).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6).U32(7).U32(8).U32(9).U32(10).U32(11)
                      .U32(12).U32(13).U32(14).U32(15),
                  Rec(0xed).U32(2).U32(5),
                  Rec(0xee).U32(0x3).U32(0x1),
                  Rec(0xf1).U32(0x1234),
                  Rec(0x92).Agent(AGENT_A).U32(5),
                  Rec(0x93).List32(32, {1}).List32(32, {2}).List32(32, {3}).List32(32, {4}).List32(32, {5}),
                  Rec(0x94).U16(33).U32(1),
                  Rec(0x98).U16(40).U8(1),
                  Rec(0xf2).U32(2).U32(1).U32(7).Str(8, u"tag"),
                  Rec(0xf5).U32(2).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6).U32(7).U32(8).Str(8, u"t1")
                      .Str(8, u"t2"),
                  Rec(0xf4).U32(2).U32(9),
                  Rec(0xf9).List32(32, {1, 2}),
                  Rec(0xfa).U16(40).U32(1).U32(2),
                  Rec(0xb4).List8(256, {1, 2, 3, 4, 5})}});
    return f;
}

// Sends one message over loopback and waits until its handler ran.
class WireFixture : public CharAgentFixture {
public:
    // A failed ASSERT returns from this method only, so the calling test goes on unless it checks
    // for a fatal failure itself.
    void Deliver(const Rec& r) {
        // Read before the push, so that a handler run caused by this message cannot be missed. The
        // counter does not tell which message was handled, so deliveries should not overlap.
        const u32 before = s_taken;
        ASSERT_GE(m_sandbox.PushPlain(0, r.wire.data(), (u32)r.wire.size()), 1u);
        ASSERT_TRUE(Pump([&] { return s_taken > before; }, 3000)) << std::hex << "0x" << r.id << " never handled";
    }
};

}  // namespace CharTest

// Every message of the authentication and game channels against bytes written by hand from its
// field list: the real descriptor encodes a sample to exactly those bytes and decodes them back
// to the sample's memory form, and every string, array and repeat takes its largest length and
// refuses one more.
//
// A row holds the message id, its fields in order as the message tables list them ("u32",
// "u16", "u8", "block N", "block9 N" (the alternate block type), "string C" (at most C units,
// the terminator included), "bytes M" and "u32s M" (a count and at most M elements), "items R"
// (up to R repeats of every later field)), and the message on the wire for the sample below.
//
// The sample gives field k (counted from 1 after the id; an item's fields continue the count)
// the byte k: an integer of k in every byte, a block of N bytes k, a string of the one unit
// 0x40 + k, two elements of bytes k, and two repeats of an item.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Net/Msg/MsgConnInternal.h"
#include "Net/Proto/Proto.h"

namespace {

struct Golden {
    u32 id;
    const char* fields;
    const char* wire;
};

// Authentication channel, client to server (ids carry bit 15 on the wire).
const Golden AUTH_REQUESTS[] = {
    {0, "u32", "0080 01010101"},
    {1, "string 32; string 32", "0180 0100 4100 0100 4200"},
    {2, "u32; block 16", "0280 01010101 02*16"},
    {3, "u32; string 64; block9 20", "0380 01010101 0100 4200 03*20"},
    {5, "u32; u32; block9 20; block9 20; string 64", "0580 01010101 02020202 03*20 04*20 0100 4500"},
    {6, "u32; u32", "0680 01010101 02020202"},
    {7, "u32; string 20", "0780 01010101 0100 4200"},
    {8, "u32; string 20", "0880 01010101 0100 4200"},
    {9, "u32; string 20; bytes 64", "0980 01010101 0100 4200 0200 0303"},
    {10, "u32; string 20", "0a80 01010101 0100 4200"},
    {11, "u32; u32; u32; u32", "0b80 01010101 02020202 03030303 04040404"},
    {12, "u32; u32; block 16", "0c80 01010101 02020202 03*16"},
    {13, "u32", "0d80 01010101"},
    {14, "u32", "0e80 01010101"},
    {16, "u32", "1080 01010101"},
    {17, "string 256", "1180 0100 4100"},
    {20, "u32; u32; string 64; string 64; string 256", "1480 01010101 02020202 0100 4300 0100 4400 0100 4500"},
    {22, "u32", "1680 01010101"},
    {23, "u32", "1780 01010101"},
    {24, "u32; string 64", "1880 01010101 0100 4200"},
    {25, "u32; u32; block9 20; block9 20", "1980 01010101 02020202 03*20 04*20"},
    {26, "u32; u32; string 20; string 20", "1a80 01010101 02020202 0100 4300 0100 4400"},
    {27, "u32; block 16; string 20", "1b80 01010101 02*16 0100 4300"},
    {29, "u32; u32", "1d80 01010101 02020202"},
    {31,
     "u32; u32; u32; u32; u32; u32; string 64; string 16; string 256; string 32; string 28; string 28; "
     "string 32; string 32; string 28; string 4; string 32; string 4; string 28; string 12; string 20; string 64",
     "1f80 01010101 02020202 03030303 04040404 05050505 06060606 0100 4700 0100 4800 0100 4900 0100 4a00 "
     "0100 4b00 0100 4c00 0100 4d00 0100 4e00 0100 4f00 0100 5000 0100 5100 0100 5200 0100 5300 0100 5400 "
     "0100 5500 0100 5600"},
    {32, "u32; bytes 512", "2080 01010101 0200 0202"},
    {33, "u32; u32", "2180 01010101 02020202"},
    {34, "u32", "2280 01010101"},
    {35, "u32", "2380 01010101"},
    {36, "u32; string 64; string 16", "2480 01010101 0100 4200 0100 4300"},
    {37, "u32; u32; u32; u32; u32; block 16", "2580 01010101 02020202 03030303 04040404 05050505 06*16"},
    {38, "u8", "2680 01"},
    {39, "u32", "2780 01010101"},
    {40, "u32; string 28; string 28; string 32; string 32; string 12; string 28; string 28",
     "2880 01010101 0100 4200 0100 4300 0100 4400 0100 4500 0100 4600 0100 4700 0100 4800"},
    {41, "u32; u32; u32; u32; u32; u32", "2980 01010101 02020202 03030303 04040404 05050505 06060606"},
    {42, "u32; string 20; string 20", "2a80 01010101 0100 4200 0100 4300"},
    {43, "u32; u32s 128; u32s 128", "2b80 01010101 0200 02*8 0200 03*8"},
    {44,
     "u32; u32; u32; u32; u32; u32; string 32; string 64; string 64; string 28; string 4; string 4; string 12; "
     "string 8; string 32; string 28; string 64; string 64; string 10; string 6; u32s 128; u32s 128",
     "2c80 01010101 02020202 03030303 04040404 05050505 06060606 0100 4700 0100 4800 0100 4900 0100 4a00 "
     "0100 4b00 0100 4c00 0100 4d00 0100 4e00 0100 4f00 0100 5000 0100 5100 0100 5200 0100 5300 0100 5400 "
     "0200 15*8 0200 16*8"},
    {45, "u32", "2d80 01010101"},
    {46, "", "2e80"},
    {48, "u32", "3080 01010101"},
    {49, "u32", "3180 01010101"},
    {50, "u32; string 10", "3280 01010101 0100 4200"},
    {51, "u32; u32; u32; u32; string 18", "3380 01010101 02020202 03030303 04040404 0100 4500"},
    {52, "u32; u32; u32", "3480 01010101 02020202 03030303"},
    {53, "u32", "3580 01010101"},
    {54,
     "u32; u32; u32; u32; u32; u32; block 256; string 32; string 64; string 64; string 28; string 4; string 4; "
     "string 12; string 8; string 32; string 28; string 64; string 64; string 10; u32s 128; u32s 128",
     "3680 01010101 02020202 03030303 04040404 05050505 06060606 07*256 0100 4800 0100 4900 0100 4a00 "
     "0100 4b00 0100 4c00 0100 4d00 0100 4e00 0100 4f00 0100 5000 0100 5100 0100 5200 0100 5300 0100 5400 "
     "0200 15*8 0200 16*8"},
    {55, "u32; string 20; string 20", "3780 01010101 0100 4200 0100 4300"},
    {56, "u32; block 16; block 16; string 20", "3880 01010101 02*16 03*16 0100 4400"},
};

// Authentication channel, server to client.
const Golden AUTH_REPLIES[] = {
    {0, "u32", "0000 01010101"},
    {1, "u32; u32", "0100 01010101 02020202"},
    {2, "u32; u32", "0200 01010101 02020202"},
    {3, "u32; u32", "0300 01010101 02020202"},
    {4, "u32; string 2048", "0400 01010101 0100 4200"},
    {7, "u32; block 16; u32; string 20; bytes 64", "0700 01010101 02*16 03030303 0100 4400 0200 0505"},
    {8, "u32; u32; block 24; u32", "0800 01010101 02020202 03*24 04040404"},
    {9, "u32; u32; u32; block 24; u32", "0900 01010101 02020202 03030303 04*24 05050505"},
    {10, "u32; u32; block 16; string 20", "0a00 01010101 02020202 03*16 0100 4400"},
    {11, "u32; block 16; string 20; string 20", "0b00 01010101 02*16 0100 4300 0100 4400"},
    {12, "u32; string 20; string 256", "0c00 01010101 0100 4200 0100 4300"},
    {13, "u32; u32; string 256; string 256", "0d00 01010101 02020202 0100 4300 0100 4400"},
    {16, "u32; u32; block 16; string 20; string 20; string 256",
     "1000 01010101 02020202 03*16 0100 4400 0100 4500 0100 4600"},
    {17, "u32; u32; u32; block 8; block 8; block 16; block 16; u32; bytes 200; u8; u32",
     "1100 01010101 02020202 03030303 04*8 05*8 06*16 07*16 08080808 0200 0909 0a 0b0b0b0b"},
    {18, "u32; u32; block 16; string 20; string 20; string 256",
     "1200 01010101 02020202 03*16 0100 4400 0100 4500 0100 4600"},
    {19, "u32", "1300 01010101"},
    {20, "u32; u32", "1400 01010101 02020202"},
    {22, "u32; bytes 2048", "1600 01010101 0200 0202"},
    {23, "bytes 4096", "1700 0200 0101"},
    {24, "u32; block 8; block 8; bytes 200", "1800 01010101 02*8 03*8 0200 0404"},
    {26, "u32; items 11; u8; u8", "1a00 01010101 02 03 04 03 04"},
    {27, "u32; u32; u32; u32", "1b00 01010101 02020202 03030303 04040404"},
    {28, "u32; u32", "1c00 01010101 02020202"},
    {29, "u32; u32; u32", "1d00 01010101 02020202 03030303"},
    {30, "u32; u32; u32; u32; u32; u32; u32; u32; u32",
     "1e00 01010101 02020202 03030303 04040404 05050505 06060606 07070707 08080808 09090909"},
    {31, "u32; u32s 16; u32s 16", "1f00 01010101 0200 02*8 0200 03*8"},
    {32, "u32; u16; u8; u8; string 20", "2000 01010101 0202 03 04 0100 4500"},
    {33, "u32; u16; u8; u8; string 20", "2100 01010101 0202 03 04 0100 4500"},
    {34, "u32; block 12", "2200 01010101 02*12"},
    {35, "u32; u32; block 16; block 16; block 16; string 16",
     "2300 01010101 02020202 03*16 04*16 05*16 0100 4600"},
    {36, "u32; u32; u32; string 4; string 20; string 16",
     "2400 01010101 02020202 03030303 0100 4400 0100 4500 0100 4600"},
    {38, "u32; u32", "2600 01010101 02020202"},
};

// Game channel, the connection's own messages: client to server.
const Golden GAME_REQUESTS[] = {
    {8, "", "0880"},
    {9, "u32", "0980 01010101"},
    {10,
     "block 16; u32; u32; u32; block 12; u32; u32; u32; u32; u32; u32; u32; string 64; string 20",
     "0a80 01*16 02020202 03030303 04040404 05*12 06060606 07070707 08080808 09090909 0a0a0a0a 0b0b0b0b "
     "0c0c0c0c 0100 4d00 0100 4e00"},
};

// Game channel: server to client.
const Golden GAME_REPLIES[] = {
    {10, "u32; u32", "0a00 01010101 02020202"},
    {11, "u32", "0b00 01010101"},
    {12, "", "0c00"},
    {13, "u32", "0d00 01010101"},
    {14, "u32; u32; string 256; string 256", "0e00 01010101 02020202 0100 4300 0100 4400"},
};

// ---- The field lists ----

enum Kind { UINT, BLOCK, STRING, ARRAY, ITEMS };

struct Field {
    Kind kind;
    u32 size;      // width, bytes, units, elements or repeats at most
    u32 elem = 1;  // element bytes of an array
};

std::vector<Field> ParseFields(const std::string& text) {
    std::vector<Field> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        std::string f = text.substr(at, end - at);
        at = end + 1;
        while (!f.empty() && f[0] == ' ')
            f.erase(0, 1);
        const size_t space = f.find(' ');
        const std::string word = f.substr(0, space);
        const u32 n = space == std::string::npos ? 0 : (u32)std::stoul(f.substr(space + 1));
        if (word == "u32" || word == "u16" || word == "u8")
            out.push_back({UINT, word == "u32" ? 4u : word == "u16" ? 2u : 1u});
        else if (word == "block" || word == "block9")
            out.push_back({BLOCK, n});
        else if (word == "string")
            out.push_back({STRING, n});
        else if (word == "bytes")
            out.push_back({ARRAY, n, 1});
        else if (word == "u32s")
            out.push_back({ARRAY, n, 4});
        else if (word == "items")
            out.push_back({ITEMS, n});
        else
            ADD_FAILURE() << "unknown field " << f;
    }
    return out;
}

// Lengths that differ from the sample's: one string's units, one array's elements or the repeats.
struct Lengths {
    size_t field = ~size_t(0);
    u32 length = 0;
};

u32 LengthOf(const Field& f, size_t index, const Lengths& lengths) {
    if (index == lengths.field)
        return lengths.length;
    return f.kind == STRING ? 1 : 2;
}

void Put(std::string* s, u32 value, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i)
        s->push_back((char)(value >> (8 * i)));
}

// The message on the wire, the packed slots and the decoded memory form of a sample.
struct Sample {
    std::string wire;
    std::string memory;
    std::vector<uintptr_t> slots;
    std::deque<std::string> data;  // what the slots point at
};

void AddField(Sample* s, const Field& f, u32 k, u32 length) {
    const u8 b = (u8)k;
    switch (f.kind) {
        case UINT:
            Put(&s->wire, b * 0x01010101u, f.size);
            Put(&s->memory, (b * 0x01010101u) & (f.size == 4 ? ~0u : (1u << (8 * f.size)) - 1), 4);
            s->slots.push_back(b * 0x01010101u);
            break;
        case BLOCK:
            s->data.emplace_back(f.size, (char)b);
            s->wire += s->data.back();
            s->memory += s->data.back();
            s->slots.push_back((uintptr_t)s->data.back().data());
            break;
        case STRING: {
            std::u16string text(length, (char16_t)(0x40 + k));
            s->data.emplace_back((const char*)text.c_str(), (text.size() + 1) * 2);
            Put(&s->wire, length, 2);
            s->wire.append(s->data.back().data(), length * 2);
            std::string mem = s->data.back();
            mem.resize(f.size * 2, '\0');
            s->memory += mem;
            s->slots.push_back((uintptr_t)s->data.back().data());
            break;
        }
        case ARRAY: {
            s->data.emplace_back(length * f.elem, (char)b);
            Put(&s->wire, length, 2);
            s->wire += s->data.back();
            Put(&s->memory, length, 4);
            std::string mem = s->data.back();
            mem.resize(f.size * f.elem, '\0');
            s->memory += mem;
            s->slots.push_back(length);
            s->slots.push_back((uintptr_t)s->data.back().data());
            break;
        }
        case ITEMS:
            break;
    }
}

void Build(Sample* s, u32 id, bool request, const std::vector<Field>& fields, const Lengths& lengths = {}) {
    Put(&s->wire, id | (request ? 0x8000u : 0), 2);
    Put(&s->memory, id, 4);
    s->slots.push_back(id);
    u32 k = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        ++k;
        if (fields[i].kind != ITEMS) {
            AddField(s, fields[i], k, LengthOf(fields[i], i, lengths));
            continue;
        }
        const u32 repeats = LengthOf(fields[i], i, lengths);
        Put(&s->wire, repeats, 1);
        Put(&s->memory, repeats, 4);
        s->slots.push_back(repeats);
        for (u32 r = 0; r < repeats; ++r) {
            for (size_t j = i + 1; j < fields.size(); ++j)
                AddField(s, fields[j], k + (u32)(j - i), LengthOf(fields[j], j, lengths));
        }
        break;
    }
}

// "0a80 01*16": bytes in hexadecimal, "hh*n" for n bytes hh.
std::string FromHex(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string token = text.substr(at, end - at);
        at = end;
        const size_t star = token.find('*');
        if (star != std::string::npos) {
            out.append(std::stoul(token.substr(star + 1)), (char)std::stoul(token.substr(0, star), nullptr, 16));
            continue;
        }
        for (size_t i = 0; i + 1 < token.size(); i += 2)
            out.push_back((char)std::stoul(token.substr(i, 2), nullptr, 16));
    }
    return out;
}

// ---- The two ends ----

constexpr i32 AUTH_KEY = 0x53;
constexpr i32 GAME_KEY = 0x54;
const int s_server = 0;
const u8 SESSION_KEY[MSG_KEY_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

struct Received {
    std::vector<std::string> calls;
    u32 bytes = 0;
};

u32 Record(const void* msg, void* userArg) {
    auto* r = (Received*)userArg;
    r->calls.emplace_back((const char*)msg, r->bytes);
    return 1;
}

// The client's tables under (key, null) and the server's mirror under (key, &s_server), as the
// client and the sandbox register them.
void RegisterBothEnds(i32 key, const ProtoTable& requests, const ProtoTable& replies) {
    std::vector<MsgRecvRow> clientRecv, serverRecv;
    for (u32 i = 0; i < replies.count; ++i)
        clientRecv.push_back({replies.rows[i].desc, replies.rows[i].count, Record});
    for (u32 i = 0; i < requests.count; ++i)
        serverRecv.push_back({requests.rows[i].desc, requests.rows[i].count, Record});
    MsgChannelRegister(key, nullptr, requests.rows, requests.count, clientRecv.data(), (u32)clientRecv.size());
    MsgChannelRegister(key, &s_server, replies.rows, replies.count, serverRecv.data(), (u32)serverRecv.size());
}

void RegisterOnce() {
    static bool s_done = [] {
        RegisterBothEnds(AUTH_KEY, ProtoAuthRequests(), ProtoAuthReplies());
        RegisterBothEnds(GAME_KEY, ProtoGameRequests(), ProtoGameReplies());
        return true;
    }();
    (void)s_done;
}

void Collect(void* context, const void* data, u32 bytes) {
    ((std::string*)context)->append((const char*)data, bytes);
}

std::string Cipher(const std::string& text) {
    MsgCipherState state;
    MsgCipherInit(&state, MSG_KEY_BYTES, SESSION_KEY);
    std::string out(text.size(), '\0');
    MsgCipherApply(&state, (u32)text.size(), text.data(), out.data());
    return out;
}

// One end of a channel, keyed at once.
class End {
public:
    End(i32 key, bool server) {
        m_conn = MsgConnCreateRole(nullptr, key, server ? &s_server : nullptr, server, nullptr);
        MsgConnSetSink(m_conn, Collect, &m_out);
        MsgConnKeyed(m_conn, SESSION_KEY);
        CMsgChannel* channel = MsgChannelAcquire(key, server ? &s_server : nullptr, &m_received.bytes);
        MsgChannelRelease(channel);
    }
    ~End() { MsgConnDestroy(m_conn, 0, 0); }
    End(const End&) = delete;
    End& operator=(const End&) = delete;

    // The plain bytes that sending the slots puts on the wire.
    std::string Send(const std::vector<uintptr_t>& slots) {
        MsgConnSendFields(m_conn, slots.data(), (u32)slots.size());
        MsgConnFlush(m_conn);
        return Cipher(m_out);
    }
    // Receives plain bytes; false when the connection refuses them.
    bool Receive(const std::string& plain) {
        const std::string wire = Cipher(plain);
        return MsgConnReceive(m_conn, wire.data(), (u32)wire.size(), &m_received) != 0;
    }
    const Received& Got() const { return m_received; }
    u32 Error() const { return MsgConnGetLastError(m_conn); }

private:
    CMsgConn* m_conn;
    std::string m_out;
    Received m_received;
};

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Channel {
    const char* name;
    i32 key;
    bool request;  // the client sends these
    ProtoTable table;
    const Golden* rows;
    size_t count;
};

void CheckChannel(const Channel& c) {
    RegisterOnce();
    // Every described message has its golden row, and every row a described message.
    for (u32 i = 0; i < c.table.count; ++i) {
        const u32 id = c.table.rows[i].desc[0];
        bool found = false;
        for (size_t r = 0; r < c.count; ++r)
            found = found || c.rows[r].id == id;
        EXPECT_TRUE(found) << c.name << " message " << id << " has no golden row";
    }
    EXPECT_EQ(c.table.count, c.count) << c.name;

    for (size_t r = 0; r < c.count; ++r) {
        const Golden& g = c.rows[r];
        SCOPED_TRACE(std::string(c.name) + " message " + std::to_string(g.id));
        ASSERT_NE(ProtoFind(c.table, g.id), nullptr);
        const std::vector<Field> fields = ParseFields(g.fields);
        const std::string golden = FromHex(g.wire);
        Sample sample;
        Build(&sample, g.id, c.request, fields);
        ASSERT_EQ(Hex(sample.wire), Hex(golden)) << "the field list and the golden bytes disagree";

        // The sender's descriptor encodes the sample to the golden bytes.
        End sender(c.key, !c.request);
        EXPECT_EQ(Hex(sender.Send(sample.slots)), Hex(golden));

        // The receiver's descriptor decodes them to the sample's memory form, as one message.
        End receiver(c.key, c.request);
        ASSERT_TRUE(receiver.Receive(golden)) << "receive error " << receiver.Error();
        ASSERT_EQ(receiver.Got().calls.size(), 1u);
        ASSERT_GE(receiver.Got().calls[0].size(), sample.memory.size());
        EXPECT_EQ(Hex(receiver.Got().calls[0].substr(0, sample.memory.size())), Hex(sample.memory));

        // Each string, array and repeat count: its largest length passes, one more is refused.
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            if (f.kind != STRING && f.kind != ARRAY && f.kind != ITEMS)
                continue;
            const u32 largest = f.kind == STRING ? f.size - 1 : f.size;
            for (u32 length : {largest, largest + 1}) {
                Sample edge;
                Build(&edge, g.id, c.request, fields, Lengths{i, length});
                End end(c.key, c.request);
                const bool accepted = end.Receive(edge.wire);
                EXPECT_EQ(accepted, length == largest) << "field " << i + 1 << " of length " << length;
                if (accepted)
                    EXPECT_EQ(end.Got().calls.size(), 1u) << "field " << i + 1 << " of length " << length;
                else
                    EXPECT_EQ(end.Error(), (u32)MSG_RECV_ERROR_COUNT) << "field " << i + 1;
            }
        }
    }
}

}  // namespace

TEST(ProtoGolden, AuthRequests) {
    CheckChannel({"auth request", AUTH_KEY, true, ProtoAuthRequests(), AUTH_REQUESTS, std::size(AUTH_REQUESTS)});
}

TEST(ProtoGolden, AuthReplies) {
    CheckChannel({"auth reply", AUTH_KEY, false, ProtoAuthReplies(), AUTH_REPLIES, std::size(AUTH_REPLIES)});
}

TEST(ProtoGolden, GameRequests) {
    CheckChannel({"game request", GAME_KEY, true, ProtoGameRequests(), GAME_REQUESTS, std::size(GAME_REQUESTS)});
}

TEST(ProtoGolden, GameReplies) {
    CheckChannel({"game reply", GAME_KEY, false, ProtoGameReplies(), GAME_REPLIES, std::size(GAME_REPLIES)});
}

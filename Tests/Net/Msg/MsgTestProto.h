// A test protocol with every field type, registered for both sides of the transport, and
// helpers that key connections directly and record what the handlers received.
#pragma once

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Net/Msg/MsgCipher.h"
#include "Net/Msg/MsgConnInternal.h"

namespace MsgTest {

constexpr i32 CHANNEL = 0x41;
inline const int s_serverOwner = 0;
inline const void* ServerOwner() {
    return &s_serverOwner;
}

// Message 1: every field type (the struct item holds a word and a string).
inline const u32 DESC_ALL[] = {
    1,
    MSG_FIELD(MSG_FIELD_DWORD, 0, 0),
    MSG_FIELD(MSG_FIELD_FLOAT, 0, 0),
    MSG_FIELD(MSG_FIELD_DWORD2, 0, 0),
    MSG_FIELD(MSG_FIELD_DWORD3, 0, 0),
    MSG_FIELD(MSG_FIELD_UINT, 0, 1),
    MSG_FIELD(MSG_FIELD_UINT, 0, 3),
    MSG_FIELD(MSG_FIELD_UINT_ALT, 0, 2),
    MSG_FIELD(MSG_FIELD_BLOCK, 0, 5),
    MSG_FIELD(MSG_FIELD_BLOCK_ALT, 0, 3),
    MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 1, 8),
    MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0),
    MSG_FIELD(MSG_FIELD_WSTRING, 1, 8),
    MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, 4),
    MSG_FIELD(MSG_FIELD_VARBLOCK_ALT, 0, 0),
    MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, 3),
    MSG_FIELD(MSG_FIELD_DWORD, 0, 0),
    MSG_FIELD(MSG_FIELD_WSTRING, 1, 4),
};
inline const u32 DESC_EMPTY[] = {2};
inline const u32 DESC_STRING[] = {3, MSG_FIELD(MSG_FIELD_WSTRING, 1, 4)};
inline const u32 DESC_REFUSED[] = {4, MSG_FIELD(MSG_FIELD_DWORD, 0, 0)};

// Every handler call: the message buffer's bytes up to the channel's largest message.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<u32> callbacks;  // key-exchange outcomes
    u32 bufferBytes = 0;
    std::atomic<u32> count{0};  // calls so far (read from other threads)
};

inline u32 Record(const void* msg, void* userArg) {
    auto* rec = (Recorder*)userArg;
    rec->calls.emplace_back((const char*)msg, rec->bufferBytes);
    rec->count.fetch_add(1);
    return 1;
}
inline u32 Refuse(const void*, void*) {
    return 0;
}

// Registers the protocol once: the client's tables under (CHANNEL, null), the server's
// mirror under (CHANNEL, ServerOwner()).
inline void Register() {
    static bool s_done = [] {
        const MsgSendRow send[] = {{DESC_ALL, std::size(DESC_ALL)}, {DESC_EMPTY, 1}};
        const MsgRecvRow recv[] = {{DESC_ALL, std::size(DESC_ALL), Record},
                                   {DESC_EMPTY, 1, Record},
                                   {DESC_STRING, 2, Record},
                                   {DESC_REFUSED, 2, Refuse}};
        MsgChannelRegister(CHANNEL, nullptr, send, 2, recv, 4);
        const MsgSendRow serverSend[] = {
            {DESC_ALL, std::size(DESC_ALL)}, {DESC_EMPTY, 1}, {DESC_STRING, 2}, {DESC_REFUSED, 2}};
        const MsgRecvRow serverRecv[] = {{DESC_ALL, std::size(DESC_ALL), Record}, {DESC_EMPTY, 1, Record}};
        MsgChannelRegister(CHANNEL, ServerOwner(), serverSend, 4, serverRecv, 2);
        return true;
    }();
    (void)s_done;
}

inline u32 MaxBytes(const void* owner) {
    u32 bytes = 0;
    CMsgChannel* channel = MsgChannelAcquire(CHANNEL, owner, &bytes);
    MsgChannelRelease(channel);
    return bytes;
}

// Output of a connection's sink.
inline void Collect(void* context, const void* data, u32 bytes) {
    ((std::string*)context)->append((const char*)data, bytes);
}

// A connection keyed with the given session key at once (no handshake).
inline CMsgConn* Keyed(bool server, const u8 key[20], std::string* out) {
    CMsgConn* mc = MsgConnCreateRole(nullptr, CHANNEL, server ? ServerOwner() : nullptr, server, nullptr);
    MsgConnSetSink(mc, Collect, out);
    MsgConnKeyed(mc, key);
    return mc;
}

inline std::string Cipher(const u8 key[20], const std::string& text) {
    MsgCipherState state;
    MsgCipherInit(&state, 20, key);
    std::string out(text.size(), '\0');
    MsgCipherApply(&state, (u32)text.size(), text.data(), out.data());
    return out;
}

// Builds a packed record field by field.
struct Packer {
    std::string bytes;
    Packer& U32(u32 v) {
        bytes.append((const char*)&v, 4);
        return *this;
    }
    Packer& Raw(const void* data, size_t n) {
        bytes.append((const char*)data, n);
        return *this;
    }
    Packer& Zero(size_t n) {
        bytes.append(n, '\0');
        return *this;
    }
    Packer& Wide(const char16_t* text, u32 units) {
        std::u16string s(text);
        s.resize(units, u'\0');
        bytes.append((const char*)s.data(), units * 2);
        return *this;
    }
};

// A full message 1 record with varied values.
inline std::string AllRecord(u32 seed, u32 items) {
    Packer p;
    p.U32(1).U32(0x11223344 + seed).U32(0x3F800000).U32(5).U32(6).U32(7).U32(8).U32(9);
    p.U32(0xAB).U32(0x00CCDDEE).U32(0x1234);
    p.Raw("ABCDE", 5).Raw("xyz", 3);
    p.U32(3).Raw(u"\x101\x202\x303", 6).Zero(10);
    p.Wide(u"hello", 8);
    p.U32(2).Raw("\x7F\x80", 2).Zero(2);
    p.U32(items);
    for (u32 k = 0; k < 3; ++k) {
        if (k < items)
            p.U32(100 + k + seed).Wide(k ? u"ab" : u"", 4);
        else
            p.Zero(4 + 8);
    }
    return p.bytes;
}

}  // namespace MsgTest

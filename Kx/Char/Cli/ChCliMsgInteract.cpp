// Interaction windows: the server names a partner agent, then opens a window of a kind with its
// values (some taken from integer list 0); the partner is valid for the one window that follows.
#include <cstring>

#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// The partner outlives map changes: it is the process's, not the map's.
u32 s_partner = 0;
// Message 0xc3 sets it to 1 and Open sets it back to 0, so a second window without a new 0xc3
// still carries the old partner's id, but with validity 0.
u32 s_partnerValid = 0;

constexpr u32 KIND_PAIRS = 10;
constexpr u32 KIND_COUNTS = 12;
constexpr u32 KIND_COUNT = 13;
// The top bit of a list word is a flag of its own; masking it off leaves the 31-bit value.
constexpr u32 PAIR_FLAG = 0x80000000;

// Broadcasts a window: kind, partner, value and validity, then the window's own words.
void Open(u32 kind, uintptr_t value, std::initializer_list<uintptr_t> rest) {
    // Four words are fixed, so a caller may pass at most 12 more; nothing checks this. The longest
    // window here, that of 0xc4, passes five.
    uintptr_t payload[16] = {kind, s_partner, value, s_partnerValid};
    u32 n = 4;
    for (uintptr_t w : rest)
        payload[n++] = w;
    BroadcastWords(UI_MSG_INTERACT_OPEN, payload, n);
    s_partnerValid = 0;
}

u32 RecvC3(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    // A refused agent leaves the earlier partner and its validity as they were.
    if (!AgentOk(agent))
        return Drop(0xc3, "agent past the limit");
    if (CCharClient* ch = Ctx()->playerControlledChar)
        CharCliFaceAgent(ch, agent);
    s_partner = agent;
    s_partnerValid = 1;
    return 1;
}

u32 RecvC2(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 kind = r.U32();
    Open(kind, r.U32(), {});
    return 1;
}

// List 0 must be filled before this message. Its first word goes last in the window and the others
// go as a count and a pointer: {7, 20, 30} is sent as 1.0, 2, the address of 20, the text, 7.
// Without a list no window opens, so the partner stays valid for the next one.
u32 RecvC4(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 kind = r.U32();
    const std::u16string text = TextOf(r.RawText(122), 122);
    std::vector<u32>& list = Ctx()->accumIntList[0];
    if (list.empty())
        return Drop(0xc4, "window without its list");
    Open(kind, 0, {FloatWord(1.0f), list.size() - 1, (uintptr_t)(list.data() + 1), (uintptr_t)text.c_str(), list[0]});
    // The payload points into the list, so it may be emptied only once Open has returned.
    // Receivers must copy what they want to keep.
    list.clear();
    return 1;
}

u32 RecvC5(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 tag = r.U32();
    Broadcast(UI_MSG_INTERACT_VALUE, {tag, r.U32()});
    return 1;
}

u32 RecvC6(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 kind = r.U32(), value = r.U32();
    u32 count;
    const u8* bytes = r.Var(16 * 4, &count);
    u32 words[16];
    // The count is cut to the size of words before the copy, so a count of 20 copies and reports
    // 16.
    count = count < 16 ? count : 16;
    memcpy(words, bytes, count * 4);
    Open(kind, value, {count, (uintptr_t)words});
    return 1;
}

u32 RecvC7(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 kind = r.U32(), a = r.U32();
    Open(kind, 0, {a, r.U32()});
    return 1;
}

u32 RecvC8(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 kind = r.U32();
    Open(kind, 0, {r.U32()});
    return 1;
}

// Unlike 0xc4, an empty list still opens the window, with a count of 0.
u32 RecvC9(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 kind = r.U32(), value = r.U32();
    std::vector<u32>& list = Ctx()->accumIntList[0];
    Open(kind, 0, {value, list.size(), (uintptr_t)list.data()});
    list.clear();
    return 1;
}

// Kind 10 pairs each word of list 0 as {low 31 bits, top bit}; every kind empties the list.
u32 RecvCA(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 kind = r.U32();
    std::vector<u32>& list = Ctx()->accumIntList[0];
    // The word 0x80000005 becomes the pair 5, 1. The count sent is that of pairs, so three list
    // words give a count of 3 over six words. Other kinds open no window here and leave the
    // partner valid.
    if (kind == KIND_PAIRS) {
        std::vector<u32> pairs;
        pairs.reserve(list.size() * 2);
        for (u32 w : list) {
            pairs.push_back(w & ~PAIR_FLAG);
            pairs.push_back(w >> 31);
        }
        Open(KIND_PAIRS, 0, {list.size(), (uintptr_t)pairs.data()});
    }
    list.clear();
    return 1;
}

// Kinds other than these two are taken without a window, and the partner stays valid.
u32 RecvCC(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 kind = r.U32(), value = r.U32(), a = r.U32(), b = r.U32();
    if (kind == KIND_COUNTS)
        Open(KIND_COUNTS, 0, {value, a, b});
    else if (kind == KIND_COUNT)
        Open(KIND_COUNT, 0, {value, a});
    return 1;
}

// 0x77: one entry of 30 words per repeated group.
u32 Recv77(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 tag = r.U32();
    u32 groups = r.U32();
    // The server's count is limited before it sizes the table, which so holds at most 32 * 30 =
    // 960 words.
    groups = groups < 32 ? groups : 32;
    constexpr u32 ENTRY_WORDS = 30;
    std::vector<uintptr_t> entries((size_t)groups * ENTRY_WORDS, 0);
    for (u32 i = 0; i < groups; ++i) {
        // Entry 2 starts at word 60. Five words are read per group, in message order; the slots
        // not written here keep the zero from the vector's construction.
        uintptr_t* e = &entries[(size_t)i * ENTRY_WORDS];
        e[0] = r.U32();
        e[2] = 20;
        e[3] = r.U32();
        e[5] = r.U32();
        e[6] = r.U32();
        e[8] = r.U32() ? 2 : 0;
    }
    Broadcast(UI_MSG_ENTRY_LIST, {tag, groups, (uintptr_t)entries.data()});
    return 1;
}

}  // namespace

// The ids given to Drop inside the handlers repeat the ones listed here, so a renumbered message
// needs both changed.
void AddInteractHandlers(HandlerList* list) {
    list->Add(0x77, Recv77);
    list->Add(0xc2, RecvC2);
    list->Add(0xc3, RecvC3);
    list->Add(0xc4, RecvC4);
    list->Add(0xc5, RecvC5);
    list->Add(0xc6, RecvC6);
    list->Add(0xc7, RecvC7);
    list->Add(0xc8, RecvC8);
    list->Add(0xc9, RecvC9);
    list->Add(0xca, RecvCA);
    list->Add(0xcc, RecvCC);
}

}  // namespace CharClient

// Server data that arrives in pieces (texts, integer lists, records, the map's exploration) and
// the notices and dialogs that hand it on. Accumulations stop at the deployment's cap.
#include <algorithm>
#include <cstring>

#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

// Collects server data in the context piece by piece and hands it to the UI when a closing message
// arrives. Text, word and record handlers append up to a cap; the closing handlers broadcast
// pointers to the collected data and then clear it, so a receiver must copy what it wants to keep.
// Dialog texts and options instead stay in the context until the server clears them, and the
// functions at the end read them. AddAccumHandlers ties the message ids to the handlers.
u32 MsgId(const void* msg) {
    return Word((const u8*)msg);
}

// Appends a string field to an accumulated text, joining it to what is there.
void AppendText(std::vector<char16_t>* text, const u8* field, u32 units, u32 msgId) {
    const std::u16string piece = TextOf(field, units);
    // The text carries one terminator at its end. Left in place, it would cut the joined text off
    // after the first piece.
    if (!text->empty())
        text->pop_back();  // the old terminator
    // A word holds two UTF-16 units, and one unit is kept for the terminator: a cap of 1000 words
    // leaves 1999 units of text.
    const u32 cap = MaxAccumWords() * 2;
    AppendCapped(text, piece.data(), (u32)piece.size(), cap > 0 ? cap - 1 : 0, msgId);
    text->push_back(0);
}

u32 Recv5C(const void* msg, void*) {
    CMsgReader r(msg);
    AppendText(&Ctx()->codedText, r.RawText(122), 122, 0x5c);
    return 1;
}

u32 Recv7F(const void* msg, void*) {
    CMsgReader r(msg);
    AppendText(&Ctx()->noticeText, r.RawText(122), 122, 0x7f);
    return 1;
}

// 0x80 {agent}: the notice text with its agent.
u32 Recv80(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    Context* c = Ctx();
    if (c->playerControlledChar && AgentOk(agent))
        CharCliFaceAgent(c->playerControlledChar, agent);
    // A size of 1 is the terminator alone, which is told as no text, with a null pointer.
    const bool has = c->noticeText.size() > 1;
    Broadcast(UI_MSG_NOTICE_TEXT, {1, agent, has ? (uintptr_t)c->noticeText.data() : 0});
    c->noticeText.clear();
    return 1;
}

// Word lists: 0x83, 0xd6 to list 0; 0xd7, 0xf8 to list 1; 0xdf by its u8.
void AppendWords(u32 list, const u8* words, u32 count, u32 maxCount, u32 msgId) {
    // The message's own count is not relied on: it is cut to what the field can hold.
    std::vector<u32> w(std::min(count, maxCount));
    for (u32 i = 0; i < w.size(); ++i)
        w[i] = Word(words + 4 * i);
    AppendCapped(&Ctx()->accumIntList[list], w.data(), (u32)w.size(), MaxAccumWords(), msgId);
}

u32 RecvWords(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = MsgId(msg);
    u32 list = id == 0xd7 || id == 0xf8 ? 1 : 0;
    // The most words each message's field holds: 16 for 0x83 and 0xf8, 8 for 0xd6, 4 for 0xd7. It
    // has to fit the message, as it sets the byte size given to r.Var.
    u32 max = id == 0x83 || id == 0xf8 ? 16 : id == 0xd6 ? 8 : 4;
    if (id == 0xdf) {
        // In 0xdf the list's number stands before the words, so it must be read first.
        list = r.U32() ? 1 : 0;
        max = 16;
    }
    u32 count;
    const u8* words = r.Var(max * 4, &count);
    AppendWords(list, words, count, max, id);
    return 1;
}

u32 Recv84(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 tag = r.U32();
    // Only list 0 is sent and cleared; whatever list 1 holds stays.
    std::vector<u32>& l0 = Ctx()->accumIntList[0];
    Broadcast(UI_MSG_INT_LIST, {tag, l0.size(), (uintptr_t)l0.data()});
    l0.clear();
    return 1;
}

u32 Recv85(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 tag = r.U32();
    std::vector<u32>* l = Ctx()->accumIntList;
    // The broadcast carries one length for both lists, so they must match. Both are cleared on a
    // mismatch, or the leftovers would spoil the next pair.
    if (l[0].size() != l[1].size()) {
        l[0].clear();
        l[1].clear();
        return Drop(0x85, "lists of different lengths");
    }
    Broadcast(UI_MSG_INT_LIST_PAIR, {tag, l[0].size(), (uintptr_t)l[0].data(), (uintptr_t)l[1].data()});
    l[0].clear();
    l[1].clear();
    return 1;
}

u32 RecvD3(const void*, void*) {
    std::vector<u32>* l = Ctx()->accumIntList;
    // List 1 goes first here, the reverse of RecvE0. Each list has its own length, so they may
    // differ.
    Broadcast(UI_MSG_INT_LISTS, {l[1].size(), (uintptr_t)l[1].data(), l[0].size(), (uintptr_t)l[0].data()});
    l[0].clear();
    l[1].clear();
    return 1;
}

u32 RecvE0(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 tag = r.U32();
    std::vector<u32>* l = Ctx()->accumIntList;
    Broadcast(UI_MSG_INT_LISTS_TAGGED, {tag, l[0].size(), (uintptr_t)l[0].data(), l[1].size(), (uintptr_t)l[1].data()});
    l[0].clear();
    l[1].clear();
    return 1;
}

// ---- Records and the score list ----

u32 Recv97(const void* msg, void*) {
    CMsgReader r(msg);
    Accumulated a{};
    a.value8 = r.U32();
    a.a = r.U32();
    a.b = r.U32();
    a.c = r.U32();
    // A record is eight words, so a cap of 1000 words allows 125 records.
    AppendCapped(&Ctx()->accumRecords, &a, 1, MaxAccumWords() / 8, 0x97);
    return 1;
}

u32 Recv96(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 tag = r.U32();
    // The payload points into this local string, which ends with the handler.
    const std::u16string text = TextOf(r.RawText(128), 128);
    std::vector<Accumulated>& records = Ctx()->accumRecords;
    Broadcast(UI_MSG_RECORD_LIST, {(uintptr_t)text.c_str(), records.size(), (uintptr_t)records.data(), tag});
    records.clear();
    records.shrink_to_fit();
    return 1;
}

u32 RecvBE(const void* msg, void*) {
    CMsgReader r(msg);
    u32 count;
    const u8* words = r.Var(64 * 4, &count);
    std::vector<u32> w(std::min(count, 64u));
    for (u32 i = 0; i < w.size(); ++i)
        w[i] = Word(words + 4 * i);
    // Only collects: no broadcast follows from here.
    AppendCapped(&Ctx()->accumScoreList, w.data(), (u32)w.size(), MaxAccumWords(), 0xbe);
    return 1;
}

// ---- Notices, hints and agent events ----

// The notice payloads carry their own one-element list of rewards, a simple reward (kind 4)
// whose words the payload repeats after the list's pointer. The list is a record of eight u32
// words, as the completion's readers take every reward list.
u32 RecvNotice3(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 a = r.U32();
    const u32 b = r.U32();
    const u32 c = r.U32();
    const bool any = a || b || c;
    // The message's second and third values change places, in the record and in the payload alike:
    // fields 1, 2, 3 become 1, 3, 2.
    const Accumulated reward{4, a, c, b, {}};
    // When all three values are zero the list has length 0 and a null pointer.
    uintptr_t payload[7] = {0, any ? 1u : 0u, 0, 4, a, c, b};
    if (any)
        payload[2] = (uintptr_t)&reward;
    BroadcastWords(MsgId(msg) == 0x4d ? UI_MSG_CHALLENGE_NOTICE : UI_MSG_SERVER_NOTICE, payload, 7);
    return 1;
}

u32 Recv95(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 a = r.U32();
    const u32 b = r.U32();
    const u32 c = r.U32();
    const u32 d = r.U32();
    const u32 e = r.U32();
    // The fourth value alone does not make a reward: with c and e zero the list is empty, though d
    // still stands in the payload.
    const bool any = c || e;
    const Accumulated reward{4, c, e, d, {}};
    // Only the low two bits of a and b are passed on, b before a.
    uintptr_t payload[9] = {0, any ? 1u : 0u, 0, b & 3, a & 3, 4, c, e, d};
    if (any)
        payload[2] = (uintptr_t)&reward;
    BroadcastWords(UI_MSG_SERVER_NOTICE_FLAGS, payload, 9);
    return 1;
}

u32 Recv79(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 hint = r.U32();
    if (hint & HINT_ID_BIT_CLIENT)
        return Drop(0x79, "hint id of the client's own range");
    const std::u16string text = TextOf(r.RawText(8), 8);
    const u32 a = r.U32();
    const u32 b = r.U32();
    const u32 c = r.U32();
    // The third value goes ahead of the scaled second one; an a of 3 is sent as 3500.
    Broadcast(UI_MSG_HINT, {hint, (uintptr_t)text.c_str(), b, (u32)(a * 1000u + 500u), c});
    return 1;
}

u32 Recv7A(const void* msg, void*) {
    CMsgReader r(msg);
    Broadcast(UI_MSG_HINT_CLEAR, {r.U32()});
    return 1;
}

u32 Recv82(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    const u32 kind = r.U32();
    const u32 value = r.U32();
    switch (kind) {
        // The second flag arrives as 0 or 2, not as 0 or 1.
        case 0: Broadcast(UI_MSG_AGENT_EVENT_0, {agent, value & 1, value & 2}); break;
        case 1: Broadcast(UI_MSG_AGENT_EVENT_1, {agent}); break;
        case 2: Broadcast(UI_MSG_FEAT_BOARD, {agent, value}); break;
        case 3: Broadcast(UI_MSG_AGENT_EVENT_3, {}); break;
        case 4: Broadcast(UI_MSG_AGENT_EVENT_4, {}); break;
        case 5: Broadcast(UI_MSG_AGENT_EVENT_5, {}); break;
        // An unknown kind is ignored and still counts as handled.
        default: break;
    }
    return 1;
}

// ---- Dialogs ----

// A dialog opens: told on the timer warning's value with its dialog form {0, 0, 1}.
u32 RecvB7(const void*, void*) {
    Broadcast(UI_MSG_ACCOUNT_TIMER_WARNING, {0, 0, 1});
    return 1;
}

u32 RecvB8(const void* msg, void*) {
    CMsgReader r(msg);
    std::u16string text = TextOf(r.RawText(128), 128);
    const u32 value = r.U32();
    Context* c = Ctx();
    if (c->dialogTexts.size() >= MaxIndexes())
        return Drop(0xb8, "dialog texts at their cap");
    c->dialogTexts.push_back({value, std::move(text)});
    // The pointer is to the stored copy, not to the moved-from local.
    Broadcast(UI_MSG_DIALOG_TEXT_ADDED, {(uintptr_t)c->dialogTexts.back().text.c_str(), value});
    return 1;
}

u32 RecvB9(const void*, void*) {
    Ctx()->dialogTexts.clear();
    Broadcast(UI_MSG_DIALOG_TEXTS_CLEARED, {});
    return 1;
}

// The options are kept sorted by id, which this binary search needs. RecvBA inserts at the place
// found here and so keeps the order.
std::vector<DialogOption>::iterator OptionAt(Context* c, u32 id) {
    return std::lower_bound(c->dialogOptions.begin(), c->dialogOptions.end(), id,
                            [](const DialogOption& o, u32 key) { return o.id < key; });
}

DialogOption* FindOption(u32 id) {
    Context* c = Ctx();
    auto it = OptionAt(c, id);
    return it != c->dialogOptions.end() && it->id == id ? &*it : nullptr;
}

u32 RecvBA(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    const u32 flags = r.U32();
    Context* c = Ctx();
    // A repeated id leaves the first option's text and flags as they are and tells nobody.
    if (FindOption(id))
        return 1;
    if (c->dialogOptions.size() >= MaxIndexes())
        return Drop(0xba, "dialog options at their cap");
    auto it = c->dialogOptions.insert(OptionAt(c, id), {id, TextOf(r.RawText(128), 128), flags});
    Broadcast(UI_MSG_DIALOG_OPTION_ADDED, {id, (uintptr_t)it->text.c_str(), flags});
    return 1;
}

u32 RecvBB(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    // An id that is not in the list is passed over in silence.
    if (DialogOption* o = FindOption(id)) {
        o->flags |= 2;
        Broadcast(UI_MSG_DIALOG_OPTION_FLAGGED, {id});
    }
    return 1;
}

u32 RecvBC(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = r.U32();
    if (DialogOption* o = FindOption(id)) {
        o->text = TextOf(r.RawText(128), 128);
        // Only the id is sent; the new text is to be fetched with CharCliDialogOptionGet.
        Broadcast(UI_MSG_DIALOG_OPTION_TEXT, {id});
    }
    return 1;
}

u32 RecvAA(const void*, void*) {
    // Dialogs and the last reported position are reset, while the lists and texts still being
    // collected are left alone.
    Context* c = Ctx();
    c->dialogTexts.clear();
    c->dialogOptions.clear();
    c->lastSentLocation = CharCliLocationNone();
    Broadcast(UI_MSG_CHAR_RESET, {});
    return 1;
}

// ---- The map's exploration ----

u32 Recv8A(const void* msg, void*) {
    CMsgReader r(msg);
    // x and y are read into locals first, because C++ does not fix the order in which call
    // arguments are evaluated.
    const u32 x = r.U32();
    const u32 y = r.U32();
    return MapInitStart(x, y, r.U32());
}

u32 Recv89(const void* msg, void*) {
    CMsgReader r(msg);
    u32 count;
    const u8* words = r.Var(64 * 4, &count);
    // The count is in words and MapInitData takes bytes. Padding in the last chunk does no harm,
    // as only the missing bytes are copied: with 10 left, 3 words bring 12 and 10 are used.
    return MapInitData(words, std::min(count, 64u) * 4);
}

u32 Recv8B(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 x = r.U32();
    return MapExplore(x, r.U32());
}

}  // namespace

void AddAccumHandlers(HandlerList* list) {
    list->Add(0x5c, Recv5C);
    list->Add(0x7f, Recv7F);
    list->Add(0x80, Recv80);
    // These ids share one handler, which tells them apart by MsgId, as RecvNotice3 does for its
    // two.
    for (u32 id : {0x83u, 0xd6u, 0xd7u, 0xdfu, 0xf8u})
        list->Add(id, RecvWords);
    list->Add(0x84, Recv84);
    list->Add(0x85, Recv85);
    list->Add(0xd3, RecvD3);
    list->Add(0xe0, RecvE0);
    list->Add(0x97, Recv97);
    list->Add(0x96, Recv96);
    list->Add(0xbe, RecvBE);
    list->Add(0x4d, RecvNotice3);
    list->Add(0x6b, RecvNotice3);
    list->Add(0x95, Recv95);
    list->Add(0x79, Recv79);
    list->Add(0x7a, Recv7A);
    list->Add(0x82, Recv82);
    list->Add(0xaa, RecvAA);
    list->Add(0xb7, RecvB7);
    list->Add(0xb8, RecvB8);
    list->Add(0xb9, RecvB9);
    list->Add(0xba, RecvBA);
    list->Add(0xbb, RecvBB);
    list->Add(0xbc, RecvBC);
    list->Add(0x89, Recv89);
    list->Add(0x8a, Recv8A);
    list->Add(0x8b, Recv8B);
}

}  // namespace CharClient

using namespace CharClient;

u32 CharCliDialogOptionEnum(u32* index) {
    const Context* c = Ctx();
    // Start with an index of 0; each call moves it on by one, and 0xFFFFFFFF marks the end. The
    // index is a plain position, so an option inserted between calls can shift what follows.
    return *index < c->dialogOptions.size() ? c->dialogOptions[(*index)++].id : 0xFFFFFFFF;
}

bool CharCliDialogOptionGet(u32 id, const char16_t** text, u32* flags) {
    // An unknown id gives an empty text rather than null, and flags of 0.
    const DialogOption* o = FindOption(id);
    *text = o ? o->text.c_str() : u"";
    *flags = o ? o->flags : 0;
    return o != nullptr;
}

bool CharCliDialogTextEnum(u32* index, const char16_t** text, u32* value) {
    const Context* c = Ctx();
    // Past the end the text is null, unlike in CharCliDialogOptionGet, and the index stays put.
    if (*index >= c->dialogTexts.size()) {
        *text = nullptr;
        *value = 0;
        return false;
    }
    const DialogText& t = c->dialogTexts[(*index)++];
    *text = t.text.c_str();
    *value = t.value;
    return true;
}

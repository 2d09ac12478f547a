// Server messages the character client hands straight to the windows: strings and texts,
// camera shakes, fractions, map drawings and pings, named values and signals. Numbers that
// must be numbers are checked first; texts are copied and terminated for the broadcast.
#include <string>

#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

constexpr u32 MAP_DRAWING_MAX_KNOTS = 16;  // CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT
// Fills the duration slot of the 0x3c broadcast, whose message carries none.
constexpr f32 NO_DURATION = -1.0f;
constexpr u32 INTERACT_LIST_KIND = 15;

struct Knot {
    i32 x, y;
};

// Each half is a signed 16-bit number, x low and y high. The i16 casts keep the sign: 0xFFFF0002
// gives x 2 and y -1.
Knot Split(u32 word) {
    return {(i16)(word & 0xFFFF), (i16)(word >> 16)};
}

// The pointer belongs to the string passed in, so that string must outlive the broadcast. Pass a
// named string, not a temporary.
const char16_t* OrNull(const std::u16string& s) {
    return s.empty() ? nullptr : s.c_str();
}

// The text lives in this call only. A window that wants it after the broadcast must copy it, and
// the same holds for the other text handlers here.
u32 Recv33(const void* msg, void*) {
    CMsgReader r(msg);
    const std::u16string text = TextOf(r.RawText(64), 64);
    BroadcastValue(UI_MSG_SERVER_STRING, (uintptr_t)text.c_str());
    return 1;
}

u32 Recv3C(const void* msg, void*) {
    CMsgReader r(msg);
    const std::u16string a = TextOf(r.RawText(8), 8);
    const std::u16string b = TextOf(r.RawText(128), 128);
    // Declarators in one statement are evaluated left to right, so the two reads follow the order
    // of the fields in the message.
    const u32 byte = r.U32(), value = r.U32();
    // An empty text goes out as null here, where the other text handlers send a pointer to an
    // empty string.
    Broadcast(UI_MSG_SERVER_TEXT_PAIR, {(uintptr_t)OrNull(a), (uintptr_t)OrNull(b), byte, FloatWord(NO_DURATION), value});
    return 1;
}

u32 Recv44(const void* msg, void*) {
    CMsgReader r(msg);
    const f32 magnitude = Float(r.U32()), duration = Float(r.U32());
    // An infinity or NaN is refused here, before the values are packed into plain words that no
    // longer show they were floats.
    if (!Finite(magnitude) || !Finite(duration))
        return Drop(0x44, "shake is no number");
    Broadcast(UI_MSG_CAMERA_SHAKE_ALL, {FloatWord(magnitude), FloatWord(duration)});
    return 1;
}

u32 Recv45(const void* msg, void*) {
    CMsgReader r(msg);
    const f32 magnitude = Float(r.U32()), duration = Float(r.U32());
    const u32 agent = r.U32();
    // All fields are read first and then checked, so a bad message is dropped before any window
    // hears of it.
    if (!Finite(magnitude) || !Finite(duration))
        return Drop(0x45, "shake is no number");
    if (!AgentOk(agent))
        return Drop(0x45, "agent past the limit");
    Broadcast(UI_MSG_CAMERA_SHAKE, {FloatWord(magnitude), FloatWord(duration), agent});
    return 1;
}

u32 Recv46(const void* msg, void*) {
    CMsgReader r(msg);
    const f32 magnitude = Float(r.U32()), duration = Float(r.U32());
    // Values in a braced list are evaluated left to right, so x is read before y. The plane
    // follows on its own line, and the broadcast gets the address of this local.
    CharCliLocation at{Float(r.U32()), Float(r.U32()), 0, 0};
    at.plane = r.U32();
    if (!Finite(magnitude) || !Finite(duration) || !Finite(at.x) || !Finite(at.y))
        return Drop(0x46, "shake is no number");
    Broadcast(UI_MSG_CAMERA_SHAKE_AT, {FloatWord(magnitude), FloatWord(duration), (uintptr_t)&at});
    return 1;
}

u32 Recv6A(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 fifths = r.U32(), value = r.U32();
    // The count of fifths becomes a float, so 3 goes out as 0.6. The payload puts the value first
    // although it is read second.
    Broadcast(UI_MSG_SERVER_FRACTION, {value, FloatWord((f32)fifths / 5.0f)});
    return 1;
}

u32 Recv7D(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 byte = r.U32();
    const std::u16string text = TextOf(r.RawText(128), 128);
    const u32 a = r.U32(), b = r.U32();
    Broadcast(UI_MSG_SERVER_NOTICE_TEXT, {byte, (uintptr_t)text.c_str(), a, b});
    return 1;
}

u32 Recv81(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), skill = r.U32();
    // The message brings no state of its own: the bit is looked up in the learned set, which is
    // not changed here. Skill and agent change places in the payload.
    Broadcast(UI_MSG_SKILL_BIT, {skill, agent, BitGet(Ctx()->learned, skill) ? 1u : 0u});
    return 1;
}

u32 Recv90(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 a = r.U32(), b = r.U32();
    u32 count;
    const u8* words = r.Var(MAP_DRAWING_MAX_KNOTS * 4, &count);
    // Must come before the loop, which fills a fixed array of 16 knots.
    if (count > MAP_DRAWING_MAX_KNOTS)
        return Drop(0x90, "too many knots");
    Knot knots[MAP_DRAWING_MAX_KNOTS];
    for (u32 i = 0; i < count; ++i)
        knots[i] = Split(Word(words + 4 * i));
    // The knots are on the stack, and only the first count of them are filled, so a listener must
    // go by count; it can be 0.
    Broadcast(UI_MSG_MAP_DRAWING, {a, b, count, (uintptr_t)knots});
    return 1;
}

u32 Recv91(const void* msg, void*) {
    CMsgReader r(msg);
    const Knot at = Split(r.U32());
    const u32 value = r.U32();
    // The cast through intptr_t widens with the sign, so an x of -1 arrives as a word of all ones
    // and turns back into -1.
    Broadcast(UI_MSG_MAP_PING, {(uintptr_t)(intptr_t)at.x, (uintptr_t)(intptr_t)at.y, value});
    return 1;
}

u32 Recv9D(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    const std::u16string name = TextOf(r.RawText(32), 32);
    const u32 byte = r.U32();
    const std::u16string text = TextOf(r.RawText(122), 122);
    // The payload order differs from the message: both texts come before the byte, with a zero
    // word between.
    Broadcast(UI_MSG_AGENT_NAMED_TEXT, {agent, (uintptr_t)name.c_str(), (uintptr_t)text.c_str(), 0, byte});
    return 1;
}

u32 RecvA4(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32();
    const std::u16string text = TextOf(r.RawText(122), 122);
    Broadcast(UI_MSG_AGENT_TEXT, {agent, (uintptr_t)text.c_str(), 0, 0});
    return 1;
}

u32 RecvBF(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 a = r.U32(), b = r.U32(), c = r.U32();
    const std::u16string first = TextOf(r.RawText(128), 128);
    const std::u16string second = TextOf(r.RawText(128), 128);
    Broadcast(UI_MSG_SERVER_TEXTS, {a, (uintptr_t)first.c_str(), b, (uintptr_t)second.c_str(), c});
    return 1;
}

u32 RecvCB(const void* msg, void*) {
    CMsgReader r(msg);
    Broadcast(UI_MSG_SERVER_BYTE, {r.U32()});
    return 1;
}

// The fixed kind leads the payload, ahead of the two words from the message.
u32 RecvCD(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 a = r.U32(), b = r.U32();
    Broadcast(UI_MSG_INTERACT_OPEN_LIST, {INTERACT_LIST_KIND, a, b});
    return 1;
}

// The arrival itself is the news, so the message is not read.
u32 RecvD4(const void*, void*) {
    BroadcastValue(UI_MSG_SERVER_SIGNAL, 0);
    return 1;
}

u32 RecvF6(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 a = r.U32(), b = r.U32();
    Broadcast(UI_MSG_SERVER_PAIR, {a, b});
    return 1;
}

u32 RecvFC(const void* msg, void*) {
    CMsgReader r(msg);
    const std::u16string text = TextOf(r.RawText(32), 32);
    const u32 byte = r.U32();
    Broadcast(UI_MSG_NAMED_VALUE, {byte, (uintptr_t)text.c_str()});
    return 1;
}

}  // namespace

// The handlers that can drop a message pass their id to Drop as a literal, so an id changed here
// must be changed there too.
void AddServerHandlers(HandlerList* list) {
    list->Add(0x33, Recv33);
    list->Add(0x3c, Recv3C);
    list->Add(0x44, Recv44);
    list->Add(0x45, Recv45);
    list->Add(0x46, Recv46);
    list->Add(0x6a, Recv6A);
    list->Add(0x7d, Recv7D);
    list->Add(0x81, Recv81);
    list->Add(0x90, Recv90);
    list->Add(0x91, Recv91);
    list->Add(0x9d, Recv9D);
    list->Add(0xa4, RecvA4);
    list->Add(0xbf, RecvBF);
    list->Add(0xcb, RecvCB);
    list->Add(0xcd, RecvCD);
    list->Add(0xd4, RecvD4);
    list->Add(0xf6, RecvF6);
    list->Add(0xfc, RecvFC);
}

}  // namespace CharClient

// Posts the same broadcast as message 0x7d, with the same payload order, for text that comes from
// the client. The text is not copied here, so it must stay valid during the call.
void CharCliPostGadgetDialog(u32 kind, const char16_t* text, u32 b, u32 c) {
    CharClient::Broadcast(UI_MSG_SERVER_NOTICE_TEXT, {kind, (uintptr_t)text, b, c});
}

/*
 * Passes chat text in both directions. Incoming coded text is checked, gets its player names
 * filled in and is broadcast to the frames, while a typed line is stored in a process-wide ring
 * and then sent on the game connection. The server can later name a ring slot, whose text is then
 * forwarded as a report.
 */
#include "Kx/Comm/CommCli.h"

#include <iterator>
#include <string>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Chat/ChatModules.h"
#include "Kx/Comm/CommMsgTables.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgConn.h"
#include "Net/Msg/MsgReader.h"

namespace {

struct SendRing {
    std::u16string text[COMM_RING_TEXTS];
    // Tells a stored empty line from a slot that holds nothing, since the text is empty in both.
    bool used[COMM_RING_TEXTS] = {};
    u32 next = 0;
};
SendRing s_ring;

const char16_t* PlayerName(u32 playerId) {
    return ChatModules().playerGetName(playerId);
}

void FreeTexts() {
    for (u32 i = 0; i < COMM_RING_TEXTS; ++i) {
        s_ring.text[i].clear();
        s_ring.used[i] = false;
    }
}

// 0x105 {u32 index}.
u32 OnResend(const void* msg, void*) {
    CMsgReader r(msg);
    CommCliResendText(r.U32());
    return 1;
}

const ProtoHandler s_handlers[] = {{COMM_MSG_RESEND, OnResend}};

struct ResultText {
    u32 code, textId;
};
constexpr ResultText s_resultTexts[] = {
    {2, 1646},  {23, 501},  {28, 715},   {31, 1275},  {36, 499},  {37, 500},   {44, 1268},  {52, 1922},
    {53, 1920}, {54, 1921}, {55, 1918},  {65, 1924},  {91, 502},  {117, 1919}, {118, 1646}, {123, 1294},
    {231, 83574},
};

}  // namespace

void CommCliPostText(u32 channel, const char16_t* codedText) {
    if (channel >= COMM_TYPES || !codedText || !TextValidateCoded(codedText)) {
        LogMsg(2, "Chat line of channel %u refused: no valid coded text", channel);
        return;
    }
    const char16_t* line = TextEncodeLiteral(codedText, TEXT_PARAM_PLAYER1, TEXT_PARAM_LAST, PlayerName);
    if (!line)
        return;
    // The broadcast's receivers may build texts of their own: the line is kept apart.
    const std::u16string kept(line);
    // The array and the text it points to live only until this function returns, so a receiver
    // that keeps the line must copy it.
    const uintptr_t payload[2] = {channel, (uintptr_t)kept.c_str()};
    FrameBroadcast(UI_MSG_CHAT_TEXT, (uintptr_t)payload, 2);
}

void CommCliSendText(const char16_t* text, u32 value) {
    if (!text)
        return;
    const u32 slot = s_ring.next;
    // The uncut text is stored before the connection is looked up, so a line that could not be
    // sent still takes a slot.
    s_ring.text[slot] = text;
    s_ring.used[slot] = true;
    // After slot 15 the index wraps to 0 and the oldest line is overwritten.
    s_ring.next = (slot + 1) % COMM_RING_TEXTS;
    char16_t cut[COMM_TEXT_UNITS];
    StrCopy(cut, text, COMM_TEXT_UNITS);
    CMsgConn* conn = GcGetGameConnection();
    if (!conn) {
        LogMsg(2, "Chat line not sent: no game connection");
        return;
    }
    const uintptr_t slots[] = {COMM_MSG_SEND_TEXT, value, (uintptr_t)cut};
    MsgConnSendFields(conn, slots, (u32)std::size(slots));
}

void CommCliResendText(u32 index) {
    if (index >= COMM_RING_TEXTS || !s_ring.used[index])
        return;
    GcSendReport(s_ring.text[index].c_str());
}

void CommCliReset() {
    FreeTexts();
    s_ring.next = 0;
}

void CommCliFreeTexts() {
    // The next index stays: with it at 5, the next line still goes into slot 5.
    FreeTexts();
}

u32 CommCliGetResultTextId(u32 code) {
    for (const ResultText& r : s_resultTexts) {
        if (r.code == code)
            return r.textId;
    }
    return 0;
}

std::u16string CommCliLiteral(const char16_t* text, u32 maxUnits) {
    std::u16string out;
    // The limit is tested before the unit is read, so text needs no terminator within maxUnits;
    // null gives an empty string.
    for (u32 i = 0; text && i < maxUnits && text[i]; ++i)
        out += text[i] < STRING_CHAR_FIRST ? u' ' : text[i];
    return out;
}

const char16_t* CommCliGetRingText(u32 index) {
    return index < COMM_RING_TEXTS && s_ring.used[index] ? s_ring.text[index].c_str() : nullptr;
}

u32 CommCliGetRingNext() {
    return s_ring.next;
}

const ProtoHandler* CommCliGetHandlers(u32* count) {
    *count = (u32)std::size(s_handlers);
    return s_handlers;
}

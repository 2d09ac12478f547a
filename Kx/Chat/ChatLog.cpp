/*
 * Keeps the recent chat lines in a ring and decides whether received whispers are shown at once or
 * held. ChatStart creates the log and registers the message handler, and ChatStop takes both down;
 * without a log, adding and enumerating do nothing. ChatLogAdd replaces the oldest slot, and
 * ChatLogEnum walks from the oldest line to the newest. Held whispers wait in a list beside the
 * log until delivery is switched on, then go through DeliverWhisper in order of arrival.
 */
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Kx/Chat/ChatEdit.h"
#include "Kx/Chat/ChatInt.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Pref/Pref.h"

namespace Chat {

std::unique_ptr<ChatLog> s_log;
std::vector<HeldWhisper> s_held;

}  // namespace Chat

using namespace Chat;

namespace {

// The hide preference flag of each channel; PREF_FLAGS for none.
constexpr u32 s_hidePref[COMM_TYPES] = {
    4,          9, PREF_FLAGS, 8, PREF_FLAGS, PREF_FLAGS, 6,          PREF_FLAGS,
    PREF_FLAGS, 7, PREF_FLAGS, 9, 10,         PREF_FLAGS, PREF_FLAGS,
};

void CreateLog() {
    s_log = std::make_unique<ChatLog>();
    EvtRegisterHandler(EVENT_APP_MESSAGE, OnAppMessage, 0);
}

void DestroyLog() {
    if (!s_log)
        return;
    // The held list lives outside the log, so it must be emptied here or the next log would
    // deliver whispers of the previous one.
    s_held.clear();
    s_held.shrink_to_fit();
    EvtUnregisterHandler(EVENT_APP_MESSAGE, OnAppMessage);
    s_log.reset();
}

}  // namespace

void ChatStart() {
    // A second ChatStart keeps the log with its lines and resets only the edit state.
    if (!s_log)
        CreateLog();
    ChatEditReset();
    ChatEditRegister();
    ChatEditSetMessageFragment(u"", 0);
    ChatEditSetWhisperNameFragment(u"", 0);
}

void ChatStop() {
    DestroyLog();
    ChatEditReset();
}

void ChatLogAdd(const char16_t* text, u32 channel) {
    if (!s_log || !text || channel == CHAT_CHANNEL_UNLOGGED)
        return;
    if (channel >= COMM_TYPES) {
        LogMsg(2, "Chat line of channel %u not logged", channel);
        return;
    }
    auto line = std::make_unique<LogLine>();
    line->channel = channel;
    line->time = TimeGetFileTime();
    line->text = text;
    // The assignment frees the line that was in the slot. The mask below wraps the head only if
    // CHAT_LOG_LINES is a power of two.
    s_log->ring[s_log->head] = std::move(line);
    s_log->head = (s_log->head + 1) & (CHAT_LOG_LINES - 1);
}

u32 ChatLogIsChannelHidden(u32 channel) {
    const u32 pref = ChatLogGetChannelPref(channel);
    return pref == PREF_FLAGS ? 0 : PrefGetFlag(pref);
}

u32 ChatLogGetChannelPref(u32 channel) {
    return channel < COMM_TYPES ? s_hidePref[channel] : PREF_FLAGS;
}

// Start with *index 0, the oldest slot, and pass it back unchanged. The text belongs to the ring
// and dies when its slot is written again or the log goes.
const char16_t* ChatLogEnum(u32* index, u32* channel, u64* time) {
    if (!s_log || !index || !channel || !time)
        return nullptr;
    for (u32 at = *index; at < CHAT_LOG_LINES; ++at) {
        const LogLine* line = s_log->ring[(s_log->head + at) & (CHAT_LOG_LINES - 1)].get();
        if (!line)
            continue;
        *index = at + 1;
        *channel = line->channel;
        *time = line->time;
        return line->text.c_str();
    }
    *channel = CHAT_CHANNEL_NONE;
    *time = 0;
    return nullptr;
}

void ChatLogDeliverWhispers() {
    ChatLogSetWhisperDelivery(1);
}

void ChatLogHoldWhispers() {
    if (s_log)
        s_log->delivery = 0;
}

void ChatLogSetWhisperDelivery(u32 deliver) {
    if (!s_log)
        return;
    // Set before the loop, so that a whisper arriving during delivery is shown and not held again.
    s_log->delivery = deliver;
    if (!deliver)
        return;
    // Delivery may post lines whose receivers add whispers of their own: the list is taken first.
    std::vector<HeldWhisper> held;
    held.swap(s_held);
    for (const HeldWhisper& whisper : held)
        DeliverWhisper(whisper);
}

// Copies whole words until one starts with a bracket, so "Ann Lee (away)" gives "Ann Lee"; with
// room for 6 units it gives "Ann L" and the terminator.
void ChatCopyName(char16_t* dest, const char16_t* source, u32 destCharCount) {
    if (!dest || !destCharCount)
        return;
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    u32 out = 0;
    const char16_t* p = source ? source : u"";
    while (*p && out + 1 < destCharCount) {
        // A word with the blanks before it.
        const char16_t* word = p;
        while (blank(*word))
            ++word;
        if (!*word || *word == u'(' || *word == u'[')
            break;
        const char16_t* end = word;
        while (*end && !blank(*end))
            ++end;
        for (; p < end && out + 1 < destCharCount; ++p)
            dest[out++] = *p;
    }
    dest[out] = 0;
}

bool ChatLanguageIsValid(u32 language) {
    return language != 7;
}

u32 ChatLogWhispererCount() {
    return s_log ? (u32)s_log->whisperers.size() : 0;
}

u32 ChatLogHeldCount() {
    return (u32)s_held.size();
}

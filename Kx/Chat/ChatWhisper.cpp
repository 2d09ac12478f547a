// Whispers and chat results that the authentication connection posts as application messages
// (kinds 45 to 50), and the delivery of received whispers.
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Chat/ChatAppMsg.h"
#include "Kx/Chat/ChatEdit.h"
#include "Kx/Chat/ChatFilter.h"
#include "Kx/Chat/ChatInt.h"
#include "Kx/Chat/ChatModules.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"

using namespace Chat;

namespace {

constexpr u32 APP_WHISPER_NOTICE = 47;
constexpr u32 APP_WHISPER_DENIED = 49;
constexpr u32 RESULT_TEXT_UNITS = 512;
// 4 + 20 * 2 = 44 bytes; the text after them may be empty as far as this length goes.
constexpr u32 WHISPER_FIXED_BYTES = 4 + NAME_UNITS * 2;  // value and sender name
constexpr u32 DENIED_SKIPPED_BYTES = 40;

enum : TextId {
    TEXT_WHISPER = 1645,
    TEXT_WHISPER_DENIED = 1890,
    TEXT_STORED_MESSAGE = 1891,
    TEXT_STORED_COUNT = 1892,
    TEXT_WHISPER_SENT_TO = 1917,
    TEXT_WHISPER_NOTICE = 1925,
    TEXT_STORED_MANY = 1926,
};
constexpr u32 STORED_MANY = 30;

enum : u32 {
    RESULT_WHISPER_SENT = 2,
    RESULT_WHISPER_STORED = 118,
    RESULT_LOGIN_AGAIN = 123,
    RESULT_TIMER_WARNING = 231,
};

// The literal must have been through CommCliLiteral already; the closing 0 ends TextEncode's
// parameter list.
void Post(TextId id, const std::u16string& literal) {
    CommCliPostText(CHAT_CHANNEL_RESULT, TextEncode(id, TEXT_PARAM_LITERAL1, literal.c_str(), 0u));
}

// 45: a received whisper {u32 value; sender name [20]; text to the record's end}.
void OnWhisper(const EvtAppMessage* msg) {
    // Only the fixed part is checked; a record without text passes here and is dropped below as
    // empty.
    if (msg->bytes < WHISPER_FIXED_BYTES) {
        LogMsg(2, "Whisper record (45) of %u bytes too short: dropped", msg->bytes);
        return;
    }
    CChatAppReader r(msg);
    HeldWhisper whisper;
    whisper.value = r.U32();
    whisper.name = r.Text(NAME_UNITS);
    whisper.text = r.Text(WHISPER_TEXT_UNITS);
    // A name can suppress a whisper, never censor it.
    std::u16string name = whisper.name, text = whisper.text;
    // The filter works in place, so it gets copies. The name's copy is only tested for being
    // empty, and the whisper keeps the name as it was sent.
    ChatFilterApply(name.data(), PrefGetFilterMode());
    ChatFilterApply(text.data(), PrefGetFilterMode());
    if (!name[0] || !text[0])
        return;
    // Assigning from c_str cuts the string at its first terminator, so no units the filter left
    // behind it remain in the stored text.
    whisper.text = text.c_str();
    if (s_log->delivery)
        DeliverWhisper(whisper);
    else
        s_held.push_back(std::move(whisper));
}

// 46: a chat result {u32 code; u32 value; text1 [512]; text2 [512]}.
void OnResult(const EvtAppMessage* msg) {
    CChatAppReader r(msg);
    const u32 code = r.U32();
    const u32 value = r.U32();
    // Tested before the texts are read, so only the two numbers are required; a record that ends
    // inside the texts is not dropped here.
    if (r.Short()) {
        LogMsg(2, "Chat result (46) too short: dropped");
        return;
    }
    const std::u16string text1 = r.Text(RESULT_TEXT_UNITS);
    const std::u16string text2 = r.Text(RESULT_TEXT_UNITS);
    const TextId id = CommCliGetResultTextId(code);
    // A code without a text ends here, before the switch, so none of the actions below run for it.
    if (!id)
        return;
    const std::u16string literal1 = CommCliLiteral(text1.c_str(), RESULT_TEXT_UNITS);
    const std::u16string literal2 = CommCliLiteral(text2.c_str(), RESULT_TEXT_UNITS);
    switch (code) {
        case RESULT_WHISPER_STORED:
            // A stored whisper gives two lines, this one and the result's own at the end, and
            // shares the step that remembers the name.
            Post(TEXT_WHISPER_SENT_TO, literal1);
            [[fallthrough]];
        case RESULT_WHISPER_SENT:
            ChatEditAddWhisperName(text1.c_str());
            break;
        case RESULT_LOGIN_AGAIN:
            // Returns instead of breaking, so this code posts no line.
            ChatModules().loginAgain();
            return;
        case RESULT_TIMER_WARNING: {
            const uintptr_t words[3] = {0, 0, 1};
            FrameBroadcast(UI_MSG_ACCOUNT_TIMER_WARNING, (uintptr_t)words, 3);
            break;
        }
        default:
            break;
    }
    CommCliPostText(CHAT_CHANNEL_RESULT, TextEncode(id, TEXT_PARAM_NUM1, value, TEXT_PARAM_LITERAL1, literal1.c_str(),
                                                    TEXT_PARAM_LITERAL1 + 1, literal2.c_str(), 0u));
}

void OnNotice(const EvtAppMessage* msg) {
    CChatAppReader r(msg);
    const u32 value = r.U32();
    if (r.Short()) {
        LogMsg(2, "Whisper notice (47) too short: dropped");
        return;
    }
    if (value)
        CommCliPostText(CHAT_CHANNEL_NOTICE, TextEncodeId(TEXT_WHISPER_NOTICE));
}

void OnStoredMessage(const EvtAppMessage* msg) {
    CChatAppReader r(msg);
    u8 key[GC_ID_BYTES];
    r.Block(key, GC_ID_BYTES);
    if (r.Short()) {
        LogMsg(2, "Stored message (48) too short: dropped");
        return;
    }
    GcStoredMessage entry;
    // The message carries only the key; the sender's name comes from the stored entry, and an
    // unknown key shows nothing.
    if (GcGetStoredMessage(key, &entry))
        Post(TEXT_STORED_MESSAGE, CommCliLiteral(entry.name1, GC_NAME_UNITS));
}

// 49 {u32 code; 40 bytes; name to the record's end}.
void OnDenied(const EvtAppMessage* msg) {
    CChatAppReader r(msg);
    const u32 code = r.U32();
    r.Skip(DENIED_SKIPPED_BYTES);
    if (r.Short()) {
        LogMsg(2, "Whisper answer (49) too short: dropped");
        return;
    }
    const std::u16string name = r.Text(RESULT_TEXT_UNITS);
    // Code 0 has its own text here; other codes use the shared result texts, and one without a
    // text shows nothing.
    const TextId id = code ? CommCliGetResultTextId(code) : TEXT_WHISPER_DENIED;
    if (id)
        Post(id, CommCliLiteral(name.c_str(), RESULT_TEXT_UNITS));
}

void OnStoredCount(const EvtAppMessage* msg) {
    CChatAppReader r(msg);
    const u32 count = r.U32();
    if (r.Short()) {
        LogMsg(2, "Stored messages (50) too short: dropped");
        return;
    }
    CommCliPostText(CHAT_CHANNEL_RESULT, TextEncode(TEXT_STORED_COUNT, TEXT_PARAM_NUM1, count, 0u));
    // A second line follows the count from 30 on: 29 gives one line, 30 gives two.
    if (count >= STORED_MANY)
        CommCliPostText(CHAT_CHANNEL_RESULT, TextEncodeId(TEXT_STORED_MANY));
}

// With the known-senders preference: the own party, friends of categories 1 and 3, and the
// trade partner among those of category 4.
bool SenderAllowed(const char16_t* name) {
    if (!PrefGetFlag(CHAT_PREF_KNOWN_SENDERS))
        return true;
    const ChatModuleProcs& m = ChatModules();
    // Player id 0 means that the name was not found, and must not be looked up in the party.
    if (const u32 player = m.playerFindByName(name); player && m.partyFindPlayer(0, player))
        return true;
    const FriendRecord* r = FriendFindByCharacterName(name);
    if (!r)
        return false;
    return r->category == 1 || r->category == 3 || (r->category == 4 && m.tradeIsPartner(name));
}

// Remembers who whispered lately and plays the sound only for a sender not in the list. The list
// stays sorted by last whisper, and the map holds one iterator into it per name; both must change
// together.
void NoteWhisperer(const std::u16string& name) {
    const u32 now = TimeGetMs();
    auto& list = s_log->whisperers;
    // Because the oldest is in front, the loop can stop at the first entry still fresh. The
    // unsigned difference survives the clock's wrap: now 5 and timeMs 4294967280 give 21 ms.
    while (!list.empty() && now - list.front().timeMs >= CHAT_WHISPERER_TIMEOUT_MS) {
        // The map entry goes first, since its key is read from the node that pop_front destroys.
        s_log->whispererByName.erase(list.front().name);
        list.pop_front();
    }
    auto found = s_log->whispererByName.find(name);
    if (found == s_log->whispererByName.end()) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(CHAT_WHISPER_SOUND_FILE, path);
        ChatModules().sndPlay(path, CHAT_WHISPER_SOUND_FLAGS);
        list.push_back({name, now});
    } else {
        // Moves the node without copying it, so the iterator in the map stays valid, and keeps the
        // list in time order once the new time is set.
        list.splice(list.end(), list, found->second);
        found->second->timeMs = now;
    }
    // In both cases the sender's node is now the last one.
    s_log->whispererByName[name] = std::prev(list.end());
}

}  // namespace

namespace Chat {

void OnAppMessage(const EvtHeader*, const void* payload) {
    const auto* msg = (const EvtAppMessage*)payload;
    // The handlers below use s_log without testing it, so this test must stay in front of them.
    if (!s_log)
        return;
    switch (msg->kind) {
        case GC_APP_TEXT_NOTICE: OnWhisper(msg); break;
        case GC_APP_TEXT_PAIR: OnResult(msg); break;
        case APP_WHISPER_NOTICE: OnNotice(msg); break;
        case GC_APP_STORED_MESSAGE: OnStoredMessage(msg); break;
        case APP_WHISPER_DENIED: OnDenied(msg); break;
        case GC_APP_STORED_BATCH: OnStoredCount(msg); break;
        default: break;
    }
}

// Used both for whispers shown on arrival and for held ones. The preference is therefore read at
// delivery, so a whisper held earlier is judged by the setting and party of that moment.
void DeliverWhisper(const HeldWhisper& whisper) {
    const char16_t* name = whisper.name.c_str();
    // A dropped sender is not remembered, makes no sound and does not enter the edit's whisper
    // names.
    if (!SenderAllowed(name))
        return;
    if (s_log)
        NoteWhisperer(whisper.name);
    ChatEditAddWhisperName(name);
    // Name and text come from another player, so both are turned into literals before they enter
    // the coded text.
    const std::u16string literalName = CommCliLiteral(name, NAME_UNITS);
    const std::u16string literalText = CommCliLiteral(whisper.text.c_str(), WHISPER_TEXT_UNITS);
    CommCliPostText(CHAT_CHANNEL_WHISPER, TextEncode(TEXT_WHISPER, TEXT_PARAM_LITERAL1, literalName.c_str(),
                                                     TEXT_PARAM_LITERAL1 + 1, literalText.c_str(), 0u));
}

}  // namespace Chat

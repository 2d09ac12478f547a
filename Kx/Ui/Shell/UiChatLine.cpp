/*
 * Turns the payload of a chat message into one coded text. The line's own text is checked first; a
 * plain text message gives it back as it is, while for the others the sender is worked out by
 * message kind and encoded with the line into the caller's buffer. The result lies in the payload
 * or in that buffer, so it must not be used after they are gone.
 */
#include "Base/Rtl/Log.h"
#include "Kx/Ui/Shell/UiChatLine.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 TEXT_CHAT_SAID = 1643, TEXT_CHAT_OBSERVER_SAID = 1644, TEXT_CHAT_NAME_TAG = 2067;
constexpr u32 TEXT_CHAT_GUILD_SAID = 36304;
constexpr u32 CHAT_CHANNEL_GUILD = 1, CHAT_CHANNEL_OBSERVERS = 11;

// A string as a text parameter of the given slot (1 to 3): a valid coded string as a segment,
// any other (a server's tag or name) as characters.
struct TextArg {
    u32 type;
    const char16_t* value;
};
// Slots count from 1: slot 1 gives the first segment or literal type itself, slot 3 the type two
// above it. A null text becomes an empty literal.
TextArg StringArg(u32 slot, const char16_t* text) {
    if (text && text[0] && TextValidateCoded(text))
        return {TEXT_PARAM_SEGMENT1 + slot - 1, text};
    return {TEXT_PARAM_LITERAL1 + slot - 1, text ? text : u""};
}

}  // namespace

const char16_t* UiChatLineFormat(u32 msg, const uintptr_t* words, TextBuffer* out) {
    if (!words)
        return nullptr;
    const u32 channel = (u32)words[0];
    const auto* line = reinterpret_cast<const char16_t*>(words[1]);
    if (!line || !TextValidateCoded(line)) {
        LogMsg(2, "User interface: a chat line (message 0x%x) without a valid text was dropped", msg);
        return nullptr;
    }
    if (msg == UI_MSG_CHAT_TEXT)
        return line;
    // Declared at this level because who.value may point into it until the final encoding.
    TextBuffer speaker;
    u32 textId = TEXT_CHAT_SAID;
    TextArg who{};
    switch (msg) {
        case UI_MSG_CHAT_AGENT_TEXT: who = StringArg(1, reinterpret_cast<const char16_t*>(words[2])); break;
        case UI_MSG_CHAT_NAMED_TEXT: {
            const auto* name = reinterpret_cast<const char16_t*>(words[2]);
            const auto* tag = reinterpret_cast<const char16_t*>(words[3]);
            who = {TEXT_PARAM_LITERAL1, name ? name : u""};
            if (tag && tag[0])
                who = {TEXT_PARAM_SEGMENT1, TextEncodeToBuffer(&speaker, TEXT_CHAT_NAME_TAG, TEXT_PARAM_LITERAL1,
                                                               who.value, TEXT_PARAM_LITERAL1 + 1, tag, 0)};
            break;
        }
        case UI_MSG_CHAT_PLAYER_TEXT: {
            // On channel 11 a client that is not observing keeps text 1643.
            if (channel == CHAT_CHANNEL_OBSERVERS && MissionCliIsObserver())
                textId = TEXT_CHAT_OBSERVER_SAID;
            else if (channel == CHAT_CHANNEL_GUILD)
                textId = TEXT_CHAT_GUILD_SAID;
            who = StringArg(1, UiModules().playerGetName((u32)words[2]));
            break;
        }
        default: return nullptr;
    }
    return TextEncodeToBuffer(out, textId, who.type, who.value, TEXT_PARAM_SEGMENT1 + 1, line, 0);
}

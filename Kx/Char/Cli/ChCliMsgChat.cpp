// Chat lines: the coded text gathered by message 0x5c becomes a line of a player, an agent or a
// named sender once the line's own message arrives. A text that is no valid coded string is
// logged and dropped, a sender on the ignore list is dropped, and player numbers inside the text
// become the players' names.
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/CharData.h"
#include "Kx/Char/Cli/ChCliInt.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

namespace {

constexpr u32 TEXT_CHAT_PLAIN = 11;
constexpr u32 TEXT_CHAT_MARKED = 10;
constexpr u32 APPEARANCE_SLOT_CHAT = 6;

// The gathered text, or null when nothing was gathered.
const char16_t* Gathered(const Context* c) {
    return c->codedText.size() > 1 ? c->codedText.data() : nullptr;
}

// Checks the gathered text; a bad one is logged and emptied (false).
bool TextOk(Context* c, bool evenAbsent) {
    const char16_t* text = Gathered(c);
    if ((text || evenAbsent) && !TextValidateCoded(text)) {
        LogMsg(2, "Invalid coded string received from server");
        c->codedText.clear();
        return false;
    }
    return true;
}

const Player* KnownPlayer(const Context* c, u32 id) {
    return id < c->players.size() && !c->players[id].name.empty() ? &c->players[id] : nullptr;
}

bool Ignored(const char16_t* name) {
    return name && *name && Procs().friendIsIgnored && Procs().friendIsIgnored(name);
}

// The gathered text with player numbers turned into names.
std::u16string Line(const Context* c) {
    const char16_t* text = TextEncodeLiteral(Gathered(c), TEXT_PARAM_PLAYER1, TEXT_PARAM_PLAYER1 + 2, CharCliPlayerGetName);
    return text ? text : u"";
}

// 0x5d {player, type} and 0x60 {player, type}.
u32 RecvPlayerLine(const void* msg, void*) {
    const u32 id = Word((const u8*)msg);
    CMsgReader r(msg);
    const u32 player = r.U32(), type = r.U32();
    Context* c = Ctx();
    if (!TextOk(c, false))
        return 1;
    const Player* p = KnownPlayer(c, player);
    if (player && p && Ignored(p->name.c_str())) {
        c->codedText.clear();
        return 1;
    }
    std::u16string line = Line(c);
    if (id == 0x5d) {
        const Player* speaker = KnownPlayer(c, player ? player : c->controlledPlayerId);
        if (speaker) {
            const u32 slot = CharDataAppearanceUnpack(APPEARANCE_SLOT_CHAT, speaker->desc[3]);
            const char16_t* marked = TextAppendId(line.c_str(), slot ? TEXT_CHAT_MARKED : TEXT_CHAT_PLAIN);
            line = marked ? marked : u"";
        }
        Broadcast(UI_MSG_CHAT_TEXT, {type, (uintptr_t)line.c_str()});
    } else {
        Broadcast(UI_MSG_CHAT_PLAYER_TEXT, {type, (uintptr_t)line.c_str(), player});
    }
    c->codedText.clear();
    return 1;
}

// 0x5e {agent, type, tag}.
u32 Recv5E(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 agent = r.U32(), type = r.U32();
    const std::u16string tag = TextOf(r.RawText(8), 8);
    Context* c = Ctx();
    if (!TextOk(c, false))
        return 1;
    const std::u16string line = Line(c);
    Broadcast(UI_MSG_CHAT_AGENT_TEXT, {type, (uintptr_t)line.c_str(), (uintptr_t)tag.c_str(), agent, 0});
    c->codedText.clear();
    return 1;
}

// 0x5f {type, sender, tag}: the text is checked even when nothing was gathered.
u32 Recv5F(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 type = r.U32();
    const std::u16string sender = TextOf(r.RawText(32), 32);
    const std::u16string tag = TextOf(r.RawText(6), 6);
    Context* c = Ctx();
    if (!TextOk(c, true))
        return 1;
    if (Ignored(sender.c_str())) {
        c->codedText.clear();
        return 1;
    }
    const std::u16string line = Line(c);
    Broadcast(UI_MSG_CHAT_NAMED_TEXT, {type, (uintptr_t)line.c_str(), (uintptr_t)sender.c_str(), (uintptr_t)tag.c_str()});
    c->codedText.clear();
    return 1;
}

}  // namespace

void AddChatHandlers(HandlerList* list) {
    list->Add(0x5d, RecvPlayerLine);
    list->Add(0x5e, Recv5E);
    list->Add(0x5f, Recv5F);
    list->Add(0x60, RecvPlayerLine);
}

}  // namespace CharClient

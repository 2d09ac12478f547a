/*
 * Keeps what the player typed and whom they may whisper to, in one static s_edit that the
 * functions here share. Sent lines sit in a linked list together with a movable cursor entry, so
 * recalling a line means moving that entry past a neighbour. The name set is gathered anew by
 * Rebuild after a new whisper name, a friend message, a reset, an enable or a request, and is
 * broadcast when the result differs from the last one. ChatEditEnable has to come first: without
 * tracking, Rebuild does nothing and whisper names are not recorded.
 */
#include "Kx/Chat/ChatEdit.h"

#include <list>

#include "Base/Rtl/Str.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Chat/ChatModules.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Net/Cli/GcCli.h"

namespace {

constexpr TextId TEXT_NAME = 8;
constexpr u32 NAME_UNITS = 20;
constexpr u32 SHOWN_NAME_UNITS = 64;

// A history line, or the cursor: a marker linked among the lines, standing right after the
// line last recalled.
struct HistoryEntry {
    bool cursor;
    std::u16string text;
};
using History = std::list<HistoryEntry>;

// Until it is set, a fragment reads as an empty text with focus flag 0.
struct Fragment {
    std::u16string text;
    bool set = false;
    u32 hadFocus = 0;
};

struct EditState {
    History history;
    // Counts lines without the cursor entry, so it can be one less than history.size().
    u32 lineCount = 0;
    bool cursorPlaced = false;
    History::iterator cursor;
    // Valid only while hasNewest is true, as cursor is only while cursorPlaced is true.
    History::iterator newest;
    bool hasNewest = false;
    std::list<std::u16string> whisperNames;  // most recent first
    Fragment message, whisperName;
    std::u16string nameSet;
    bool tracking = false;
    bool registered = false;
};
EditState s_edit;

void TakeCursorOut() {
    if (s_edit.cursorPlaced)
        s_edit.history.erase(s_edit.cursor);
    s_edit.cursorPlaced = false;
}

// Right after the newest line, or at the newest end when there is none.
void PlaceCursor() {
    if (s_edit.cursorPlaced)
        return;
    const History::iterator at = s_edit.hasNewest ? std::next(s_edit.newest) : s_edit.history.end();
    s_edit.cursor = s_edit.history.insert(at, {true, {}});
    s_edit.cursorPlaced = true;
}

// Lines before the cursor, up to two.
u32 LinesBeforeCursor() {
    // Counting stops at two because the caller asks only whether there is a line to step back over
    // and another to show after it.
    u32 n = 0;
    for (History::iterator it = s_edit.cursor; it != s_edit.history.begin() && n < 2;) {
        --it;
        ++n;
    }
    return n;
}

void AddName(std::u16string* set, const char16_t* name) {
    const std::u16string literal = CommCliLiteral(name, SHOWN_NAME_UNITS);
    const char16_t* coded = TextEncode(TEXT_NAME, TEXT_PARAM_LITERAL1, literal.c_str(), 0u);
    // The + 1 takes the terminator along, which is what separates the names in the packed set.
    set->append(coded, StrLen(coded) + 1);
}

bool IsOwn(const char16_t* name, const char16_t* own) {
    return !StrCmp(name, own);
}

// Gathers recent whisper names, party, friends and guild members in that order. A name found in
// two sources is packed twice. The player is left out by id in the party and by name elsewhere;
// while the own name is unknown it compares as empty.
void Rebuild() {
    if (!s_edit.tracking)
        return;
    const ChatModuleProcs& m = ChatModules();
    const char16_t* ownName = m.guildGetOwnName();
    const char16_t* own = ownName ? ownName : u"";
    std::u16string set;
    for (const std::u16string& name : s_edit.whisperNames) {
        if (!IsOwn(name.c_str(), own))
            AddName(&set, name.c_str());
    }
    const u32 self = m.missionGetPlayerId();
    const u32 players = m.partyGetPlayerCount(0);
    for (u32 i = 0; i < players; ++i) {
        u32 id = 0;
        u8 flags = 0;
        if (!m.partyGetPlayer(0, i, &id, &flags) || !(flags & 1) || id == self)
            continue;
        const char16_t* text = m.playerGetText(id);
        if (!text)
            continue;
        char16_t name[SHOWN_NAME_UNITS];
        ChatCopyName(name, text, SHOWN_NAME_UNITS);
        AddName(&set, name);
    }
    u32 index = 0;
    while (const FriendRecord* r = FriendEnum(&index)) {
        if (r->status && !IsOwn(r->characterName, own))
            AddName(&set, r->characterName);
    }
    index = 0;
    bool online = false;
    while (const char16_t* member = m.guildEnumMembers(&index, &online)) {
        if (online && !IsOwn(member, own))
            AddName(&set, member);
    }
    if (set == s_edit.nameSet)
        return;
    s_edit.nameSet = std::move(set);
    // The message carries a pointer and a length in units, terminators included. They are taken
    // after the move, so they refer to the lasting string and not to the local one; the next
    // changed rebuild replaces it.
    const uintptr_t words[2] = {(uintptr_t)s_edit.nameSet.data(), s_edit.nameSet.size()};
    FrameBroadcast(UI_MSG_CHAT_NAME_SET, (uintptr_t)words, 2);
}

void SetFragment(Fragment* f, const char16_t* text, u32 hadFocus) {
    f->text = text ? text : u"";
    f->set = true;
    f->hadFocus = hadFocus;
}

u32 GetFragment(const Fragment& f, std::u16string* text) {
    if (text)
        *text = f.set ? f.text : std::u16string();
    return f.set ? f.hadFocus : 0;
}

}  // namespace

void ChatEditReset() {
    s_edit.whisperNames.clear();
    // The cursor goes out before the list is cleared; otherwise cursorPlaced would stay true with
    // an iterator to a destroyed entry.
    TakeCursorOut();
    s_edit.history.clear();
    s_edit.lineCount = 0;
    s_edit.hasNewest = false;
    s_edit.message = {};
    s_edit.whisperName = {};
    Rebuild();
    if (s_edit.registered) {
        EvtUnregisterHandler(EVENT_APP_MESSAGE, ChatEditOnAppMessage);
        s_edit.registered = false;
    }
}

void ChatEditRegister() {
    if (s_edit.registered)
        return;
    // After the friend list's own handler, whose table the rebuild reads.
    EvtRegisterHandler(EVENT_APP_MESSAGE, ChatEditOnAppMessage, -1);
    s_edit.registered = true;
}

void ChatEditEnable() {
    s_edit.tracking = true;
    Rebuild();
}

// The last name set is kept and can still be read; it just stops being updated.
void ChatEditDisable() {
    s_edit.tracking = false;
}

void ChatEditAddHistory(const char16_t* text) {
    if (!text || !text[0])
        return;
    // A line equal to the one just recalled is not added again. Without a placed cursor there is
    // no such check, so the same line sent twice in a row is stored twice.
    if (s_edit.cursorPlaced && s_edit.cursor != s_edit.history.begin() &&
        !StrCmp(std::prev(s_edit.cursor)->text.c_str(), text))
        return;
    if (s_edit.lineCount >= CHAT_HISTORY_LINES) {
        History::iterator oldest = s_edit.history.begin();
        // The cursor may stand in front of the oldest line. It is not a line and must survive, so
        // the entry after it is dropped; with the history full there is one.
        if (oldest->cursor)
            ++oldest;
        if (s_edit.hasNewest && oldest == s_edit.newest)
            s_edit.hasNewest = false;
        s_edit.history.erase(oldest);
        --s_edit.lineCount;
    }
    s_edit.newest = s_edit.history.insert(s_edit.history.end(), {false, text});
    s_edit.hasNewest = true;
    ++s_edit.lineCount;
}

// With lines A B C the first call puts the cursor after C and gives C, the next two move it back
// and give B and A. Further calls find a single line before it, stay there and give A again.
// Moving by splice keeps the iterators valid. The pointer lasts until its line is dropped.
const char16_t* ChatEditHistoryOlder() {
    if (!s_edit.cursorPlaced) {
        PlaceCursor();
    } else if (LinesBeforeCursor() >= 2) {
        History::iterator before = std::prev(s_edit.cursor);
        s_edit.history.splice(before, s_edit.history, s_edit.cursor);
    }
    if (s_edit.cursor == s_edit.history.begin())
        return nullptr;
    return std::prev(s_edit.cursor)->text.c_str();
}

// Steps over one line and gives it: with the cursor after A in A B C, it moves behind B and gives
// B. Past the newest line the answer is null and the cursor stays.
const char16_t* ChatEditHistoryNewer() {
    PlaceCursor();
    History::iterator after = std::next(s_edit.cursor);
    if (after == s_edit.history.end())
        return nullptr;
    s_edit.history.splice(std::next(after), s_edit.history, s_edit.cursor);
    return after->text.c_str();
}

void ChatEditHistoryReset() {
    TakeCursorOut();
}

void ChatEditAddWhisperName(const char16_t* name) {
    if (!s_edit.tracking || !name)
        return;
    auto& names = s_edit.whisperNames;
    for (auto it = names.begin(); it != names.end(); ++it) {
        if (!StrCmp(it->c_str(), name, NAME_UNITS)) {
            // A known name just moves to the front as the latest reply target; no name was added,
            // so there is no rebuild.
            names.splice(names.begin(), names, it);
            return;
        }
    }
    // The list is ordered by use, so the back is the name unused for longest.
    if (names.size() >= CHAT_WHISPER_NAMES)
        names.pop_back();
    names.push_front(std::u16string(name, StrLen(name) < NAME_UNITS ? StrLen(name) : NAME_UNITS));
    Rebuild();
}

const char16_t* ChatEditGetLastWhisperName() {
    return s_edit.whisperNames.empty() ? nullptr : s_edit.whisperNames.front().c_str();
}

void ChatEditSetMessageFragment(const char16_t* text, u32 hadFocus) {
    SetFragment(&s_edit.message, text, hadFocus);
}

void ChatEditSetWhisperNameFragment(const char16_t* text, u32 hadFocus) {
    SetFragment(&s_edit.whisperName, text, hadFocus);
}

u32 ChatEditGetMessageFragment(std::u16string* text) {
    return GetFragment(s_edit.message, text);
}

u32 ChatEditGetWhisperNameFragment(std::u16string* text) {
    return GetFragment(s_edit.whisperName, text);
}

void ChatEditGetNameSet(std::u16string* set) {
    if (set)
        *set = s_edit.nameSet;
}

void ChatEditRequestRebuild() {
    Rebuild();
}

void ChatEditOnAppMessage(const EvtHeader*, const void* payload) {
    const auto* msg = (const EvtAppMessage*)payload;
    if (msg->kind == GC_APP_FRIEND_REQUEST || msg->kind == GC_APP_FRIEND_NOTICE)
        Rebuild();
}

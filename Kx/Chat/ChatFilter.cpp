/*
 * Passes a chat text through three stages in place: the built-in filter, the user's lists and the
 * game's lists. The last two are read from profile files into plain lists, then turned into
 * indexes held in s_filter and matched from there. The user's file is checked again as texts
 * arrive, while the game's is loaded once. In both, the suppress list runs before the censor list,
 * since dashes written by censoring would hide words from it.
 */
#include "Kx/Chat/ChatFilter.h"

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Profile.h"
#include "Kx/Chat/ChatFilterIndex.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Net/Const/ConstFilterChat.h"

namespace {

constexpr char16_t SECTION[] = u"ChatFilter";
constexpr char16_t USER_FILE[] = u"ChatFilter.ini";

struct FilterState {
    ChatFilterIndex userCensor, userSuppress;
    ChatFilterIndex gameCensor, gameSuppress;
    bool userLoaded = false;
    // Tells the first look from later ones, so that a lastLookMs of 0 is not taken for a real
    // time.
    bool looked = false;
    u32 lastLookMs = 0;
    u64 userSize = 0;  // of the file at the last load
    u64 userTime = 0;
    bool gameLoaded = false;
};
FilterState s_filter;

// The user's file: looked at most once a second, reloaded when it is new or its size or time
// changed since the last load (an edit that shrinks the file or keeps its size counts too).
void RefreshUserLists() {
    const u32 now = TimeGetMs();
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 it is 512
    // ms, still within the wait.
    if (s_filter.looked && now - s_filter.lastLookMs < CHAT_FILTER_RELOAD_MS)
        return;
    s_filter.looked = true;
    s_filter.lastLookMs = now;
    char16_t folder[OS_MAX_PATH], path[OS_MAX_PATH];
    InGetUserDataPath(folder, OS_MAX_PATH);
    if (!folder[0])
        return;
    PathCombine(path, folder, USER_FILE, OS_MAX_PATH);
    // When the file cannot be opened, lists loaded earlier stay in force.
    HFile file = FileOpen(path, FILE_OPEN_SHARE_READ);
    if (!file)
        return;
    const u64 size = FileGetSize(file);
    const u64 time = FileGetTime(file);
    HandleClose(file);
    if (s_filter.userLoaded && size == s_filter.userSize && time == s_filter.userTime)
        return;
    s_filter.userSize = size;
    s_filter.userTime = time;
    // Loading appends, so each reload starts from fresh lists; building an index then replaces the
    // old one whole.
    ChatFilterList censor, suppress;
    ChatFilterLoad(path, &censor, &suppress, false);
    ChatFilterIndexBuild(&s_filter.userCensor, censor);
    ChatFilterIndexBuild(&s_filter.userSuppress, suppress);
    s_filter.userLoaded = true;
}

// The game's list, once its download has ended.
bool GameListReady() {
    if (s_filter.gameLoaded)
        return true;
    if (GcGetChatFilterStatus() != 0)
        return false;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(GC_CHAT_FILTER_FILE, path);
    ChatFilterList censor, suppress;
    ChatFilterLoad(path, &censor, &suppress, true);
    ChatFilterIndexBuild(&s_filter.gameCensor, censor);
    ChatFilterIndexBuild(&s_filter.gameSuppress, suppress);
    // Set even if the file could not be read, so a failure is logged once and not for every chat
    // text.
    s_filter.gameLoaded = true;
    return true;
}

// The key is the word itself. A key without values is censored anywhere; one with Suppress and
// Word drops the text when it occurs as a whole word. An entry with another action is skipped.
void LoadProfile(HProfile profile, ChatFilterList* censorList, ChatFilterList* suppressList) {
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, SECTION);
    while (const char16_t* key = ProfileKeyEnumNext(keys)) {
        if (!key[0])
            continue;
        const char16_t* action = ProfileGetString(profile, SECTION, key, u"Censor", 0);
        const char16_t* scope = ProfileGetString(profile, SECTION, key, u"", 1);
        ChatFilterList* list;
        if (!StrCmpI(action, u"Censor"))
            list = censorList;
        else if (!StrCmpI(action, u"Suppress"))
            list = suppressList;
        else
            continue;
        // StrCmpI gives 0 on a match, so any scope other than Word means anywhere.
        const char16_t kind = StrCmpI(scope, u"Word") ? CHAT_FILTER_ANYWHERE : CHAT_FILTER_WHOLE_WORD;
        list->push_back({kind, std::u16string(key)});
    }
    HandleClose(keys);
}

}  // namespace

bool ChatFilterLoad(const char16_t* path, ChatFilterList* censorList, ChatFilterList* suppressList, bool logFailure) {
    HProfile profile = ProfileOpen();
    const bool added = ProfileAddFile(profile, path);
    if (added)
        LoadProfile(profile, censorList, suppressList);
    else if (logFailure)
        LogMsgW(1, u"Chat filter: cannot read %s", FilePrintName(path).Text());
    HandleClose(profile);
    return added;
}

void ChatFilterLoadMemory(const void* data, u32 bytes, ChatFilterList* censorList, ChatFilterList* suppressList) {
    HProfile profile = ProfileOpen();
    ProfileAddMemory(profile, data, bytes);
    LoadProfile(profile, censorList, suppressList);
    HandleClose(profile);
}

void ChatFilterApply(char16_t* text, u32 mode) {
    ASSERT(text);
    ConstFilterChatApply(text, mode);
    RefreshUserLists();
    // A suppress match has emptied the text, so there is nothing left to censor. The game's lists
    // below then find nothing in it either.
    if (s_filter.userLoaded && !ChatFilterIndexMatch(text, s_filter.userSuppress, false))
        ChatFilterIndexMatch(text, s_filter.userCensor, true);
    // Mode 0 turns off the game's lists but not the player's own, which have already run.
    if (!mode || !GameListReady())
        return;
    if (!ChatFilterIndexMatch(text, s_filter.gameSuppress, false))
        ChatFilterIndexMatch(text, s_filter.gameCensor, true);
}

void ChatFilterReset() {
    // Clearing looked and gameLoaded too makes the next ChatFilterApply check the user's file at
    // once and, with a mode set, load the game's list again.
    s_filter = FilterState{};
}

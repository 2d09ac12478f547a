/*
 * Places and loads the portal's client library, drives its login and turns the game token into a
 * login transaction. GcPortalLoad opens the library and GcLoginPortal starts a login. Answers
 * arrive at GcPortalNotify, which queues a copy and posts an event; OnAppMessage then takes the
 * copies off on the game thread and steps from login to account list to token. s_queueLock covers
 * the queue and changes of the event context, the state both sides share. The session hooks in
 * s_portal link this to the rest of the client, with fallbacks for some of them.
 */
#include "Kx/Net/Cli/GcPortal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "Base/Crypt/CryptSign.h"
#include "Base/Crypt/CryptWipe.h"
#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Os/Linux/OsFd.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Deploy.h"
#include "Engine/Event/Evt.h"

namespace {

// The Windows-version questions of this program answer 6.0 (the portal needs 5.1 or later).
constexpr u32 WINDOWS_MAJOR = 6;
constexpr u32 WINDOWS_MINOR = 0;
constexpr u32 CHARACTER_NAME_UNITS = 20;

// Indexed by the number getLanguage returns, so the order is part of the contract. A number past
// the end sends no tag.
const char16_t* const s_languageTags[] = {u"en", u"ko", u"fr",      u"de", u"it", u"es",
                                          u"zh-Hant", u"zh-Hans", u"ja", u"pl", u"ru"};

// A notification as copied on the library's thread.
struct NotifyCopy {
    u32 code;
    // Only the low 16 bits of the library's error.
    u32 error;
    // Zero for an account list, where the library's value is a pointer and not a number.
    u32 value;
    u32 count;
    // Filled only for a game token notification; the reason why copies are wiped after use.
    u8 token[PORTAL_TOKEN_BYTES];
    // Filled only for an account list with at least one name.
    char16_t firstName[PORTAL_NAME_UNITS];
};

struct PortalState {
    void* library = nullptr;
    PortalEntries entries{};
    char16_t path[OS_MAX_PATH] = {};
    // True when path names a private copy that DeleteTemporary has to remove.
    bool temporary = false;
    // Also handed out by GcPortalGetAccountName, from where the login transaction takes its e-mail
    // text.
    char16_t accountName[PORTAL_NAME_UNITS] = {};
    char16_t characterName[CHARACTER_NAME_UNITS] = {};
    bool noCharacterName = false;
    char16_t ownCharacterName[CHARACTER_NAME_UNITS] = {};  // until the session core is installed
    // Where GcPortalNotify posts its event. Written under s_queueLock, because that function reads
    // it on the library's thread.
    EvtContext* context = nullptr;
    bool handlerRegistered = false;
    GcPortalSession session{};
    char16_t programDir[OS_MAX_PATH] = {};
    char16_t runtimeDir[OS_MAX_PATH] = {};
};

PortalState s_portal;
std::mutex s_queueLock;
std::deque<NotifyCopy> s_queue;  // notifications waiting for the game thread

void Wipe(NotifyCopy* copy) {
    CryptWipe(copy, sizeof(*copy));
}

void ClearQueue() {
    std::lock_guard<std::mutex> hold(s_queueLock);
    // Each entry is wiped first, since clearing the queue frees the memory without erasing the
    // tokens in it.
    for (NotifyCopy& copy : s_queue)
        Wipe(&copy);
    s_queue.clear();
}

// The calling thread's event context, or null on a thread without one.
EvtContext* CurrentContext() {
    return static_cast<EvtContext*>(PropGet(PROP_SLOT_EVENT));
}

// The fallback lets a failure be posted even when no library was loaded and no context was
// recorded.
EvtContext* Context() {
    return s_portal.context ? s_portal.context : CurrentContext();
}

// Reads the name through the session hook once one is installed; until then this side keeps its
// own. SetCharacterName chooses the same way, so both use the same store.
void GetCharacterName(char16_t* out, u32 units) {
    if (s_portal.session.getCharacterName)
        s_portal.session.getCharacterName(out, units);
    else
        StrCopy(out, s_portal.ownCharacterName, units);
}

void SetCharacterName(const char16_t* name) {
    if (s_portal.session.setCharacterName)
        s_portal.session.setCharacterName(name);
    else
        StrCopy(s_portal.ownCharacterName, name, CHARACTER_NAME_UNITS);
}

void RunTransactions() {
    if (s_portal.session.runTransactions)
        s_portal.session.runTransactions();
}

// The copy is null for failures that no notification caused, such as a missing library; the detail
// fields then stay 0.
void PostFailure(u32 result, const NotifyCopy* copy, const char16_t* text = nullptr) {
    GcPortalLoginFailure msg{};
    msg.result = result;
    if (copy) {
        msg.code = copy->code;
        msg.error = copy->error;
        msg.value = copy->value;
        msg.count = copy->count;
    }
    if (text)
        StrCopy(msg.text, text, PORTAL_NAME_UNITS);
    EvtPostMessage(Context(), 0, GC_PORTAL_APP_LOGIN, &msg, sizeof(msg));
}

bool ToNarrow(char* out, u32 bytes, const char16_t* path) {
    return OsPathToNarrow(out, bytes, path);
}

// Adds a slash only where one is missing: /opt/kx and a.dll give /opt/kx/a.dll, as does /opt/kx/.
// An empty folder gives the bare name, a path relative to the current directory.
void JoinPath(char16_t* out, const char16_t* dir, const char16_t* name) {
    StrCopy(out, dir, OS_MAX_PATH);
    u32 len = StrLen(out);
    if (len && len + 1 < OS_MAX_PATH && out[len - 1] != u'/' && out[len - 1] != u'\\') {
        out[len++] = u'/';
        out[len] = 0;
    }
    StrCopy(out + len, name, OS_MAX_PATH - len);
}

// Cuts the program's path at its file name and keeps the slash before it, which JoinPath then does
// not double. A folder set through GcPortalSetFolders takes precedence.
void ProgramDir(char16_t* out) {
    if (s_portal.programDir[0]) {
        StrCopy(out, s_portal.programDir, OS_MAX_PATH);
        return;
    }
    OsGetProgramPath(out, OS_MAX_PATH);
    *const_cast<char16_t*>(PathFindName(out)) = 0;
}

void RuntimeDir(char16_t* out) {
    if (s_portal.runtimeDir[0])
        StrCopy(out, s_portal.runtimeDir, OS_MAX_PATH);
    else
        OsGetRuntimeDir(out, OS_MAX_PATH);
}

// Leftover temporary copies of earlier runs.
void DeleteLeftovers(const char16_t* runtimeDir) {
    char16_t pattern[OS_MAX_PATH];
    char16_t name[32];
    // The prefix has to match the start of the file name built in WriteTemporaryCopy, or copies
    // left by a crash are not found.
    StrPrintf(name, 32, u"%s*.dll", PORTAL_TEMP_PREFIX);
    JoinPath(pattern, runtimeDir, name);
    std::vector<PathFoundFile> found;
    PathFindFiles(&found, pattern, PATH_FOUND_FILE);
    for (const PathFoundFile& f : found) {
        char sys[OS_ANSI_PATH_BYTES];
        if ((f.kind & PATH_FOUND_FILE) && ToNarrow(sys, sizeof(sys), f.path))
            unlink(sys);
    }
}

// True when the file at sys holds exactly the image.
bool SameFile(const char* sys, const u8* image, u32 bytes) {
    int fd = open(sys, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // A different size settles the question without reading, and anything but a regular file
    // counts as different.
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (u64)st.st_size == bytes;
    u8 chunk[65536];
    for (u32 done = 0; same && done < bytes;) {
        // The last read is cut to what remains: an image of 100000 bytes is read as 65536 and then
        // 34464. A read error or an early end of file counts as different, so the library is
        // written anew.
        ssize_t n = read(fd, chunk, sizeof(chunk) < bytes - done ? sizeof(chunk) : bytes - done);
        if (n <= 0 || memcmp(chunk, image + done, (size_t)n) != 0)
            same = false;
        else
            done += (u32)n;
    }
    close(fd);
    return same;
}

// Without the hook the program counts as administrator, so a refused write leads to a temporary
// copy instead of a request for elevation.
bool IsAdministrator() {
    return !s_portal.session.isAdministrator || s_portal.session.isAdministrator();
}

// A private temporary copy in the runtime folder: created exclusively, owner-only.
bool WriteTemporaryCopy(const char16_t* runtimeDir, const u8* image, u32 bytes) {
    char dir[OS_ANSI_PATH_BYTES];
    char templ[OS_ANSI_PATH_BYTES];
    if (!runtimeDir[0] || !ToNarrow(dir, sizeof(dir), runtimeDir))
        return false;
    // mkostemps replaces the six X characters; the 4 passed to it is the length of the .dll suffix
    // that must stay.
    int n = snprintf(templ, sizeof(templ), "%s/KxAXXXXXX.dll", dir);
    if (n <= 0 || (u32)n >= sizeof(templ))
        return false;
    int fd = mkostemps(templ, 4, O_CLOEXEC);  // O_EXCL, mode 0600
    if (fd < 0) {
        LogMsg(2, "Cannot create a temporary portal library in %s err=%u", dir, (u32)errno);
        return false;
    }
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && OsFdWriteAll(fd, image, bytes);
    // Closed in either case, and its result counts because some write errors are reported only at
    // close.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        LogMsg(2, "Cannot write the temporary portal library %s err=%u", templ, (u32)errno);
        unlink(templ);
        return false;
    }
    // From here on path names the copy and no longer the place beside the program. Both fields
    // change only after success, so a failure leaves nothing for DeleteTemporary.
    OsPathFromSystem(s_portal.path, templ, OS_MAX_PATH);
    s_portal.temporary = true;
    return true;
}

// Places the checked library image: written beside the program, or into a temporary copy.
bool PlaceLibrary(bool* needsElevation) {
    // Ends in one of three ways: the library is in place and path names it, the write was denied
    // and needsElevation asks for more rights, or it failed with a log line. Every path after the
    // open passes the unlock and close at the end.
    u32 result = 0;
    HFile file = FileOpenArchiveFile(PORTAL_FILE_ID, FILE_OPEN_READ, &result);
    if (!file) {
        LogMsg(2, "Portal library file %u is missing (%u)", PORTAL_FILE_ID, result);
        return false;
    }
    u32 bytes = 0;
    const u8* data = (const u8*)FileLock(file, &bytes);
    u32 imageBytes = 0;
    // imageBytes receives the length of the image proper. It is this length, not that of the
    // locked file, that is compared and written.
    CryptSignResult check = data ? CryptSignCheck(data, bytes, PORTAL_FILE_ID, &imageBytes) : CRYPT_SIGN_SHORT;
    bool placed = false;
    if (check != CRYPT_SIGN_OK) {
        LogMsg(2, "Portal library file %u refused: %s", PORTAL_FILE_ID, CryptSignResultName(check));
    } else {
        char16_t programDir[OS_MAX_PATH];
        char16_t runtimeDir[OS_MAX_PATH];
        ProgramDir(programDir);
        RuntimeDir(runtimeDir);
        JoinPath(s_portal.path, programDir, PORTAL_LIBRARY_NAME);
        char sys[OS_ANSI_PATH_BYTES];
        if (!ToNarrow(sys, sizeof(sys), s_portal.path)) {
            LogMsg(2, "Portal library path is too long");
        } else if (SameFile(sys, data, imageBytes)) {
            placed = true;
        } else {
            // Written beside it under a private name and renamed into place: a library this
            // process (or another) has mapped keeps its old file, and a failure leaves none cut.
            char next[OS_ANSI_PATH_BYTES];
            const int n = snprintf(next, sizeof(next), "%s.XXXXXX", sys);
            int fd = n > 0 && (u32)n < sizeof(next) ? mkostemp(next, O_CLOEXEC) : -1;
            if (fd >= 0) {
                // mkostemp creates the file for its owner only; 0644 lets other users of the
                // machine load the library too.
                placed = fchmod(fd, 0644) == 0 && OsFdWriteAll(fd, data, imageBytes);
                placed = close(fd) == 0 && placed;
                // Both names are in the same folder, so the rename replaces the old library in one
                // step. It runs only after the write and close succeeded.
                placed = placed && rename(next, sys) == 0;
                if (!placed) {
                    LogMsg(2, "Cannot write the portal library %s err=%u", sys, (u32)errno);
                    unlink(next);
                }
            } else {
                // Only refusals of access lead to elevation or a temporary copy; other errors,
                // such as a full disk, are just logged.
                bool denied = errno == EACCES || errno == EPERM || errno == EROFS;
                if (denied && !IsAdministrator()) {
                    *needsElevation = true;
                } else if (denied) {
                    placed = WriteTemporaryCopy(runtimeDir, data, imageBytes);
                } else {
                    LogMsg(2, "Cannot create the portal library %s err=%u", sys, (u32)errno);
                }
            }
        }
    }
    FileUnlock(file, data);
    HandleClose(file);
    return placed;
}

// A library placed beside the program is not touched, so the next run can use it again.
void DeleteTemporary() {
    if (!s_portal.temporary)
        return;
    char sys[OS_ANSI_PATH_BYTES];
    if (ToNarrow(sys, sizeof(sys), s_portal.path))
        unlink(sys);
    s_portal.temporary = false;
}

// Undoes a partial load from either failure point; after a failed open there is no library to
// close. The entries are cleared because they point into the closed library, and the file is
// deleted after the close.
void FailLoad() {
    if (s_portal.library) {
        u32 error = 0;
        PortalLibClose(s_portal.library, &error);
        s_portal.library = nullptr;
    }
    memset(&s_portal.entries, 0, sizeof(s_portal.entries));
    DeleteTemporary();
}

void RequestToken() {
    s_portal.entries.requestGameToken(ProductGetCode());
}

// The notification table, on the game thread.
void RunNotification(NotifyCopy* n) {
    switch (n->code) {
        case PORTAL_NOTIFY_LOGIN:
            // First step of the chain: a successful login asks for the game accounts, a single
            // account asks for the token, and the token creates the login transaction.
            if (!n->error)
                s_portal.entries.listGameAccounts(ProductGetCode());
            else
                PostFailure(n->error == PORTAL_ERROR_ACCOUNT_LOCKED ? GC_PORTAL_RESULT_LOCKED : n->error, n);
            return;
        case PORTAL_NOTIFY_SECONDARY_AUTH:
            // Only the value is passed on; the login waits until GcPortalSecondaryAuth gives the
            // library the answer.
            if (!n->error)
                EvtPostMessage(Context(), 0, GC_PORTAL_APP_SECONDARY, &n->value, sizeof(n->value));
            else
                PostFailure(n->error, n);
            return;
        case PORTAL_NOTIFY_GAME_TOKEN:
            if (!n->error) {
                const u8* userId = s_portal.entries.getUserId();
                // Stays all zeros when the library has no user id. The local copy is wiped once
                // the login has been created.
                u8 id[PORTAL_USER_ID_BYTES] = {};
                if (userId)
                    memcpy(id, userId, sizeof(id));
                if (s_portal.session.createLogin)
                    s_portal.session.createLogin(id, n->token, s_portal.noCharacterName, s_portal.characterName);
                CryptWipe(id);
            } else {
                PostFailure(n->error, n);
                LogMsg(1, "Portal login failure");
            }
            // Creating the login only queued it; this sets it going.
            RunTransactions();
            return;
        case PORTAL_NOTIFY_GAME_ACCOUNTS:
            // Only a single account can be used without a choice. None or several end the login
            // with a result of their own.
            if (n->count == 1) {
                StrCopy(s_portal.accountName, n->firstName, PORTAL_NAME_UNITS);
                RequestToken();
            } else if (n->count == 0) {
                LogMsg(2, "No Kx1 account associated with this portal account");
                // The failure carries the account's e-mail, from the session if it can tell, else
                // the name typed at login.
                char16_t email[PORTAL_NAME_UNITS] = {};
                if (s_portal.session.getAccountEmail)
                    s_portal.session.getAccountEmail(email, PORTAL_NAME_UNITS);
                else
                    StrCopy(email, s_portal.accountName, PORTAL_NAME_UNITS);
                // An error next to an empty list gets its own result, so it can be told from an
                // account that has no game.
                PostFailure(n->error ? GC_PORTAL_RESULT_NO_ACCOUNT_ERR : GC_PORTAL_RESULT_NO_ACCOUNT, n, email);
            } else {
                LogMsg(2, "Too many Kx1 accounts associated with this portal account (n=%u)", n->count);
                PostFailure(GC_PORTAL_RESULT_TOO_MANY, n);
            }
            return;
        case PORTAL_NOTIFY_KEEP_ALIVE:
            return;
        default:
            LogMsg(2, "Unknown PortalNotify code = %s", GcPortalNotifyName(n->code));
            PostFailure(GC_PORTAL_RESULT_UNEXPECTED, n);
            return;
    }
}

// Empties the whole queue at the first event, so events posted for entries already taken find
// nothing and return.
void OnAppMessage(const EvtHeader* header, const void* payload) {
    (void)header;
    const EvtAppMessage* msg = static_cast<const EvtAppMessage*>(payload);
    if (msg->kind != GC_PORTAL_APP_NOTIFY)
        return;
    for (;;) {
        NotifyCopy copy;
        {
            // Held only while an entry is taken off. The notification runs without the lock, as it
            // calls into the library, which may call GcPortalNotify again; the mutex is not
            // recursive and would deadlock.
            std::lock_guard<std::mutex> hold(s_queueLock);
            if (s_queue.empty())
                return;
            copy = s_queue.front();
            // pop_front does not erase the memory, so the token is wiped in the queue as well as
            // in the copy below.
            Wipe(&s_queue.front());
            s_queue.pop_front();
        }
        // Entries that outlive the library are dropped, because its entry points are gone.
        if (s_portal.library)
            RunNotification(&copy);
        Wipe(&copy);
    }
}

}  // namespace

const char* GcPortalNotifyName(u32 code) {
    static const char* const names[] = {
        "PORTAL_NOTIFY_MIGRATE_ACCOUNT",          "PORTAL_NOTIFY_KEEP_ALIVE",
        "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",    "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_PORTAL_ID",           "PORTAL_NOTIFY_REGISTER_PHONE",
        "PORTAL_NOTIFY_AUTHZ_REQUEST",            "PORTAL_NOTIFY_GRANT_AUTHZ",
        "PORTAL_NOTIFY_DENY_AUTHZ",               "PORTAL_NOTIFY_WHITELIST_IP",
        "PORTAL_NOTIFY_PRESENCE_WHISPER",         "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
    };
    // The table starts at code 5, so code 7 gives names[2]. It has 12 names, so PORTAL_NOTIFY_LAST
    // must not pass 16 without more being added.
    if (code >= 5 && code <= PORTAL_NOTIFY_LAST && code != PORTAL_NOTIFY_KEEP_ALIVE)
        return names[code - 5];
    return "PORTAL_NOTIFY_UNKNOWN_CODE";
}

// The hooks are copied, so the caller's struct need not live on. Null removes them all and brings
// back the fallbacks.
void GcPortalSetSession(const GcPortalSession* session) {
    if (session)
        s_portal.session = *session;
    else
        s_portal.session = GcPortalSession{};
}

// A null or empty folder means the default one. Set them before GcPortalLoad, which reads them
// while placing the library.
void GcPortalSetFolders(const char16_t* programDir, const char16_t* runtimeDir) {
    StrCopy(s_portal.programDir, programDir ? programDir : u"", OS_MAX_PATH);
    StrCopy(s_portal.runtimeDir, runtimeDir ? runtimeDir : u"", OS_MAX_PATH);
}

const char16_t* GcPortalGetLibraryPath(bool* temporary) {
    if (temporary)
        *temporary = s_portal.temporary;
    return s_portal.path;
}

bool GcPortalIsLoaded() {
    return s_portal.library != nullptr;
}

// Loading again while loaded succeeds without doing anything. A false result with needsElevation
// set means that the program folder needs more rights; other failures are only logged. Each
// failure leaves no library open and no temporary copy behind.
bool GcPortalLoad(const char16_t* serverText, bool* needsElevation) {
    *needsElevation = false;
    if (s_portal.library)
        return true;
    if (WINDOWS_MAJOR < 5 || (WINDOWS_MAJOR == 5 && WINDOWS_MINOR == 0)) {
        LogMsg(2, "Portal not supported on this version of Windows (%u)", WINDOWS_MAJOR);
        return false;
    }
    char16_t runtimeDir[OS_MAX_PATH];
    RuntimeDir(runtimeDir);
    // With an empty folder the pattern would be relative and delete files in the current
    // directory. Clearing comes before placing, so it cannot hit the new copy.
    if (runtimeDir[0])
        DeleteLeftovers(runtimeDir);
    s_portal.temporary = false;
    if (!PlaceLibrary(needsElevation)) {
        // PlaceLibrary may have filled in the path before it failed.
        s_portal.path[0] = 0;
        return false;
    }
    u32 error = 0;
    char why[256];
    s_portal.library = PortalLibOpen(s_portal.path, &error, why, sizeof(why));
    if (!s_portal.library) {
        LogMsg(2, "Failed to load Portal .dll '%S' err=%u", s_portal.path, error);
        if (why[0])
            LogMsg(1, "Portal library: %s", why);
        FailLoad();
        return false;
    }
    // Returns PORTAL_ENTRIES when all functions were found, otherwise the index of the missing
    // one, which names it in the log.
    u32 bound = PortalLibBind(s_portal.library, &s_portal.entries);
    if (bound != PORTAL_ENTRIES) {
        LogMsg(2, "Portal function %s not found in DLL", PortalEntryName(bound));
        FailLoad();
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(s_queueLock);
        // Recorded before the library is initialized, so that its first notification already has a
        // context to go to.
        s_portal.context = CurrentContext();
    }
    if (s_portal.context && !s_portal.handlerRegistered) {
        EvtRegisterHandler(EVENT_APP_MESSAGE, OnAppMessage, 0);
        s_portal.handlerRegistered = true;
    }
    char16_t server[OS_MAX_PATH] = {};
    // The caller's text comes first, then the portal.address setting; with neither, the library is
    // started through its older entry without an address.
    if (serverText && serverText[0]) {
        StrCopy(server, serverText, OS_MAX_PATH);
    } else if (const char* fallback = DeployGetText("portal.address")) {
        // Stops one unit short, so the zeroed buffer stays terminated.
        for (u32 i = 0; fallback[i] && i + 1 < OS_MAX_PATH; ++i)
            server[i] = (char16_t)(u8)fallback[i];
    }
    if (server[0]) {
        LogMsg(1, "Using Portal DLL %S with %u, %u, %S", s_portal.path, 1u, 0u, server);
        NetAddress addr{};
        if (!ExeAddrFromString(&addr, server, PORTAL_DEFAULT_PORT))
            LogMsg(2, "Portal server '%S' is not an address", server);
        s_portal.entries.initializeWithParams(1, 0, &addr, PORTAL_DEFAULT_PORT, ProductGetCode());
    } else {
        s_portal.entries.initialize(PORTAL_LEGACY_PORT);
    }
    return true;
}

// Shuts the library down before closing it, then drops the context and the queued copies, and
// deletes a temporary file only once it is no longer loaded. It also works when nothing is loaded.
void GcPortalUnload() {
    if (s_portal.library) {
        s_portal.entries.destroy();
        u32 error = 0;
        if (!PortalLibClose(s_portal.library, &error) && error) {
            LogMsg(2, "Failed to unload Portal .dll '%S' err=%u", s_portal.path, error);
        }
        s_portal.library = nullptr;
        memset(&s_portal.entries, 0, sizeof(s_portal.entries));
    }
    // The handler belongs to the context it was registered in, so it is removed only when called
    // with that context current.
    if (s_portal.handlerRegistered && s_portal.context == CurrentContext()) {
        EvtUnregisterHandler(EVENT_APP_MESSAGE, OnAppMessage);
    }
    s_portal.handlerRegistered = false;
    {
        std::lock_guard<std::mutex> hold(s_queueLock);
        s_portal.context = nullptr;
    }
    // Comes after the library is closed, so tokens still waiting are wiped and do not reach the
    // next load.
    ClearQueue();
    DeleteTemporary();
    s_portal.path[0] = 0;
}

void GcPortalStartCleanup() {
    if (s_portal.library)
        s_portal.entries.startCleanup();
}

// Without a character name the current one is used and noCharacterName is passed on to the login
// transaction. Without an account or password the library's present login is kept and only a new
// token is asked for. A missing library is reported through the posted failure, as there is no
// return value.
void GcLoginPortal(const char16_t* account, const char16_t* password, const char16_t* characterName) {
    if (s_portal.session.cancelMatching)
        s_portal.session.cancelMatching(0xDFFFFFFF);
    if (!s_portal.library) {
        PostFailure(GC_PORTAL_RESULT_NO_LIBRARY, nullptr);
        return;
    }
    s_portal.noCharacterName = characterName == nullptr;
    char16_t current[CHARACTER_NAME_UNITS];
    if (!characterName) {
        GetCharacterName(current, CHARACTER_NAME_UNITS);
        characterName = current;
    }
    StrCopy(s_portal.characterName, characterName, CHARACTER_NAME_UNITS);
    if (!account || !password) {
        // This way skips registerNotify, so the answer comes back through the registration made by
        // an earlier full login.
        RequestToken();
        return;
    }
    StrCopy(s_portal.accountName, account, PORTAL_NAME_UNITS);
    SetCharacterName(s_portal.characterName);
    // Answers to an earlier attempt must not be taken for answers to this one.
    ClearQueue();
    // Registered before login is called, so that no early answer is missed.
    s_portal.entries.registerNotify(GcPortalNotify, 0);
    u32 language = s_portal.session.getLanguage ? s_portal.session.getLanguage() : 0;
    const char16_t* tag = language < sizeof(s_languageTags) / sizeof(s_languageTags[0]) ? s_languageTags[language] : nullptr;
    s_portal.entries.login(account, password, tag);
}

void GcSelectGameAccount(const char16_t* name) {
    (void)name;
    if (s_portal.library)
        RequestToken();
}

void GcPortalCancelLogin() {
    if (s_portal.library)
        s_portal.entries.cancelLogin();
}

void GcPortalSecondaryAuth(const void* data, u32 value) {
    if (s_portal.library)
        s_portal.entries.loginSecondaryAuth(data, value);
}

bool GcGetPortalAccountInfo(u32 out[2]) {
    // Cleared first, so a caller that ignores a false result reads zeros.
    out[0] = out[1] = 0;
    if (!s_portal.library)
        return false;
    PortalGameAccountList list{};
    // The structure's size is filled in before the call, as the library is given nothing else to
    // tell its layout by.
    list.size = sizeof(list);
    if (s_portal.entries.getGameAccountList(&list) != 0 || !list.values)
        return false;
    out[0] = list.values[0];
    out[1] = list.values[1];
    return true;
}

const char16_t* GcPortalGetAccountName() {
    return s_portal.accountName;
}

const char16_t* GcPortalGetCharacterName() {
    return s_portal.characterName;
}

bool GcPortalGetNoCharacterName() {
    return s_portal.noCharacterName;
}

// Runs on the library's thread, so it touches only the locked queue and context. Whatever is
// needed later is copied here, because the game thread handles it after this call has returned.
void GcPortalNotify(u32 code, uintptr_t param, const PortalNotifyRecord* record) {
    (void)param;
    NotifyCopy copy{};
    copy.code = code;
    if (record) {
        // Keeps the low 16 bits: 0x800C0005 becomes 5.
        copy.error = record->error & 0xFFFF;
        copy.value = (u32)record->value;
        copy.count = record->count;
        if (code == PORTAL_NOTIFY_GAME_TOKEN)
            memcpy(copy.token, record->token, PORTAL_TOKEN_BYTES);
        if (code == PORTAL_NOTIFY_GAME_ACCOUNTS) {
            // For this code the value is a pointer to the list of names, so the cut-off number
            // stored above is meaningless and cleared.
            copy.value = 0;
            const char16_t* const* names = reinterpret_cast<const char16_t* const*>(record->value);
            // Only the first name is kept, since a list with more than one account is refused
            // anyway.
            if (names && copy.count && names[0])
                StrCopy(copy.firstName, names[0], PORTAL_NAME_UNITS);
        }
    }
    EvtContext* context;
    {
        // The entry is queued and the context read under one lock, so neither can change halfway.
        std::lock_guard<std::mutex> hold(s_queueLock);
        s_queue.push_back(copy);
        context = s_portal.context;
    }
    Wipe(&copy);
    // Posted after the lock is released and without payload: the event only wakes the game thread,
    // and the token stays in the queue, where it can be wiped.
    EvtPostMessage(context, (u64)(uintptr_t)&s_queue, GC_PORTAL_APP_NOTIFY, nullptr, 0);
}

/*
 * Runs the portal client in one process against a CSbPortal on the loopback address: the signed
 * library image is put in a test archive, loaded with GcPortalLoad and used to log in. The test
 * itself plays the game thread: OnGame leaves a function in s_onGame and posts a message, and Tick
 * runs turns until OnApp has called it. Results land in file-level state, as portal messages in
 * s_messages or as login transactions in s_logins, which the s_session callbacks fill. The
 * fixture's constructor empties those lists, but within one test they keep growing until the test
 * clears them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Crypt/CryptSign.h"
#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Kx/Net/Cli/GcPortal.h"
#include "Tests/Kx/Net/Cli/GcReadOnlyFolder.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/WideText.h"
#include "Tools/ContentBuilder/CbPortal.h"
#include "Tools/ContentBuilder/CbSign.h"
#include "Tools/Sandbox/SbPortal.h"

namespace GcPortalTests {

using TestSupport::TempDir;
using TestSupport::TestArchive;

namespace {

// The narrow strings go to the portal's account and the text searches, the wide ones to the
// client's calls. Each pair has to spell the same text, or the login would be made with something
// other than what the portal knows.
const char* const EMAIL = "rowan@thornvale.example";
const char* const PASSWORD = "Zq7-Distinctive-Pw!";
const char16_t* const EMAIL16 = u"rowan@thornvale.example";
const char16_t* const PASSWORD16 = u"Zq7-Distinctive-Pw!";

std::mutex s_logLock;
std::vector<std::string> s_logs;

// Keeps just the low byte of each UTF-16 unit, which is enough to search for ASCII fragments. The
// narrow text is built before the lock is taken, so the lock covers no more than the append.
void LogSink(u32, const char16_t* text) {
    std::string narrow;
    for (const char16_t* p = text; *p; ++p)
        narrow += (char)*p;
    std::lock_guard<std::mutex> hold(s_logLock);
    s_logs.push_back(narrow);
}

// Searches line by line, so a fragment that runs over two log lines is not found.
bool Logged(const std::string& fragment) {
    std::lock_guard<std::mutex> hold(s_logLock);
    for (const std::string& line : s_logs) {
        if (line.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

// The log so far, for failure messages.
std::string LogText() {
    std::lock_guard<std::mutex> hold(s_logLock);
    std::string text;
    for (const std::string& line : s_logs)
        text += line + "\n";
    return text;
}

// The payload is copied as raw bytes, so a test can still read it after the handler has returned.
struct AppMessage {
    u32 kind;
    std::string data;
};
std::vector<AppMessage> s_messages;
// The fixture's own message kind. It has to differ from the portal's kinds, because OnApp takes it
// as the signal to run s_onGame.
constexpr u32 RUN_ON_GAME_THREAD = 9999;
// A single slot: OnGame fills it and OnApp empties it, so a non-empty slot means that the function
// has not run yet.
std::function<void()> s_onGame;

void OnApp(const EvtHeader*, const void* payload) {
    const EvtAppMessage* msg = static_cast<const EvtAppMessage*>(payload);
    if (msg->kind == RUN_ON_GAME_THREAD && s_onGame) {
        // A moved-from std::function is in an unspecified state, so the slot is set to nullptr
        // explicitly; OnGame reads the empty slot as the sign that the function was taken.
        std::function<void()> run = std::move(s_onGame);
        s_onGame = nullptr;
        run();
    }
    if (msg->kind == GC_PORTAL_APP_LOGIN || msg->kind == GC_PORTAL_APP_SECONDARY)
        s_messages.push_back({msg->kind, std::string((const char*)(msg + 1), msg->bytes)});
}

void OnCreate(const EvtHeader*, const void*) {
    EvtRegisterHandler(EVENT_APP_MESSAGE, OnApp, 0);
}

// What one call of CreateLogin was given. The ids arrive as pointers, so their bytes are copied
// for checks made after the callback.
struct LoginCall {
    u8 userId[16];
    u8 token[16];
    bool noCharacterName;
    std::u16string characterName;
};
std::vector<LoginCall> s_logins;
std::u16string s_currentCharacter;
u32 s_runs = 0;
u32 s_cancelMask = 0;
bool s_admin = true;

void CreateLogin(const u8 userId[16], const u8 token[16], bool noCharacterName, const char16_t* name) {
    LoginCall call;
    memcpy(call.userId, userId, 16);
    memcpy(call.token, token, 16);
    call.noCharacterName = noCharacterName;
    // The string constructor needs a non-null name. When the login names no character, the current
    // character's name arrives here with noCharacterName set.
    call.characterName = name;
    s_logins.push_back(call);
}

// The entries are matched by position, so their order must follow GcPortalSession. The lambdas
// capture nothing and work on the file-level state above.
const GcPortalSession s_session = {
    [](u32 mask) { s_cancelMask = mask; },
    [] { ++s_runs; },
    CreateLogin,
    [](char16_t* out, u32 units) {
        // units includes the terminator and must be at least 1. With units = 4, "Ash Wren" is cut
        // to "Ash" and the zero goes to out[3].
        std::u16string name = s_currentCharacter.substr(0, units - 1);
        std::copy(name.begin(), name.end(), out);
        out[name.size()] = 0;
    },
    [](const char16_t* name) { s_currentCharacter = name; },
    [](char16_t* out, u32 units) {
        std::u16string email = std::u16string(EMAIL16).substr(0, units - 1);
        std::copy(email.begin(), email.end(), out);
        out[email.size()] = 0;
    },
    [] { return 3u; },
    [] { return s_admin; },
};

// The image ends in a signature trailer of CRYPT_SIGN_TRAILER_BYTES, which some tests cut off.
// EXPECT is used because gtest's ASSERT macros cannot return from a function that has a value to
// return.
std::string SignedImage(const char* path) {
    std::string image;
    EXPECT_TRUE(CbPortalImage(path, &image));
    return image;
}

// Gives 0 when fewer than four bytes remain at offset, so a short message fails a comparison
// instead of being read past its end. memcpy avoids an unaligned read.
u32 Word(const std::string& data, u32 offset) {
    u32 v = 0;
    if (data.size() >= offset + 4)
        memcpy(&v, data.data() + offset, 4);
    return v;
}

// The members are built before the constructor's body and destroyed after the destructor's, so the
// folders and the archive still exist while the library is unloaded.
class GcPortalTest : public ::testing::Test {
protected:
    GcPortalTest() {
        // Static, so the table outlives the constructor and stays valid until the destructor sets
        // the driver back to nullptr. Its functions do nothing, because Tick drives the turns.
        static const EvtDriver driver = {[](u32 (*)(u32, u32)) {}, [](u32 (*)(u32, u32)) {}, [] {}, [] {}};
        EvtSetDriver(&driver);
        EvtSetMaxFps(0);
        s_logs.clear();
        s_messages.clear();
        s_logins.clear();
        s_currentCharacter = u"Ash Wren";
        s_runs = 0;
        s_cancelMask = 0;
        s_admin = true;
        LogSinkAdd(LogSink);
        GcPortalSetSession(&s_session);
        m_programDir = TestSupport::Wide(m_program.Path());
        m_runtimeDir = TestSupport::Wide(m_runtime.Path());
        chmod(m_runtime.Path().c_str(), 0700);
        GcPortalSetFolders(m_programDir.c_str(), m_runtimeDir.c_str());
        // The port is read back after Start, so the server address can be put together no earlier
        // than this.
        EXPECT_TRUE(m_portal.Start(0));
        m_server = u"127.0.0.1:" + TestSupport::Wide(std::to_string(m_portal.Port()));
        m_context = EvtContextCreate(OnCreate, 0, nullptr, nullptr);
        Tick();
    }
    ~GcPortalTest() override {
        // The library is unloaded and the context quit in a game turn, while the portal, folders,
        // session and log sink are all still in place. They are taken away after the turns below,
        // which end early once no context is left.
        OnGame([] {
            GcPortalUnload();
            EvtQuitContext();
        });
        for (int i = 0; i < 10 && EvtContextCount(); ++i)
            Tick();
        m_portal.Stop();
        GcPortalSetFolders(nullptr, nullptr);
        GcPortalSetSession(nullptr);
        LogSinkRemove(LogSink);
        EvtSetDriver(nullptr);
    }

    // Runs fn in the game thread's turn, as the client's own calls run.
    void OnGame(const std::function<void()>& fn) {
        // Callers capture their locals by reference, which relies on OnGame ticking until the
        // function has run before it returns.
        s_onGame = fn;
        EvtPostMessage(m_context, 0, RUN_ON_GAME_THREAD, nullptr, 0);
        // At least ten turns; more while a loaded machine (or a sanitizer) keeps the post waiting.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Gives up when both limits are spent: ten turns and twenty seconds. On a slow machine the
        // time limit allows further turns; on a fast one the loop ends as soon as the slot is
        // empty.
        for (int i = 0; s_onGame && (i < 10 || std::chrono::steady_clock::now() < until); ++i)
            Tick();
        EXPECT_FALSE(s_onGame);
    }
    void Unload() { OnGame(GcPortalUnload); }

    void Tick() {
        // Event time moves by hand, 16 ms a turn, however long the turn really takes.
        m_now += 16;
        EvtThreadRun(m_now, 1);
    }
    // Ticks the game thread until pred holds (bounded to a few seconds).
    bool TickUntil(const std::function<bool()>& pred) {
        // A thousand turns with 3 ms sleeps wait at least 3 seconds of real time, while event time
        // moves on by 16 seconds.
        for (int i = 0; i < 1000; ++i) {
            Tick();
            if (pred())
                return true;
            // The portal's answers take real time, which the hand-driven clock does not provide.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return false;
    }
    // Replaces the archive's image before loading. It also expects that no elevation is asked for,
    // so it suits tests whose program folder can be written.
    bool Load(const std::string& image) {
        m_archive.Put(PORTAL_FILE_ID, image);
        bool elevate = false;
        bool loaded = false;
        OnGame([&] { loaded = GcPortalLoad(m_server.c_str(), &elevate); });
        EXPECT_FALSE(elevate);
        return loaded;
    }
    // Logs in and waits for message 14 or a login transaction.
    void Login(const char16_t* character = nullptr) {
        // The wait ends at the first entry in either list. An entry left from an earlier login
        // would end it at once, so a test that logs in again clears the lists first.
        OnGame([&] { GcLoginPortal(EMAIL16, PASSWORD16, character); });
        EXPECT_TRUE(TickUntil([] { return !s_messages.empty() || !s_logins.empty(); }));
    }
    // Reads the first word of the first login message; 0xFFFFFFFF means that none has arrived.
    u32 LoginResult() {
        for (const AppMessage& m : s_messages) {
            if (m.kind == GC_PORTAL_APP_LOGIN)
                return Word(m.data, 0);
        }
        return 0xFFFFFFFF;
    }

    TempDir m_program;
    TempDir m_runtime;
    std::u16string m_programDir;
    std::u16string m_runtimeDir;
    TestArchive m_archive;
    CSbPortal m_portal;
    std::u16string m_server;
    EvtContext* m_context = nullptr;
    u32 m_now = TimeGetMsSystem();
};

TEST_F(GcPortalTest, LoginRoadHandsTheTokenToTheLoginTransactionAndThePasswordGoesNowhere) {
    SbPortalOutcome outcome;
    outcome.info[0] = 7;
    outcome.info[1] = 9;
    m_portal.SetAccount(EMAIL, PASSWORD, outcome);
    ASSERT_TRUE(Load(SignedImage(THV_PORTAL_DOUBLE)));
    EXPECT_TRUE(Logged("Using Portal DLL"));
    s_currentCharacter = u"Ash Wren";
    auto started = std::chrono::steady_clock::now();
    Login();
    // The portal's part of the login road, reported with the run.
    RecordProperty("portalLoginMs",
                   (int)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                       .count());
    ASSERT_EQ(s_logins.size(), 1u);
    // A successful login posts no message 14: the token goes straight to CreateLogin.
    EXPECT_TRUE(s_messages.empty());
    // Every bit but bit 29 is set: 0xFFFFFFFF less 0x20000000.
    EXPECT_EQ(s_cancelMask, 0xDFFFFFFFu);
    EXPECT_TRUE(m_portal.CheckToken(s_logins[0].userId, s_logins[0].token));
    EXPECT_EQ(m_portal.TokenAccount(s_logins[0].token), EMAIL);
    EXPECT_TRUE(s_logins[0].noCharacterName);
    EXPECT_EQ(s_logins[0].characterName, u"Ash Wren");
    EXPECT_EQ(std::u16string(GcPortalGetAccountName()), u"Main");  // the game account's name
    EXPECT_GE(s_runs, 1u);
    u32 info[2];
    EXPECT_TRUE(GcGetPortalAccountInfo(info));
    EXPECT_EQ(info[0], 7u);
    EXPECT_EQ(info[1], 9u);

    // A named character is passed on as given.
    s_logins.clear();
    Login(u"Bryn");
    ASSERT_EQ(s_logins.size(), 1u);
    EXPECT_FALSE(s_logins[0].noCharacterName);
    EXPECT_EQ(s_logins[0].characterName, u"Bryn");

    // The password is in no log line, on no wire, in no message and in no file we wrote.
    EXPECT_FALSE(Logged(PASSWORD));
    bool onWire = false;
    // In() is searched on each connection, and |= keeps a hit from an earlier one.
    m_portal.Server().ForEach([&](CSbConn* c) { onWire |= c->In().find(PASSWORD) != std::string::npos; });
    EXPECT_FALSE(onWire);
    for (const AppMessage& m : s_messages)
        EXPECT_EQ(m.data.find(PASSWORD), std::string::npos);
    for (const std::string& dir : {m_program.Path(), m_runtime.Path(), m_archive.Dir().Path()}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(TestSupport::ReadFile(entry.path().string()).find(PASSWORD), std::string::npos)
                    << entry.path();
            }
        }
    }
}

// script alters a default outcome, and password is the one the portal holds for the account. A
// null logged means that no log line is checked.
struct ResultCase {
    const char* name;
    std::function<void(SbPortalOutcome*)> script;
    const char* password;
    u32 result;
    const char* logged;
};

TEST_F(GcPortalTest, TableOfResults) {
    const ResultCase cases[] = {
        {"locked", [](SbPortalOutcome* o) { o->loginError = 42; }, PASSWORD, 242, nullptr},
        {"portal id", [](SbPortalOutcome* o) { o->loginCode = 9; }, PASSWORD, 243, "PORTAL_NOTIFY_AUTH_PORTAL_ID"},
        {"code 3", [](SbPortalOutcome* o) { o->loginCode = 3; }, PASSWORD, 243, "PORTAL_NOTIFY_UNKNOWN_CODE"},
        {"no account", [](SbPortalOutcome* o) { o->gameAccounts.clear(); }, PASSWORD, 244,
         "No Kx1 account associated"},
        {"no account, error",
         [](SbPortalOutcome* o) {
             // The account list is empty as in the case before, but the nonzero accountsError
             // turns the result from 244 into 249. The log line stays the same.
             o->gameAccounts.clear();
             o->accountsError = 17;
         },
         PASSWORD, 249, "No Kx1 account associated"},
        {"two accounts", [](SbPortalOutcome* o) { o->gameAccounts = {"Main", "Alt"}; }, PASSWORD, 245,
         "Too many Kx1 accounts associated with this portal account (n=2)"},
        {"wrong password", [](SbPortalOutcome*) {}, "not the password", PORTAL_ERROR_BAD_PASSWORD, nullptr},
    };
    ASSERT_TRUE(Load(SignedImage(THV_PORTAL_DOUBLE)));
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_messages.clear();
        s_logins.clear();
        s_logs.clear();
        SbPortalOutcome outcome;
        c.script(&outcome);
        // Login sends PASSWORD16 every time, so the wrong password is made on the portal's side,
        // by giving the account a different one.
        m_portal.SetAccount(EMAIL, c.password, outcome);
        Login();
        EXPECT_TRUE(s_logins.empty());
        ASSERT_EQ(s_messages.size(), 1u);
        EXPECT_EQ(s_messages[0].data.size(), sizeof(GcPortalLoginFailure));
        GcPortalLoginFailure failure;
        memcpy(&failure, s_messages[0].data.data(), sizeof(failure));
        EXPECT_EQ(failure.result, c.result);
        if (c.result == 244 || c.result == 249) {
            EXPECT_EQ(std::u16string(failure.text), EMAIL16);
        }
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        }
    }
    // Just the last case has a password that differs; the others get past the password proof and
    // fail for their scripted reason.
    EXPECT_EQ(m_portal.BadProofs(), 1u);
}

TEST_F(GcPortalTest, SecondaryStepThenTheToken) {
    SbPortalOutcome outcome;
    outcome.loginCode = PORTAL_NOTIFY_SECONDARY_AUTH;
    outcome.secondaryValue = 77;
    m_portal.SetAccount(EMAIL, PASSWORD, outcome);
    ASSERT_TRUE(Load(SignedImage(THV_PORTAL_DOUBLE)));
    Login();
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0].kind, GC_PORTAL_APP_SECONDARY);
    EXPECT_EQ(Word(s_messages[0].data, 0), 77u);
    OnGame([] { GcPortalSecondaryAuth(nullptr, 77); });
    // Waits on s_logins alone, because s_messages still holds the message that asked for the
    // second step.
    EXPECT_TRUE(TickUntil([] { return !s_logins.empty(); }));
    ASSERT_EQ(s_logins.size(), 1u);
    EXPECT_TRUE(m_portal.CheckToken(s_logins[0].userId, s_logins[0].token));
}

TEST_F(GcPortalTest, CancelDuringALoginGivesOne) {
    SbPortalOutcome outcome;
    outcome.delayMs = 3000;
    m_portal.SetAccount(EMAIL, PASSWORD, outcome);
    ASSERT_TRUE(Load(SignedImage(THV_PORTAL_DOUBLE)));
    OnGame([] { GcLoginPortal(EMAIL16, PASSWORD16, nullptr); });
    // The cancel has to land in the middle of a login, so this waits until the portal has written
    // a line starting with "N ". The newline in the search means that another line came before it.
    EXPECT_TRUE(TickUntil([this] {
        u32 answered = 0;
        m_portal.Server().ForEach([&](CSbConn* c) { answered += c->Out().find("\nN ") != std::string::npos; });
        return answered > 0;
    }));
    OnGame(GcPortalCancelLogin);
    EXPECT_TRUE(TickUntil([] { return !s_messages.empty(); }));
    EXPECT_EQ(LoginResult(), PORTAL_ERROR_CANCELLED);
    EXPECT_TRUE(s_logins.empty());
}

TEST_F(GcPortalTest, NoUsableLibraryGives248) {
    std::string good = SignedImage(THV_PORTAL_DOUBLE);
    std::string tampered = good;
    // Flips one bit and leaves the size and trailer alone, so it takes the signature check to
    // notice the change.
    tampered[100] ^= 1;
    std::string notALibrary = "not a shared object";
    TArray<u8> bytes;
    bytes.Add((const u8*)notALibrary.data(), (u32)notALibrary.size());
    // Signed properly, so this image passes the signature check and fails later, when it is loaded
    // as a library.
    ASSERT_TRUE(CbSignFile(&bytes, PORTAL_FILE_ID));
    std::string signedJunk((const char*)bytes.Ptr(), bytes.Count());
    struct Case {
        const char* name;
        std::string image;  // empty: no file
        const char* logged;
        bool checked;  // the signature checked, so the file was written out
    } cases[] = {
        {"no file", "", "is missing", false},
        {"bad signature", tampered, "refused", false},
        {"unsigned", std::string(good.data(), good.size() - CRYPT_SIGN_TRAILER_BYTES), "refused", false},
        {"not a library", signedJunk, "Failed to load Portal .dll", true},
        // Last: the loader keeps a library it loaded once by its path for the process.
        {"missing entry point", SignedImage(THV_PORTAL_DOUBLE_NO_CANCEL),
         "Portal function PortalCancelLogin not found in DLL", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_logs.clear();
        s_messages.clear();
        if (!c.image.empty())
            m_archive.Put(PORTAL_FILE_ID, c.image);
        else
            FileDelete(m_archive.Handle(), PORTAL_FILE_ID);
        // Both start as true, so the checks for false below prove that the call's outcome was
        // written.
        bool elevate = true;
        bool loaded = true;
        OnGame([&] { loaded = GcPortalLoad(m_server.c_str(), &elevate); });
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(elevate);
        EXPECT_FALSE(GcPortalIsLoaded());
        EXPECT_TRUE(Logged(c.logged)) << LogText();
        OnGame([] { GcLoginPortal(EMAIL16, PASSWORD16, nullptr); });
        EXPECT_TRUE(TickUntil([] { return !s_messages.empty(); }));
        // A login without a loaded library still answers with message 14, so whoever waits for a
        // result gets one.
        EXPECT_EQ(LoginResult(), (u32)GC_PORTAL_RESULT_NO_LIBRARY);
        // A refused image is never written out.
        EXPECT_EQ(std::filesystem::exists(m_program.File("KxLoginClient.dll")), c.checked);
        // Removed so that the next case's existence check does not see this case's file. Where
        // none was written, the call simply returns false.
        std::filesystem::remove(m_program.File("KxLoginClient.dll"));
    }
}

TEST_F(GcPortalTest, AnUnchangedLibraryFileIsReusedAndAChangedOneRewritten) {
    std::string image = SignedImage(THV_PORTAL_DOUBLE);
    ASSERT_TRUE(Load(image));
    bool temporary = true;
    EXPECT_EQ(std::u16string(GcPortalGetLibraryPath(&temporary)), m_programDir + u"/KxLoginClient.dll");
    EXPECT_FALSE(temporary);
    Unload();
    std::string path = m_program.File("KxLoginClient.dll");
    ASSERT_TRUE(std::filesystem::exists(path));  // stays for the next run
    // Dated a day back, so a rewrite would show as a newer time; finding the old time after the
    // second load proves the file was reused.
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(path, old);
    ASSERT_TRUE(Load(image));
    Unload();
    EXPECT_EQ(std::filesystem::last_write_time(path), old);  // not rewritten

    // A stale file put in place as an update would be (the loaded one keeps its own file).
    TestSupport::WriteFile(path + ".new", "stale");
    std::filesystem::rename(path + ".new", path);
    ASSERT_TRUE(Load(image));
    Unload();
    // The file on disk is the image without its signature trailer, which also shows that the stale
    // text was replaced.
    EXPECT_EQ(TestSupport::ReadFile(path), image.substr(0, image.size() - CRYPT_SIGN_TRAILER_BYTES));
}

using GcTest::ReadOnlyProgramFolder;

TEST_F(GcPortalTest, AReadOnlyFolderGivesAPrivateTemporaryCopyOrNeedsElevation) {
    m_portal.SetAccount(EMAIL, PASSWORD, SbPortalOutcome());
    m_archive.Put(PORTAL_FILE_ID, SignedImage(THV_PORTAL_DOUBLE));
    // Carries the KxA prefix that temporary copies get, so the load is expected to clear it away.
    std::string leftover = m_runtime.File("KxA0ld.dll");
    std::string copy;
    {
        TestSupport::WriteFile(leftover, "an earlier run's copy");
        ReadOnlyProgramFolder readOnly(m_program.Path(), m_runtime.Path());
        bool loaded = false;
        bool elevate = true;
        OnGame([&] { loaded = GcPortalLoad(m_server.c_str(), &elevate); });
        EXPECT_TRUE(loaded);
        EXPECT_FALSE(elevate);
        EXPECT_FALSE(std::filesystem::exists(leftover));
        bool temporary = false;
        std::u16string path = GcPortalGetLibraryPath(&temporary);
        copy.assign(path.begin(), path.end());
        EXPECT_TRUE(temporary);
        // rfind with position 0 can match at the start alone, which makes this a test for the
        // prefix.
        EXPECT_EQ(copy.rfind(m_runtime.Path() + "/KxA", 0), 0u) << copy;
        struct stat st;
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Permission bits do not hold back root, so for effective user 0 the copy is expected to
        // belong to user 65534, and otherwise to the process's own user.
        EXPECT_EQ(st.st_uid, geteuid() == 0 ? 65534u : geteuid());
        // The copy works like the library beside the program.
        Login();
        EXPECT_EQ(s_logins.size(), 1u);
        Unload();
        // Unloading deletes a temporary copy, while the file beside the program stays for reuse.
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
    EXPECT_FALSE(std::filesystem::exists(m_program.File("KxLoginClient.dll")));

    // The session's last callback now answers false. The same read-only folder then gives no
    // temporary copy: the load fails and sets elevate.
    s_admin = false;
    {
        ReadOnlyProgramFolder readOnly(m_program.Path(), m_runtime.Path());
        bool loaded = true;
        bool elevate = false;
        OnGame([&] { loaded = GcPortalLoad(m_server.c_str(), &elevate); });
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(elevate);
        EXPECT_FALSE(GcPortalIsLoaded());
    }
}

}  // namespace

}  // namespace GcPortalTests

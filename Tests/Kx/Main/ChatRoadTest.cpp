// The chat on the road, as a player uses it: past the typed login and Play (as PlayRoadTest
// walks the road), the character enters the road world's outpost as a game master
// (thv-sandbox --road-game-master). Enter (the default key of the game view's chat action) gives
// the chat line the keyboard, and a line typed on the keyboard (xdotool) and sent with Enter
// goes to the sandbox's game server as request 0x63, whose bytes the sandbox reports ("last 0
// 99"); the server answers it with the character's chat line, which reaches the chat log under
// the sender's name. Enter opens the chat line again and ".chatDump", a game master's command, is
// kept by the client: no request goes, and the dump file written from the log holds the
// server's answer.
//
// Then, as a player without a game master's rights, a table of lines typed on the keyboard and
// what of each the sandbox heard: the tabs picked by their designators' keys, a mark typed by the
// player kept, the whisper's recipient and its room, blanks, help words and the reference's search
// kept by the client, the report and the chat dump sent as text.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Tests/Kx/Main/RoadFixture.h"
#include "Tests/Support/TestSupport.h"

namespace {

constexpr u32 REQUEST_CHAT = 0x63;
constexpr int DUMP_WAIT_MS = 20000;

class ChatRoadTest : public MainTest::CRoadFixture {
protected:
    // The last chat request's bytes as the sandbox decoded them, in hexadecimal ("-" for none).
    std::string LastChatRequest() {
        const std::string prefix = "last " + std::to_string(GAME_CHANNEL) + " " + std::to_string(REQUEST_CHAT);
        const std::string line = m_sandbox.Ask(prefix, prefix + " ");
        std::string bytes = line.substr(std::min(line.size(), prefix.size() + 1));
        while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
            bytes.pop_back();
        return bytes;
    }
    u32 ChatRequests() { return Heard(REQUEST_CHAT, GAME_CHANNEL); }
    bool WaitChatRequests(u32 count, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (u32 heard; (heard = ChatRequests()) == NOT_ANSWERED || heard < count;) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            Listen(200);
        }
        return true;
    }
    // The chat line takes the keyboard.
    bool OpenChat() { return PressKey("Return"); }
    // Text typed as a keyboard types it.
    bool TypeOnly(const std::string& text) {
        return MainTest::RunTool({"xdotool", "type", "--delay", "40", text}, m_display) == 0;
    }
    // Text typed as a keyboard types it, then Return.
    bool Type(const char* text) { return TypeOnly(text) && PressKey("Return"); }
    // The first chat dump under the test's folders, as narrow text (the file is UTF-16); empty
    // until one is written whole (it ends with a 0 character).
    std::string Dump() {
        namespace fs = std::filesystem;
        std::error_code error;
        for (fs::recursive_directory_iterator it(m_root, error), end; !error && it != end; it.increment(error)) {
            if (it->path().parent_path().filename() != "ChatDumps")
                continue;
            const std::string wide = TestSupport::ReadFile(it->path().string());
            if (wide.size() < 2 || wide[wide.size() - 1] || wide[wide.size() - 2])
                return {};
            std::string text;
            for (size_t i = 0; i + 1 < wide.size(); i += 2)
                text += wide[i + 1] ? '?' : wide[i];
            return text;
        }
        return {};
    }
};

// The request as the sandbox decoded it, up to the line's terminator, written from its layout:
// the id (u32), the target (u32, none chosen: 0), then the line (the all channel's designator
// "!" and the typed characters) as UTF-16 with its terminator. The wire carries the line's
// length and units only: the rest of the decoded 138-unit field is not the client's.
std::string ExpectedRequest(const std::string& line) {
    std::string hex = "63000000" "00000000";
    char unit[8];
    for (const char c : line) {
        snprintf(unit, sizeof unit, "%02x00", (u8)c);
        hex += unit;
    }
    return hex + "0000";
}

TEST_F(ChatRoadTest, ATypedLineReachesTheServerAndItsAnswerTheLog) {
    StartRoad({"--road-map", "outpost", "--road-game-master"});
    ASSERT_FALSE(HasFatalFailure());
    const bool typed = m_screen && TypeLogin(MainTest::ROAD_ACCOUNT, MainTest::ROAD_PASSWORD);
    const bool listed = typed && m_game.WaitFor("Character list: 1: Rowan Ash", MainTest::LOGIN_WAIT_MS);
    const bool pressed = listed && PressKey("Return");
    const bool viewUp = pressed && m_game.WaitFor("Game view created", MainTest::DOWNLOAD_WAIT_MS);
    const bool loadGone = viewUp && m_game.WaitFor("Load screen destroyed");
    const std::string window = loadGone ? Window() : std::string();
    // The outpost's first line.
    const bool said = !window.empty() && OpenChat() && Type("hello road");
    const bool heard = said && WaitChatRequests(1, MainTest::LOGIN_WAIT_MS);
    const std::string request = heard ? LastChatRequest() : std::string();
    if (!window.empty())
        Shot(window, "ChatAfterTheFirstLine");
    // The chat line again; the game master's dump stays in the client.
    const bool opened = heard && OpenChat();
    const bool dumped = opened && Type(".chatDump");
    std::string dump;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DUMP_WAIT_MS);
    while (dumped && (dump = Dump()).empty() && std::chrono::steady_clock::now() < end)
        Listen(200);
    const u32 requests = ChatRequests();
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(loadGone) << "the game view did not come up\n" << out;
    ASSERT_FALSE(window.empty()) << "no window to type into";
    ASSERT_TRUE(heard) << "no chat request reached the server\n" << out;
    const std::string expected = ExpectedRequest("!hello road");
    EXPECT_EQ(request.substr(0, expected.size()), expected);
    EXPECT_EQ(requests, 1u) << "the dump command went to the server";
    // The answer is the line of player 1, whom the road's arrival names "Arrival": the dump
    // holds the line as the log shows it (marked up), the sender's name before the words.
    const size_t sender = dump.find("Arrival");
    EXPECT_NE(sender, std::string::npos) << "dump: " << dump << "\n" << out;
    EXPECT_NE(dump.find("I heard you.", sender == std::string::npos ? 0 : sender), std::string::npos)
        << "dump: " << dump << "\n" << out;
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
    if (HasFailure())
        printf("The program's output:\n%s", out.c_str());
}

// What the player types, line by line, and what reaches the server. Each line opens the chat
// line with Return, is typed key by key (a named key between braces: "{BackSpace}") and sent with
// Return. A designator typed into the empty line picks its tab (the character itself is typed
// too, so the rows take it back with BackSpace); the tab stays for the lines after it.
struct TypedLine {
    const char* what;
    std::vector<std::string> keys;
    std::string sent;  // empty: nothing goes to the server
};

std::vector<TypedLine> TypedLines() {
    const std::string longMessage(130, 'x');
    return {
        {"the all tab's line", {"hello road"}, "!hello road"},
        {"the team tab by its key", {"#", "{BackSpace}", "team talk"}, "#team talk"},
        {"a line typed with the all channel's mark on the team tab", {"to all", "{Home}", "!"}, "!to all"},
        {"the team tab kept", {"still here"}, "#still here"},
        {"the trade tab by its key", {"$", "{BackSpace}", "selling"}, "$selling"},
        {"a whisper to a three-letter name", {"\"", "{BackSpace}", "{Tab}", "Ann", "{Tab}", "hi"}, "\"Ann,hi"},
        {"116 characters at most for that name", {longMessage}, "\"Ann," + std::string(116, 'x')},
        {"blanks", {"!", "{BackSpace}", "   "}, ""},
        {"a help word", {"/help"}, ""},
        {"a report on the all tab", {"/report"}, "/report"},
        {"the chat dump without a game master's rights", {".chatDump"}, "!.chatDump"},
    };
}

TEST_F(ChatRoadTest, TypedLinesReachTheServerAsTheChatBuildsThem) {
    StartRoad({"--road-map", "outpost"});
    ASSERT_FALSE(HasFatalFailure());
    const bool typed = m_screen && TypeLogin(MainTest::ROAD_ACCOUNT, MainTest::ROAD_PASSWORD);
    const bool listed = typed && m_game.WaitFor("Character list: 1: Rowan Ash", MainTest::LOGIN_WAIT_MS);
    const bool pressed = listed && PressKey("Return");
    const bool viewUp = pressed && m_game.WaitFor("Game view created", MainTest::DOWNLOAD_WAIT_MS);
    const bool loadGone = viewUp && m_game.WaitFor("Load screen destroyed");
    const std::string window = loadGone ? Window() : std::string();

    struct Outcome {
        bool typed = false;
        u32 requests = NOT_ANSWERED;
        std::string request;
    };
    const std::vector<TypedLine> lines = TypedLines();
    std::vector<Outcome> heard(lines.size());
    u32 sent = 0;
    bool ok = !window.empty();
    for (size_t i = 0; ok && i < lines.size(); ++i) {
        ok = OpenChat();
        for (const std::string& key : lines[i].keys)
            ok = ok && (key.size() > 2 && key.front() == '{' && key.back() == '}'
                            ? PressKey(key.substr(1, key.size() - 2).c_str())
                            : TypeOnly(key));
        ok = ok && PressKey("Return");
        heard[i].typed = ok;
        // A line that goes is waited for; one that does not shows in the next line's count.
        if (!lines[i].sent.empty()) {
            ++sent;
            WaitChatRequests(sent, MainTest::LOGIN_WAIT_MS);
            heard[i].request = LastChatRequest();
        }
        heard[i].requests = ChatRequests();
    }
    // The online reference's search stays in the client: it asks before the page is opened.
    const bool searched = ok && OpenChat() && Type("/wiki x") &&
                          m_game.WaitFor("User interface: asking before a web page is opened", DUMP_WAIT_MS);
    Listen(2000);
    const u32 requests = ChatRequests();
    if (!window.empty())
        Shot(window, "ChatAfterTheTypedLines");
    m_game.Signal(SIGTERM);
    const int code = m_game.Finish();
    const std::string& out = m_game.Output();
    ASSERT_TRUE(loadGone) << "the game view did not come up\n" << out;
    ASSERT_FALSE(window.empty()) << "no window to type into";
    u32 expectedCount = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].what);
        ASSERT_TRUE(heard[i].typed) << "xdotool could not type";
        expectedCount += !lines[i].sent.empty();
        EXPECT_EQ(heard[i].requests, expectedCount);
        if (!lines[i].sent.empty()) {
            const std::string expected = ExpectedRequest(lines[i].sent);
            EXPECT_EQ(heard[i].request.substr(0, expected.size()), expected);
        }
    }
    EXPECT_TRUE(searched) << "the search did not reach the page warning";
    EXPECT_EQ(requests, expectedCount) << "the search went to the server";
    EXPECT_EQ(code, 0) << out;
    EXPECT_FALSE(TestSupport::HasSanitizerReport(out)) << out;
    EXPECT_EQ(m_sandbox.Finish(), 0);
    if (HasFailure())
        printf("The program's output:\n%s", out.c_str());
}

}  // namespace

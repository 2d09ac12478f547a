/*
 * Mails error reports to an SMTP server run inside the test on loopback, then checks the commands
 * and the message it recorded. A test starts a Catcher, builds the parameters with its endpoint,
 * and sends through ErrMailRun or through ErrMailStart and ErrMailFinish. Recipients and reply
 * address are not among the parameters: they are set beforehand by calls of their own. The record
 * is shared with the server's connections, so it is read under the catcher's lock.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Exe/ErrDump/ErrMail.h"
#include "Base/Rtl/Assert.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Sandbox/SbSmtp.h"

using TestSupport::Has;

namespace {

// A catcher on loopback; one record per connection.
struct Catcher {
    // Connections write to record under lock through pointers. Both are declared before server, so
    // the server is destroyed first and they outlive it.
    std::mutex lock;
    SbSmtpRecord record;
    CSbServer server;
    explicit Catcher(const SbSmtpScript& script = SbSmtpScript()) {
        // The script is captured by value because the factory runs for connections made after the
        // constructor has returned.
        server.Start(0, [this, script] { return std::make_unique<CSbSmtpConn>(script, &record, &lock); });
    }
    std::string Endpoint() { return "127.0.0.1:" + std::to_string(server.Port()); }
};

ErrMailParams Params(const std::string& endpoint, const char* report, const char* notes) {
    // The parameters hold plain pointers. The static copy keeps the endpoint text alive after the
    // caller's temporary is gone, but the next call overwrites it, so one set of parameters is
    // usable at a time. The report and notes must outlive the sending in the caller's hands.
    static std::string s_endpoint;
    s_endpoint = endpoint;
    ErrMailParams p{};
    p.programName = "Thornvale";
    p.endpoint = s_endpoint.c_str();
    p.kind = "Assertion";
    p.sourceFile = "Net\\Msg\\MsgConn.cpp";
    p.line = 42;
    p.notes = notes;
    p.reportText = report;
    p.includeReply = true;
    p.timeoutMs = 5000;
    return p;
}

}  // namespace

// The whole conversation: a multi-line reply waited for to its last line, two recipients, a
// report whose "." lines arrive intact, the selector byte, notes in subject and body.
TEST(ErrMail, Conversation) {
    SbSmtpScript script;
    // A hyphen after the code marks a reply that goes on; just the line "250 HELP" ends it. A
    // client that sent its next command after the first line would be too early.
    script.replies["HELO"] = "250-sandbox\r\n250-SIZE 100000\r\n250 HELP\r\n";
    Catcher catcher(script);
    ErrSetRecipients("a@x.example; b@x.example");
    ASSERT_TRUE(ErrSetReplyAddress(u"player@x.example"));
    // SMTP ends a message with a line holding a single dot, so the sender doubles a leading dot
    // and the receiver takes one off: "." travels as ".." and "..two" as "...two". Bare line feeds
    // arrive as CR LF.
    const char* report = "line one\n.\n..two\r\nlast\n.";
    ErrMailJob* job = ErrMailStart(Params(catcher.Endpoint(), report, "it broke\n.\nagain"));
    ASSERT_TRUE(job);
    EXPECT_EQ(ErrMailFinish(job), 0u);
    std::lock_guard<std::mutex> lock(catcher.lock);
    const SbSmtpRecord& r = catcher.record;
    EXPECT_TRUE(r.selector);
    const std::vector<std::string> commands = {
        "helo thornvale.example", "mail from:<player@x.example>", "rcpt to:<a@x.example>", "rcpt to:<b@x.example>",
        "data", "quit"};
    EXPECT_EQ(r.commands, commands);
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(Has(r.message, "Subject: Error:Assertion Thornvale (MsgConn.cpp:42) (notes)\r\n"));
    EXPECT_TRUE(Has(r.message, "\r\n\r\nline one\r\n.\r\n..two\r\nlast\r\n.\r\n*--> Email from <--*\r\n"));
    EXPECT_TRUE(Has(r.message, "User notes:\r\nit broke\r\n.\r\nagain\r\n"));
    EXPECT_TRUE(Has(r.rawMessage, "\r\n..\r\n...two\r\n"));
}

TEST(ErrMail, EmptyNotes) {
    Catcher catcher;
    ErrSetRecipients("a@x.example");
    EXPECT_EQ(ErrMailRun(Params(catcher.Endpoint(), "report", "")), 0u);
    std::lock_guard<std::mutex> lock(catcher.lock);
    EXPECT_TRUE(Has(catcher.record.message, "Subject: Error:Assertion Thornvale (MsgConn.cpp:42)\r\n"));
    EXPECT_FALSE(Has(catcher.record.message, "(notes)"));
    EXPECT_FALSE(Has(catcher.record.message, "User notes"));
}

// A relay that stays silent, refuses, or closes: exit code 1, within the time-out.
TEST(ErrMail, FailingRelays) {
    struct Case {
        const char* name;
        SbSmtpScript script;
    };
    SbSmtpScript silent;
    silent.silent = {"HELO"};
    SbSmtpScript refused;
    refused.replies["MAIL"] = "550 no\r\n";
    refused.close = {"RCPT"};
    SbSmtpScript closes;
    closes.close = {"DATA"};
    const Case cases[] = {{"silent", silent}, {"550", refused}, {"close", closes}};
    for (const Case& c : cases) {
        Catcher catcher(c.script);
        ErrMailParams p = Params(catcher.Endpoint(), "report", "");
        // The limit checked below is ten times this, which leaves room for a slow machine but
        // still catches a wait without time-out.
        p.timeoutMs = 300;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrMailRun(p), 1u) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name;
    }
    ErrMailParams nobody = Params("127.0.0.1:1", "report", "");
    EXPECT_EQ(ErrMailRun(nobody), 1u);
}

TEST(ErrMail, ReplyAddressIsAPlainMailbox) {
    ASSERT_TRUE(ErrSetReplyAddress(u"good@x.example"));
    // A line break in the address would start a second SMTP command, and a blank or angle bracket
    // would break the "mail from:<...>" line. A refused address leaves the earlier one in force,
    // as the mail below shows.
    for (const char16_t* bad : {u"a b@x.example", u"a@x.example\r\nrcpt to:<c@y>", u"<a@x.example>", u"",
                                u"tab\t@x", u"a@x.example>"})
        EXPECT_FALSE(ErrSetReplyAddress(bad));
    Catcher catcher;
    EXPECT_EQ(ErrMailRun(Params(catcher.Endpoint(), "r", "")), 0u);
    std::lock_guard<std::mutex> lock(catcher.lock);
    EXPECT_EQ(catcher.record.commands[1], "mail from:<good@x.example>");
}

// The reply scanner keeps a partial line for the next read and drops an over-long one.
TEST(ErrMail, ReplyScanner) {
    char buffer[16];
    u32 used = 0;
    auto add = [&](const char* text) {
        memcpy(buffer + used, text, strlen(text));
        used += (u32)strlen(text);
    };
    add("250-a\r\n25");
    // The complete line "250-a" is used up without a match, since the pattern wants a blank in
    // fourth place. The two bytes after it stay and become "250 ok" with the next read.
    EXPECT_FALSE(ErrMailScan(buffer, &used, sizeof(buffer), "2?? "));
    EXPECT_EQ(std::string(buffer, used), "25");
    add("0 ok\r\n");
    EXPECT_TRUE(ErrMailScan(buffer, &used, sizeof(buffer), "2?? "));
    EXPECT_EQ(used, 0u);
    // Sixteen bytes fill the buffer with no line end in sight; keeping them would leave no room
    // for another read.
    add("xxxxxxxxxxxxxxxx");
    EXPECT_FALSE(ErrMailScan(buffer, &used, sizeof(buffer), "2?? "));
    EXPECT_EQ(used, 0u);
}

// A child that held a password when it failed: its crash log shows the password's bytes,
// the mailed report holds no form of it.
TEST(ErrMail, CrashReportMailHoldsNoPassword) {
    TestSupport::TempDir dir;
    static const char PASSWORD[] = "Qz7MarkerPw";
    auto child = TestSupport::RunChild([&] {
        setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
        // Volatile, so that the compiler really stores the characters on the stack, where the
        // crash report will find them.
        volatile char secret[64];
        volatile char16_t secret16[32];
        for (u32 i = 0; i < sizeof(PASSWORD); ++i) {
            secret[i] = PASSWORD[i];
            secret16[i] = (char16_t)PASSWORD[i];
        }
        ASSERT(secret[0] == 0 && secret16[0] == 0);
    });
    ASSERT_EQ(child.exitCode, 1);
    std::string log = TestSupport::ReadFile(dir.Path() + "/Thornvale/Halverd.log");
    ASSERT_FALSE(log.empty());
    // The text itself, its UTF-16 form with dots for the zero bytes, and its first four characters
    // as hex digits, in memory order and reversed as a little-endian 32-bit word shows them.
    std::string forms[] = {PASSWORD, "Q.z.7.M.a.r.k.e.r", "517a374d", "4d377a51", "4D377A51", "517A374D"};
    bool logHasOne = false;
    // One form is enough, because which of them appears whole depends on where the arrays lie in
    // the dump's rows.
    for (const std::string& f : forms)
        logHasOne |= Has(log, f);
    EXPECT_TRUE(logHasOne) << "the report should hold the stack";

    Catcher catcher;
    EXPECT_EQ(ErrMailRun(Params(catcher.Endpoint(), log.c_str(), "")), 0u);
    std::lock_guard<std::mutex> lock(catcher.lock);
    std::string mailed = catcher.record.message;
    // Without this an empty mail would pass the checks for absence below.
    ASSERT_TRUE(Has(mailed, "*--> Crash <--*"));
    for (const std::string& f : forms)
        EXPECT_FALSE(Has(mailed, f)) << f;
    std::string utf16;
    for (char c : std::string(PASSWORD))
        utf16 += std::string(1, c) + '\0';
    EXPECT_FALSE(Has(mailed, utf16));
}

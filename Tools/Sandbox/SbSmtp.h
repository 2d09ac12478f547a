// The sandbox's mail catcher: a scripted SMTP server for the crash report mail. Each command
// verb gets a scripted reply (any text, multi-line replies included), silence, or a close;
// the message is recorded raw (as sent) and unstuffed (leading dots removed).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Tools/Sandbox/SbServer.h"

struct SbSmtpScript {
    std::string greeting = "220 sandbox ready\r\n";
    // Keyed by verb in capitals: HELO, MAIL, RCPT, DATA, END (after the message), QUIT.
    // A missing verb gets "250 ok\r\n" (DATA: "354 go ahead\r\n"; QUIT: "221 bye\r\n" and a close).
    std::map<std::string, std::string> replies;
    std::vector<std::string> silent;  // verbs that get no reply at all
    std::vector<std::string> close;   // verbs answered by closing the connection
};

// What one connection received.
struct SbSmtpRecord {
    bool selector = false;  // the first byte was 8
    std::vector<std::string> commands;  // command lines without CR LF
    std::string rawMessage;             // between DATA and the end line, as sent
    std::string message;                // the same unstuffed
    bool ended = false;                 // the end line arrived
};

class CSbSmtpConn : public CSbConn {
public:
    CSbSmtpConn(const SbSmtpScript& script, SbSmtpRecord* record, std::mutex* lock);
    void OnOpen() override;
    void OnData(const u8* data, u32 bytes) override;

private:
    void Line(const std::string& line);
    void Reply(const std::string& verb);
    SbSmtpScript m_script;
    SbSmtpRecord* m_record;
    std::mutex* m_lock;
    std::string m_pending;
    bool m_first = true;
    bool m_data = false;
};

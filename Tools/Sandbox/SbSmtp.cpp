/*
 * Plays the server side of a mail session from a script and records what the client sends. OnData
 * cuts the byte stream into whole lines, Line decides whether each is a command or message text,
 * and Reply answers from the script. The record is written under the mutex given to the
 * constructor, which is released again before Reply runs.
 */
#include "Tools/Sandbox/SbSmtp.h"

#include <algorithm>

CSbSmtpConn::CSbSmtpConn(const SbSmtpScript& script, SbSmtpRecord* record, std::mutex* lock)
    : m_script(script), m_record(record), m_lock(lock) {}

void CSbSmtpConn::OnOpen() {
    Send(m_script.greeting.data(), (u32)m_script.greeting.size());
}

void CSbSmtpConn::Reply(const std::string& verb) {
    // Silence is tested first, so a verb listed as both silent and close gets no answer and the
    // connection stays open.
    if (std::find(m_script.silent.begin(), m_script.silent.end(), verb) != m_script.silent.end())
        return;
    if (std::find(m_script.close.begin(), m_script.close.end(), verb) != m_script.close.end()) {
        Abort();
        return;
    }
    auto it = m_script.replies.find(verb);
    std::string reply = it != m_script.replies.end() ? it->second
                        : verb == "DATA"             ? "354 go ahead\r\n"
                        : verb == "QUIT"             ? "221 bye\r\n"
                                                     : "250 ok\r\n";
    Send(reply.data(), (u32)reply.size());
    if (verb == "QUIT")
        Close();
}

void CSbSmtpConn::Line(const std::string& line) {
    if (m_data) {
        std::lock_guard<std::mutex> lock(*m_lock);
        if (line == ".") {
            m_data = false;
            m_record->ended = true;
        } else {
            m_record->rawMessage += line + "\r\n";
            // A sent line "..a" is kept as "..a" in rawMessage and becomes ".a" here; an empty
            // line passes unchanged.
            m_record->message += (line[0] == '.' ? line.substr(1) : line) + "\r\n";
            return;
        }
    }
    if (!m_data && m_record->ended && line == ".") {
        Reply("END");
        return;
    }
    std::string verb = line.substr(0, line.find(' '));
    std::transform(verb.begin(), verb.end(), verb.begin(), ::toupper);
    if (verb.rfind("MAIL", 0) == 0)
        verb = "MAIL";
    if (verb.rfind("RCPT", 0) == 0)
        verb = "RCPT";
    {
        std::lock_guard<std::mutex> lock(*m_lock);
        m_record->commands.push_back(line);
    }
    if (verb == "DATA")
        m_data = true;
    Reply(verb);
}

void CSbSmtpConn::OnData(const u8* data, u32 bytes) {
    std::string in((const char*)data, bytes);
    if (m_first && !in.empty()) {
        m_first = false;
        if (in[0] == 8) {
            std::lock_guard<std::mutex> lock(*m_lock);
            m_record->selector = true;
            in.erase(0, 1);
        }
    }
    // An unfinished line waits here for the next call, so a CR LF split over two reads is still
    // found.
    m_pending += in;
    size_t nl;
    while ((nl = m_pending.find("\r\n")) != std::string::npos) {
        std::string line = m_pending.substr(0, nl);
        m_pending.erase(0, nl + 2);
        Line(line);
    }
}

/*
 * Turns a crash's parameters into a plain-text mail and talks SMTP to the relay. BuildJob copies
 * the parameters and both configured addresses into a Job under the lock; Converse then works from
 * that copy, one reply at a time, with ErrMailScan cutting replies out of the receive buffer. This
 * runs on the calling thread (ErrMailRun) or on a pthread (ErrMailStart). A started job must go to
 * ErrMailFinish, which joins the thread and frees it. Address changes made after BuildJob affect
 * later mails, not the one under way.
 */
#include "Base/Os/Linux/Exe/ErrDump/ErrMail.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Deploy.h"

namespace {

// Guards s_reply and s_recipients; the setters and BuildJob hold it while they touch them.
std::mutex s_lock;
char s_reply[ERR_MAIL_ADDRESS_CHARS];
char s_recipients[ERR_MAIL_ADDRESS_CHARS];

// Call with s_lock held. It fills only the addresses that are still empty, so one set earlier
// wins, and an empty recipient list falls back to the deployment's.
void Defaults() {
    if (!s_reply[0])
        snprintf(s_reply, sizeof(s_reply), "%s", DeployGetText("mail.noReply"));
    if (!s_recipients[0])
        snprintf(s_recipients, sizeof(s_recipients), "%s", DeployGetText("mail.recipients"));
}

// Everything is held by value, so the thread does not depend on the caller's strings after
// ErrMailStart returns.
struct Job {
    std::string host;
    u32 port = 25;
    std::string sender;
    std::string recipients;
    std::string subject;
    std::string notesBody;
    std::string report;
    u32 timeoutMs = ERR_MAIL_TIMEOUT_MS;
};

// Lines end in CR LF; a line that starts with '.' gets another one, so that no line of the
// text can end the message.
std::string DataText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 8);
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // The CR of a CR LF pair is skipped and its LF writes both; a lone CR counts as a line
            // end of its own. So "a\r.b" becomes "a\r\n..b".
            if (i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            c = '\n';
        }
        if (lineStart && c == '.')
            out += '.';
        if (c == '\n') {
            out += "\r\n";
            lineStart = true;
            continue;
        }
        out += c;
        lineStart = false;
    }
    return out;
}

// Sends all of it, retrying partial sends.
bool SendAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL makes a connection closed by the relay an error return; without it SIGPIPE
        // could end the process.
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// Tries the host's IPv4 addresses in order and returns the first connected socket, which the
// caller closes, or -1. The connect time-out applies to each address anew.
int Connect(const Job& job) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(job.host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return -1;
    int fd = -1;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        sockaddr_in sin;
        memcpy(&sin, ai->ai_addr, sizeof(sin));
        // The lookup was made without a service name, so the port has to be filled in here.
        sin.sin_port = htons((u16)job.port);
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        // A connect bounded by the time-out, then blocking calls bounded by it too.
        int r = connect(fd, (sockaddr*)&sin, sizeof(sin));
        // A non-blocking connect normally reports EINPROGRESS. The socket turns writable on
        // failure as well as on success, so SO_ERROR has to tell which it was.
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof(error);
            r = poll(&p, 1, (int)job.timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
                        !error
                    ? 0
                    : -1;
        }
        if (r == 0) {
            // Blocking mode must be back for the two socket time-outs to bound recv and send. A
            // timeoutMs of 1500 becomes 1 s and 500000 us.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            timeval tv{(time_t)(job.timeoutMs / 1000), (suseconds_t)(job.timeoutMs % 1000) * 1000};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
            break;
        }
        close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    return fd;
}

// A state machine in which state names the command to send once the next good reply arrives: 0
// helo, 1 sender, 2 recipients, 3 data, 4 the message, 5 quit.
u32 Converse(const Job& job) {
    int fd = Connect(job);
    if (fd < 0)
        return 1;
    if (job.port != 25) {
        const char selector = 8;
        SendAll(fd, std::string(&selector, 1));
    }
    char buffer[ERR_MAIL_RECV_BYTES];
    u32 used = 0;
    u32 state = 0;
    size_t cursor = 0;
    for (;;) {
        // The blank in the prefix matters: a multi-line reply has "250-" on all but its last line,
        // so only the closing "250 " line moves the state on. Lines with other codes are dropped
        // and the wait goes on until the relay closes or the receive times out. After "data" the
        // awaited code is 354.
        if (!ErrMailScan(buffer, &used, sizeof(buffer), state == 4 ? "354 " : "2?? ")) {
            ssize_t n = recv(fd, buffer + used, sizeof(buffer) - used, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                close(fd);
                return state == 5 ? 0 : 1;
            }
            used += (u32)n;
            continue;
        }
        switch (state) {
            case 0:
                SendAll(fd, std::string("helo ") + DeployGetText("mail.helo") + "\r\n");
                state = 1;
                break;
            case 1:
                SendAll(fd, "mail from:<" + job.sender + ">\r\n");
                state = 2;
                cursor = 0;
                break;
            // One address per reply; the state stays 2 until no ';' is left. With "a; b" the first
            // turn sends "a" and sets cursor to 2, the next skips the blank, sends "b" and moves
            // to state 3.
            case 2: {
                while (cursor < job.recipients.size() && job.recipients[cursor] == ' ')
                    ++cursor;
                size_t semi = job.recipients.find(';', cursor);
                std::string address = job.recipients.substr(cursor, semi == std::string::npos ? std::string::npos
                                                                                              : semi - cursor);
                SendAll(fd, "rcpt to:<" + address + ">\r\n");
                if (semi == std::string::npos) {
                    state = 3;
                } else {
                    cursor = semi + 1;
                }
                break;
            }
            case 3:
                SendAll(fd, "data\r\n");
                state = 4;
                break;
            case 4: {
                std::string message = "From: " + job.sender + " <" + job.sender + ">\r\nTo: " + job.recipients +
                                      "\r\nSubject: " + job.subject +
                                      "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n";
                message += DataText(job.report);
                message += "\r\n*--> Email from <--*\r\n" + DataText(job.sender) + "\r\n\r\n";
                message += DataText(job.notesBody);
                // A line holding a single '.' ends the message; DataText has doubled leading dots
                // in the texts above, so this one is the first such line.
                message += "\r\n.\r\n";
                SendAll(fd, message);
                state = 5;
                break;
            }
            default:
                SendAll(fd, "quit\r\n");
                break;
        }
    }
}

Job BuildJob(const ErrMailParams& p) {
    Job job;
    std::lock_guard<std::mutex> lock(s_lock);
    // Needs the lock taken above, which also covers the copies of s_reply and s_recipients below.
    Defaults();
    std::string endpoint = p.endpoint ? p.endpoint : DeployGetText("mail.relay");
    size_t colon = endpoint.find(':');
    job.host = endpoint.substr(0, colon);
    // "relay:2525" gives host "relay" and port 2525; without a colon substr takes the whole text
    // and the port stays 25. Base 0 also accepts hexadecimal with 0x and reads a leading 0 as
    // octal.
    if (colon != std::string::npos)
        job.port = (u32)strtoul(endpoint.c_str() + colon + 1, nullptr, 0);
    job.sender = p.includeReply ? s_reply : DeployGetText("mail.noReply");
    job.recipients = s_recipients;
    const char* source = p.sourceFile ? p.sourceFile : "";
    // Both separators are looked for and the later one wins, so paths of either style are cut to
    // the file name.
    const char* slash = strrchr(source, '\\');
    const char* slash2 = strrchr(source, '/');
    if (slash2 > slash)
        slash = slash2;
    bool notes = p.notes && p.notes[0];
    char subject[512];
    // For example "Error:Assertion game (a.cpp:12) (notes)"; longer subjects are cut at 511 bytes.
    snprintf(subject, sizeof(subject), "Error:%s %s (%s:%u)%s", p.kind ? p.kind : "", p.programName ? p.programName : "",
             slash ? slash + 1 : source, p.line, notes ? " (notes)" : "");
    // The subject is one header line.
    for (char* c = subject; *c; ++c)
        if (*c == '\r' || *c == '\n')
            *c = ' ';
    job.subject = subject;
    if (notes)
        job.notesBody = std::string("User notes:\r\n") + p.notes + "\r\n";
    // The filter allocates this with malloc, so it is released with free once copied.
    char* filtered = nullptr;
    u32 bytes = 0;
    ErrMailFilterReport(p.reportText ? p.reportText : "", &filtered, &bytes);
    job.report.assign(filtered, bytes);
    free(filtered);
    job.timeoutMs = p.timeoutMs ? p.timeoutMs : ERR_MAIL_TIMEOUT_MS;
    return job;
}

// The result travels in the thread's return pointer, where ErrMailFinish picks it up. The Job
// stays owned by the ErrMailJob.
void* MailThread(void* arg) {
    Job* job = (Job*)arg;
    return (void*)(uintptr_t)Converse(*job);
}

// The line is not zero-terminated, hence the copy. The text in what may stand anywhere in the
// heading, as with "Thread " followed by a number.
bool IsHeading(const char* line, u32 len, const char* what) {
    std::string text(line, len);
    return text.rfind("*--> ", 0) == 0 && text.find(what) != std::string::npos;
}

}  // namespace

// The running thread holds a pointer to job, so this must stay in place until the thread has been
// joined.
struct ErrMailJob {
    pthread_t thread;
    Job job;
};

bool ErrMailScan(char* buffer, u32* used, u32 capacity, const char* prefix) {
    u32 start = 0;
    for (;;) {
        char* nl = (char*)memchr(buffer + start, '\n', *used - start);
        if (!nl)
            break;
        u32 lineEnd = (u32)(nl - buffer) + 1;
        // The length includes the '\n', so shorter lines are skipped without comparing bytes
        // beyond them.
        bool match = lineEnd - start >= 4;
        for (u32 k = 0; match && k < 4; ++k)
            match = prefix[k] == '?' || buffer[start + k] == prefix[k];
        if (match) {
            // The rest of the matched line is dropped with it.
            memmove(buffer, buffer + lineEnd, *used - lineEnd);
            *used -= lineEnd;
            // Lines after the match stay at the front of the buffer, so several replies that came
            // in one receive are taken one per call.
            return true;
        }
        start = lineEnd;
    }
    // Keep the partial last line; one that fills the buffer can never end in it: drop it.
    memmove(buffer, buffer + start, *used - start);
    *used -= start;
    if (*used >= capacity)
        *used = 0;
    return false;
}

// Copies the report line by line, switching skipping at headings. The caller owns *out and must
// release it with free; bytes does not count the closing 0.
void ErrMailFilterReport(const char* report, char** out, u32* bytes) {
    size_t len = strlen(report);
    char* text = (char*)malloc(len + 1);
    u32 n = 0;
    bool skipping = false;
    for (size_t at = 0; at < len;) {
        const char* nl = (const char*)memchr(report + at, '\n', len - at);
        // The length takes in the '\n'; a last line without one runs to the end of the report.
        u32 lineLen = (u32)(nl ? nl - (report + at) + 1 : len - at);
        const char* line = report + at;
        if (lineLen >= 5 && !memcmp(line, "*--> ", 5)) {
            // Registers, the memory they point at, code bytes and the stack are raw memory.
            bool thread = IsHeading(line, lineLen, "Thread ");
            // Each heading decides anew, so a left-out section ends at the next line starting with
            // "*--> ". A thread's heading is still written, followed by a note; the code and stack
            // headings vanish with their contents.
            skipping = thread || IsHeading(line, lineLen, "*--> Code <--*") || IsHeading(line, lineLen, "*--> Stack <--*");
            if (thread) {
                memcpy(text + n, line, lineLen);
                n += lineLen;
                static const char omitted[] = "(registers and memory left out)\r\n\r\n";
                memcpy(text + n, omitted, sizeof(omitted) - 1);
                n += sizeof(omitted) - 1;
            }
        }
        if (!skipping) {
            memcpy(text + n, line, lineLen);
            n += lineLen;
        }
        at += lineLen;
    }
    text[n] = 0;
    *out = text;
    *bytes = n;
}

ErrMailJob* ErrMailStart(const ErrMailParams& params) {
    ErrMailJob* job = new ErrMailJob;
    // The job is complete before the thread exists, so the thread needs no lock to read it.
    job->job = BuildJob(params);
    if (pthread_create(&job->thread, nullptr, MailThread, &job->job) != 0) {
        delete job;
        return nullptr;
    }
    return job;
}

u32 ErrMailFinish(ErrMailJob* job) {
    void* result = nullptr;
    // The join has to come before the delete, since the thread reads the job until it ends. The
    // pointer is invalid after this call, so call it once per job.
    pthread_join(job->thread, &result);
    delete job;
    return (u32)(uintptr_t)result;
}

u32 ErrMailRun(const ErrMailParams& params) {
    return Converse(BuildJob(params));
}

bool ErrSetReplyAddress(const char16_t* address) {
    char narrow[ERR_MAIL_ADDRESS_CHARS];
    u32 n = OsStrToNarrow(narrow, address, sizeof(narrow));
    // A result that fills the buffer may have been cut, so it is refused; the longest accepted
    // address has 126 bytes.
    if (!n || n >= sizeof(narrow) - 1)
        return false;
    // The address is placed inside "mail from:<...>" and the From line, where a line break or an
    // angle bracket would end it early. Bytes above 0x7F pass.
    for (u32 i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)narrow[i];
        if (c <= ' ' || c == 0x7F || c == '<' || c == '>')
            return false;
    }
    std::lock_guard<std::mutex> lock(s_lock);
    memcpy(s_reply, narrow, n + 1);
    return true;
}

// Keeps at most 127 bytes of the list; the addresses are not checked here.
void ErrSetRecipients(const char* list) {
    std::lock_guard<std::mutex> lock(s_lock);
    snprintf(s_recipients, sizeof(s_recipients), "%s", list);
}

// The crash report mail: a small SMTP client on a thread of its own that sends the report,
// a subject built from the failure and the user's notes to the deployment's relay
// ("host:port"; without ":port" the port is 25). Ports other than 25 get a selector byte of
// value 8 first. The mail leaves out the raw memory of the report (registers and the memory
// around them, code bytes, the stack): it can hold what the user typed, passwords included.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 ERR_MAIL_TIMEOUT_MS = 60000;  // bounds the connect and every receive
constexpr u32 ERR_MAIL_ADDRESS_CHARS = 128;
constexpr u32 ERR_MAIL_RECV_BYTES = 1460;

struct ErrMailParams {
    const char* programName;  // the program's file name
    const char* endpoint;     // "host:port"; null = the deployment's relay
    const char* kind;         // "Assertion", "Exception" ...
    const char* sourceFile;   // the failing source (its name part is used)
    u32 line;
    const char* notes;       // the user's notes (UTF-8), may be empty
    const char* reportText;  // the crash report
    bool includeReply;       // sender = the reply address, else the no-reply address
    u32 timeoutMs;           // 0 = ERR_MAIL_TIMEOUT_MS
};

struct ErrMailJob;
// Starts the mail thread; null when it could not start.
ErrMailJob* ErrMailStart(const ErrMailParams& params);
// Waits for the thread and frees the job: 0 when the relay accepted the message and closed the
// connection after the quit command, else 1.
u32 ErrMailFinish(ErrMailJob* job);
// The whole conversation on the calling thread.
u32 ErrMailRun(const ErrMailParams& params);

// Replaces the reply address (a plain mailbox: no blanks, controls, '<' or '>'); false, and
// the old address kept, when it is not one.
bool ErrSetReplyAddress(const char16_t* address);
// The recipients (';'-separated; blanks before an address are skipped).
void ErrSetRecipients(const char* list);

// The report as mailed: raw memory sections left out.
void ErrMailFilterReport(const char* report, char** out, u32* bytes);

// Reply scanner: looks in buffer[0, *used) for a line that starts with the 4-character prefix
// ('?' matches any character). Lines before it are dropped; on a match everything up to and
// including the prefix is consumed. A partial last line is kept for the next read; a line
// that fills the whole buffer without ending is dropped. Returns whether a line matched.
bool ErrMailScan(char* buffer, u32* used, u32 capacity, const char* prefix);

/*
 * Converts IPv4 addresses to and from text and resolves host names on a background thread.
 * ExeAddrLookup queues a LookupRec and wakes LookupThreadProc, starting the thread when there is
 * none; the thread takes records oldest first, resolves them without the lock and hands the result
 * to the callback through Complete. s_lookupLock guards the list, the cancel ids, the stop flag
 * and the thread handle. Cancelling only marks a record, so its callback still runs, and shutdown
 * has the thread complete whatever is left.
 */
#include "Base/Os/Linux/Exe/ExeAddr.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/Exe/ExeEvent.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeThread.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr u32 LOOKUP_NAME_CHARS = 128;
constexpr u32 MAX_ADDRESSES = 32;
// Complete only tests the error for non-zero; the callback sees an empty result, not the code.
constexpr u32 ERROR_CANCELLED = 0xFFFF;
constexpr u32 ERROR_SHUTDOWN = 0xFFFFFFFF;

// A record stays linked while it is being resolved, so a cancel can still find it; the lookup
// thread unlinks and frees it.
struct LookupRec {
    LookupRec* prev;
    LookupRec* next;
    u32 cancelId;
    bool started;    // the thread is resolving it
    bool cancelled;  // completes with no addresses
    ExeLookupProc lookupProc;
    u32 port;
    uintptr_t param;
    char16_t name[LOOKUP_NAME_CHARS];
    // The name without its port. A UTF-16 unit needs at most 3 bytes in UTF-8, so 127 units and
    // the terminator fit.
    char host[LOOKUP_NAME_CHARS * 3];
};

// The address formats: the host alone, and the host with its port.
constexpr u32 ADDR_FORMATS = 2;

CCritSect s_lookupLock;
LookupRec* s_head;
LookupRec* s_tail;
// Stays odd in steps of 2, so no id is ever 0, even after wrapping; 0 stands for all ids when
// cancelling. The first id handed out is 3.
u32 s_nextLookupCancelId = 1;
HThread s_lookupThread;
bool s_stopping;
CEvent* s_wake;    // a record was queued or the thread must stop
CEvent* s_cancel;  // a record was cancelled
const ExeAddrTestEntry* s_testTable;
u32 s_testCount;

// Needs the lock. A missing neighbour means the record is at that end, so s_head or s_tail takes
// the link instead.
void Unlink(LookupRec* rec) {
    (rec->prev ? rec->prev->next : s_head) = rec->next;
    (rec->next ? rec->next->prev : s_tail) = rec->prev;
    rec->prev = rec->next = nullptr;
}

bool IsBlank(char16_t c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// A number in the base of its prefix; false unless it starts with a decimal digit.
bool ParseNumber(const char16_t** text, u32 limit, u32* value) {
    // "0x1F" gives 31 and "010" gives 8; "08" gives 0 and leaves the text at the 8, for the caller
    // to judge.
    const char16_t* s = *text;
    if (*s < '0' || *s > '9')
        return false;
    u32 base = 10;
    // Without a hex digit after it, "0x" is just the number 0 followed by an x.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
        ((s[2] >= '0' && s[2] <= '9') || (s[2] >= 'a' && s[2] <= 'f') || (s[2] >= 'A' && s[2] <= 'F'))) {
        base = 16;
        s += 2;
    } else if (s[0] == '0') {
        base = 8;
    }
    u64 result = 0;
    for (;; ++s) {
        u32 digit;
        if (*s >= '0' && *s <= '9')
            digit = (u32)(*s - '0');
        else if (*s >= 'a' && *s <= 'f')
            digit = (u32)(*s - 'a' + 10);
        else if (*s >= 'A' && *s <= 'F')
            digit = (u32)(*s - 'A' + 10);
        else
            break;
        if (digit >= base)
            break;
        result = result * base + digit;
        // Checked after each digit, so result fits 32 bits before the next multiplication and the
        // u64 cannot overflow. On failure *text and *value stay untouched.
        if (result > limit)
            return false;
    }
    *text = s;
    *value = (u32)result;
    return true;
}

// Called without the lock and after Unlink: a cancel can no longer reach the record, and the
// callback may itself start or cancel lookups.
void Complete(LookupRec* rec, u32 error, const u32* addrs, u32 count) {
    NetAddress list[MAX_ADDRESSES];
    if (error || rec->cancelled)
        count = 0;
    for (u32 i = 0; i < count; ++i) {
        MemZero(&list[i], sizeof(NetAddress));
        list[i].family = NET_ADDRESS_FAMILY_IPV4;
        list[i].port = htons((u16)rec->port);
        list[i].addr = addrs[i];
    }
    if (rec->lookupProc)
        rec->lookupProc(rec->param, rec->name, count, count ? list : nullptr);
    // The name passed to the callback lies inside the record, so it ends here too.
    MemFree(rec);
    ExeIoCounterAdd(EXE_IOPERF_LOOKUPS_RUNNING, -1);
}

// Whether two host names are the same: letters in either case, and a trailing dot (the
// absolute form of a name) on either side or both.
bool SameHostName(const char* a, const char* b) {
    size_t la = strlen(a), lb = strlen(b);
    // A lone "." keeps its dot instead of shrinking to an empty name.
    if (la > 1 && a[la - 1] == '.')
        --la;
    if (lb > 1 && b[lb - 1] == '.')
        --lb;
    return la == lb && strncasecmp(a, b, la) == 0;
}

// Resolves without any lock held; addresses in network order.
u32 Resolve(LookupRec* rec, u32* addrs, u32* count) {
    *count = 0;
    for (u32 i = 0; i < s_testCount; ++i) {
        const ExeAddrTestEntry& entry = s_testTable[i];
        char host[LOOKUP_NAME_CHARS * 3];
        OsStrToNarrow(host, entry.name, sizeof(host));
        if (!SameHostName(host, rec->host))
            continue;
        u32 start = ExeTimeGetMs();
        for (;;) {
            u32 elapsed = ExeTimeGetMs() - start;
            CCritSectScope lock(&s_lookupLock);
            if (rec->cancelled || s_stopping || elapsed >= entry.delayMs)
                break;
            // Unlocked during the wait so that a cancel or shutdown can get in, then locked again
            // for the scope to release. s_cancel may have been set for another record, hence the
            // fresh check on each pass.
            s_lookupLock.Leave();
            s_cancel->Wait(entry.delayMs - elapsed);
            s_lookupLock.Enter();
        }
        for (u32 k = 0; k < entry.count && k < 4; ++k)
            addrs[(*count)++] = htonl(entry.addrs[k]);
        return *count ? 0 : (u32)EAI_NONAME;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // With no socket type given, getaddrinfo would list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int err = getaddrinfo(rec->host, nullptr, &hints, &result);
    if (err)
        return (u32)err;
    for (addrinfo* ai = result; ai && *count < MAX_ADDRESSES; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in))
            continue;
        u32 addr = ((const sockaddr_in*)ai->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (u32 k = 0; k < *count; ++k)
            seen |= addrs[k] == addr;
        if (!seen)
            addrs[(*count)++] = addr;
    }
    freeaddrinfo(result);
    return *count ? 0 : (u32)EAI_NODATA;
}

u32 LookupThreadProc(ThreadRec*) {
    s_lookupLock.Enter();
    while (!s_stopping) {
        LookupRec* rec = s_head;
        // s_wake stays set until a wait consumes it, so a record queued between Leave and Wait is
        // not missed.
        if (!rec) {
            s_lookupLock.Leave();
            s_wake->Wait(EXE_WAIT_INFINITE);
            s_lookupLock.Enter();
            continue;
        }
        u32 addrs[MAX_ADDRESSES];
        u32 count = 0;
        u32 error = ERROR_CANCELLED;
        if (!rec->cancelled) {
            rec->started = true;
            s_lookupLock.Leave();
            error = Resolve(rec, addrs, &count);
            s_lookupLock.Enter();
        }
        // Unlinking under the lock settles the race with a cancel: an earlier one is seen by
        // Complete, a later one no longer finds the record.
        Unlink(rec);
        s_lookupLock.Leave();
        Complete(rec, error, addrs, count);
        s_lookupLock.Enter();
    }
    // Stopping: every record left completes as failed, one after the other.
    while (LookupRec* rec = s_head) {
        Unlink(rec);
        s_lookupLock.Leave();
        Complete(rec, ERROR_SHUTDOWN, nullptr, 0);
        s_lookupLock.Enter();
    }
    s_lookupLock.Leave();
    return 0;
}

}  // namespace

bool ExeAddrFromString(NetAddress* addr, const char16_t* str, u32 defaultPort) {
    ASSERT(addr);
    ASSERT(str);
    MemZero(addr, sizeof(*addr));
    const char16_t* s = str;
    while (IsBlank(*s))
        ++s;
    u32 parts[4] = {0, 0, 0, 0};
    for (u32 i = 0;; ++i) {
        if (!ParseNumber(&s, 255, &parts[i]))
            return false;
        if (!*s || IsBlank(*s) || *s == ':')
            break;
        if (*s != '.' || i == 3)
            return false;
        ++s;
    }
    u32 host = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    if (!host)
        return false;
    u32 port = defaultPort;
    if (*s == ':') {
        ++s;
        if (!ParseNumber(&s, 0xFFFFFFFF, &port))
            return false;
        if (*s && !IsBlank(*s))
            return false;
    }
    // Covers the default port as well as a parsed one, which may be any 32-bit number up to here.
    if (port == 0 || port > 65535)
        return false;
    addr->family = NET_ADDRESS_FAMILY_IPV4;
    addr->port = htons((u16)port);
    addr->addr = htonl(host);
    return true;
}

u32 ExeAddrToString(const NetAddress* addr, char16_t* str, u32 chars, u32 format) {
    ASSERT(str);
    ASSERTMSG(format < ADDR_FORMATS, "format < arrsize(s_fmts)");
    ASSERT(addr);
    u32 host = ntohl(addr->addr);
    char text[32];
    if (format == 0)
        snprintf(text, sizeof(text), "%u.%u.%u.%u", host >> 24, (host >> 16) & 255, (host >> 8) & 255,
                 host & 255);
    else
        snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", host >> 24, (host >> 16) & 255, (host >> 8) & 255,
                 host & 255, (u32)ntohs(addr->port));
    if (!chars)
        return 0;
    return OsStrToWide(str, text, chars);
}

int ExeAddrCompare(const NetAddress* a, const NetAddress* b) {
    if (a->addr != b->addr)
        return a->addr < b->addr ? -1 : 1;
    return (int)a->port - (int)b->port;
}

bool ExeAddrEqualHost(const NetAddress* a, const NetAddress* b) {
    return a->addr == b->addr;
}

u32 ExeAddrGetPort(const NetAddress* addr) {
    return ntohs(addr->port);
}

void ExeAddrSetPort(u32 port, NetAddress* addr) {
    addr->port = htons((u16)port);
}

void ExeAddrLookup(u32* cancelId, ExeLookupProc lookupProc, const char16_t* name, u32 defaultPort,
                   uintptr_t param) {
    ASSERT(lookupProc);
    ASSERT(name);
    ExeIoInitialize();
    ExeIoCounterAdd(EXE_IOPERF_LOOKUPS_RUNNING, 1);
    ExeIoCounterAdd(EXE_IOPERF_LOOKUPS_STARTED, 1);

    LookupRec* rec = (LookupRec*)MEMALLOC(sizeof(LookupRec), MEM_FLAG_ZERO);
    u32 i = 0;
    // The record keeps the name with its port for the callback, cut at 127 units; the port is
    // split off a copy.
    for (; name[i] && i + 1 < LOOKUP_NAME_CHARS; ++i)
        rec->name[i] = name[i];
    rec->name[i] = 0;
    char16_t host[LOOKUP_NAME_CHARS];
    MemCopy(host, rec->name, sizeof(host));
    rec->port = defaultPort;
    for (u32 k = 0; host[k]; ++k) {
        if (host[k] == ':') {
            const char16_t* s = host + k + 1;
            u32 port = 0;
            // A port that is 0, above 65535 or not a number is ignored: "a:0" with default 80 uses
            // 80.
            if (ParseNumber(&s, 0xFFFF, &port) && port)
                rec->port = port;
            host[k] = 0;
            break;
        }
    }
    OsStrToNarrow(rec->host, host, sizeof(rec->host));
    rec->lookupProc = lookupProc;
    rec->param = param;

    CCritSectScope lock(&s_lookupLock);
    // Runs for the first lookup and again after a shutdown; the events are created once and kept.
    // The new thread blocks on the lock until the record is linked.
    if (!s_lookupThread) {
        if (!s_wake) {
            s_wake = new CEvent(false);
            s_cancel = new CEvent(false);
        }
        s_stopping = false;
        s_lookupThread = ThreadCreate(LookupThreadProc, nullptr, u"ExeLookup");
    }
    rec->prev = s_tail;
    (s_tail ? s_tail->next : s_head) = rec;
    s_tail = rec;
    ASSERTMSG(s_nextLookupCancelId & 1, "s_nextLookupCancelId & 1");
    s_nextLookupCancelId += 2;
    rec->cancelId = s_nextLookupCancelId;
    if (cancelId)
        *cancelId = rec->cancelId;
    s_wake->Set();
}

// A getaddrinfo call under way is not interrupted; its addresses are dropped in Complete. Setting
// s_cancel only cuts short the delay of a test entry.
void ExeAddrLookupCancel(ExeLookupProc lookupProc, u32 cancelId) {
    CCritSectScope lock(&s_lookupLock);
    bool any = false;
    for (LookupRec* rec = s_head; rec; rec = rec->next) {
        if ((!rec->lookupProc || rec->lookupProc == lookupProc) && (!cancelId || cancelId == rec->cancelId)) {
            rec->cancelled = true;
            any = true;
        }
    }
    if (any && s_cancel)
        s_cancel->Set();
}

// Taking the handle under the lock makes a second call return at once. The wait is outside the
// lock because the thread needs it to finish.
void ExeAddrShutdown(u32 timeoutMs) {
    HThread thread;
    {
        CCritSectScope lock(&s_lookupLock);
        thread = s_lookupThread;
        s_lookupThread = nullptr;
        if (!thread)
            return;
        s_stopping = true;
        s_wake->Set();
        s_cancel->Set();
    }
    ThreadWait(thread, timeoutMs);
    ThreadClose(thread);
}

// Keeps the pointer, not a copy, so the array must outlive the lookups that read it. The first
// matching entry wins.
void ExeAddrSetTestTable(const ExeAddrTestEntry* entries, u32 count) {
    CCritSectScope lock(&s_lookupLock);
    s_testTable = entries;
    s_testCount = count;
}

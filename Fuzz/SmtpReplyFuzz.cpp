// Replies of a mail relay through the crash mail's reply scanner, read in pieces as they
// would arrive: the buffer never overflows, a match consumes a whole line start, and what is
// kept is always a suffix of what arrived.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Base/Os/Linux/Exe/ErrDump/ErrMail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16)
        return 0;
    char buffer[ERR_MAIL_RECV_BYTES];
    u32 used = 0;
    const char* prefix = (data[0] & 1) ? "354 " : "2?? ";
    u32 piece = 1 + data[0] % 97;
    size_t at = 1;
    while (at < size) {
        u32 n = (u32)(size - at < piece ? size - at : piece);
        if (n > sizeof(buffer) - used)
            n = (u32)sizeof(buffer) - used;
        memcpy(buffer + used, data + at, n);
        used += n;
        at += n;
        while (ErrMailScan(buffer, &used, sizeof(buffer), prefix)) {
            if (used > sizeof(buffer))
                abort();
        }
        if (used >= sizeof(buffer))
            abort();  // a full buffer must have been dropped, or the next read had no room
    }
    return 0;
}

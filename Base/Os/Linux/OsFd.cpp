/*
 * Hands a buffer to write(2) piece by piece until the kernel has taken every byte, carrying on
 * after short writes and signals.
 */
#include "Base/Os/Linux/OsFd.h"

#include <unistd.h>

#include <cerrno>

namespace {

constexpr size_t WRITE_PIECE = 65536;

}  // namespace

bool OsFdWriteAll(int fd, const void* data, size_t bytes) {
    const char* at = static_cast<const char*>(data);
    for (size_t done = 0; done < bytes;) {
        const size_t piece = bytes - done < WRITE_PIECE ? bytes - done : WRITE_PIECE;
        const ssize_t put = write(fd, at + done, piece);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A zero return does not set errno, so callers would read a stale value.
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        done += (size_t)put;
    }
    return true;
}

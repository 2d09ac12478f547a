// Whole writes to a file descriptor: a write may take fewer bytes than asked, or be
// interrupted by a signal, and each caller would otherwise loop on its own.
#pragma once

#include <cstddef>

// Writes all bytes, in pieces of at most 64 KiB, retrying interrupted calls; false (errno set,
// ENOSPC when the system took nothing) when it cannot.
bool OsFdWriteAll(int fd, const void* data, size_t bytes);

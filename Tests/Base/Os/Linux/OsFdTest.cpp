#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "Base/Os/Linux/OsFd.h"

// A pipe takes at most its buffer per call: the writer must go on until every byte is through,
// and the reader sees them in order. A descriptor that cannot be written fails with its errno.
TEST(OsFd, WriteAllDeliversEveryByteThroughShortWrites) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string sent(300000, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = (char)(i * 131 + i / 977);
    std::string got;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
            got.append(buffer, (size_t)n);
    });
    EXPECT_TRUE(OsFdWriteAll(fds[1], sent.data(), sent.size()));
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(got, sent);

    const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    errno = 0;
    EXPECT_FALSE(OsFdWriteAll(readOnly, "x", 1));
    EXPECT_EQ(errno, EBADF);
    close(readOnly);
    EXPECT_TRUE(OsFdWriteAll(readOnly, "", 0));  // nothing to write is done at once
}

// On a machine without sound output, opening the output over ALSA leaves the terminal alone:
// ALSA's own error lines go to our log, the library's are off, and our one line says what
// happened. Runs in a process of its own (the library reads its settings once per process).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/Rtl/Log.h"
#include "Platform/Audio/Audio.h"
#include "Tests/Support/TestSupport.h"

namespace AudioQuietTests {

namespace {

bool IsQuietChild() {
    return getenv("THV_AUDIO_QUIET_CHILD") != nullptr;
}

}  // namespace

THV_CHILD_TEST(AudioQuietChild, OpenOverAlsa, IsQuietChild()) {
    LogSinkAdd(TestSupport::PrintLogLine);
    AudioOpenParams params;
    printf("opened: %d\n", AudioOpen(params) ? 1 : 0);
    AudioClose();
    fflush(stdout);
    _exit(0);
}

TEST(AudioQuiet, NoOutputDeviceLeavesTheTerminalToUs) {
    struct stat card;
    if (stat("/dev/snd", &card) == 0)
        GTEST_SKIP() << "this machine has sound devices";
    const TestSupport::ChildResult r = TestSupport::RunChild([] {
        setenv("THV_AUDIO_QUIET_CHILD", "1", 1);
        setenv("ALSOFT_DRIVERS", "alsa", 1);
        unsetenv("ALSOFT_LOGLEVEL");
        execl("/proc/self/exe", "child", "--gtest_filter=AudioQuietChild.OpenOverAlsa", (char*)nullptr);
        _exit(127);
    });
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(TestSupport::Has(r.output, "opened: 0")) << r.output;
    EXPECT_FALSE(TestSupport::Has(r.output, "ALSA lib")) << r.output;
    EXPECT_FALSE(TestSupport::Has(r.output, "AL lib:")) << r.output;
    EXPECT_TRUE(TestSupport::Has(r.output, "log: Audio: ALSA: ")) << r.output;
    EXPECT_TRUE(TestSupport::Has(r.output, "log: Audio: no output device could be opened")) << r.output;
}

}  // namespace AudioQuietTests

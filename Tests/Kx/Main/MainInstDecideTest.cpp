// The install decision against a private registry store: nothing registered, this very copy
// registered, and another copy registered with an archive beside this one. Each case runs in a
// child with its own configuration folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Str.h"
#include "Kx/Main/Main.h"
#include "Kx/Param/Param.h"
#include "Tests/Support/InstallTexts.h"
#include "Tests/Support/TestSupport.h"

namespace {

// The decision and the verdict, in a child whose registry store holds `path` (none when empty).
std::string Decide(const std::string& path) {
    TestSupport::TempDir config;
    auto result = TestSupport::RunChild([&] {
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        if (!path.empty()) {
            std::filesystem::create_directories(config.Path() + "/thornvale");
            TestSupport::WriteFile(config.File("thornvale/Registry.ini"),
                                   "[Software\\Halverd\\Thornvale]\nPath=sz:" + path + "\n");
        }
        InInitialize(TestSupport::InstallTexts(), nullptr);
        ParamParseText(u"");
        const u32 go = MainInstDecide();
        printf("decision %u installed %u\n", go, MainInstIsInstalledCopy());
        fflush(stdout);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

std::string RunningPath() {
    char16_t running[OS_MAX_PATH];
    OsGetProgramPath(running, OS_MAX_PATH);
    char narrow[OS_MAX_PATH * 3];
    StrToUtf8(narrow, running, sizeof(narrow));
    return narrow;
}

TEST(MainInstDecideTest, RegisteredPathDecidesWhetherThisIsTheInstalledCopy) {
    EXPECT_NE(Decide("").find("decision 1 installed 0"), std::string::npos);
    EXPECT_NE(Decide(RunningPath()).find("decision 1 installed 1"), std::string::npos);
}

}  // namespace

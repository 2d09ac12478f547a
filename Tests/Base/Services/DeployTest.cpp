#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Base/Services/Deploy.h"
#include "Tests/Base/Os/Linux/OsTestLog.h"
#include "Tests/Support/TestSupport.h"

namespace {

std::string TempFile(const std::string& content) {
    char path[] = "/tmp/thv-deploy-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    TestSupport::WriteFile(path, content);
    return path;
}

}  // namespace

// The export is the override format: reading it back changes nothing; an override changes
// exactly its rows.
TEST(Deploy, ExportOverrideRoundTrip) {
    DeployReset();
    std::string exported = DeployExport();
    EXPECT_EQ(exported.rfind("version = 1\n", 0), 0u);
    std::string path = TempFile(exported);
    EXPECT_TRUE(DeployLoadFile(path.c_str()));
    EXPECT_EQ(DeployExport(), exported);
    TestSupport::WriteFile(path, "# a deployment\nversion = 1\nport.client = 7000\nmail.helo = test.example\n");
    EXPECT_TRUE(DeployLoadFile(path.c_str()));
    EXPECT_EQ(DeployGetU32("port.client"), 7000u);
    EXPECT_STREQ(DeployGetText("mail.helo"), "test.example");
    EXPECT_EQ(DeployGetU32(DEPLOY_RSA_EXPONENT), 65537u);
    DeployReset();
    EXPECT_EQ(DeployGetU32("port.client"), 6112u);
    remove(path.c_str());
}

// A malformed file is refused whole and logged: wrong or missing version, unknown row, a
// value out of range, a byte row of the wrong length, control characters in a text.
TEST(Deploy, MalformedFilesAreRefused) {
    DeployReset();
    const std::string before = DeployExport();
    const std::string files[] = {
        "",
        "version = 2\n",
        "port.client = 1\n",
        "version = 1\nno.such.row = 1\n",
        "version = 1\nport.client = 4294967296\n",
        "version = 1\nport.client = -1\n",
        "version = 1\nport.client = 12x\n",
        "version = 1\ndh.prime = 00ff\n",
        "version = 1\ndh.prime = zz" + std::string(126, '0') + "\n",
        "version = 1\nmail.helo = a\x01" "b\n",
        "version = 1\nport.client 5\n",
        "version = 1\nport.client = 5\nmail.helo = " + std::string(300, 'a') + "\n",
    };
    for (const std::string& content : files) {
        CLogCapture log;
        std::string path = TempFile(content);
        EXPECT_FALSE(DeployLoadFile(path.c_str())) << content;
        EXPECT_EQ(log.Count("Deployment file"), 1u) << content;
        EXPECT_EQ(DeployExport(), before) << content;
        remove(path.c_str());
    }
    EXPECT_FALSE(DeployLoadFile("/nonexistent/Deploy.txt"));
}

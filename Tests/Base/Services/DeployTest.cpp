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

// The host table: blank-separated "name=address[,address...]" entries, up to four IPv4
// addresses each; the row may be longer than other texts. A malformed table refuses the file.
TEST(Deploy, HostTable) {
    std::vector<DeployHost> hosts;
    ASSERT_TRUE(DeployParseHosts(" File1.thornvale.example=127.0.0.11\tAuth1.thornvale.example=127.0.0.1,10.1.2.3 ",
                                 &hosts));
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].name, u"File1.thornvale.example");
    EXPECT_EQ(hosts[0].addrs, std::vector<u32>{0x7F00000Bu});
    EXPECT_EQ(hosts[1].addrs, (std::vector<u32>{0x7F000001u, 0x0A010203u}));
    EXPECT_TRUE(DeployParseHosts("", &hosts));
    EXPECT_TRUE(hosts.empty());
    for (const char* bad : {"a", "=1.2.3.4", "a=", "a=1.2.3", "a=1.2.3.4,", "a=1.2.3.4=5", "a=256.1.1.1",
                            "a=1.1.1.1,1.1.1.2,1.1.1.3,1.1.1.4,1.1.1.5", "b\xC3\xA9=1.2.3.4", "a,b=1.2.3.4"})
        EXPECT_FALSE(DeployParseHosts(bad, nullptr)) << bad;

    DeployReset();
    std::string table;
    for (int n = 1; n <= 12; ++n)
        table += "File" + std::to_string(n) + ".thornvale.example=127.0.0." + std::to_string(10 + n) + " ";
    ASSERT_GT(table.size(), 255u);
    std::string path = TempFile("version = 1\nnet.hosts = " + table + "\n");
    EXPECT_TRUE(DeployLoadFile(path.c_str()));
    EXPECT_TRUE(DeployParseHosts(DeployGetText(DEPLOY_HOSTS_NAME), &hosts));
    EXPECT_EQ(hosts.size(), 12u);
    TestSupport::WriteFile(path, "version = 1\nnet.hosts = a=1.2.3\n");
    EXPECT_FALSE(DeployLoadFile(path.c_str()));
    EXPECT_EQ(DeployGetText(DEPLOY_HOSTS_NAME), table.substr(0, table.size() - 1));
    DeployReset();
    EXPECT_STREQ(DeployGetText(DEPLOY_HOSTS_NAME), "");
    remove(path.c_str());
}

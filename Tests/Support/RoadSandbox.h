// thv-sandbox --road as a child of a test: the deployment's settings written as scripts/run
// writes them, on free loopback ports, and the road served with small content files from a
// content folder that road tests share. The test that includes this links ThvSandbox.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Sandbox/SbProcess.h"

namespace TestSupport {

// The road's generated content files are small: the start-up update is not what road tests try.
constexpr u32 ROAD_FILE_BYTES_MIN = 16, ROAD_FILE_BYTES_MAX = 96;
constexpr int ROAD_PORT_ATTEMPTS = 3;
// The road's content is built by the first road of the tree, which takes a while under the
// sanitizers; the sandbox prints its ports once it is served.
constexpr int ROAD_LINE_WAIT_MS = 90000;
constexpr int ROAD_START_LINES = 12;

// A port free on loopback now (a server started a moment later takes it).
inline u32 FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    u32 port = 0;
    if (fd >= 0 && bind(fd, (sockaddr*)&a, sizeof(a)) == 0 && getsockname(fd, (sockaddr*)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// What the road is served from: the sandbox and the program it publishes, the portal library,
// the folder the built content is kept in, the install prefix whose etc/thornvale/Deploy.txt the
// deployment is written to, and the sandbox's options besides.
struct RoadSandboxStart {
    std::string sandbox;
    std::string program;
    std::string portalLibrary;
    std::string contentFolder;
    std::string prefix;
    std::vector<std::string> options;
};

// The road's ports as the deployment gives them, and the program file it serves.
struct RoadSandboxPorts {
    u32 client = 0;
    u32 portal = 0;
    u32 file1 = 0;
    u32 programFile = 0;
};

// Starts the road's servers in *sandbox; false when they did not come up. A port is free when
// it is picked, but another test's server may take it before the sandbox listens on it (the
// sandbox then says "cannot listen" and ends): the road starts again on ports picked anew. The
// sandbox reads the deployment from THV_INSTALL_PREFIX, which is set to the prefix while it starts.
inline bool StartRoadSandbox(CSbProcess* sandbox, const RoadSandboxStart& start, RoadSandboxPorts* ports) {
    const char* before = std::getenv("THV_INSTALL_PREFIX");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("THV_INSTALL_PREFIX", start.prefix.c_str(), 1);
    std::vector<std::string> options = {"--road", start.program, "--portal-library", start.portalLibrary,
                                        "--file-bytes",
                                        std::to_string(ROAD_FILE_BYTES_MIN) + "," + std::to_string(ROAD_FILE_BYTES_MAX),
                                        "--road-content", start.contentFolder};
    options.insert(options.end(), start.options.begin(), start.options.end());
    bool up = false;
    for (int attempt = 0; attempt < ROAD_PORT_ATTEMPTS && !up; ++attempt) {
        if (attempt)
            sandbox->Finish();
        *ports = {};
        ports->client = FreePort();
        ports->portal = FreePort();
        ports->file1 = FreePort();
        if (!ports->client || !ports->portal || !ports->file1)
            break;
        std::string hosts = "Auth1.thornvale.example=127.0.0.1";
        for (int n = 1; n <= 12; ++n)
            hosts += " File" + std::to_string(n) + ".thornvale.example=127.0.0." + std::to_string(10 + n);
        WriteFile(start.prefix + "/etc/thornvale/Deploy.txt",
                  "version = 1\nport.client = " + std::to_string(ports->client) +
                      "\nportal.port = " + std::to_string(ports->portal) + "\nportal.address = 127.0.0.1:" +
                      std::to_string(ports->portal) + "\nfile.port0 = " + std::to_string(ports->client) +
                      "\nfile.port1 = " + std::to_string(ports->file1) + "\nnet.hosts = " + hosts + "\n");
        if (!sandbox->Start(start.sandbox, options))
            break;
        for (int lines = 0; lines < ROAD_START_LINES && !up; ++lines) {
            const std::string line = sandbox->ReadLine(ROAD_LINE_WAIT_MS);
            sscanf(line.c_str(), "road program %x", &ports->programFile);
            up = line.rfind("portal ", 0) == 0;
        }
    }
    if (saved)
        setenv("THV_INSTALL_PREFIX", saved->c_str(), 1);
    else
        unsetenv("THV_INSTALL_PREFIX");
    return up && ports->programFile;
}

// The sandbox's count of requests of the id on a channel (3 authentication, 0 game);
// ROAD_NOT_ANSWERED when it did not answer.
constexpr u32 ROAD_AUTH_CHANNEL = 3, ROAD_GAME_CHANNEL = 0, ROAD_NOT_ANSWERED = 0xFFFFFFFFu;
inline u32 RoadSandboxHeard(CSbProcess* sandbox, u32 id, u32 channel = ROAD_AUTH_CHANNEL) {
    const std::string prefix = "heard " + std::to_string(channel) + " " + std::to_string(id);
    const std::string line = sandbox->Ask(prefix, prefix + " ");
    u32 count = 0;
    return sscanf(line.c_str() + std::min(line.size(), prefix.size()), " %u", &count) == 1 ? count : ROAD_NOT_ANSWERED;
}

}  // namespace TestSupport

// The deployment's host table (the "net.hosts" row of an override file): any text is refused
// or parsed into entries that each have a name and one to four addresses (a refused text
// leaves none), and parsing is the same with and without an output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Services/Deploy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > DEPLOY_HOSTS_MAX_BYTES)
        return 0;
    const std::string text((const char*)data, size);
    if (text.find('\0') != std::string::npos)
        return 0;
    std::vector<DeployHost> hosts;
    const bool ok = DeployParseHosts(text.c_str(), &hosts);
    if (ok != DeployParseHosts(text.c_str(), nullptr) || (!ok && !hosts.empty()))
        std::abort();
    for (const DeployHost& h : hosts)
        if (!ok || h.name.empty() || h.addrs.empty() || h.addrs.size() > DEPLOY_HOST_ADDRS)
            std::abort();
    return 0;
}

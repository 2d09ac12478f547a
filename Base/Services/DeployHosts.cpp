// The deployment's host table: names that the host lookup answers from the settings.
#include <arpa/inet.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Deploy.h"

namespace {

// A table in the form the lookup keeps a pointer to.
struct AppliedTable {
    // entries holds c_str() pointers into these names, so hosts must not change once entries is
    // filled.
    std::vector<DeployHost> hosts;
    std::vector<ExeAddrTestEntry> entries;
};

std::mutex s_appliedLock;
// Every table applied stays until the process ends: a lookup may still read an earlier one.
std::vector<std::unique_ptr<AppliedTable>>& Applied() {
    // Allocated and never deleted, so no static destructor frees the tables while another thread
    // is still looking up names at exit.
    static auto* s_applied = new std::vector<std::unique_ptr<AppliedTable>>;
    return *s_applied;
}

bool ParseEntry(const std::string& entry, DeployHost* host) {
    const size_t eq = entry.find('=');
    if (eq == 0 || eq == std::string::npos || eq + 1 == entry.size())
        return false;
    host->name.clear();
    for (size_t i = 0; i < eq; ++i) {
        const unsigned char c = (unsigned char)entry[i];
        // Only ASCII passes, which lets a byte become one char16_t unchanged.
        if (c >= 0x80 || c == ',' || c == '=')
            return false;
        host->name += (char16_t)c;
    }
    host->addrs.clear();
    // With <=, a trailing comma leaves at equal to the size, so the empty last address is still
    // tested and fails in inet_pton. Without one, at ends past the size.
    for (size_t at = eq + 1; at <= entry.size();) {
        size_t end = entry.find(',', at);
        if (end == std::string::npos)
            end = entry.size();
        in_addr addr;
        // The count is tested first, so a fifth address fails the entry and DeployApplyHosts
        // writes indexes 0 to 3 at most.
        if (host->addrs.size() == DEPLOY_HOST_ADDRS || inet_pton(AF_INET, entry.substr(at, end - at).c_str(), &addr) != 1)
            return false;
        host->addrs.push_back(ntohl(addr.s_addr));
        at = end + 1;
    }
    return true;
}

}  // namespace

bool DeployParseHosts(const char* text, std::vector<DeployHost>* hosts) {
    if (hosts)
        hosts->clear();
    const std::string all = text;
    for (size_t at = 0; at < all.size();) {
        if (all[at] == ' ' || all[at] == '\t') {
            ++at;
            continue;
        }
        size_t end = all.find_first_of(" \t", at);
        if (end == std::string::npos)
            end = all.size();
        DeployHost host;
        if (!ParseEntry(all.substr(at, end - at), &host)) {
            if (hosts)
                hosts->clear();
            return false;
        }
        if (hosts)
            hosts->push_back(std::move(host));
        at = end;
    }
    return true;
}

void DeployApplyHosts() {
    auto table = std::make_unique<AppliedTable>();
    // An empty or malformed row returns before the lookup is touched.
    if (!DeployParseHosts(DeployGetText(DEPLOY_HOSTS_NAME), &table->hosts) || table->hosts.empty())
        return;
    for (const DeployHost& h : table->hosts) {
        // hosts is complete by now, and moving the unique_ptr later does not move the strings
        // these pointers refer to.
        ExeAddrTestEntry e{h.name.c_str(), 0, (u32)h.addrs.size(), {}};
        for (size_t i = 0; i < h.addrs.size(); ++i)
            e.addrs[i] = h.addrs[i];
        table->entries.push_back(e);
    }
    // Holding the lock over both the switch and the append keeps two callers from interleaving
    // them.
    std::lock_guard<std::mutex> lock(s_appliedLock);
    ExeAddrSetTestTable(table->entries.data(), (u32)table->entries.size());
    LogMsg(1, "Deployment: %u host names answered from the settings", (u32)table->entries.size());
    Applied().push_back(std::move(table));
}

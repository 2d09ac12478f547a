/*
 * Builds twelve host names and a parallel table of test addresses; Install puts the table in force
 * and the destructor withdraws it if it was installed.
 */
#include "Tools/Sandbox/SbFileLookup.h"

#include "Base/Services/Url.h"
#include "Net/FileCli/FcDeploy.h"

CSbFileLookup::CSbFileLookup(const std::vector<u32>& hosts) {
    const FcDeploy* d = FcDeployGet();
    for (u32 i = 0; i < FC_DEPLOY_NAMES; ++i) {
        char16_t name[128];
        DnsNameBuild(d->dnsBase, d->dnsPrefix, i + 1, d->dnsInstance, 128, name, d->dnsFlags);
        m_names.push_back(name);
    }
    // A second pass, because the entries keep c_str() pointers and m_names must have stopped
    // growing first.
    for (u32 i = 0; i < FC_DEPLOY_NAMES; ++i) {
        ExeAddrTestEntry e{m_names[i].c_str(), 0, 0, {}};
        for (u32 n : hosts)
            if (n == i + 1) {
                e.count = 1;
                e.addrs[0] = 0x7F000000 + n;
            }
        m_table.push_back(e);
    }
}

void CSbFileLookup::Install() {
    ExeAddrSetTestTable(m_table.data(), (u32)m_table.size());
    m_installed = true;
}

CSbFileLookup::~CSbFileLookup() {
    if (m_installed)
        ExeAddrSetTestTable(nullptr, 0);
}

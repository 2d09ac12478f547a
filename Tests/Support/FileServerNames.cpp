/*
 * Builds the host names in number order from the current deployment settings.
 */
#include "Tests/Support/FileServerNames.h"

#include "Base/Services/Url.h"
#include "Net/FileCli/FcDeploy.h"

namespace TestSupport {

std::vector<std::u16string> FileServerNames() {
    std::vector<std::u16string> names;
    const FcDeploy* d = FcDeployGet();
    for (u32 i = 0; i < FC_DEPLOY_NAMES; ++i) {
        char16_t name[128];
        // Host numbers start at 1, so the last one is FC_DEPLOY_NAMES itself.
        DnsNameBuild(d->dnsBase, d->dnsPrefix, i + 1, d->dnsInstance, 128, name, d->dnsFlags);
        names.push_back(name);
    }
    return names;
}

}  // namespace TestSupport

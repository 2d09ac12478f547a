#include "Net/FileCli/FcDeploy.h"

#include <atomic>

#include "Base/Services/Url.h"

namespace {

const FcDeploy s_defaults = {
    {6112, 80},
    {0, 0x001000F1, 1, 0, 0},
    0,
    {},
    16384,
    DNS_BASE_GAME,
    u"File",
    1,
    0,
};

std::atomic<const FcDeploy*> s_deploy{&s_defaults};
FcDeploy s_override;

}  // namespace

const FcDeploy* FcDeployGet() {
    return s_deploy.load(std::memory_order_acquire);
}

void FcDeploySet(const FcDeploy* deploy) {
    if (!deploy) {
        s_deploy.store(&s_defaults, std::memory_order_release);
        return;
    }
    s_override = *deploy;
    s_deploy.store(&s_override, std::memory_order_release);
}

u32 FcDeployFlipPort(u32 port) {
    const FcDeploy* d = FcDeployGet();
    if (port == d->ports[0])
        return d->ports[1];
    return port == d->ports[1] ? d->ports[0] : d->ports[1];
}

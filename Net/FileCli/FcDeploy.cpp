/*
 * Supplies the file client's deployment settings. FcDeployGet returns the record last set or,
 * without one, a table record built on the first call that needs it. Both are static, so the
 * returned pointer needs no freeing.
 */
#include "Net/FileCli/FcDeploy.h"

#include <atomic>

#include "Base/Rtl/Str.h"
#include "Base/Services/Deploy.h"

namespace {

// The table's values, gathered on first use.
struct CTableDeploy {
    FcDeploy record;
    char16_t prefix[32];

    CTableDeploy() {
        record.ports[0] = (u16)DeployGetU32("file.port0");
        record.ports[1] = (u16)DeployGetU32("file.port1");
        static const char* const OPEN_WORDS[5] = {"file.openWord0", "file.openWord1", "file.openWord2",
                                                  "file.openWord3", "file.openWord4"};
        for (u32 i = 0; i < 5; ++i)
            record.openWords[i] = DeployGetU32(OPEN_WORDS[i]);
        record.helloWord = DeployGetU32("file.helloWord");
        u32 bytes = 0;
        const u8* reserved = DeployGetBytes("file.helloReserved", &bytes);
        // A missing or short value is filled up with zeros: 5 bytes given leave the last 7 at 0.
        for (u32 i = 0; i < sizeof(record.helloReserved); ++i)
            record.helloReserved[i] = reserved && i < bytes ? reserved[i] : 0;
        record.serverInitialWindow = DeployGetU32("file.serverWindow");
        record.dnsBase = DeployGetU32("file.dnsBase");
        StrFromUtf8(prefix, DeployGetText("file.dnsPrefix"), (u32)(sizeof(prefix) / sizeof(prefix[0])));
        // Points into this object, so the object must stay where it is; FromTable keeps it static.
        record.dnsPrefix = prefix;
        record.dnsInstance = DeployGetU32("file.dnsInstance");
        record.dnsFlags = DeployGetU32("file.dnsFlags");
    }
};

const FcDeploy* FromTable() {
    static CTableDeploy s_table;
    return &s_table.record;
}

std::atomic<const FcDeploy*> s_deploy{nullptr};
FcDeploy s_override;

}  // namespace

const FcDeploy* FcDeployGet() {
    const FcDeploy* deploy = s_deploy.load(std::memory_order_acquire);
    return deploy ? deploy : FromTable();
}

void FcDeploySet(const FcDeploy* deploy) {
    if (!deploy) {
        s_deploy.store(nullptr, std::memory_order_release);
        return;
    }
    // Copied before the release store, so a reader that loads the pointer sees a filled record.
    // dnsPrefix is copied as a pointer, so its text must outlive the override.
    s_override = *deploy;
    s_deploy.store(&s_override, std::memory_order_release);
}

// With ports 10 and 20: 10 gives 20, 20 gives 10, and 30 gives 20.
u32 FcDeployFlipPort(u32 port) {
    const FcDeploy* d = FcDeployGet();
    if (port == d->ports[0])
        return d->ports[1];
    return port == d->ports[1] ? d->ports[0] : d->ports[1];
}

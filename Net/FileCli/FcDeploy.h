// Deployment values of the file client: everything about the file servers that is a matter of
// where and how the game is deployed rather than of the protocol. The values are the "file.*"
// rows of the deployment table (Base/Services/Deploy), gathered into one record at first use,
// after start-up has read the table's overrides; tests and the sandbox may replace the record.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 FC_DEPLOY_PORTS = 2;
constexpr u32 FC_DEPLOY_NAMES = 12;

struct FcDeploy {
    // Ports every file server listens on; a failed attempt flips between the two, and a port
    // outside the table flips to the second one.
    u16 ports[FC_DEPLOY_PORTS];
    // The opening block's words after its leading byte 1.
    u32 openWords[5];
    // The hello word (offset 4) and bytes 16..27 that the sandbox servers send.
    u32 helloWord;
    u8 helloReserved[12];
    // The servers' send rule: at most this many unacknowledged data bytes before the first
    // window record of a connection.
    u32 serverInitialWindow;
    // Host-name rule of the twelve file-server names: DnsNameBuild's base, prefix, instance
    // (branch value) and the lookup flags.
    u32 dnsBase;
    const char16_t* dnsPrefix;
    u32 dnsInstance;
    u32 dnsFlags;
};

// The settings in force: the deployment table's, or the record last set.
const FcDeploy* FcDeployGet();
// Replaces the settings (sandbox and tests: ports of their own); null goes back to the table's.
void FcDeploySet(const FcDeploy* deploy);
// The port after a failed attempt on `port`: the other table entry, or the second entry for a
// port outside the table.
u32 FcDeployFlipPort(u32 port);

// thv-sandbox: the loopback servers for scripted runs. Listens on 127.0.0.1 with the
// authentication and game servers on the message transport (the deployment's keys) and the
// mail catcher, prints the ports, and runs until stdin closes.
//
//   thv-sandbox [--port N] [--mail-port N] [--deterministic] [--keys FILE]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Services/Deploy.h"
#include "Tools/Sandbox/SbGc.h"
#include "Tools/Sandbox/SbMsg.h"
#include "Tools/Sandbox/SbSmtp.h"

int main(int argc, char** argv) {
    DeployLoadSystemOverrides();
    u32 port = DeployGetU32("sandbox.port");
    u32 mailPort = 0;
    bool deterministic = false;
    std::string keysPath = SbKeysDefaultPath();
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--port") && i + 1 < argc)
            port = (u32)strtoul(argv[++i], nullptr, 0);
        else if (!strcmp(argv[i], "--mail-port") && i + 1 < argc)
            mailPort = (u32)strtoul(argv[++i], nullptr, 0);
        else if (!strcmp(argv[i], "--keys") && i + 1 < argc)
            keysPath = argv[++i];
        else if (!strcmp(argv[i], "--deterministic"))
            deterministic = true;
        else {
            fprintf(stderr, "usage: %s [--port N] [--mail-port N] [--deterministic] [--keys FILE]\n", argv[0]);
            return 2;
        }
    }
    if (port > 0xFFFF || mailPort > 0xFFFF) {
        fprintf(stderr, "port out of range\n");
        return 2;
    }
    static SbKeys keys;
    if (!SbKeysLoad(keysPath.c_str(), &keys)) {
        fprintf(stderr, "cannot read the keys file %s\n", keysPath.c_str());
        return 1;
    }
    CSbGcServer transport(keysPath);
    SbGcScript gcScript;
    gcScript.deterministic = deterministic;
    for (u32 k = 0; k < 20; ++k)
        gcScript.sessionKey[k] = (u8)(k + 1);
    transport.SetScript(gcScript);
    if (!transport.Start((u16)port)) {
        fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    static std::mutex s_mailLock;
    static SbSmtpRecord s_mailRecord;
    CSbServer mail;
    SbSmtpScript script;
    if (!mail.Start((u16)mailPort, [&] { return std::make_unique<CSbSmtpConn>(script, &s_mailRecord, &s_mailLock); })) {
        fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", mailPort);
        return 1;
    }
    printf("transport 127.0.0.1:%u\nmail 127.0.0.1:%u\n", transport.Port(), mail.Port());
    fflush(stdout);
    char line[256];
    while (fgets(line, sizeof(line), stdin)) {
    }
    transport.Stop();
    mail.Stop();
    return 0;
}

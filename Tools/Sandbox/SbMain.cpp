// thv-sandbox: the loopback servers for scripted runs. Listens on 127.0.0.1 with the
// authentication and game servers on the message transport (the deployment's keys), the account
// portal (the "portal.port" setting, 6600) and the mail catcher, and with --files on file
// servers serving a generated content set; prints the ports, and runs until stdin closes. The
// portal knows the account "player@thornvale.example" with the password "sandbox" and one game
// account; the authentication server logs it in with one character.
//
//   thv-sandbox [--port N] [--mail-port N] [--portal-port N] [--deterministic] [--keys FILE] [--game-script FILE]
//               [--world NAME] [--accounts FILE] [--store FILE] [--road PROGRAM [--portal-library PATH] [--road-map NAME]
//               [--road-game-master] [--road-privileged] [--road-script FILE] [--road-content DIR]]
//               [--files N|manifest0 [--files-only] [--file-seed N] [--file-bytes MIN,MAX] [--file-spread]
//                [--file-older-every N] [--file-hosts A,B,...] [--file-ports P0,P1] [--http N]]
//
// --files manifest0 serves a file for each id of the start-up manifest, in its order.
// File servers listen on 127.0.0.A, 127.0.0.B ... (default 1), each on both ports (default:
// the deployment's, 0 = free ones, the same pair on every address); they print
// "files P0 P1". With --http, 127.0.0.1:N (0 = a free port) serves the same compressed streams
// over HTTP/1.1 ("GET /<fileId>") and prints "http P". Lines on stdin control the file servers:
//   kill A   the server 127.0.0.A stops (connections dropped, further ones refused)
//   busy     prints "busy A" for the server sending a file now (0 when none)
//   stats    prints "stats requested R again G started S deltas D completed C twice T
//            cancels K": totals over every server, G and T the files requested and completed
//            more than once
//   refuse A N   the server 127.0.0.A refuses connections (N = 1) or takes them again (N = 0);
//                prints "refuse A N"
//   crc A F N    the server 127.0.0.A sends file F's CRC wrong the next N times; prints "crc A F N"
//   file F   prints "file F" and " A:R:S:C" for each server that was asked for file F: the
//            times it was requested, started and sent whole there
//   counts   prints "counts" and " F:R:S:C" for every file asked for: the same, over every server
// and, beside the file servers, for the authentication and game servers:
//   heard C I    prints "heard C I N": the requests of id I received on channel C (3
//                authentication, 0 game) so far
//   last C I     prints "last C I B": B the bytes of the last request of id I on channel C as
//                the server decoded it (its id, then the fields), in hexadecimal; "-" for none
//   data E       prints "data E B": B the block the account of e-mail E last uploaded (its
//                preferences), in hexadecimal; "-" for none
//   cine         with --road: plays Tools/Sandbox/Road/Cinematic.txt (a cut scene) on every
//                game session; prints "cine N", N the sessions reached
//
// --game-script FILE plays the game-session script (Tools/Sandbox/SbGameScript.h) on every game
// session once it is keyed, and answers requests as its "on" lines say; a script with a fault is
// refused with its line, and the sandbox does not start.
//
// --world NAME plays a built-in world of agents (Tools/Sandbox/SbGcWorld.h; "wander": 40
// colliding agents wandering) on every game session once it is keyed, on the wall clock; an
// unknown name is refused, and the sandbox does not start.
//
// --accounts FILE adds the scripted accounts of the file (Tools/Sandbox/SbAccountsFile.h) to the
// portal and the authentication server beside the road account; a file with a fault is refused
// with its line, and the sandbox does not start.
//
// --store FILE scripts the store's answers per account (Tools/Sandbox/SbStoreScript.h); a file
// with a fault is refused with its line, and the sandbox does not start. With --road the road
// account's store is the built-in road script unless the file names that account.
//
// --road PROGRAM [--portal-library PATH] serves the start-up road (Tools/Sandbox/SbRoad.h):
// the authentication server on the deployment's "port.client", the portal on "portal.port",
// file servers on the deployment's ports at the host table's addresses of the file-server
// names, serving the three manifests' files with PROGRAM published as the program file and the portal
// library; it prints "road program 0xID table 0xID files N" once the store is built. The road
// goes on into its world (Tools/ContentBuilder/CbRoadWorld.h): a travel is answered with the
// map of --road-map (outpost, the default, game, or kind5) on the authentication server's address, and
// every game session plays the arrival there (Tools/Sandbox/SbRoadArrival.h) unless
// --game-script gives another script; --road-script FILE adds a game script of its own to the
// arrival (Tools/Sandbox/Road/Vendor.txt: a merchant's window). A travel of the creation kind
// opens character creation's instance instead (Tools/Sandbox/SbCreate.h), whose new characters
// join the account. District counts answer three districts of language 0 and one of language 2.
// --road-content DIR keeps the road's built content in DIR and serves it from there at the next
// start with the same inputs (Tools/Sandbox/SbRoadContent.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Services/Deploy.h"
#include "Kx/Const/ConstManifest.h"
#include "Net/FileCli/FcDeploy.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/ContentBuilder/CbSign.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/Sandbox/SbAccountsFile.h"
#include "Tools/Sandbox/SbStoreScript.h"
#include "Tools/Sandbox/SbCharList.h"
#include "Tools/Sandbox/SbCreate.h"
#include "Tools/Sandbox/SbFileServer.h"
#include "Tools/Sandbox/SbHttp.h"
#include "Tools/Sandbox/SbGc.h"
#include "Tools/Sandbox/SbMsg.h"
#include "Tools/Sandbox/SbLogin.h"
#include "Tools/Sandbox/SbPortal.h"
#include "Tools/Sandbox/SbRoad.h"
#include "Tools/Sandbox/SbRoadArrival.h"
#include "Tools/Sandbox/SbRoadContent.h"
#include "Tools/Sandbox/SbSmtp.h"

namespace {

// The player's flags of the arrival (message 0x16d), their privileged player's bit (the map
// window's position requests) and their game master's.
constexpr u32 ROAD_PLAYER_FLAGS = 0x16d, ROAD_FLAG_PRIVILEGED = 0x2, ROAD_FLAG_GAME_MASTER = 0x4;

std::vector<u32> ParseList(const char* text) {
    std::vector<u32> values;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        values.push_back((u32)strtoul(p, &end, 0));
        if (end == p)
            break;
        p = *end == ',' ? end + 1 : end;
    }
    return values;
}

// The counters of every server added up.
SbFileCounters Totals(CSbFileServers* servers) {
    SbFileCounters total;
    servers->ForEach([&](u32, SbFileControls*, SbFileCounters* c) {
        for (auto m : {&SbFileCounters::requested, &SbFileCounters::started, &SbFileCounters::deltas,
                        &SbFileCounters::completed})
            for (auto& [f, n] : c->*m)
                (total.*m)[f] += n;
        total.cancels += c->cancels;
    });
    return total;
}

// Answers one control line of the file servers.
void FileCommand(CSbFileServers* servers, const char* line) {
    char word[16] = {};
    u32 arg = 0, arg2 = 0, arg3 = 0;
    if (sscanf(line, "%15s %u %u %u", word, &arg, &arg2, &arg3) < 1)
        return;
    // Appends " K:R:S:C" for file f of the counters (K the server or the file).
    auto counts = [](std::string* out, u32 key, SbFileCounters* c, u32 f) {
        char item[64];
        snprintf(item, sizeof(item), " %u:%u:%u:%u", key, c->requested[f], c->started[f], c->completed[f]);
        *out += item;
    };
    if (!strcmp(word, "refuse")) {
        servers->With(0x7F000000 | (arg & 0xFF), [&](SbFileControls* c, SbFileCounters*) { c->refuse = arg2 != 0; });
        printf("refuse %u %u\n", arg, arg2);
    } else if (!strcmp(word, "crc")) {
        servers->With(0x7F000000 | (arg & 0xFF), [&](SbFileControls* c, SbFileCounters*) { c->corruptCrc[arg2] = arg3; });
        printf("crc %u %u %u\n", arg, arg2, arg3);
    } else if (!strcmp(word, "file")) {
        char head[32];
        snprintf(head, sizeof(head), "file %u", arg);
        std::string out = head;
        servers->ForEach([&](u32 host, SbFileControls*, SbFileCounters* c) {
            if (c->requested.count(arg))
                counts(&out, host & 0xFF, c, arg);
        });
        printf("%s\n", out.c_str());
    } else if (!strcmp(word, "counts")) {
        SbFileCounters total = Totals(servers);
        std::string out = "counts";
        for (auto& [f, n] : total.requested)
            counts(&out, f, &total, f);
        printf("%s\n", out.c_str());
    } else if (!strcmp(word, "kill")) {
        servers->Kill(0x7F000000 | (arg & 0xFF));
        printf("killed %u\n", arg);
    } else if (!strcmp(word, "busy")) {
        printf("busy %u\n", servers->Busy() & 0xFF);
    } else if (!strcmp(word, "stats")) {
        SbFileCounters total = Totals(servers);
        u32 req = 0, again = 0, started = 0, deltas = 0, done = 0, twice = 0;
        for (auto& [f, n] : total.requested) {
            req += n;
            again += n > 1;
        }
        for (auto& [f, n] : total.completed) {
            done += n;
            twice += n > 1;
        }
        for (auto& [f, n] : total.started)
            started += n;
        for (auto& [f, n] : total.deltas)
            deltas += n;
        printf("stats requested %u again %u started %u deltas %u completed %u twice %u cancels %u\n", req, again,
               started, deltas, done, twice, total.cancels);
    } else {
        printf("unknown %s\n", word);
    }
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    DeployLoadSystemOverrides();
    u32 port = DeployGetU32("sandbox.port");
    u32 mailPort = 0;
    u32 portalPort = DeployGetU32("portal.port");
    bool deterministic = false;
    std::string keysPath = SbKeysDefaultPath();
    std::string gameScriptPath;
    std::string worldName;
    std::string accountsPath;
    std::string storePath;
    bool files = false, filesOnly = false;
    CbFileSetParams fileParams;
    std::vector<u32> fileHosts = {1};
    std::vector<u32> filePorts = {FcDeployGet()->ports[0], FcDeployGet()->ports[1]};
    i32 httpPort = -1;
    SbRoadParams road;
    const CbRoadMap* roadMap = &CB_ROAD_MAPS[0];
    bool roadGameMaster = false, roadPrivileged = false;
    std::string roadScriptPath;
    std::string roadContentFolder;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--port") && i + 1 < argc)
            port = (u32)strtoul(argv[++i], nullptr, 0);
        else if (!strcmp(argv[i], "--mail-port") && i + 1 < argc)
            mailPort = (u32)strtoul(argv[++i], nullptr, 0);
        else if (!strcmp(argv[i], "--portal-port") && i + 1 < argc)
            portalPort = (u32)strtoul(argv[++i], nullptr, 0);
        else if (!strcmp(argv[i], "--keys") && i + 1 < argc)
            keysPath = argv[++i];
        else if (!strcmp(argv[i], "--deterministic"))
            deterministic = true;
        else if (!strcmp(argv[i], "--files") && i + 1 < argc) {
            files = true;
            if (!strcmp(argv[++i], "manifest0")) {
                // The files of the start-up manifest, under its ids.
                const u32* ids;
                u32 count;
                ConstManifestGet(0, &ids, &count);
                fileParams.bases.assign(ids, ids + count);
                fileParams.named = CbStartFiles();
            } else {
                fileParams.count = (u32)strtoul(argv[i], nullptr, 0);
            }
        } else if (!strcmp(argv[i], "--files-only"))
            filesOnly = true;
        else if (!strcmp(argv[i], "--file-seed") && i + 1 < argc)
            fileParams.seed = (u32)strtoul(argv[++i], nullptr, 0);
        else if (!strcmp(argv[i], "--file-bytes") && i + 1 < argc) {
            std::vector<u32> range = ParseList(argv[++i]);
            if (range.size() == 2) {
                fileParams.minBytes = range[0];
                fileParams.maxBytes = range[1];
            }
        } else if (!strcmp(argv[i], "--file-spread"))
            fileParams.spread = true;
        else if (!strcmp(argv[i], "--file-older-every") && i + 1 < argc)
            fileParams.olderEvery = (u32)strtoul(argv[++i], nullptr, 0);
        else if (!strcmp(argv[i], "--file-hosts") && i + 1 < argc)
            fileHosts = ParseList(argv[++i]);
        else if (!strcmp(argv[i], "--file-ports") && i + 1 < argc)
            filePorts = ParseList(argv[++i]);
        else if (!strcmp(argv[i], "--http") && i + 1 < argc)
            httpPort = (i32)strtoul(argv[++i], nullptr, 0);
        else if (!strcmp(argv[i], "--game-script") && i + 1 < argc)
            gameScriptPath = argv[++i];
        else if (!strcmp(argv[i], "--world") && i + 1 < argc)
            worldName = argv[++i];
        else if (!strcmp(argv[i], "--accounts") && i + 1 < argc)
            accountsPath = argv[++i];
        else if (!strcmp(argv[i], "--store") && i + 1 < argc)
            storePath = argv[++i];
        else if (!strcmp(argv[i], "--road") && i + 1 < argc)
            road.programPath = argv[++i];
        else if (!strcmp(argv[i], "--portal-library") && i + 1 < argc)
            road.portalPath = argv[++i];
        else if (!strcmp(argv[i], "--road-map") && i + 1 < argc) {
            roadMap = CbRoadMapFind(argv[++i]);
            if (!roadMap) {
                fprintf(stderr, "the road world has no map named %s\n", argv[i]);
                return 2;
            }
        } else if (!strcmp(argv[i], "--road-game-master")) {
            roadGameMaster = true;
        } else if (!strcmp(argv[i], "--road-privileged")) {
            roadPrivileged = true;
        } else if (!strcmp(argv[i], "--road-script") && i + 1 < argc) {
            roadScriptPath = argv[++i];
        } else if (!strcmp(argv[i], "--road-content") && i + 1 < argc) {
            roadContentFolder = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: %s [--port N] [--mail-port N] [--portal-port N] [--deterministic] [--keys FILE] "
                    "[--files N|manifest0 [--files-only] [--file-seed N] [--file-bytes MIN,MAX] [--file-spread] "
                    "[--file-older-every N] [--file-hosts A,B,...] [--file-ports P0,P1] [--http N]] "
                    "[--game-script FILE] [--world NAME] [--accounts FILE] [--store FILE] [--road PROGRAM [--portal-library PATH] "
                    "[--road-map NAME] [--road-game-master] [--road-privileged] [--road-script FILE] [--road-content DIR]]\n",
                    argv[0]);
            return 2;
        }
    }
    if (port > 0xFFFF || mailPort > 0xFFFF || portalPort > 0xFFFF || httpPort > 0xFFFF || filePorts.size() != 2 ||
        filePorts[0] > 0xFFFF || filePorts[1] > 0xFFFF) {
        fprintf(stderr, "port out of range\n");
        return 2;
    }
    const bool roadMode = !road.programPath.empty();
    if (roadMode) {
        files = true;
        port = DeployGetU32("port.client");
        fileHosts = SbRoadFileHosts();
        road.minBytes = fileParams.minBytes;
        road.maxBytes = fileParams.maxBytes;
        if (fileHosts.empty() || filesOnly) {
            fprintf(stderr, "road: the host table (%s) gives no file-server name a loopback address\n",
                    DEPLOY_HOSTS_NAME);
            return 2;
        }
    }
    if (files && (fileHosts.empty() || fileParams.minBytes > fileParams.maxBytes)) {
        fprintf(stderr, "bad file-server options\n");
        return 2;
    }
    if (!roadMode)
        for (u32& h : fileHosts)
            h = 0x7F000000 | (h & 0xFF);
    // The file servers serve the builder's set for these parameters; the client side builds the
    // same set to compare.
    static CbFileStore s_store;
    static CSbFileServers s_files(&s_store);
    SbRoadContent content;
    if (roadMode) {
        if (!roadContentFolder.empty() ? !SbRoadContentGet(roadContentFolder, road, &content)
                                       : !SbRoadContentBuild(road, &content))
            return 1;
        s_store = std::move(content.store);
    } else if (files) {
        CbFileSet set;
        CbBuildFileSet(fileParams, &set);
        CbBuildStore(set, &s_store);
        content.programFileId = set.programFileId;
        content.tableFileId = set.tableFileId;
        content.fileCount = (u32)set.files.size();
    }
    if (files) {
        SbFileControls controls;
        controls.dependencyTableFileId = content.tableFileId;
        controls.programFileId = content.programFileId;
        if (!s_files.Start(fileHosts, (u16)filePorts[0], (u16)filePorts[1], controls)) {
            fprintf(stderr, "cannot listen for the file servers\n");
            return 1;
        }
        printf("files %u %u\n", s_files.Port(0), s_files.Port(1));
        if (roadMode)
            printf("road program %#x table %#x files %u\n", content.programFileId, content.tableFileId,
                   content.fileCount);
        fflush(stdout);
    }
    static CSbServer s_http;
    if (files && httpPort >= 0) {
        s_http.SetTranscripts(false);
        if (!s_http.Start((u16)httpPort, [] { return std::make_unique<CSbHttpConn>(&s_store); })) {
            fprintf(stderr, "cannot listen for HTTP on 127.0.0.1:%d\n", httpPort);
            return 1;
        }
        printf("http %u\n", s_http.Port());
        fflush(stdout);
    }
    char line[256];
    if (filesOnly) {
        while (fgets(line, sizeof(line), stdin))
            FileCommand(&s_files, line);
        s_files.Stop();
        s_http.Stop();
        return 0;
    }
    std::vector<SbScriptedAccount> scripted;
    if (!accountsPath.empty()) {
        std::string fault;
        if (!SbAccountsLoad(accountsPath.c_str(), &scripted, &fault)) {
            fprintf(stderr, "accounts %s: %s\n", accountsPath.c_str(), fault.c_str());
            return 2;
        }
    }
    std::vector<SbStoreAccountScript> storeScripts;
    if (!storePath.empty()) {
        std::string fault;
        if (!SbStoreScriptLoad(storePath.c_str(), &storeScripts, &fault)) {
            fprintf(stderr, "store %s: %s\n", storePath.c_str(), fault.c_str());
            return 2;
        }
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
    if (roadMode) {
        // A travel goes to the road world's map, whose game server is this one.
        gcScript.gameAddress = SbCharListGameServer((u16)port);
        gcScript.travelGameType = roadMap->gameType;
        gcScript.travelMapId = roadMap->mapId;
        // The road's district counts: three districts of language 0 and one of language 2.
        gcScript.districts = {{0, 3}, {2, 1}};
    }
    transport.SetScript(gcScript);
    if (roadMode)
        transport.Store().SetAccountScript(SB_ROAD_EMAIL, SbStoreRoadScript());
    for (const SbStoreAccountScript& account : storeScripts)
        transport.Store().SetAccountScript(account.email, account.script);
    // The game sessions' script as set (the cut scene of "cine" is played beside it).
    SbGameScript sessionScript;
    if (roadMode && gameScriptPath.empty()) {
        SbGameScript arrival;
        std::string fault;
        if (!SbRoadArrivalLoad(*roadMap, &arrival, &fault)) {
            fprintf(stderr, "road arrival: %s\n", fault.c_str());
            return 2;
        }
        for (SbGameMsg& msg : arrival.messages)
            if (msg.id == ROAD_PLAYER_FLAGS && !msg.fields.empty())
                msg.fields[0].value |= (roadGameMaster ? ROAD_FLAG_GAME_MASTER : 0) | (roadPrivileged ? ROAD_FLAG_PRIVILEGED : 0);
        // A test's own script plays after the arrival: its messages once the arrival's are sent,
        // its answers after the arrival's to the same request.
        if (!roadScriptPath.empty()) {
            SbGameScript extra;
            if (!SbGameScriptLoad(roadScriptPath.c_str(), &extra, &fault)) {
                fprintf(stderr, "road script %s: %s\n", roadScriptPath.c_str(), fault.c_str());
                return 2;
            }
            arrival.messages.insert(arrival.messages.end(), extra.messages.begin(), extra.messages.end());
            arrival.answers.insert(arrival.answers.end(), extra.answers.begin(), extra.answers.end());
        }
        transport.SetGameScript(arrival, true);
        sessionScript = arrival;
    }
    if (!gameScriptPath.empty()) {
        SbGameScript game;
        std::string fault;
        if (!SbGameScriptLoad(gameScriptPath.c_str(), &game, &fault)) {
            fprintf(stderr, "game script %s: %s\n", gameScriptPath.c_str(), fault.c_str());
            return 2;
        }
        transport.SetGameScript(game, true);
        sessionScript = game;
    }
    if (!worldName.empty()) {
        SbGcWorldScript world;
        if (!SbGcWorldBuiltIn(worldName, &world)) {
            fprintf(stderr, "no built-in world is named %s\n", worldName.c_str());
            return 2;
        }
        transport.SetWorld(&world, true);
    }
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
    static CSbPortal portal;
    portal.SetAccount(SB_ROAD_EMAIL, SB_ROAD_PASSWORD, SbPortalOutcome());
    for (const SbScriptedAccount& a : scripted)
        portal.SetAccount(a.email, a.password, a.portal);
    if (!portal.Start((u16)portalPort)) {
        fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", portalPort);
        return 1;
    }
    // The authentication server logs the portal's account in with one character.
    CSbLogin login(&transport, &portal);
    // On the road a travel of the creation kind opens character creation's instance, whose new
    // characters join the account.
    CSbCreate create(&transport, &login);
    if (roadMode) {
        SbGameScript createScript;
        std::string fault;
        const std::string createPath = CbSourcePath("Tools/Sandbox/Road/Create.txt");
        if (!SbGameScriptLoad(createPath.c_str(), &createScript, &fault)) {
            fprintf(stderr, "%s: %s\n", createPath.c_str(), fault.c_str());
            return 2;
        }
        transport.SetCreateScript(createScript);
    }
    login.SetAccount(SB_ROAD_EMAIL, SbRoadLoginAccount());
    for (const SbScriptedAccount& a : scripted)
        login.SetAccount(a.email, a.login);
    if (!scripted.empty())
        printf("accounts %zu\n", scripted.size());
    SbAccountsWipe(&scripted);
    printf("transport 127.0.0.1:%u\nmail 127.0.0.1:%u\nportal 127.0.0.1:%u\n", transport.Port(), mail.Port(),
           portal.Port());
    fflush(stdout);
    while (fgets(line, sizeof(line), stdin)) {
        u32 channel = 0, id = 0;
        if (sscanf(line, "heard %u %u", &channel, &id) == 2) {
            printf("heard %u %u %u\n", channel, id, transport.Count(channel, id));
            fflush(stdout);
        } else if (sscanf(line, "last %u %u", &channel, &id) == 2) {
            std::string bytes;
            for (const SbGcRequest& r : transport.Requests())
                if (r.channel == channel && r.id == id)
                    bytes = r.msg;
            printf("last %u %u ", channel, id);
            for (const char b : bytes)
                printf("%02x", (u8)b);
            printf("%s\n", bytes.empty() ? "-" : "");
            fflush(stdout);
        } else if (char email[128]; sscanf(line, "data %127s", email) == 1) {
            const std::string block = login.AccountData(email);
            printf("data %s ", email);
            for (const char b : block)
                printf("%02x", (u8)b);
            printf("%s\n", block.empty() ? "-" : "");
            fflush(stdout);
        } else if (roadMode && strcmp(line, "cine\n") == 0) {
            // The road's cut scene on every game session.
            SbGameScript cine;
            std::string fault;
            const std::string cinePath = CbSourcePath("Tools/Sandbox/Road/Cinematic.txt");
            if (!SbGameScriptLoad(cinePath.c_str(), &cine, &fault)) {
                printf("cine %s: %s\n", cinePath.c_str(), fault.c_str());
            } else {
                // The sessions keep the answers of their own script, and sessions keyed later
                // play that script, not the cut scene.
                cine.answers = sessionScript.answers;
                transport.SetGameScript(cine, false);
                printf("cine %u\n", transport.PlayGameScript());
                transport.SetGameScript(sessionScript, true);
            }
            fflush(stdout);
        } else if (files) {
            FileCommand(&s_files, line);
        }
    }
    transport.Stop();
    mail.Stop();
    portal.Stop();
    s_files.Stop();
    s_http.Stop();
    return 0;
}

/*
 * Assembles the content set served at start-up and finds the loopback addresses to serve it on.
 * SbRoadBuildSet generates the manifest files, prepares the program image and the optional portal
 * library, puts them into the set and finally rebuilds the dependency table. SbRoadFileHosts
 * builds each file-server name from the deployment settings and looks it up in the host table. The
 * two share no state.
 */
#include "Tools/Sandbox/SbRoad.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Base/Rtl/Array.h"
#include "Base/Services/Deploy.h"
#include "Base/Services/Url.h"
#include "Kx/Const/ConstManifest.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcDeploy.h"
#include "Net/FileCli/FcProto.h"
#include "Platform/Portal/Portal.h"
#include "Tools/ContentBuilder/CbExeId.h"
#include "Tools/ContentBuilder/CbPortal.h"
#include "Tools/ContentBuilder/CbSign.h"
#include "Tools/ContentBuilder/CbSound.h"
#include "Tools/ContentBuilder/CbStartFiles.h"

namespace {

// Each UTF-16 unit outside ASCII becomes one '?', so a surrogate pair gives two. The result serves
// for comparing and printing host names.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? (char)c : '?';
    return out;
}

extern "C" char** environ;

// A build with full debug information can outgrow the largest file the file protocol carries.
// Its copy without debug sections runs the same: the road serves that copy instead.
bool ReadStrippedImage(const std::string& path, TArray<u8>* image) {
    const char* tmp = getenv("TMPDIR");
    std::string out = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/thv-road-image.XXXXXX";
    // mkstemp writes the unique name over the X's in `out`, so `out` names the real file
    // afterwards. The descriptor is not needed, as objcopy opens the file by path.
    const int fd = mkstemp(out.data());
    if (fd < 0)
        return false;
    close(fd);
    const char* argv[] = {"objcopy", "--strip-debug", path.c_str(), out.c_str(), nullptr};
    pid_t pid;
    // Starts as a failure, so a spawn that never ran objcopy is not taken for success.
    int status = -1;
    if (posix_spawnp(&pid, "objcopy", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(pid, &status, 0);
    const bool ok = status == 0 && CbReadImage(out.c_str(), image);
    unlink(out.c_str());
    return ok;
}

}  // namespace

bool SbRoadBuildSet(const SbRoadParams& params, CbFileSet* set) {
    // The files of the three manifests, the start-up manifest's first.
    CbFileSetParams generated;
    generated.minBytes = params.minBytes;
    generated.maxBytes = params.maxBytes;
    generated.maps = true;    // the client bloats the maps it downloads
    generated.models = true;  // and expands the packed models
    // Start-up files go in first; a sound file with the same id replaces one of them.
    generated.named = CbStartFiles();
    // The sound scripts and streams that the maps name.
    for (auto& [id, data] : CbSoundRoadFiles())
        generated.named[id] = data;
    std::vector<u32> manifests[CONST_MANIFESTS];
    for (u32 m = 0; m < CONST_MANIFESTS; ++m) {
        const u32* ids;
        u32 count;
        ConstManifestGet(m, &ids, &count);
        manifests[m].assign(ids, ids + count);
        generated.bases.insert(generated.bases.end(), ids, ids + count);
    }
    CbBuildFileSet(generated, set);
    // Manifest 0 has no field filled here; its ids reach the set through `bases`, where they come
    // first.
    set->manifest1 = manifests[1];
    set->manifest2 = manifests[2];

    TArray<u8> image;
    if (!CbReadImage(params.programPath.c_str(), &image)) {
        fprintf(stderr, "road: cannot read the program image %s\n", params.programPath.c_str());
        return false;
    }
    // The limit is tested again below because the stripped copy can still be too large. Stripping
    // has to precede publishing, since it reads the program file afresh and would discard the
    // marker and signature.
    if (image.Count() > FC_FILE_SIZE_MAX && !ReadStrippedImage(params.programPath, &image)) {
        fprintf(stderr, "road: cannot strip the debug sections of %s\n", params.programPath.c_str());
        return false;
    }
    if (image.Count() > FC_FILE_SIZE_MAX) {
        fprintf(stderr, "road: the program image %s is %u bytes, more than the largest file the file servers send (%u)\n",
                params.programPath.c_str(), image.Count(), FC_FILE_SIZE_MAX);
        return false;
    }
    // Works on `image` in place and needs the program's file id, so it runs after the set is built
    // and before the bytes are copied into it.
    if (!CbPublishProgramImage(&image, set->programFileId)) {
        fprintf(stderr, "road: cannot publish %s (no single build marker, or no key)\n", params.programPath.c_str());
        return false;
    }
    // Stays empty when no portal path is given, and then nothing is added to the set below.
    std::string portal;
    if (!params.portalPath.empty() && !CbPortalImage(params.portalPath.c_str(), &portal)) {
        fprintf(stderr, "road: cannot read or sign the portal library %s\n", params.portalPath.c_str());
        return false;
    }
    // The program image is served stored: compressing tens of megabytes of machine code held
    // the sandbox's start for well over a minute in the sanitizer builds, and loopback costs
    // nothing to send it whole.
    for (CbFile& f : set->files)
        if (f.baseId == FC_BASE_PROGRAM) {
            f.data.assign((const char*)image.Ptr(), image.Count());
            set->storedIds.insert(f.fileId);
        }
    if (!portal.empty())
        CbPortalAddToSet(set, portal);
    // Must come last: the table is computed from the whole set, so one built earlier would miss
    // the portal library and the real program image.
    for (CbFile& f : set->files)
        if (f.baseId == FC_BASE_DEPENDENCY_TABLE)
            f.data = CbBuildTable(*set);
    return true;
}

std::vector<u32> SbRoadFileHosts() {
    std::vector<DeployHost> hosts;
    DeployParseHosts(DeployGetText(DEPLOY_HOSTS_NAME), &hosts);
    const FcDeploy* deploy = FcDeployGet();
    std::vector<u32> addrs;
    // Names are numbered from 1 up to and including FC_DEPLOY_NAMES.
    for (u32 n = 1; n <= FC_DEPLOY_NAMES; ++n) {
        char16_t name[128];
        DnsNameBuild(deploy->dnsBase, deploy->dnsPrefix, n, deploy->dnsInstance, 128, name, deploy->dnsFlags);
        const std::string wanted = Narrow(name);
        for (const DeployHost& h : hosts) {
            // Host names compare without regard to case.
            if (strcasecmp(Narrow(h.name).c_str(), wanted.c_str()))
                continue;
            for (u32 a : h.addrs) {
                if ((a >> 24) != 127) {
                    fprintf(stderr, "road: %s is not on loopback; its server is not started\n", wanted.c_str());
                    continue;
                }
                // Several names may share an address. It is listed once, at its first appearance,
                // so that no two servers are asked for on the same address.
                bool known = false;
                for (u32 have : addrs)
                    known = known || have == a;
                if (!known)
                    addrs.push_back(a);
            }
        }
    }
    return addrs;
}

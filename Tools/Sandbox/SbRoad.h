// The start-up road served on loopback (thv-sandbox --road): the content set of the update at
// start, with a freshly built program published as the program file and the signed portal
// library, served by file servers at the addresses the deployment's host table gives the
// file-server names.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Tools/ContentBuilder/CbFileSet.h"

struct SbRoadParams {
    std::string programPath;  // the program image to publish
    std::string portalPath;   // the portal library; empty: none is served
    u32 minBytes = 100;       // sizes of the generated content files
    u32 maxBytes = 16384;
};

// The generated set of the three manifests (their ids in order, manifest 0's first), the
// program image published (build
// marker and signature) as the set's program file, the portal library signed as its file, and
// the dependency table over all of them. A program image larger than the largest file the file
// servers send is published without its debug sections. False, said on stderr, when an image
// cannot be read, marked or signed, or is still too large.
bool SbRoadBuildSet(const SbRoadParams& params, CbFileSet* set);

// The distinct loopback addresses (host order) that the host table gives the twelve
// file-server names, in name order; names it does not hold are skipped, and an address
// outside 127/8 is skipped with a warning on stderr.
std::vector<u32> SbRoadFileHosts();

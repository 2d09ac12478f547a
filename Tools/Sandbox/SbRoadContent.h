// The road's content kept in a folder between sandbox starts (thv-sandbox --road-content DIR):
// building it (generating thousands of files, compressing them, stripping and signing the
// program) is most of a road sandbox's start, and every start with the same inputs builds the
// same bytes. The folder holds one build, named by a key of everything it is built from; a start
// whose key differs builds again and replaces it, so a build is never served for other inputs.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/Sandbox/SbRoad.h"

// What the road's file servers serve and what the sandbox says of the set.
struct SbRoadContent {
    u32 programFileId = 0;
    u32 tableFileId = 0;
    u32 fileCount = 0;
    CbFileStore store;
};

// The key of the road's content for the parameters as the builder program (the sandbox's image)
// builds it: that program, the program image, the portal library and the publisher key file, each
// by path, device, inode, size and time of last change (a rebuilt file is a new one), and the
// sizes of the generated files. Empty when one of the files cannot be looked at.
std::string SbRoadContentKey(const std::string& builderPath, const SbRoadParams& params);

// The content's bytes as the folder keeps them, under the key (little-endian: the magic, the
// version, the key, the set's numbers, then each served file's number, sizes, CRC, whole stream
// and delta streams).
std::string SbRoadContentWrite(const std::string& key, const SbRoadContent& content);
// The content from such bytes; false (the content untouched) when they are not a whole kept
// build of this key.
bool SbRoadContentRead(const std::string& bytes, const std::string& key, SbRoadContent* content);

// The road's content for the parameters, built (SbRoadBuildSet, CbBuildStore); false, said on
// stderr, when it cannot be.
bool SbRoadContentBuild(const SbRoadParams& params, SbRoadContent* content);

// The road's content for the parameters: read from the folder when it holds the build of their
// key, otherwise built and kept there. Starts at once take turns
// (a lock file in the folder), so one builds and the others read. False, said on stderr, when the
// content cannot be built; a folder that cannot be written only costs the next start a build.
bool SbRoadContentGet(const std::string& folder, const SbRoadParams& params, SbRoadContent* content);

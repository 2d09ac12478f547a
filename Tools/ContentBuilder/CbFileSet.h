// A generated content set for the file servers and the client: files of every kind in two
// versions for some bases, shared dependencies, the dependency table and the program file; the
// servers' store of whole and delta streams; the starting archive with the older versions and
// the client's profile; and the two manifests.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

class FileMgrArchive;

struct CbFile {
    u32 fileId;
    u32 baseId;
    std::string data;
    std::vector<u32> deps;  // base numbers
};

struct CbFileSet {
    std::vector<CbFile> files;  // current versions, the table and the program among them
    std::vector<CbFile> older;  // previous versions of some bases (lower file numbers)
    u32 tableFileId = 0;
    u32 programFileId = 0;
    // Files served as they are, without compressing: the client takes a stream as long as the
    // file as stored data.
    std::set<u32> storedIds;
    std::vector<u32> manifest1;  // base numbers
    std::vector<u32> manifest2;
};

// What a file server holds of one file: the compressed whole stream and delta streams against
// older versions, with the sizes and CRC the start-of-file record carries.
struct CbServedFile {
    u32 fileId = 0;
    u32 outputBytes = 0;
    u32 crc = 0;
    std::string whole;
    std::map<u32, std::string> deltas;  // by older file number
};
using CbFileStore = std::map<u32, CbServedFile>;

struct CbFileSetParams {
    u32 seed = 1;
    u32 count = 200;  // content files besides the table and the program
    u32 minBytes = 100;
    u32 maxBytes = 16384;
    u32 olderEvery = 5;  // every n-th base also has an older version
    // Sizes spread evenly on a log scale between the bounds (most files small, a few large)
    // rather than evenly.
    bool spread = false;
    // The base numbers of the files in order (count is then their number); empty: count
    // consecutive bases from 0x10000, dealt alternately to the two manifests.
    std::vector<u32> bases;
    // Files of the map kind are whole builder maps (CbMapBuild, keyed to their file number),
    // which the client can parse and bloat, rather than content after the map head.
    bool maps = false;
    // Files of the two model kinds are whole packed sample models (a prop or a cape; the
    // user-interface model), which the client expands, rather than content after the head.
    bool models = false;
    // Bases whose content is given (the start files of manifest 0's head): their bytes replace
    // the generated ones, and they have no older version.
    std::map<u32, std::string> named;
};

void CbBuildFileSet(const CbFileSetParams& params, CbFileSet* set);
// The dependency table's bytes for the set.
std::string CbBuildTable(const CbFileSet& set);
// Compresses every file whole and, where an older version exists, as a delta against it.
void CbBuildStore(const CbFileSet& set, CbFileStore* store);
// The CRC a server announces: CRC-32 of the content, continued over the file number's 4
// little-endian bytes.
u32 CbFileCrc(u32 fileId, const std::string& data);
// Writes the older versions (linked from their base numbers) and file 1, the client's profile
// with File/ClientPort, through the file manager.
void CbWriteStartingArchive(FileMgrArchive* archive, const CbFileSet& set, u32 clientPort);

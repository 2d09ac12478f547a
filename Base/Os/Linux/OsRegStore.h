// The text store behind the registry: sections named by key path, typed values.
//
//   [Software\Maker\Program]
//   Path=sz:/opt/program
//   Territory=dword:2
//
// Names and texts are UTF-8; '%', '=', '[', ']', ';' and control characters in them are
// written as %HH.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Types.h"

enum : u32 {
    OS_REG_SZ = 1,
    OS_REG_EXPAND_SZ = 2,
    OS_REG_BINARY = 3,
    OS_REG_DWORD = 4,
};

struct OsRegValue {
    std::string name;
    u32 type;
    std::string data;  // text for the string types, the bytes otherwise
};

struct OsRegSection {
    std::string path;  // key path, components joined by '\'
    std::vector<OsRegValue> values;
};

struct OsRegStore {
    std::vector<OsRegSection> sections;
    // Section positions by key path folded to lower case; kept by the functions below.
    std::unordered_map<std::string, size_t> index;
};

// Reads a store; malformed lines are skipped and counted.
u32 OsRegParse(const char* text, size_t bytes, OsRegStore* store);
std::string OsRegFormat(const OsRegStore& store);
// Case-insensitive (ASCII) comparison of names and key paths.
bool OsRegNameEqual(const std::string& a, const std::string& b);
// The section of a key path (letter case ignored), or null.
OsRegSection* OsRegFindSection(OsRegStore* store, const std::string& path);
// The section of a key path, appended when there is none.
OsRegSection* OsRegAddSection(OsRegStore* store, const std::string& path);
// Rebuilds the index after sections were removed.
void OsRegReindex(OsRegStore* store);

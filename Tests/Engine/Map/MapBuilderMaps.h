// The content builder's maps through the map's own steps, as the element tests read them back:
// bloated as the client bloats a downloaded map, then parsed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Base/Rtl/File.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapInt.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace MapTest {

// The builder's map bloated under the path of file `fileId` (an empty string when the bloat
// fails, which fails the test).
inline std::string BloatedMap(const CbMap& built, u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    MsProgress progress;
    TArray<u8> out;
    EXPECT_TRUE(MapBloat(path, (u32)built.bytes.size(), built.bytes.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                         &progress, &out));
    return std::string((const char*)out.Ptr(), out.Count());
}

// A bloated map parsed as the client's, under `name`; null when the parse refuses it.
inline CMap* ParsedMap(const std::string& bloated, const char16_t* name) {
    MsProgress progress;
    return MapParse(MAP_TYPE_CLIENT, name, (u32)bloated.size(), bloated.data(), &progress);
}

}  // namespace MapTest

/*
 * Wraps a fixture's path element in a client map file after the header and params chunks. The
 * params take the same rect as the fixture's obstacle grid, and a nav kit chunk follows only when
 * its bytes are not empty.
 */
#include "Tests/Support/PathFixtureMap.h"

#include "Engine/Map/MapFile.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace TestSupport {

std::string PathFixtureMapFile(const PathFixture& fixture, const std::string& navKit) {
    const u32 guid[4] = {5, 6, 7, 8};
    std::vector<std::pair<u32, std::string>> chunks = {
        {MapChunkId(MAP_ELEMENT_HEADER, 0, MAP_STAGE_BLOAT), CbMapHeaderData()},
        {MapChunkId(MAP_ELEMENT_PARAMS, 0, MAP_STAGE_BLOAT),
         CbMapParamsData(fixture.rect, 0, guid, u"path fixture")},
        {MapChunkId(MAP_ELEMENT_PATH, 0, MAP_STAGE_BLOAT), fixture.Bytes()},
    };
    if (!navKit.empty())
        chunks.push_back({MapChunkId(MAP_ELEMENT_NAVKIT, 0, MAP_STAGE_BLOAT), navKit});
    return CbMapChunkFile(MAP_FORM_CLIENT, chunks);
}

}  // namespace TestSupport

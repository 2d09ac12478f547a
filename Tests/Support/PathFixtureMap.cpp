#include "Tests/Support/PathFixtureMap.h"

#include "Base/Services/Riff.h"
#include "Engine/Map/MapFile.h"
#include "Tools/ContentBuilder/CbMap.h"

namespace TestSupport {

std::string PathFixtureMapFile(const std::vector<std::pair<u32, std::string>>& chunks) {
    HRiff riff = RiffCreate(MAP_FORM_CLIENT);
    for (const auto& [id, data] : chunks) {
        TArray<u8>* out = RiffChunkLockWrite(riff, id);
        out->Add((const u8*)data.data(), (u32)data.size());
        RiffChunkUnlockWrite(riff, id);
    }
    TArray<u8> bytes;
    RiffSave(riff, &bytes);
    RiffClose(riff);
    return std::string((const char*)bytes.Ptr(), bytes.Count());
}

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
    return PathFixtureMapFile(chunks);
}

}  // namespace TestSupport

// Outside data of the composite models. The first byte picks what the rest is:
//   0: the composite data file (archive file 13290), parsed; when it parses, its tables answer
//      every list, type and manifest query the rest of the program asks, with ids from the
//      input's tail;
//   1: a model file's user-interface image stream (the icon reader);
//   2: an appearance word and worn items' data as the server gives them, made into a player
//      composite over the content builder's composite content, rebuilt and painted.
// Nothing may crash or assert, and nothing outlives the input.
#include <cstdint>
#include <cstring>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Fuzz/FuzzCompositeScratch.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Item/ItemCliInt.h"

namespace {

constexpr u32 ITEM_IDS = 9;

struct Scratch : FuzzCompositeScratch {
    IComposite::Tables content;  // the content's tables, for the players
    Scratch() : FuzzCompositeScratch("/tmp/thv-compositefuzz-XXXXXX") {
        if (!archive)
            return;
        static const GrTextureImageProcs image{GrImageReadData, GrImageReadCubeData, GrImageWriteFile};
        GrTextureSetImageProcs(&image);
        GrTextureSetModificationBudget(false);
        content = IComposite::S().tables;
    }
};

void Lookups(const IComposite::Tables& tables, FuzzBytes* in) {
    u32 count = 0;
    for (u32 race = 0; race <= tables.races; ++race)
        for (u32 p = 0; p < COMPOSITE_PROFESSIONS; ++p)
            for (u32 type = 0; type < COMPOSITE_TYPES; ++type)
                CompositeGetList(type, race, p, &count);
    TArray<u32> files;
    u32 ids[8];
    for (u32& id : ids) {
        id = in->Word() % ((u32)tables.records.size() + 2);
        CompositeGetType(id);
        CompositeIsItem(id);
        CompositeMatches(id, in->Byte() % COMPOSITE_PROFESSIONS, in->Byte() % 21);
        CompositeGetGeometry(id);
    }
    CompositeGetManifestFiles(8, ids, &files);
    CompositeGetAllFiles(&files);
}

void Player(FuzzBytes* in) {
    const float origin[3] = {0, 0, 0};
    HModel model = nullptr;
    float scale = 0;
    HCompositePlayer p = CompositeCreatePlayer(in->Byte() & 7, in->Byte() & 1, in->Word(), origin, &model, &scale);
    for (u32 item = 1; item <= ITEM_IDS && in->p < in->end; ++item) {
        const u32 fileId = in->Byte() < 128 ? in->Byte() : in->Word();
        ItemClient::SetGeneral(ItemClient::GeneralPart{item, fileId, in->Byte(), in->Byte(), in->Word() & 0xFFFF, 0, 0,
                                                       in->Word(), 0});
        CompositeSetItem(p, in->Byte() % ITEM_EQUIP_SLOTS, item, in->Byte() ? in->Word() & 0xFFFF : 0);
        if (in->Byte() & 1)
            CompositeOnItemChanged(item);
    }
    CompositeTabard tabard;
    std::memcpy(&tabard, in->p, std::min<size_t>(sizeof tabard, in->end - in->p));
    CompositeSetEmblem(p, &tabard, in->Byte() % 9);
    CompositeRefreshPending();
    CompositeRefreshPending();
    // The painted textures finished as a device drawing the model finishes them: their files
    // loaded and the blits, dyes and tabard layers the data asked for run (they wait on files
    // that load over frames, and no frame loop runs here).
    for (u32 blit : {IComposite::BLIT_SKIN, IComposite::BLIT_ARMOR, IComposite::BLIT_EMBLEM}) {
        HGrTexture texture = nullptr;
        ModelGetBlitTexture(model, blit, &texture, nullptr);
        if (!texture)
            continue;
        IGrTextureFinish(GrTextureObject(texture));
        HandleClose(texture);
    }
    CompositeSummary summary;
    CompositeGetSummary(p, &summary);
    HandleClose(model);
    HandleClose(p);
    ItemCliReset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch s_scratch;
    if (!s_scratch.archive || !size)
        return 0;
    FuzzBytes in{data + 1, data + size};
    switch (data[0] % 3) {
        case 0: {
            IComposite::Tables& tables = IComposite::S().tables;
            const char* why = nullptr;
            if (IComposite::CompositeDataParse(data + 1, (u32)(size - 1), &tables, &why)) {
                in.p = data + size - std::min<size_t>(size - 1, 40);
                Lookups(tables, &in);
            }
            tables = s_scratch.content;
            break;
        }
        case 1: {
            u8** bits = nullptr;
            u32 format = 0, levels = 0;
            Coord2u dims{};
            if (IComposite::UiImageRead(data + 1, (u32)(size - 1), &bits, &format, &dims, &levels))
                GrImageFree(bits);
            break;
        }
        default:
            Player(&in);
            break;
    }
    CompositeReset();
    return 0;
}

// Monster composites: a creature's model from its model file, combined from its composite parts
// when its class says so, its skin recoloured by the hue, saturation and value shifts of its
// appearance word (and kept per character id for the next creature of the class), and scaled.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Composite/CompositeModules.h"
#include "Kx/Mission/MissionMap.h"

using namespace IComposite;

namespace {

// The character record's words.
enum : u32 {
    RECORD_MODEL_FILE = 0,
    RECORD_SKIN_FILE = 1,
};
constexpr u32 CLASS_FLAG_NO_MAP_LOOK = 0x8000;
constexpr u32 MONSTER_LOOK_KEY = 0xD0997AE3;  // the model's keyed value that this class sets
constexpr u32 MONSTER_CREATE_FLAGS = 0, MONSTER_CREATE_NO_MAP = 4;
constexpr u32 SORT_GROUP = 1;
constexpr float HUE_STEP = 0.0628f, SHIFT_STEP = 0.01f;
constexpr u32 SCALE_NORMAL = 100;

HModel ModelOfFile(u32 fileId, const float position[3], u32 flags, const HGrTexture* textures) {
    if (!FileIdUsable(fileId)) {
        LogMsg(2, "Composite: model file %#x is past the archive's numbers; an empty model stands in", fileId);
        return ModelCreateDefault(u"", position);
    }
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return ModelCreate(path, position, flags, textures);
}

// The caller's outModel is a duplicate handle, to be closed apart from the composite's. The scale
// is only reported here; applying it to the model is left to the caller.
HComposite Handle(HModel model, HModel* outModel, float scale, float* outScale) {
    ModelSetSortGroup(model, SORT_GROUP);
    CICompositeMonster* monster = new CICompositeMonster(model);
    if (outModel)
        *outModel = reinterpret_cast<HModel>(HandleDuplicate(model));
    if (outScale)
        *outScale = scale;
    return HandleCreateAs<HComposite>(monster, "HComposite", COMPOSITE_HANDLE_KEY);
}

}  // namespace

namespace IComposite {

HModel CompositeCreateFileModel(u32 modelFileId, u32 count, const u32* parts, const float position[3],
                                u32 flags, const HGrTexture* textures) {
    // An unusable file number skips this branch and reaches ModelOfFile, which logs it.
    if (count && FileIdUsable(modelFileId)) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(modelFileId, path);
        HModel model = ModelCreateComposite(path, position, flags, textures);
        ModelCombineFileIds(model, count, parts, nullptr);
        // The check comes after the parts are combined. A composite that did not load is closed
        // before the plain model replaces it, or its handle would leak; the textures may thus be
        // used for two models, and the caller still closes its own references.
        if (ModelIsLoaded(model))
            return model;
        HandleClose(model);
    }
    return ModelOfFile(modelFileId, position, flags, textures);
}

}  // namespace IComposite

HComposite CompositeCreateMonster(u32 modelFileId, u32 geometryFileId, const float position[3], HModel* outModel,
                                  float* outScale) {
    // A geometry of 0 gives a part count of 0, so the plain model is made and the pointer to the
    // zero is not read.
    const HModel model =
        CompositeCreateFileModel(modelFileId, geometryFileId ? 1 : 0, &geometryFileId, position, 0, nullptr);
    return Handle(model, outModel, 1.0f, outScale);
}

HComposite CompositeCreateMonsterFromAgent(u32 agentId, u32 charId, const float position[3], HModel* outModel,
                                           float* outScale) {
    // Large enough for the highest word read below, index 4; its zeros mean no skin file and no
    // class flags.
    static const u32 s_noRecord[8] = {};
    const u32* record = CharCliCharGetRecord(charId);
    if (!record) {
        LogMsg(2, "Composite: character %#x has no record; an empty model stands in", charId);
        record = s_noRecord;
    }
    const u32 modelFile = record[RECORD_MODEL_FILE], skinFile = record[RECORD_SKIN_FILE];
    const u32 classFlags = record[CHAR_RECORD_CLASS_FLAGS];
    // The appearance: scale in percent in the top byte, hue, saturation and value shifts below.
    const u32 look = CharCliAgentGetAppearance(agentId);
    // The casts make each byte signed. A look of 0x64F60A05 gives hue 5, saturation 10, value -10
    // (0xF6) and a scale of 0x64, which is 100 percent.
    const i8 hue = (i8)(look & 0xFF), saturation = (i8)(look >> 8 & 0xFF), value = (i8)(look >> 16 & 0xFF);
    u32 percent = look >> 24;
    const bool shifts = hue || saturation || value;

    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    // A cached skin has already been through the shifts, so it goes in as it is and the
    // recolouring below is skipped. The cache is keyed by character id alone, so the first
    // creature's shifts also serve later ones with that id.
    HGrTexture cached = CompositeCacheGetSkin(charId);
    textures[BLIT_SKIN] = cached;
    if (!cached && skinFile) {
        if (FileIdUsable(skinFile)) {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(skinFile, path);
            // Modification is enabled because the shifts may be applied to this texture once the
            // model holds it.
            textures[BLIT_SKIN] = GrTextureCreateFromFile(path, GR_TEXTURE_ENABLE_MODIFICATION);
        } else {
            LogMsg(2, "Composite: skin file %#x of character %#x is past the archive's numbers", skinFile, charId);
        }
    }
    // The map kind is asked for only when the class carries the flag.
    const u32 flags = (classFlags & CLASS_FLAG_NO_MAP_LOOK) && CompositeModules().missionGetMap() == MISSION_MAP_NONE
                          ? MONSTER_CREATE_NO_MAP
                          : MONSTER_CREATE_FLAGS;
    // The array is left unset when the class is not composite; count is then 0 and the plain model
    // is made.
    u32 parts[AGENT_PARTS_MAX];
    const u32 count = (classFlags & CLASS_FLAG_COMPOSITE) ? ReadAgentParts(agentId, parts) : 0;
    HModel model = CompositeCreateFileModel(modelFile, count, parts, position, flags, textures);
    // This closes the reference from the cache or from the file, whichever was taken, and must
    // wait until the model has been created. From here on, cached only tells whether there was a
    // cached skin.
    HandleCloseSafe(textures[BLIT_SKIN]);
    if (classFlags & CLASS_FLAG_NO_MAP_LOOK)
        ModelSetSoundScriptValue(model, MONSTER_LOOK_KEY, 1);

    // A skin file without shifts is cached too, so the next creature with this id need not load it
    // again.
    if (!cached && (shifts || skinFile)) {
        HGrTexture skin = nullptr;
        // The skin is fetched from the model, not from the array above, so a model that brings its
        // own skin can be recoloured as well.
        ModelGetBlitTexture(model, BLIT_SKIN, &skin, nullptr);
        if (shifts && !skin)
            LogMsg(2, "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  FileId=%x.",
                   charId, modelFile);
        if (skin) {
            // Zero shifts are neutral: hue adds 0 and the factors are 1. Hue 10 gives 0.628,
            // saturation -20 gives 1 - 0.2 = 0.8 and value 50 gives 1.5.
            if (shifts)
                GrTextureAdjustColor(skin, 0.0f, 1.0f, (float)hue * HUE_STEP, 1.0f + (float)saturation * SHIFT_STEP,
                                     1.0f + (float)value * SHIFT_STEP);
            // The recolouring has to come before this, since later creatures use the cached
            // texture without adjusting it.
            CompositeCachePutSkin(charId, skin);
            HandleClose(skin);
        }
    }
    if (!percent) {
        // A creature never described has no scale: it keeps its model's size.
        LogMsg(2, "Composite: agent %u has no scale in its appearance; 100 percent is used", agentId);
        percent = SCALE_NORMAL;
    }
    // 150 percent gives 1.5. The comparison with 100 is made on the integer, and the scale is
    // passed on to the caller even when the model is left alone.
    const float scale = (float)percent * 0.01f;
    if (percent != SCALE_NORMAL)
        ModelSetScale(model, scale);
    return Handle(model, outModel, scale, outScale);
}

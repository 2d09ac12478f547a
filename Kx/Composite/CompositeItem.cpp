// Items on their own: the model of an item composite dressed on the armour blit of its
// profession's skeleton, and item icons, the user-interface images that item model files carry
// (streams 1 and 12: the icon and its dye mask), dyed in the item's colour where the mask says.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlFile.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Const/Programmer/ConstChar.h"

using namespace IComposite;

namespace {

// Icon textures are asked for modifiable because the dyed icon is put together by blits in
// LoadUiTexture.
constexpr u32 ICON_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_ENABLE_MODIFICATION;  // 112
constexpr u32 ICON_MASK_FLAGS = GR_TEXTURE_BLIT_SOURCE;
constexpr u32 ICON_PLACEHOLDER = 54560, ICON_PLACEHOLDER_MASK = 54561;
constexpr Coord2u DYED_ICON_DIMS = {64, 64};
constexpr u32 WHITE = 0xFFFFFFFF;
// The user-interface image's head: {1, any, 1, offset of the image file}.
constexpr u32 UI_IMAGE_HEAD_BYTES = 16;
// The skeleton's blit textures, the component's textures and the paint rectangles are all taken at
// this one resolution (1 is half), so they have to change together.
constexpr u32 ITEM_MODEL_RESOLUTION = 1;

HGrTexture White() {
    return GrTextureCreateSolidColor(WHITE);
}

HGrTexture TextureOfFile(u32 fileId, u32 flags) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// A power of two has a single bit set, so n & (n - 1) clears it to 0: 64 & 63 is 0 and passes, 48
// & 47 is 32 and fails. The lower bound turns away 0, 1 and 2, which the bit test alone would let
// through.
bool Dimension(u32 n) {
    return n >= 4 && !(n & (n - 1));
}

// The texture of a user-interface image stream of the file, or null when the stream is missing
// or holds no image a texture can take.
HGrTexture StreamTexture(u32 fileId, u32 stream, u32 flags) {
    // A missing stream is an ordinary case and gives null without a log line; a stream whose
    // contents cannot be used is logged below.
    if (!FileExistsInArchive(nullptr, fileId, stream))
        return nullptr;
    HFile file = FileOpenFromArchive(nullptr, fileId, stream, FILE_OPEN_READ);
    if (!file)
        return nullptr;
    u32 bytes = 0;
    const void* data = FileLock(file, &bytes);
    u8** bits = nullptr;
    u32 format = 0, levels = 0;
    Coord2u dims{};
    const bool ok = data && UiImageRead(static_cast<const u8*>(data), bytes, &bits, &format, &dims, &levels);
    // The decoded bits are a block of their own, not a view into the locked bytes, so the file can
    // be unlocked and closed before the texture is made.
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    if (!ok) {
        LogMsg(2, "Composite: stream %u of model %#x holds no user-interface image", stream, fileId);
        return nullptr;
    }
    // The texture takes over the decoded block, which is why nothing here frees it.
    return GrTextureCreate(bits, format, dims, levels, flags | GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The icon and its mask of a model file.
void LoadItemModelUiTextures(u32 fileId, HGrTexture* texture, u32 textureFlags, HGrTexture* mask, u32 maskFlags) {
    // This has to run before the two lookups below: when the file is there but its icon stream is
    // not, the unpacking gets a chance to supply it.
    if (!FileExistsInArchive(nullptr, fileId, MODEL_STREAM_UI_IMAGE) && FileExistsInArchive(nullptr, fileId, 0))
        IMdlDecompUnpackUiImpostor(fileId);
    *texture = StreamTexture(fileId, MODEL_STREAM_UI_IMAGE, textureFlags);
    *mask = StreamTexture(fileId, MODEL_STREAM_UI_IMAGE_2, maskFlags);
}

// The caller closes the returned texture. With ITEM_FLAG_COMPOSITE, id is a composite id and
// becomes the geometry file for the current player's sex; without it, id is the model file itself.
// An id that leads to no file gives plain white, and a file without an icon gives the placeholder.
HGrTexture LoadUiTexture(u32 id, u32 itemFlags, u32 dyeColor, u32 dyeTint) {
    u32 fileId = id;
    if (itemFlags & ITEM_FLAG_COMPOSITE) {
        fileId = id ? GetCompositeGeometry(id, Current()) : 0;
        if (!fileId) {
            LogMsg(2, "LoadUiTexture(): Composite %u does not have geometry.", id);
            return White();
        }
    }
    if (!fileId) {
        LogMsg(2, "LoadUiTexture(): no model file");
        return White();
    }
    HGrTexture texture = nullptr, mask = nullptr;
    LoadItemModelUiTextures(fileId, &texture, ICON_FLAGS, &mask, ICON_MASK_FLAGS);
    // A lone mask is closed here because the placeholder branch below assigns mask again and would
    // otherwise lose the handle.
    if (mask && !texture) {
        LogMsg(2, "LoadUiTexture(): Model (fileId = 0x%x) has a ui mask without its ui texture.", fileId);
        HandleClose(mask);
        mask = nullptr;
    }
    if (!texture) {
        LogMsg(2, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", fileId);
        // The placeholder brings its own mask, so it goes through the same dyeing as a real icon.
        texture = TextureOfFile(ICON_PLACEHOLDER, ICON_FLAGS);
        mask = TextureOfFile(ICON_PLACEHOLDER_MASK, ICON_FLAGS);
    }
    if (!mask)
        return texture;
    ColorAdjust adjust;
    // When ItemDye reports the item's own colours, the loaded texture is returned as it is and
    // just the mask is closed.
    if (ItemDye(ItemData{fileId, 0, (u8)dyeTint, (u16)dyeColor, 0, itemFlags}, &adjust)) {
        // The copy is recoloured all over, then the mask's alpha replaces its alpha while its
        // colours stay. The icon first takes the undyed texture, alpha included, and the copy is
        // blended over it: where the mask is 0 the original shows, where it is full the dyed
        // colour does. BLT_OVER keeps the alpha that the first blit wrote, so the icon's outline
        // does not change.
        HGrTexture dyed = GrTextureDuplicate(texture);
        CompositeDye(adjust).Apply(dyed);
        GrTextureBlt(dyed, Coord2u{0, 0}, mask, BLT_MASK);
        HGrTexture icon = GrTextureCreateEmpty(GR_FORMAT_DXT3, DYED_ICON_DIMS, 0, ICON_FLAGS);
        GrTextureBlt(icon, Coord2u{0, 0}, texture, BLT_COPY);
        GrTextureBlt(icon, Coord2u{0, 0}, dyed, BLT_OVER);
        HandleClose(dyed);
        HandleClose(texture);
        texture = icon;
    }
    HandleClose(mask);
    return texture;
}

// CompositeCreateItemModel falls back to this when the record, the geometry or the skeleton cannot
// be found.
HModel EmptyModel(const float position[3]) {
    return ModelCreateDefault(u"", position);
}

}  // namespace

bool IComposite::UiImageRead(const u8* data, u32 bytes, u8*** bits, u32* format, Coord2u* dims, u32* levels) {
    *bits = nullptr;
    // The size test comes first so that the reads at 0, 8 and 12 stay inside the data.
    if (bytes < UI_IMAGE_HEAD_BYTES || LoadLe32(data) != 1 || LoadLe32(data + 8) != 1)
        return false;
    // The offset comes from the data, so it must lie past the head and before the end; this also
    // keeps bytes - offset from wrapping. With 100 bytes, offset 16 leaves 84 for the image and
    // offset 100 is refused.
    const u32 offset = LoadLe32(data + 12);
    if (offset < UI_IMAGE_HEAD_BYTES || offset >= bytes)
        return false;
    if (!GrImageReadData(bytes - offset, data + offset, bits, nullptr, format, dims, levels))
        return false;
    if (Dimension(dims->x) && Dimension(dims->y) && *levels)
        return true;
    // The image did decode, but its size or level count is unusable; the caller takes the block
    // only on true, so it is freed here.
    GrImageFree(*bits);
    *bits = nullptr;
    return false;
}

HModel CompositeCreateItemModel(u32 itemId, const float position[3]) {
    const ItemData* data = ItemCliGetData(itemId);
    // The item must be known and flagged as a composite, since its fileId is then read as a
    // composite id.
    ASSERTMSG(data && (data->flags & ITEM_FLAG_COMPOSITE), "ItemCliGetData(itemId).flags & ITEM_FLAG_COMPOSITE");
    const u32 id = data->fileId;
    const Record* r = CompositeDataFindItem(id, "CICompositePlayer::CreateItemModel()");
    if (!r)
        return EmptyModel(position);
    if (r->Type() < COMPOSITE_TYPE_FIRST_ITEM) {
        LogMsg(2, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", id);
        return EmptyModel(position);
    }
    // A geometry for both sexes is loaded as a model in its own right, skipping the skeleton,
    // painting and dyeing below.
    if (const u32 anySex = r->file[FILE_SLOT_ANY_SEX]) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(anySex, path);
        return ModelCreateDefault(path, position);
    }
    // Sex 0 has its geometry in slot 0 and sex 1 in slot 1 * 5 = 5. If the wanted slot is empty
    // the other sex is tried, and the changed value then picks the skeleton, textures and
    // rectangles too, so that they match the geometry.
    u32 sex = Current() ? Current()->Sex() : 0;
    if (!r->file[sex * FILE_SLOTS_PER_SEX])
        sex ^= 1;
    const u32 geometry = r->file[sex * FILE_SLOTS_PER_SEX];
    if (!geometry) {
        LogMsg(2, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.", id);
        return EmptyModel(position);
    }
    const u32 profession = r->Profession();
    const u32 chapter = ConstCharGetProfessionChapter(profession);
    u32 count = 0;
    // Chapters count from 1 and this argument from 0, so chapter 3 asks for 2; chapter 0 asks for
    // 0 instead of wrapping below zero.
    const u16* skeletons = CompositeGetList(COMPOSITE_TYPE_SKELETON, chapter ? chapter - 1 : 0, profession, &count);
    const u32 skeleton = count ? CompositeDataGetItem(skeletons[0]).file[sex * FILE_SLOTS_PER_SEX] : 0;
    if (!skeleton) {
        LogMsg(2, "Composite: Failed to find skeleton for composite item %u", id);
        return EmptyModel(position);
    }
    HModel model = CompositeCreateModel(skeleton, ITEM_MODEL_RESOLUTION, position, MODEL_CREATE_ARMOR_ONLY);
    ModelCombineFileIds(model, 1, &geometry, nullptr);
    CompositeComponent part;
    bool pending = false;
    CompositeComponentSet(&part, id, sex, ITEM_MODEL_RESOLUTION, &pending);
    ColorAdjust dye;
    // The dyes must be set before the paint call, which applies them while copying the textures
    // into the model.
    if (ItemDye(*data, &dye)) {
        part.SetSkinDye(dye);
        part.SetArmorDye(dye);
    }
    CompositeComponentPaint(part, model, profession, sex, ComponentOfType(r->Type()), ITEM_MODEL_RESOLUTION);
    return model;
}

HGrTexture CompositeLoadItemUiTexture(u32 itemId) {
    const ItemData* data = ItemCliGetData(itemId);
    if (!data) {
        LogMsg(2, "LoadUiTexture(): item %u is not known", itemId);
        return White();
    }
    return LoadUiTexture(data->fileId, data->flags, data->dyeColour, data->dyeTint);
}

// The id is still a composite id if itemFlags holds ITEM_FLAG_COMPOSITE.
HGrTexture CompositeLoadUiTextureForFlags(u32 fileId, u32 itemFlags) {
    return LoadUiTexture(fileId, itemFlags | ITEM_COLOR_FLAG_NEW_FORM, 0, 0);
}

HGrTexture CompositeLoadUiTextureDyed(u32 fileId, u32 itemFlags, u32 dyeColor, u32 dyeTint) {
    return LoadUiTexture(fileId, itemFlags | ITEM_COLOR_FLAG_NEW_FORM, dyeColor, dyeTint);
}

// ITEM_FLAG_COMPOSITE is not passed, so the id is taken directly as a model file.
HGrTexture CompositeLoadUiTextureByFile(u32 fileId) {
    ASSERTMSG(fileId, "fileId");
    return LoadUiTexture(fileId, ITEM_COLOR_FLAG_NEW_FORM, 0, 0);
}

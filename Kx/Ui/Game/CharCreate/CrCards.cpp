// The card chooser as the creation pages and the kind page use it: a picture of the archive on
// each card, a caption, and the chooser's choice notifications read as an index; and the pages'
// interface sounds.
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

// Wraps the shared card chooser for the pages. A page creates the chooser, then adds its cards one
// by one, and later reads choices from notifications; CR_PAGE_CHILD_CARDS ties the two ends
// together as the child id.
constexpr u32 CARDS_STYLE = 128, CARDS_TEXT_STYLE = 9;
constexpr u32 PICTURE_TEXTURE_FLAGS = 64;

// The caller owns the returned material and must close it. The texture handle is closed here once
// the material has been made from it.
HGrMaterial PictureMaterial(u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, PICTURE_TEXTURE_FLAGS);
    const u32 op = GR_TEXOP_LOAD;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
    HandleCloseSafe(texture);
    return material;
}

}  // namespace

FrameId CrCardsCreate(FrameId page, const UiCardSelectParams& params) {
    const FrameId cards =
        FrameCreate(page, CARDS_STYLE | FRAME_STYLE_FILL_PARENT, CR_PAGE_CHILD_CARDS, UiCardSelectProc,
                    (uintptr_t)&params, nullptr);
    FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
    return cards;
}

// The add message carries no index, only the caption does, so cards should be added in index order
// from 0 for captions to match their pictures.
void CrCardsAdd(FrameId cards, u32 index, u32 pictureFile, const float uv[4], const char16_t* caption, bool vertical) {
    HGrMaterial material = PictureMaterial(pictureFile);
    const UiCardAdd add{1, material, {uv[0], uv[1], uv[2], uv[3]}};
    FrameSendMessage(cards, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
    HandleCloseSafe(material);
    const UiCardCaption text{index, vertical ? UI_CARD_CAPTION_VERTICAL : 0u, 0, caption};
    FrameSendMessage(cards, UI_CARD_MSG_SET_CAPTION, (uintptr_t)&text, 0);
}

// Returns false and leaves both outputs untouched for notices of other children or kinds, or
// without data. Both pointers must be valid.
bool CrCardsChoice(const NotifyParams& n, u32* index, bool* activated) {
    if (n.childId != CR_PAGE_CHILD_CARDS || n.notifyId != UI_CARD_NOTIFY_PICKED || !n.data)
        return false;
    const auto* notice = reinterpret_cast<const UiCardNotice*>(n.data);
    *index = notice->index;
    *activated = notice->word != 0;
    return true;
}

void CrPlaySound(u32 fileId) {
    GmProcs().uiSoundPlay(fileId);
}

void CrClickSound() {
    CrPlaySound(CR_SOUND_CLICK);
}

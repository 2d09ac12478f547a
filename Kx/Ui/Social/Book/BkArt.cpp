// The books' own art: one material per art file of the open book's type (the art manager), the
// page corner and the shadow strips of a turning sheet, the close, contents and check buttons,
// the scroll bar in the book's style and the text procs of every page.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlMsg.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Kx/Ui/Controls/UiCtlScroll.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Social/Book/BkInt.h"

namespace {

// Supplies the art and the small frame procs that book pages are built from. BkArtInit loads the
// materials of one book type into a single shared manager, and BkArtDraw paints from it until
// BkArtDestroy or the next BkArtInit. Buttons and scroll arrows don't use the manager: their image
// lists are made when the frame class is registered and released when it is unregistered. The
// control procs answer the messages they change and leave the rest to FrameDefProc, with an engine
// control named as base for the buttons, the scroll bar and the texts.
constexpr BkArtFile ART[BK_ART_FILES] = {
    {256, 512, 0x2, 332762}, {128, 512, 0x2, 329763}, {64, 64, 0x2, 335309},   {256, 512, 0x1, 329742},
    {256, 512, 0x1, 329744}, {128, 128, 0x1, 329765}, {256, 512, 0x3, 329746}, {512, 512, 0x8, 329768},
    {128, 512, 0x1, 332766}, {128, 512, 0x1, 332768}, {64, 64, 0x1, 332770},
};
constexpr u32 TEXTURE_FLAGS = 48, MATERIAL_OP = 7, MATERIAL_ARG = 402, MATERIAL_FLAGS = 0x3E0;
constexpr u32 IMAGE_OP = 7, IMAGE_ARG = 18;

// Runs parallel to ART: materials[i] belongs to row i, so the order of the rows is the index
// callers pass as file. An entry is null when its row is not for the open type or its texture
// failed to load.
struct ArtManager {
    HGrMaterial materials[BK_ART_FILES];
};
ArtManager* s_artManager = nullptr;

void CloseManager() {
    if (!s_artManager)
        return;
    // The handles have to be closed before the memory goes, since MemFree releases only the block
    // that holds them. Calling this with no manager does nothing, so BkArtDestroy may be called
    // twice.
    for (HGrMaterial& m : s_artManager->materials) {
        if (m)
            HandleClose(m);
        m = nullptr;
    }
    MemFree(s_artManager);
    s_artManager = nullptr;
}

// fileId is a file's id, as in BK_ART_CLOSE, and not an index into ART. The engine call takes the
// single image's size before the whole art's, the reverse of the order here.
HFrameImageList ImageList(u32 fileId, Coord2u art, Coord2u image, u32 count) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return FrameImageListCreate(0, IMAGE_OP, IMAGE_ARG, image, art, path, count);
}

// An image list made by the first frame of a proc and released with its last.
void ListRegister(HFrameImageList& list, const char* name, u32 fileId, Coord2u art, Coord2u image,
                  u32 count) {
    // Registering has to alternate with unregistering; a second list put over the first would lose
    // the only handle to it.
    ASSERTMSG(!list, name);
    list = ImageList(fileId, art, image, count);
}
void ListUnregister(HFrameImageList& list) {
    if (list)
        HandleClose(list);
    list = nullptr;
}

HFrameImageList s_imgListClose = nullptr, s_imgListToc = nullptr, s_imgList = nullptr, s_btnImage = nullptr;
// The shadow strips' mirror values, shared by all strips of a proc: front, back.
u32 s_mirror[2] = {};

bool DisabledOrPushed(FrameId f) {
    // Both cases share one image, so callers need no more than this one answer.
    return !FrameIsEnabled(f) || CtlQueryMsg73(f) != 0;
}

// These fixed sizes are what the buttons answer when measured, whatever room they are offered.
constexpr FrameVec2 BUTTON_SIZE{64, 36}, CHECK_SIZE{22, 22};

// The book's buttons are their art alone: the engine button's own face (its paint of kind 0)
// is not drawn under it.
bool NoBackground(uintptr_t wparam) {
    return reinterpret_cast<const FramePaintMsg*>(wparam)->kind == 0;
}
constexpr float CHECK_GROW_LOW = 5, CHECK_GROW_HIGH = 6;
constexpr u32 CHECK_STATES = 3, CHECK_IMAGES = 15;

i32 AnswerSize(uintptr_t wparam, FrameVec2 size) {
    auto* m = reinterpret_cast<FrameMsgMeasure*>(wparam);
    m->answer[0] = size.x;
    m->answer[1] = size.y;
    return 0;
}

// What both book buttons answer alike, over the engine's button: their base, no face of the
// engine's under their art, a repaint on enabling and mouse focus, and their fixed size.
i32 BookButtonBase(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, FrameVec2 size) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_PAINT:
            // Answering 0 here keeps the message from the engine button. Paints of other kinds
            // still go on to it.
            if (NoBackground(wparam))
                return 0;
            break;
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_FOCUS:
            // The image drawn depends on the enabled state and mouse focus, so the content has to
            // be painted again when either changes. The message then goes on to the engine button.
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_MEASURE:
            return AnswerSize(wparam, size);
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Serves both sides of a turning sheet: which is 0 for the front and 1 for the back, and picks the
// art as well as the entry in s_mirror.
i32 ShadowProc(u32 which, const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_PAINTED: {
            const auto* p = reinterpret_cast<const FramePaintedMsg*>(wparam);
            // Draws only when the lowest layer is being painted, matching the layer 0 passed to
            // BkArtDraw.
            if (p->layerMask & 1)
                BkArtDraw(hdr.frameId, which ? BK_ART_SHADOW_BACK : BK_ART_SHADOW_FRONT, p->rect, {1, 1}, 0,
                          s_mirror[which] != 0);
            break;
        }
        case BK_SHADOW_MSG_MIRROR:
            // An unchanged value causes no repaint, so the message may be sent as often as the
            // sender likes.
            if (s_mirror[which] != (u32)wparam) {
                s_mirror[which] = (u32)wparam;
                FrameInvalidateContent(hdr.frameId);
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The book's scroll bar: the arrows from their strip, the thumb and the track (in thirds) from
// their art.
i32 BkScrollPartProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    enum : u32 { PART_ARROW_FORWARD = 1, PART_ARROW_BACK = 2, PART_TRACK = 3, PART_THUMB = 4 };
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = CtlScrollProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            // The strip of 64 x 16 holds four images of 16 x 16: two directions, each pressed or
            // not.
            ListRegister(s_btnImage, "!s_btnImage", BK_ART_SCROLL_ARROWS, {64, 16}, {16, 16}, 4);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            ListUnregister(s_btnImage);
            return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            const FrameId id = hdr.frameId;
            char16_t path[FILE_ID_MAX_PATH];
            switch (paint.kind) {
                case PART_ARROW_FORWARD:
                case PART_ARROW_BACK: {
                    const bool forward = paint.kind == PART_ARROW_FORWARD;
                    // Starts as no part, so if the query writes nothing both arrows are drawn
                    // unpressed.
                    u32 active = CTL_SCROLL_PART_NONE;
                    FrameSendMessage(id, CTL_SCROLL_MSG_GET_PART, 0, reinterpret_cast<uintptr_t>(&active));
                    const bool pressed =
                        active == (forward ? CTL_SCROLL_PART_ARROW_FORWARD : CTL_SCROLL_PART_ARROW_BACK);
                    // Without the list the arrow is not drawn, and the engine's own arrow is not
                    // drawn in its place either, because 0 is returned in both cases.
                    if (s_btnImage)
                        FrameAddImage(id, paint.rect, s_btnImage, UiCtlScrollArrowImage(forward, pressed),
                                      paint.value, paint.data);
                    return 0;
                }
                case PART_THUMB:
                    FilePathFromId(BK_ART_SCROLL_THUMB, path);
                    FrameAddArt(id, paint.rect, path, {16, 16}, {0, 0}, {16, 16}, IMAGE_OP, IMAGE_ARG,
                                paint.value, paint.data);
                    return 0;
                case PART_TRACK:
                    FilePathFromId(BK_ART_SCROLL_TRACK, path);
                    FrameAddArtSlicedThirds(id, paint.rect, path, {16, 16}, IMAGE_OP, IMAGE_ARG, paint.value,
                                            paint.data);
                    return 0;
                default:
                    break;
            }
            break;
        }
        case CTL_SCROLL_MSG_GET_ARROW_SIZE: {
            float* answer = reinterpret_cast<float*>(lparam);
            // Matches the 16 x 16 images of the arrow strip, so the arrows are drawn at their own
            // size.
            answer[0] = answer[1] = 16;
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 TextProc(FrameProc base, u32 style, bool noMouse, const FrameMsgHeader& hdr, uintptr_t wparam,
             uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE:
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = base;
            return 0;
        case FRAME_MSG_CREATE: {
            // The base control has to handle its creation first; the style and mouse flags are
            // then set on a finished control.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            FrameSetTextStyle(hdr.frameId, style);
            // Used by the body text alone, which gives up the mouse altogether so that it goes to
            // the frames around it.
            if (noMouse)
                FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            return answer;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

constexpr u32 STYLE_TITLE = 13, STYLE_CAPTION = 14, STYLE_SMALL = 12, STYLE_BODY = 12;

}  // namespace

Coord2u BkArtGetSize(u32 file) {
    ASSERTMSG(file < BK_ART_FILES, "file < ART_FILES");
    return {ART[file].width, ART[file].height};
}

void BkArtInit(u32 bookType) {
    // Whatever the last book loaded is released first, so one set of materials exists at a time.
    CloseManager();
    // The empty braces set all entries to null, which BkArtIsLoaded relies on for the rows skipped
    // below.
    s_artManager = new (MemAlloc(sizeof(ArtManager), 0, __FILE__, __LINE__)) ArtManager{};
    for (u32 i = 0; i < BK_ART_FILES; ++i) {
        // Each bit of typeMask stands for one book type. A mask of 0x3 is loaded for types 0 and
        // 1, and 0x8 for type 3 only.
        if (!(ART[i].typeMask >> bookType & 1))
            continue;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(ART[i].fileId, path);
        HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
        // A missing texture is logged and its entry stays null; the other rows are still loaded,
        // and BkArtDraw passes over the gap.
        if (!texture) {
            LogMsg(2, "Book: art %u could not be had; drawn without it", ART[i].fileId);
            continue;
        }
        const u32 op = MATERIAL_OP, arg = MATERIAL_ARG;
        s_artManager->materials[i] =
            GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
        // The texture handle is needed only to make the material, so it is closed on each round.
        HandleClose(texture);
    }
}

void BkArtDestroy() {
    CloseManager();
}

bool BkArtIsLoaded(u32 file) {
    return s_artManager && file < BK_ART_FILES && s_artManager->materials[file];
}

HGrMaterial BkArtGetMaterial(u32 file) {
    // Unlike BkArtIsLoaded, this requires a manager, so BkArtInit has to come first.
    ASSERTMSG(s_artManager, "s_artManager");
    ASSERTMSG(file < BK_ART_FILES, "file < ART_FILES");
    const HGrMaterial m = s_artManager->materials[file];
    // The caller gets a handle of its own and must close it; the manager keeps the original. Null
    // means that this art is not loaded.
    return m ? (HGrMaterial)HandleDuplicate(m) : nullptr;
}

void BkArtDraw(FrameId frame, u32 file, const FrameRect& rect, FrameVec2 texScale, u32 layer, bool mirrored) {
    // Art that is not loaded and rects without area draw nothing, so callers needn't check for
    // either.
    if (!BkArtIsLoaded(file) || rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    HGrMaterial m = BkArtGetMaterial(file);
    // Mirroring starts at the right edge of the texture and runs backwards. With a texScale.x of
    // 1, the horizontal coordinate goes from 1 to 0 instead of 0 to 1.
    const FrameVec2 pos{mirrored ? texScale.x : 0, 0};
    const FrameVec2 size{mirrored ? -texScale.x : texScale.x, texScale.y};
    FrameAddMaterial(frame, rect, m, pos, size, layer, nullptr);
    HandleClose(m);
}

void BkArtDrawCorner(FrameId frame, bool outerLeft, const FrameRect& rect) {
    constexpr float SIDE = 64, DROP = 2, OUTSET = 4;
    // For a page rect from (0, 0) to (200, 300), the corner spans y 2 to 66. On the left it spans
    // x -4 to 60, reaching past the page by OUTSET, and on the right x 136 to 200.
    const float y0 = rect.y0 + DROP, y1 = rect.y0 + DROP + SIDE;
    const FrameRect corner = outerLeft ? FrameRect{rect.x0 - OUTSET, y0, rect.x0 - OUTSET + SIDE, y1}
                                       : FrameRect{rect.x1 - SIDE, y0, rect.x1, y1};
    // Drawn on layer 1, with the one corner texture mirrored for the left side.
    BkArtDraw(frame, BK_ART_CORNER, corner, {1, 1}, 1, outerLeft);
}

u32 BkButtonImage(bool disabledOrPushed, bool hot) {
    // Disabled or pushed wins over hot, so a pressed button under the mouse shows image 2.
    return disabledOrPushed ? 2 : hot ? 1 : 0;
}

u32 BkCheckButtonImage(u32 state, u32 variant, bool disabledOrPushed, bool hot) {
    // A state other than BK_CHECK_FOLLOW is kept as set, whatever the mouse does. The images lie
    // in groups of three, one for each variant: variant 2 while hot gives 1 + 2 * 3 = 7.
    if (state == BK_CHECK_FOLLOW)
        state = BkButtonImage(disabledOrPushed, hot);
    return state + variant * CHECK_STATES;
}

i32 BkButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // Three images of 36 high take 108 of the strip's 128.
            ListRegister(s_imgListClose, "!s_imgListClose", BK_ART_CLOSE, {64, 128}, {64, 36}, 3);
            ListRegister(s_imgListToc, "!s_imgListToc", BK_ART_TOC, {64, 128}, {64, 36}, 3);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            ListUnregister(s_imgListClose);
            ListUnregister(s_imgListToc);
            return 0;
        case FRAME_MSG_PAINTED: {
            // The engine button paints first, so the book's art is added after whatever it draws.
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            const auto* p = reinterpret_cast<const FramePaintedMsg*>(wparam);
            const FrameId f = hdr.frameId;
            HFrameImageList list = FrameTestStyles(f, BK_BUTTON_STYLE_CLOSE) ? s_imgListClose : s_imgListToc;
            if ((p->layerMask & 1) && list)
                FrameAddImage(f, p->rect, list, BkButtonImage(DisabledOrPushed(f), FrameHasMouseFocus(f)), 0,
                              nullptr);
            return answer;
        }
        default:
            break;
    }
    return BookButtonBase(hdr, wparam, lparam, BUTTON_SIZE);
}

namespace {

// The state of one check button, kept in the frame's param from creation to destruction.
struct CheckButton {
    u32 state = BK_CHECK_FOLLOW;
    u32 variant = BK_CHECK_NONE;
};

}  // namespace

i32 BkCheckButtonProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    auto self = [&]() -> CheckButton* { return reinterpret_cast<CheckButton*>(*hdr.param); };
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // Images of 32 x 32 fill a 256 x 64 texture with two rows of eight; 15 of these 16
            // places are used, five variants of three states.
            ListRegister(s_imgList, "!s_imgList", BK_ART_CHECK, {256, 64}, {32, 32}, CHECK_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            ListUnregister(s_imgList);
            return 0;
        case FRAME_MSG_CREATE:
            *hdr.param = reinterpret_cast<uintptr_t>(
                new (MemAlloc(sizeof(CheckButton), 0, __FILE__, __LINE__)) CheckButton());
            // Breaks instead of returning, so that the engine button is created as well.
            break;
        case FRAME_MSG_DESTROY:
            if (*hdr.param) {
                MemFree(self());
                *hdr.param = 0;
            }
            break;
        case BK_CHECK_MSG_STATE:
        case BK_CHECK_MSG_VARIANT:
            if (CheckButton* b = self()) {
                (hdr.msgId == BK_CHECK_MSG_STATE ? b->state : b->variant) = (u32)wparam;
                FrameInvalidateContent(hdr.frameId);
            }
            return 0;
        case FRAME_MSG_PAINTED: {
            const i32 answer = FrameDefProc(hdr, wparam, lparam);
            const auto* p = reinterpret_cast<const FramePaintedMsg*>(wparam);
            const FrameId f = hdr.frameId;
            const CheckButton* b = self();
            if (!(p->layerMask & 1) || !s_imgList || !b)
                return answer;
            const u32 image =
                BkCheckButtonImage(b->state, b->variant, DisabledOrPushed(f), FrameHasMouseFocus(f));
            // An image number past the last one draws nothing.
            if (image < CHECK_IMAGES) {
                // The art is larger than the button's own area: a rect of 22 x 22 is painted 33 x
                // 33, while the measured size stays at 22.
                const FrameRect r{p->rect.x0 - CHECK_GROW_LOW, p->rect.y0 - CHECK_GROW_LOW,
                                  p->rect.x1 + CHECK_GROW_HIGH, p->rect.y1 + CHECK_GROW_HIGH};
                FrameAddImage(f, r, s_imgList, image, 0, nullptr);
            }
            return answer;
        }
        default:
            break;
    }
    return BookButtonBase(hdr, wparam, lparam, CHECK_SIZE);
}

i32 BkShadowFrontProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return ShadowProc(0, hdr, wparam, lparam);
}

i32 BkShadowBackProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return ShadowProc(1, hdr, wparam, lparam);
}

i32 BkScrollViewProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // An ordinary scroll view, except that its bars are made with the book's scroll proc.
    return UiCtlViewProcWithBars(hdr, wparam, lparam, BkScrollPartProc);
}

i32 BkTextTitleProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return TextProc(CtlTextProc, STYLE_TITLE, false, hdr, wparam, lparam);
}

i32 BkTextCaptionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return TextProc(CtlTextProc, STYLE_CAPTION, false, hdr, wparam, lparam);
}

i32 BkTextSmallProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return TextProc(CtlTextProc, STYLE_SMALL, false, hdr, wparam, lparam);
}

i32 BkTextBodyProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return TextProc(CtlTextMlProc, STYLE_BODY, true, hdr, wparam, lparam);
}

void BkSetText(FrameId text, const char16_t* coded) {
    // A null string clears the text, and a missing frame is passed over.
    if (text)
        CtlTextSetText(text, coded ? coded : u"");
}

void BkSetBodyText(FrameId view, const char16_t* coded) {
    // The text belongs to the page inside the scroll view and not to the view itself. With no
    // view, or a view without a page, nothing is set.
    if (const FrameId page = view ? CtlViewGetPage(view) : 0)
        CtlTextMlSetText(page, coded);
}

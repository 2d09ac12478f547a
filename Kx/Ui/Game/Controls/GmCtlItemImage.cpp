// The item image: its cells, icon, key label, markers, stack digits and tooltip.
#include "Kx/Ui/Game/Controls/GmCtlItemImage.h"
#include "Kx/Ui/Game/Controls/GmCtlItemImageArt.h"

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Items/GmItem.h"

namespace {

// Art of the content archive: the cell sheets and the single pictures.
constexpr u32 IMG_ART_KEYS = 143031, IMG_ART_MARKER_B = 337391, IMG_ART_FIXED_ICON = 197730;
constexpr u32 IMG_OP = 7, IMG_OP_PLAIN = 0x99A, IMG_OP_BLEND = 0x19A;
constexpr u32 IMG_ICON_OP_ARG = 410, IMG_MATERIAL_FLAGS = 994;
constexpr u32 IMG_MARKER_A_CELL = GM_ITEM_IMAGE_DIGIT_MARKER;
constexpr float IMG_SCALE = 1.1111112f;
constexpr u32 IMG_DIMMED_OPACITY = 192;
// A dimmed image gets no tooltip either.
constexpr u32 IMG_NO_TIP = GM_CTL_ITEM_IMAGE_DIMMED | GM_CTL_ITEM_IMAGE_NO_TIP;
constexpr u32 IMG_TIP_NAME_FLAGS = 255;
constexpr u32 IMG_WHITE = 0xFFFFFFFFu;
// The numbers are also bit positions in the paint message's layer mask, so each piece is added
// only when its own layer is being painted.
enum : u32 {
    IMG_LAYER_BACKGROUND = 1,
    IMG_LAYER_ICON = 2,
    IMG_LAYER_OVERLAY = 4,
    IMG_LAYER_MARKS = 5,
    IMG_LAYER_DIGITS = 6,
};

// A sheet of cells numbered row by row.
struct ImgSheet {
    u32 art;
    Coord2u dims, cell;
};
constexpr ImgSheet IMG_BACKGROUND{GM_ITEM_IMAGE_SHEETS[0].fileId, GM_ITEM_IMAGE_SHEETS[0].dims,
                                  GM_ITEM_IMAGE_SHEETS[0].cell};
constexpr ImgSheet IMG_OVERLAY{GM_ITEM_IMAGE_SHEETS[1].fileId, GM_ITEM_IMAGE_SHEETS[1].dims,
                               GM_ITEM_IMAGE_SHEETS[1].cell};
// 128 / 24 gives five whole cells a row; the 8 pixels left over at the edge are not used.
constexpr ImgSheet IMG_KEYS{IMG_ART_KEYS, {128, 128}, {24, 24}};
constexpr ImgSheet IMG_DIGITS{GM_ITEM_IMAGE_SHEETS[2].fileId, GM_ITEM_IMAGE_SHEETS[2].dims,
                              GM_ITEM_IMAGE_SHEETS[2].cell};

// Places of the pieces in units of 1/64 of the drawn size: left, bottom, right, top; the cell
// part each shows (the background's cells are 47 of their 52 wide).
struct ImgPlace {
    float l, b, r, t;
};
// The key label starts at -2, a little below the bottom edge of the cell.
constexpr ImgPlace IMG_PLACE_BACKGROUND{0, 0, 47, 64}, IMG_PLACE_KEY{22, -2, 54, 30}, IMG_PLACE_ICON{0, 0, 52, 64},
    IMG_PLACE_MARKER_A{28, 4, 48, 24}, IMG_PLACE_MARKER_B{20, 0, 52, 32};
// Digits are 20 wide but only 12 apart, so neighbouring cells overlap by 8. The fourth ends at 56.
constexpr float IMG_DIGIT_LEFT[4] = {0, 12, 24, 36};
constexpr float IMG_DIGIT_BOTTOM = 40, IMG_DIGIT_SIZE = 20;
constexpr Coord2u IMG_BACKGROUND_SHOWN{GM_ITEM_IMAGE_CELL_SHOWN_W, 64};

// The loading picture, child 0 while the icon's file is not in the archive yet.
constexpr u32 IMG_LOADING_CHILD = 0, IMG_LOADING_STYLE = 0x80, IMG_LOADING_NOTIFY = 6;
constexpr u32 IMG_LOADING_ART = 257172, IMG_LOADING_FORMAT = 19, IMG_LOADING_OP_ARG = 410;
constexpr Coord2u IMG_LOADING_IMAGE{56, 56}, IMG_LOADING_ART_SIZE{64, 64};
constexpr float IMG_LOADING_POLL = 0.1f, IMG_LOADING_FADE = 0.75f;
constexpr u32 IMG_LOADING_TIMER = 0;

// Shared by all loading pictures, made and closed with their class.
HFrameImageList s_loadingList = nullptr;

// The icon's file of an item of a kind, after the composite rule (0: none).
u32 IconFile(u32 item, u32 kind) {
    // Both stay 0 for an unknown id or kind, which gives no file. Unlocks never set the flags, so
    // the composite rule does not touch them.
    u32 file = 0, flags = 0;
    if (kind == GM_CTL_ITEM_KIND_ITEM) {
        if (const ItemData* data = ItemCliGetData(item)) {
            file = data->fileId;
            flags = data->flags;
        }
    } else if (kind == GM_CTL_ITEM_KIND_PVP) {
        if (const ConstItemPvp* pvp = ConstItemPvpGet(item)) {
            file = pvp->file;
            flags = pvp->flags;
        }
    } else if (kind == GM_CTL_ITEM_KIND_UNLOCK) {
        if (const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(item))
            file = unlock->file;
    }
    // For a composite item the table's file is not the icon's own; the composite code turns it
    // into the one to look for.
    if (file && (flags & ITEM_FLAG_COMPOSITE))
        file = CompositeGetItemGeometry(file);
    return file;
}

bool IconFilePresent(u32 item, u32 kind) {
    const u32 file = IconFile(item, kind);
    // File 0 counts as not present, the same as a file that has not arrived.
    return file && FileExistsInArchive(nullptr, file, 0);
}

struct LoadingCreate {
    u32 item, kind;
};

// Polls for the icon's file; once it is there, fades out over the new icon and tells the image.
class CGmCtlItemImageLoading final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        const auto& rec = *reinterpret_cast<const LoadingCreate*>(createParam);
        m_item = rec.item;
        m_kind = rec.kind;
        ASSERTMSG(m_item, "m_itemId");
        ASSERTMSG(m_kind < GM_CTL_ITEM_TYPES, "m_type < GM_CTL_ITEM_TYPES");
        // The picture covers the whole image, so it must leave the mouse to the frame below.
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameSetTimer(m_frameId, IMG_LOADING_TIMER, IMG_LOADING_POLL);
    }
    void OnTimer(const FrameTimerMsg&) override {
        if (!IconFilePresent(m_item, m_kind)) {
            // The timer is set again after each miss. After a hit it is not, so the parent is told
            // once.
            FrameSetTimer(m_frameId, IMG_LOADING_TIMER, IMG_LOADING_POLL);
            return;
        }
        // The picture stays child 0 while it fades, lying over the icon that the parent makes on
        // this notification, and destroys itself at the end.
        FrameFadeOpacity(m_frameId, 1, 0, IMG_LOADING_FADE, FRAME_FADE_DESTROY);
        FrameNotifyParent(m_frameId, IMG_LOADING_NOTIFY, 0, 0);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if ((painted.layerMask & 1u) && s_loadingList)
            FrameAddImage(m_frameId, painted.rect, s_loadingList, 0, 0, nullptr);
    }

private:
    u32 m_item = 0;
    u32 m_kind = GM_CTL_ITEM_KIND_NONE;
};

// The class messages make and close the shared list and stop here; the rest goes to the instance.
i32 LoadingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CLASS_REGISTER) {
        ASSERTMSG(!s_loadingList, "!sm_imageList");
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(IMG_LOADING_ART, path);
        s_loadingList = FrameImageListCreate(IMG_LOADING_FORMAT, IMG_OP, IMG_LOADING_OP_ARG, IMG_LOADING_IMAGE,
                                             IMG_LOADING_ART_SIZE, path, 1);
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_CLASS_UNREGISTER) {
        HandleCloseSafe(s_loadingList);
        s_loadingList = nullptr;
        return 0;
    }
    return UiCtlInstanceProc<CGmCtlItemImageLoading>(hdr, wparam, lparam);
}

// Draws one item cell in layers from a set of flags, an item and its kind. Setters store a value
// and invalidate; the icon material is built only when a paint needs it and thrown away when the
// item changes or its file arrives. Without an item only the background and overlay are drawn.
class CGmCtlItemImage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        if (const auto* rec = reinterpret_cast<const GmCtlItemImageCreate*>(createParam)) {
            // Set before SetItem, whose tooltip step reads the flags.
            m_flags = rec->flags;
            SetItem(rec->extra, rec->itemId, rec->kind);
        }
    }
    void OnDestroy() override { DropIcon(); }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = m_size[0];
        measure.answer[1] = m_size[1];
    }
    void OnPainted(const FramePaintedMsg& painted) override;
    void OnLayout(const FrameMsgLayout& layout) override {
        if (const FrameId loading = FrameGetChild(m_frameId, IMG_LOADING_CHILD))
            FrameSetRect(loading, FrameVec2{0, 0}, FrameVec2{layout.clientWidth, layout.clientHeight});
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == IMG_LOADING_CHILD && n.notifyId == IMG_LOADING_NOTIFY) {
            // A paint made while the file was missing may have recorded a failed attempt. Dropping
            // it makes the next paint try again, now with the file there.
            DropIcon();
            FrameInvalidateContent(m_frameId);
        }
    }

    i32 OnControl(u32 msgId, uintptr_t wparam);

private:
    // Clears the mark together with the handle; clearing the handle alone would leave the image
    // without an icon for good.
    void DropIcon() {
        HandleCloseSafe(m_icon);
        m_icon = nullptr;
        m_iconMade = false;
    }
    void SetItem(u32 extra, u32 id, u32 kind);
    u32 Count() const {
        // An override of 0 is a real count, so "no override" is all ones. Without one, only a real
        // item has a quantity; the PvP kinds count 0.
        if (m_countOverride != 0xFFFFFFFFu)
            return m_countOverride;
        return m_item && m_kind == GM_CTL_ITEM_KIND_ITEM ? ItemCliGetQuantity(m_item) : 0;
    }
    // Unlocks and unknown ids give 0, which GmCtlItemImageRarityTint turns into white, that is, no
    // tint.
    u32 KindFlags() const {
        if (m_kind == GM_CTL_ITEM_KIND_ITEM) {
            const ItemData* data = ItemCliGetData(m_item);
            return data ? data->flags : 0;
        }
        if (m_kind == GM_CTL_ITEM_KIND_PVP) {
            const ConstItemPvp* pvp = ConstItemPvpGet(m_item);
            return pvp ? pvp->flags : 0;
        }
        return 0;
    }
    HGrMaterial MakeIcon() const;
    void Tooltip();
    FrameRect Place(const FramePaintedMsg& painted, const ImgPlace& p) const {
        // Only the frame's height sets the scale. A frame 57.6 high gives k = 1, so the icon's
        // place becomes 52 x 64 there, somewhat larger than the frame itself.
        const float k = IMG_SCALE * (painted.rect.y1 - painted.rect.y0) / 64;
        const float x = painted.rect.x0, y = painted.rect.y0;
        return {x + p.l * k, y + p.b * k, x + p.r * k, y + p.t * k};
    }
    void Cell(const FramePaintedMsg& painted, const ImgPlace& place, const ImgSheet& sheet, u32 cell, Coord2u shown,
              u32 opArg, u32 layer, u32 color) const {
        // Cells count along the rows: in the key sheet with five a row, cell 12 is column 2, row
        // 2, at (48, 48).
        const u32 perRow = sheet.dims.x / sheet.cell.x;
        const Coord2u pos{(cell % perRow) * sheet.cell.x, (cell / perRow) * sheet.cell.y};
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(sheet.art, path);
        HGrModel model = nullptr;
        // The model is asked for only when there is a colour to set, and its handle must then be
        // closed here.
        FrameAddArt(m_frameId, Place(painted, place), path, sheet.dims, pos, shown, IMG_OP, opArg, layer,
                    color != IMG_WHITE ? &model : nullptr);
        if (model) {
            GrModelSetColor(model, color);
            HandleCloseSafe(model);
        }
    }
    // For art that is one picture: the whole of it is shown, with no cell to pick and no tint.
    void Whole(const FramePaintedMsg& painted, const ImgPlace& place, u32 art, Coord2u dims, u32 layer) const {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(art, path);
        FrameAddArt(m_frameId, Place(painted, place), path, dims, Coord2u{0, 0}, dims, IMG_OP, IMG_OP_BLEND, layer,
                    nullptr);
    }

    u32 m_flags = 0;
    u32 m_key = 0;
    HGrMaterial m_icon = nullptr;
    // Records that the icon was tried, even if nothing came of it. Without it an item with no
    // texture would be loaded again at every paint.
    bool m_iconMade = false;
    u32 m_item = 0;
    float m_size[2] = {1, 1};
    u32 m_extra = 0;
    // All ones means that the item's own quantity is shown.
    u32 m_countOverride = 0xFFFFFFFFu;
    u32 m_kind = GM_CTL_ITEM_KIND_NONE;
};

// Checks the id, takes the new item, then replaces everything that depended on the old one: icon,
// loading picture, content and tooltip. An id that fails a check is not refused but shown as an
// empty cell.
void CGmCtlItemImage::SetItem(u32 extra, u32 id, u32 kind) {
    if (id && kind >= GM_CTL_ITEM_TYPES) {
        LogMsg(2, "Item image: kind %u is past the kinds; shown as empty", kind);
        id = 0;
    }
    // A PvP item past the table, or one without an icon file, shows as empty.
    if (id && kind == GM_CTL_ITEM_KIND_PVP) {
        // The bound is tested before the lookup, so an id past the table never reaches it.
        const ConstItemPvp* pvp = id < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGet(id) : nullptr;
        if (!pvp || !pvp->file)
            id = 0;
    }
    if (id && kind == GM_CTL_ITEM_KIND_UNLOCK && id >= ITEM_PVP_UNLOCK_COUNT) {
        LogMsg(2, "Item image: unlock %u is past the table; shown as empty", id);
        id = 0;
    }
    m_extra = extra;
    m_item = id;
    // An empty image has no kind, whatever the caller passed with the id.
    m_kind = id ? kind : GM_CTL_ITEM_KIND_NONE;
    DropIcon();
    // The old picture polls for the old item and holds the child id that a new one needs, so it
    // goes first, even in the middle of its fade.
    if (const FrameId loading = FrameGetChild(m_frameId, IMG_LOADING_CHILD))
        FrameDestroy(loading);
    // An icon whose file has not come yet shows the loading picture until it comes.
    if (m_item && !IconFilePresent(m_item, m_kind)) {
        const LoadingCreate create{m_item, m_kind};
        const FrameId loading =
            FrameCreate(m_frameId, IMG_LOADING_STYLE, IMG_LOADING_CHILD, LoadingProc, (uintptr_t)&create, nullptr);
        // Above the icon, so that the fade uncovers it.
        FrameSetZOrder(loading, 1);
    }
    FrameInvalidateContent(m_frameId);
    Tooltip();
}

// Each kind loads its texture its own way and all share one material setup. Null means no texture;
// otherwise the caller owns the material and releases it through DropIcon.
HGrMaterial CGmCtlItemImage::MakeIcon() const {
    HGrTexture texture = nullptr;
    if (m_kind == GM_CTL_ITEM_KIND_ITEM) {
        if (ItemCliValidate(m_item))
            texture = CompositeLoadItemUiTexture(m_item);
    } else if (m_kind == GM_CTL_ITEM_KIND_PVP) {
        // Used without a null check because SetItem keeps a PvP id only if its entry exists and
        // names a file.
        const ConstItemPvp* pvp = ConstItemPvpGet(m_item);
        texture = CompositeLoadUiTextureForFlags(pvp->file, pvp->flags);
    } else if (m_kind == GM_CTL_ITEM_KIND_UNLOCK) {
        if (const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(m_item))
            texture = unlock->file ? CompositeLoadUiTextureByFile(unlock->file) : nullptr;
    }
    if (!texture)
        return nullptr;
    const u32 op = IMG_OP, arg = IMG_ICON_OP_ARG;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, IMG_MATERIAL_FLAGS, 0);
    // This function's handle to the texture is done with once the material is made.
    HandleCloseSafe(texture);
    return material;
}

void CGmCtlItemImage::OnPainted(const FramePaintedMsg& painted) {
    const u32 layers = painted.layerMask;
    const u32 f = m_flags;
    // Either of the two flags alone hides the background.
    if (!(f & (GM_CTL_ITEM_IMAGE_NO_BACKGROUND | GM_CTL_ITEM_IMAGE_NO_BACKGROUND_2)) &&
        (layers & (1u << IMG_LAYER_BACKGROUND))) {
        const u32 cell = GmCtlItemImageBackgroundCell(f);
        // Only the plain cell takes the rarity colour, and only with an item in it and the
        // preference on. The special cells keep their own look.
        const u32 tint =
            cell == 0 && m_item && PrefGetFlag(GM_CTL_ITEM_PREF_RARITY) ? GmCtlItemImageRarityTint(KindFlags()) : IMG_WHITE;
        Cell(painted, IMG_PLACE_BACKGROUND, IMG_BACKGROUND, cell, IMG_BACKGROUND_SHOWN, IMG_OP_PLAIN,
             IMG_LAYER_BACKGROUND, tint);
    }
    // Drawn before the test for an item, so an empty cell has its overlay too.
    if (layers & (1u << IMG_LAYER_OVERLAY))
        Cell(painted, IMG_PLACE_BACKGROUND, IMG_OVERLAY, GmCtlItemImageOverlayCell(f), IMG_BACKGROUND_SHOWN,
             IMG_OP_PLAIN, IMG_LAYER_OVERLAY, IMG_WHITE);
    if (!m_item)
        return;
    if (layers & (1u << IMG_LAYER_ICON)) {
        if (f & GM_CTL_ITEM_IMAGE_FIXED_ICON) {
            Whole(painted, IMG_PLACE_ICON, IMG_ART_FIXED_ICON, Coord2u{64, 64}, IMG_LAYER_ICON);
        } else {
            // Built on the first paint of the icon layer, not in SetItem, so an image that is
            // never shown loads no texture.
            if (!m_iconMade) {
                m_icon = MakeIcon();
                m_iconMade = true;
            }
            if (m_icon) {
                HGrModel model = nullptr;
                // 0.8125 is 52 / 64: the part of the texture shown matches the 52 by 64 place, so
                // the icon is cropped and not squeezed.
                FrameAddMaterial(m_frameId, Place(painted, IMG_PLACE_ICON), m_icon, FrameVec2{0, 0},
                                 FrameVec2{0.8125f, 1}, IMG_LAYER_ICON, &model);
                if (model) {
                    if (f & GM_CTL_ITEM_IMAGE_DIMMED)
                        GrModelSetOpacity(model, IMG_DIMMED_OPACITY);
                    HandleCloseSafe(model);
                }
            }
        }
    }
    if (layers & (1u << IMG_LAYER_MARKS)) {
        // Marker B wins when both flags are set. The key label below is separate and can appear
        // with either.
        if (f & GM_CTL_ITEM_IMAGE_MARKER_B)
            Whole(painted, IMG_PLACE_MARKER_B, IMG_ART_MARKER_B, Coord2u{32, 32}, IMG_LAYER_MARKS);
        else if (f & GM_CTL_ITEM_IMAGE_MARKER_A)
            Cell(painted, IMG_PLACE_MARKER_A, IMG_DIGITS, IMG_MARKER_A_CELL, IMG_DIGITS.cell, IMG_OP_BLEND,
                 IMG_LAYER_MARKS, IMG_WHITE);
        const i32 keyCell = GmCtlItemImageKeyCell(m_key);
        if (keyCell >= 0)
            Cell(painted, IMG_PLACE_KEY, IMG_KEYS, (u32)keyCell, IMG_KEYS.cell, IMG_OP_PLAIN, IMG_LAYER_MARKS,
                 IMG_WHITE);
    }
    if ((f & GM_CTL_ITEM_IMAGE_COUNT) && (layers & (1u << IMG_LAYER_DIGITS))) {
        u32 digits[4];
        const u32 n = GmCtlItemImageDigits(Count(), digits);
        for (u32 i = 0; i < n; ++i) {
            // The number is set from the left: 37 puts its 3 at 0 to 20 and its 7 at 12 to 32.
            const ImgPlace place{IMG_DIGIT_LEFT[i], IMG_DIGIT_BOTTOM, IMG_DIGIT_LEFT[i] + IMG_DIGIT_SIZE,
                                 IMG_DIGIT_BOTTOM + IMG_DIGIT_SIZE};
            Cell(painted, place, IMG_DIGITS, digits[i], IMG_DIGITS.cell, IMG_OP_PLAIN, IMG_LAYER_DIGITS, IMG_WHITE);
        }
    }
}

// Only real items get a tip. With a count override the parameter carries that count along; without
// one it names just the item. SetItem and a count change both come through here, so the tip
// follows them.
void CGmCtlItemImage::Tooltip() {
    if (m_flags & IMG_NO_TIP)
        return;
    if (!m_item) {
        FrameClearTooltip(m_frameId);
        return;
    }
    if (m_kind != GM_CTL_ITEM_KIND_ITEM) {
        // The PvP items and unlocks have no tooltip of their own here yet.
        FrameClearTooltip(m_frameId);
        return;
    }
    if (m_countOverride == 0xFFFFFFFFu) {
        const GmTipItemParam param{m_item, IMG_TIP_NAME_FLAGS};
        FrameSetTooltip(m_frameId, GM_TIP_OWNER, GmTipItemProc, (uintptr_t)&param, sizeof param);
    } else {
        const GmTipItemTypedParam param{m_item, m_countOverride, IMG_TIP_NAME_FLAGS};
        FrameSetTooltip(m_frameId, GM_TIP_OWNER, GmTipItemTypedProc, (uintptr_t)&param, sizeof param);
    }
    if (m_flags & GM_CTL_ITEM_IMAGE_TIP_BESIDE)
        FrameSetTooltipPlacement(m_frameId, 10, 5, FrameVec2{0, 0});
    else
        FrameSetTooltipPlacement(m_frameId, 12, 3, FrameVec2{0, 0});
}

i32 CGmCtlItemImage::OnControl(u32 msgId, uintptr_t wparam) {
    switch (msgId) {
    case GM_CTL_ITEM_IMAGE_MSG_GET_ITEM:
        ASSERTMSG(wparam, "data");
        *reinterpret_cast<u32*>(wparam) = m_item;
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_GET_COUNT:
        ASSERTMSG(wparam, "data");
        *reinterpret_cast<u32*>(wparam) = Count();
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_SET_COUNT:
        // All ones is let through besides the real counts, since it takes the override away again.
        ASSERTMSG((u32)wparam <= GM_CTL_ITEM_STACK_SIZE_MAX || (u32)wparam == 0xFFFFFFFFu,
                  "m_stackCountOverride <= ITEM_STACK_SIZE_MAX || m_stackCountOverride == (unsigned)-1");
        m_countOverride = (u32)wparam;
        FrameInvalidateContent(m_frameId);
        // The tip holds the overriding count, so it has to be made anew.
        Tooltip();
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS:
        m_flags = (u32)wparam;
        FrameInvalidateContent(m_frameId);
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_SET_KEY:
        m_key = (u32)wparam;
        FrameInvalidateContent(m_frameId);
        return 0;
    case GM_CTL_ITEM_IMAGE_MSG_SET_ITEM: {
        ASSERTMSG(wparam, "data");
        // Three full machine words in the order extra, id, kind; a record of u32 fields would be
        // read wrongly in a 64-bit build.
        const auto* w = reinterpret_cast<const uintptr_t*>(wparam);
        SetItem((u32)w[0], (u32)w[1], (u32)w[2]);
        return 0;
    }
    case GM_CTL_ITEM_IMAGE_MSG_SET_SIZE: {
        ASSERTMSG(wparam, "data");
        const auto* size = reinterpret_cast<const float*>(wparam);
        m_size[0] = size[0];
        m_size[1] = size[1];
        // Leads to a new OnMeasure, which answers with the stored size.
        FrameInvalidateSize(m_frameId);
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace

// BACKGROUND_2 wins over CELL_3. Any result but 0 also turns the rarity tint off in OnPainted.
u32 GmCtlItemImageBackgroundCell(u32 flags) {
    if (flags & GM_CTL_ITEM_IMAGE_BACKGROUND_2)
        return 2;
    return flags & GM_CTL_ITEM_IMAGE_CELL_3 ? 3 : 0;
}

// The first match wins: CELL_3, then DIMMED, then OVERLAY_1. An image with both DIMMED and
// OVERLAY_1 shows cell 2.
u32 GmCtlItemImageOverlayCell(u32 flags) {
    if (flags & GM_CTL_ITEM_IMAGE_CELL_3)
        return 3;
    if (flags & GM_CTL_ITEM_IMAGE_DIMMED)
        return 2;
    return flags & GM_CTL_ITEM_IMAGE_OVERLAY_1 ? 1 : 0;
}

// Maps a key code to its cell in the key sheet, -1 for no label. 0x31 to 0x39 and 0x60 to 0x68
// share cells 0 to 8, 0x30 and 0x5F share cell 9, and 0x20 to 0x2B take 10 to 21. The initial key
// 0 gives -1.
i32 GmCtlItemImageKeyCell(u32 code) {
    if (code >= 0x31 && code <= 0x39)
        return (i32)(code - 0x31);
    if (code == 0x30 || code == 0x5F)
        return 9;
    if (code >= 0x60 && code <= 0x68)
        return (i32)(code - 0x60);
    if (code >= 0x20 && code <= 0x2B)
        return (i32)(code - 0x20 + 10);
    return -1;
}

u32 GmCtlItemImageDigits(u32 count, u32 digits[4]) {
    // A count from the server can pass what four digits hold: it shows as the most they do.
    const u32 n = count > GM_CTL_ITEM_COUNT_SHOWN_MAX ? GM_CTL_ITEM_COUNT_SHOWN_MAX : count;
    // A single item shows no number, and neither does a count of 0.
    if (n < 2)
        return 0;
    const u32 places = n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1;
    u32 v = n;
    // The remainder yields the last digit first, so the array is filled from its end: 250 stores
    // 0, 5, 2 into places 2, 1, 0. Entries past the returned number are not written. Testing
    // before the decrement lets the unsigned index stop at 0.
    for (u32 i = places; i-- > 0;) {
        digits[i] = v % 10;
        v /= 10;
    }
    return places;
}

// The tests run in order of priority, so an item with several of these bits takes the first colour
// that matches. Bit 0x10000000 counts only together with 0x10. White makes Cell skip the tint.
u32 GmCtlItemImageRarityTint(u32 itemFlags) {
    if (itemFlags & 0x10)
        return itemFlags & 0x10000000 ? 0xFFED1C24u : 0xFF00FF00u;
    if (itemFlags & 0x400000)
        return 0xFFAF78FFu;
    if (itemFlags & 0x20000)
        return 0xFFFFD232u;
    return IMG_WHITE;
}

i32 GmCtlItemImageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Control messages reach the instance only once it exists. The upper bound is the highest
    // message handled, so one added after SET_SIZE needs the bound moved as well.
    if (hdr.param && *hdr.param && hdr.msgId >= FRAME_MSG_EX && hdr.msgId <= GM_CTL_ITEM_IMAGE_MSG_SET_SIZE)
        return UiCtlInstanceGet<CGmCtlItemImage>(hdr)->OnControl(hdr.msgId, wparam);
    return UiCtlInstanceProc<CGmCtlItemImage>(hdr, wparam, lparam);
}

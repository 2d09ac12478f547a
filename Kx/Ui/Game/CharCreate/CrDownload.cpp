// The creation download indicator: while the doll waits for item files, a caption fades in and
// one icon per waiting equipment slot slides into a row after it; a slot whose files arrived
// fades out and the icons after it slide up.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

constexpr u32 DOWNLOAD_ART = 205470;  // 8 slot icons of 32 x 32 in a 128 x 64 art
constexpr Coord2u DOWNLOAD_ICON_DIMS{32, 32}, DOWNLOAD_ART_DIMS{128, 64};
constexpr u32 DOWNLOAD_ICONS = 8, DOWNLOAD_ART_FLAGS = 7;
constexpr u32 CAPTION_STYLE = 0x22000, CAPTION_TEXT = 684;
constexpr float ICON_SIDE = 24, FIRST_GAP = 4, ICON_STEP = 28, FADE_SECONDS = 0.5f;
constexpr float UNBOUNDED = 100000;
// Item slots 0 and 1 have no icon and never appear in the row; slots 2, 7 and 8 share icon 2.
constexpr u32 SLOT_ICON[ITEM_EQUIP_SLOTS] = {CR_DOWNLOAD_NO_ICON, CR_DOWNLOAD_NO_ICON, 2, 3, 4, 5, 6, 2, 2};

// The slot icons, shared by the class's frames (the class registers with its first frame).
HFrameImageList s_imageList = nullptr;
// Counts class registrations: the first creates the image list and the last unregistration closes
// it.
u32 s_imageUsers = 0;

// One icon's slide along the row, with t running from 0 to 1. From 132 to 104 at t = 0.5, At gives
// 118.
struct DownloadEntry {
    u32 slot;
    float start, target, t;
    float At() const { return start + (target - start) * t; }
};

// The order of m_entries is the order of the icons in the row, at most one per slot, and each icon
// is the child frame numbered slot + 1. An entry goes as soon as its slot stops, while its icon
// frame lives on until it has faded out.
class CrDownload final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId caption = FrameCreate(m_frameId, CAPTION_STYLE, CR_DOWNLOAD_CHILD_CAPTION, CtlTextProc,
                                            (uintptr_t)TextEncodeId(CAPTION_TEXT), nullptr);
        // The caption exists from the start but stays invisible until the first slot starts, so it
        // can be measured at any time.
        FrameSetOpacity(caption, 0);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
    }

    void Start(u32 slot) {
        if (CrDownloadIcon(slot) == CR_DOWNLOAD_NO_ICON || Find(slot) >= 0)
            return;
        // Tested before the entry is added, so the caption fades in only when the row was empty.
        if (!m_entries.Count())
            FrameFadeOpacity(Caption(), 0, 1, FADE_SECONDS, 0);
        m_entries.Add({slot, 0, 0, 1});
        // An icon still fading out from an earlier Stop may hold this child number and has to go
        // first.
        if (const FrameId old = FrameGetChild(m_frameId, slot + 1))
            FrameDestroy(old);
        const CtlImageListImage image{s_imageList, CrDownloadIcon(slot)};
        const FrameId icon = FrameCreate(m_frameId, 0, slot + 1, CtlImageListProc, (uintptr_t)&image, nullptr);
        FrameFadeOpacity(icon, 0, 1, FADE_SECONDS, 0);
        Retarget();
        DownloadEntry& added = m_entries[m_entries.Count() - 1];
        // Retarget has just set the new entry to slide in from 0. Starting it at its target makes
        // it fade in at its place while the others move.
        added.start = added.target;
        Place(added);
    }

    void Stop(u32 slot) {
        const i32 at = Find(slot);
        if (at < 0)
            return;
        // The icon frame destroys itself when the fade ends, so its entry can be removed right
        // away and the row closes up during the fade.
        if (const FrameId icon = FrameGetChild(m_frameId, slot + 1))
            FrameFadeOpacity(icon, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
        m_entries.Remove((u32)at);
        Retarget();
        if (!m_entries.Count())
            FrameFadeOpacity(Caption(), 1, 0, FADE_SECONDS, 0);
    }

    void OnRenderUi(float seconds) override {
        for (DownloadEntry& e : m_entries) {
            // Capped at 1 so that At never passes the target. A slide takes one second whatever
            // its distance: 0.9 plus a 0.2 second frame gives 1.
            e.t = e.t + seconds < 1 ? e.t + seconds : 1;
            Place(e);
        }
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        m_width = layout.frame.x1 - layout.frame.x0;
        m_height = layout.frame.y1 - layout.frame.y0;
        const FrameVec2 size = FrameMeasure(Caption(), {m_width, m_height});
        FrameSetRect(Caption(), {0, 0}, size);
    }

private:
    FrameId Caption() const { return FrameGetChild(m_frameId, CR_DOWNLOAD_CHILD_CAPTION); }
    i32 Find(u32 slot) const {
        for (u32 i = 0; i < m_entries.Count(); ++i)
            if (m_entries[i].slot == slot)
                return (i32)i;
        return -1;
    }
    void Retarget() {
        // Before the first layout the width is still 0, so the caption is measured as if it had
        // unlimited room. With a caption 100 wide the icons go to 104, 132 and 160.
        float x = FrameMeasure(Caption(), {m_width > 0 ? m_width : UNBOUNDED, UNBOUNDED}).x + FIRST_GAP;
        for (DownloadEntry& e : m_entries) {
            // Starts from where the icon is now, so one caught in mid-slide turns to its new place
            // without a jump. This must be read before target and t are overwritten.
            e.start = e.At();
            e.target = x;
            e.t = 0;
            x += ICON_STEP;
        }
    }
    void Place(const DownloadEntry& e) const {
        // The icon frame may be gone already, in which case there is nothing to move.
        if (const FrameId icon = FrameGetChild(m_frameId, e.slot + 1))
            FrameSetRect(icon, {e.At(), 0}, {ICON_SIDE, ICON_SIDE});
    }

    float m_width = 0, m_height = 0;
    TArray<DownloadEntry> m_entries;
};

}  // namespace

u32 CrDownloadIcon(u32 itemSlot) {
    return itemSlot < ITEM_EQUIP_SLOTS ? SLOT_ICON[itemSlot] : CR_DOWNLOAD_NO_ICON;
}

i32 CrDownloadProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER: {
            // The old count is tested, so only the first registration loads the art. The break
            // still passes the message on to the base procedure below.
            if (s_imageUsers++)
                break;
            ASSERTMSG(!s_imageList, "!s_imageList");
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(DOWNLOAD_ART, path);
            s_imageList = FrameImageListCreate(0, DOWNLOAD_ART_FLAGS, 0, DOWNLOAD_ICON_DIMS, DOWNLOAD_ART_DIMS, path,
                                               DOWNLOAD_ICONS);
            break;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            // The first test keeps the count from wrapping below 0. The item files the creation
            // holds are released with the last user too.
            if (s_imageUsers && !--s_imageUsers) {
                HandleCloseSafe(s_imageList);
                CrFilesRelease();
            }
            break;
        case CR_DOWNLOAD_MSG_START:
            // Without an instance the message is dropped but still answered as handled.
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CrDownload>(hdr)->Start((u32)wparam);
            return 1;
        case CR_DOWNLOAD_MSG_STOP:
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CrDownload>(hdr)->Stop((u32)wparam);
            return 1;
        default: break;
    }
    return UiCtlInstanceProc<CrDownload>(hdr, wparam, lparam);
}

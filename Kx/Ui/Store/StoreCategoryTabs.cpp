// The store's category tabs: one tab button per product category along the right end of a bar;
// pressing one marks it pressed and asks the store to show its category. The tabs do not follow
// category changes made elsewhere.
#include <algorithm>
#include <iterator>

#include "Base/Rtl/File.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Store/Store.h"
#include "Kx/Ui/Store/StoreControls.h"
#include "Kx/Ui/Store/StoreMsg.h"

namespace {

struct Tab {
    u32 category, style, text;
};
constexpr Tab TABS[] = {{1, STORE_BUTTON_STYLE_LIST_B | 0x300, 32944}, {0, STORE_BUTTON_STYLE_LIST | 0x300, 32943}};
constexpr u32 BAR_ART = 200548;
constexpr Coord2u BAR_ART_SIZE{256, 64};
constexpr float TAB_GAP = 50;

class StoreCategoryTabs final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        for (u32 i = 0; i < std::size(TABS); ++i) {
            const StoreButtonCreate create{TextEncodeId(TABS[i].text)};
            FrameCreate(m_frameId, TABS[i].style, i, StoreButtonProc, (uintptr_t)&create, nullptr);
        }
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!(painted.layerMask & 1u))
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(BAR_ART, path);
        FrameAddArt(m_frameId, painted.rect, path, BAR_ART_SIZE, {0, 0}, BAR_ART_SIZE, 0, 0, 0, nullptr);
    }
    // A tab pressed looks pressed, the other not; its category is asked for even when shown.
    void OnNotify(const NotifyParams& n) override {
        if (n.notifyId != STORE_BUTTON_NOTIFY_PRESSED || n.childId >= std::size(TABS))
            return;
        StoreSoundClick();
        for (u32 i = 0; i < std::size(TABS); ++i)
            FrameSendMessage(FrameGetChild(m_frameId, i), STORE_BUTTON_MSG_SELECT, i == n.childId ? 1 : 0, 0);
        FrameBroadcast(STORE_MSG_SHOW_CATEGORY, TABS[n.childId].category, 0);
    }
    // From the right edge leftwards: a gap, tab 0, a gap, tab 1; each its own width, full height.
    void OnLayout(const FrameMsgLayout& layout) override {
        float right = layout.clientWidth;
        for (u32 i = 0; i < std::size(TABS); ++i) {
            const FrameId tab = FrameGetChild(m_frameId, i);
            const float w = StoreButtonWidth(tab, {layout.clientWidth, layout.clientHeight}, layout.clientHeight);
            right = std::max(0.0f, right - TAB_GAP - w);
            FrameSetRect(tab, {right, 0}, {w, layout.clientHeight});
        }
    }
};

}  // namespace

i32 StoreCategoryTabsProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<StoreCategoryTabs>(hdr, wparam, lparam);
}

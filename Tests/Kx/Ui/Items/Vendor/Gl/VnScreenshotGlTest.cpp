// The vendor window as the player sees it: drawn by the real back end in an offscreen window of
// 1,024 x 768 on Mesa, with the content builder's art, forms and English texts. A merchant offers
// to buy and to sell (two tabs); the buy page lists four goods at a price factor of 1.25, the
// first selected, its detail pane with the quantity box and the total, and the player carries
// 120 gold. One frame, once the art has arrived, is compared with the reference kept beside this
// file (Golden/VnBuyPage.png): every channel within 8 on at least 99.5% of the pixels.
// THV_UPDATE_GOLDEN=1 writes the reference again (look at it before it is kept).
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCliInt.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/Vendor/Vn.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Kx/Ui/DrawnWindowFixture.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
constexpr u32 INVENTORY = 1, MERCHANT = 77, GOLD = 120;
constexpr u32 ITEM_FLAG_STACKABLE = 0x80000;
// The texts the window shows, in ranges of ids: each id our content has a text for is put in the
// text cache.
constexpr u32 TEXT_RANGES[][2] = {{1, 8}, {960, 1100}, {2350, 2510}};

std::u16string Coded(const char16_t* literal) {
    return TextEncode(8, TEXT_PARAM_LITERAL1, literal, 0u);
}

class VnScreenshotGlTest : public DrawnWindowFixture {
protected:
    VnScreenshotGlTest() : DrawnWindowFixture(WIDTH, HEIGHT) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawnWindowFixture::SetUp());
        CacheTexts(TEXT_RANGES);
        // The player's purse, and the merchant's goods: a lamp of value 10, a pebble of none and
        // two stacks of value 4 and 1.
        using namespace ItemClient;
        InventoryCreate(INVENTORY, 0);
        Ctx()->player->gold = GOLD;
        const struct {
            u32 id, value, flags;
            const char16_t* name;
        } goods[] = {
            {50, 10, 0, u"Brass Lamp"},
            {51, 0, 0, u"River Pebble"},
            {52, 4, ITEM_FLAG_STACKABLE, u"Ash Arrows"},
            {53, 1, ITEM_FLAG_STACKABLE, u"Iron Nails"},
        };
        for (const auto& g : goods) {
            CItem* item = Create(g.id);
            item->data.type = 11;
            item->data.flags = g.flags;
            item->data.unitValue = g.value;
            item->quantity = 1;
            item->baseName = Coded(g.name);
            item->hasBaseName = true;
            item->code = {ITEM_CODE_TERMINATOR};
            ComposeNames(item, true);
            item->internalFlags |= ITEM_INTERNAL_DETAIL;
            m_goods.push_back(g.id);
        }
        GmUiProcs p{};
        GmSetUiProcs(&p);
    }
    void StopModules() override {
        GmSetUiProcs(nullptr);
        ItemCliReset();
    }
    // A service record as the character client broadcasts it: service, partner, value, new
    // conversation, then the service's own words.
    static void AddService(FrameId window, std::vector<uintptr_t> words) {
        VnServiceDesc desc{};
        ASSERT_TRUE(VnServiceRead(words.data(), words.size(), &desc));
        FrameSendMessage(window, VN_FRAME_MSG_ADD_SERVICE, (uintptr_t)&desc, 0);
    }

    std::vector<u32> m_goods;
};

}  // namespace

TEST_F(VnScreenshotGlTest, TheMerchantsBuyPageMatchesItsReference) {
    const FrameId window = FrameCreate(root, 0, 54, VnFrameProc, 0, u"Vendor");
    FrameAddClass(window, UiCtlDlgProc, UI_CTL_DLG_CLOSE | UI_CTL_DLG_TITLE);
    FrameSetTitle(window, Coded(u"Odile the Merchant").c_str());
    FrameSetRect(window, {252, 164}, {520, 440});
    AddService(window, {VN_SERVICE_BUY, MERCHANT, 0, 1, std::bit_cast<u32>(1.25f), m_goods.size(),
                        (uintptr_t)m_goods.data()});
    AddService(window, {VN_SERVICE_SELL, MERCHANT, 0, 0});

    const GoldenImage::Rgb shot = TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
    ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
    const std::string failure =
        GoldenImage::CheckReference(shot, "Tests/Kx/Ui/Items/Vendor/Gl/Golden/VnBuyPage.png", TOLERANCE, SHARE);
    EXPECT_TRUE(failure.empty()) << failure;
    FrameDestroy(window);
}

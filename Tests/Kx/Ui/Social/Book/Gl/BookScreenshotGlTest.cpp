// An open book as the player sees it: drawn by the real back end in an offscreen window of
// 1,024 x 768 on Mesa, with the content builder's art, forms and English texts. A page-turning
// book with a cover (book 20) is opened on a spread whose left half shows the page's picture
// and whose right half its title, body and number; then the next page is dragged by its lower
// right corner to the middle of the book (edge position 256), the turning sheet with its
// shadows over the spread. Each settled frame is compared with its reference kept beside this
// file (Golden/BookSpread.png, Golden/BookSpreadTurning.png): every channel within 8 on at
// least 99.5% of the pixels. THV_UPDATE_GOLDEN=1 writes them again (look at them before they
// are kept).
#include <gtest/gtest.h>

#include <string>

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
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Book/BkInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Kx/Ui/DrawnWindowFixture.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/InterfaceShot.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbBookArt.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"

namespace {

constexpr u32 WIDTH = 1024, HEIGHT = 768;
constexpr int TOLERANCE = 8;
constexpr double SHARE = 0.995;
constexpr u32 CLEAR = 0xFF28303C;
constexpr u32 BOOK = 20, BOOK_ITEM = 10, INVENTORY = 1, BAG = 11;
constexpr u32 TEXTS[] = {1, 4, 8, 69950, 31437, 69948, 69949, 71972, 77031};

std::u16string Coded(const char16_t* literal) {
    return TextEncode(8, TEXT_PARAM_LITERAL1, literal, 0u);
}

class BookScreenshotGlTest : public DrawnWindowFixture {
protected:
    BookScreenshotGlTest() : DrawnWindowFixture(WIDTH, HEIGHT) {}
    void PutFiles(TestSupport::TestArchive& archive) override {
        for (const auto& [id, bytes] : CbBookArtFiles())
            archive.Put(id, bytes);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawnWindowFixture::SetUp());
        for (u32 id : TEXTS)
            if (const char16_t* text = CbStringFileText(nullptr, 0, id))
                CtlTest::CachedText(text, id);
        // The book item, its first two pages in it; the server's texts of the first.
        using namespace ItemClient;
        InventoryCreate(INVENTORY, 0);
        BagCreate(INVENTORY, ITEM_BAG_TYPE_BASIC, 0, BAG, 8, 0);
        CItem* item = Create(BOOK_ITEM);
        item->internalFlags |= ITEM_INTERNAL_DETAIL;
        item->code = {(647u << 20) | BOOK, (648u << 20) | 0x3, ITEM_CODE_TERMINATOR};
        ItemPut(INVENTORY, BOOK_ITEM, BAG, 0);
        Context* c = Ctx();
        c->bookPages.resize(BOOK + 1);
        c->bookPages[BOOK].resize(1);
        BookEntry& page = c->bookPages[BOOK][0];
        page.present = true;
        page.texts[0] = Coded(u"The First Lantern");
        page.texts[2] = Coded(
            u"Before the roads were walled, the lanternwrights of the Vale lit one lamp at every "
            u"crossing, and a traveller who kept to the lamps never lost the way home.");
        GmUiProcs p{};
        GmSetUiProcs(&p);
    }
    void StopModules() override {
        GmSetUiProcs(nullptr);
        ItemCliReset();
        ItemClient::Ctx()->bookPages.clear();
    }
    GoldenImage::Rgb SettledFrame() {
        return TestSupport::SettledInterfaceFrame(m_device, WIDTH, HEIGHT, CLEAR);
    }
    void Check(const char* reference) {
        const GoldenImage::Rgb shot = SettledFrame();
        ASSERT_EQ(shot.pixels.size(), (size_t)WIDTH * HEIGHT * 3);
        const std::string failure = GoldenImage::CheckReference(shot, reference, TOLERANCE, SHARE);
        EXPECT_TRUE(failure.empty()) << failure;
    }
    // The book's updates over two seconds, in which its edge comes to rest.
    static void Updates(FrameId book) {
        const float step[2] = {0.02f, 0.02f};
        for (u32 i = 0; i < 100; ++i)
            FrameMsgSend(FrameFromId(book), FRAME_MSG_UPDATE, (uintptr_t)step, 0);
    }
    static void Mouse(FrameId frame, u32 msg, float x, float y, u32 buttons) {
        FrameMouseMsg m{};
        m.x = x;
        m.y = y;
        m.buttonState = buttons;
        FrameMsgSend(FrameFromId(frame), msg, (uintptr_t)&m, 0);
    }

};

}  // namespace

TEST_F(BookScreenshotGlTest, AnOpenSpreadAndItsNextPageHalfTurnedMatchTheirReferences) {
    const FrameId window = FrameCreate(root, BK_WINDOW_STYLE, BK_WINDOW_CHILD_CODE, BkMainProc, 0, u"Book");
    FrameSetRect(window, {256, 159}, {512, 450});
    const uintptr_t open[2] = {BOOK_ITEM, 0};
    FrameSendMessage(window, BK_MSG_OPEN, (uintptr_t)open, 2);
    const FrameId book = FrameGetChild(window, BK_CHILD_CONTENT);
    ASSERT_TRUE(book);
    // The contents' first line turns to page 1.
    SettledFrame();
    for (u32 code : {BK_BOOK_SHEET_0, BK_BOOK_SHEET_1}) {
        const FrameId sheet = FrameGetChild(book, code);
        if (const FrameId slot = FrameGetChild(sheet, BK_SHEET_TOC_LEFT)) {
            const FrameId toc = FrameGetChild(slot, 0);
            FrameNotifyParent(toc, 7, 1, 0);
        }
    }
    Updates(book);
    Check("Tests/Kx/Ui/Social/Book/Gl/Golden/BookSpread.png");

    // The lower right corner taken and drawn to the book's middle.
    Mouse(book, FRAME_MSG_MOUSE_DOWN, 500, 30, 1);
    Mouse(book, FRAME_MSG_MOUSE_MOVE, 256, 30, 1);
    Updates(book);
    Check("Tests/Kx/Ui/Social/Book/Gl/Golden/BookSpreadTurning.png");
    FrameDestroy(window);
}

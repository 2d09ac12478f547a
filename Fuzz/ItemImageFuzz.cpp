// The item image under whatever its windows pass on from the servers: item records of any id
// and kind (near and past the PvP tables, kinds past the three), stack counts past what four
// digits hold, display flags and key codes of any bits, sizes, the rarity preference, and the
// images drawn between changes, both as plain controls and as classes added on frames. Nothing
// may assert.
//
// Input: operations of a byte each with their values, until the input runs out.
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/Controls/GmCtlItemImage.h"
#include "Tests/Support/GrFake.h"

namespace {

constexpr u32 MAX_OPS = 200, IMAGES = 3;

// Ids near the ends of the PvP tables and any others.
u32 ItemId(FuzzReader& r) {
    switch (r.Get<uint8_t>() % 4) {
    case 0: return ITEM_PVP_ITEM_COUNT - 2 + r.Get<uint8_t>() % 4;
    case 1: return ITEM_PVP_UNLOCK_COUNT - 2 + r.Get<uint8_t>() % 4;
    case 2: return r.Get<uint8_t>();
    default: return r.Get<uint32_t>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    const HGrDevice device = GrFake::DeviceCreate();
    GrDeviceSetDefault(device);
    FramePassSetDevice(device);
    {
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        FrameId images[IMAGES];
        for (u32 i = 0; i < IMAGES; ++i) {
            const GmCtlItemImageCreate create{r.Get<uint32_t>(), r.Get<uint32_t>(), ItemId(r), r.Get<uint8_t>() % 5u};
            if (i == 2) {
                // As the class of a slot frame, the way the inventory adds it.
                images[i] = FrameCreate(root, 0, 1 + i, FrameDefProc, 0, nullptr);
                FrameAddClass(images[i], GmCtlItemImageProc, 0);
            } else {
                images[i] = FrameCreate(root, 0, 1 + i, GmCtlItemImageProc, (uintptr_t)&create, nullptr);
            }
            FrameSetRect(images[i], {10.0f + 60 * i, 10}, {39, 48});
        }
        for (u32 op = 0; op < MAX_OPS && !r.Done(); ++op) {
            const FrameId image = images[r.Get<uint8_t>() % IMAGES];
            switch (r.Get<uint8_t>() % 8) {
            case 0: {
                const uintptr_t item[3] = {r.Get<uint32_t>(), ItemId(r), r.Get<uint8_t>() % 5u};
                FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)item, 0);
                break;
            }
            case 1: {
                // Counts the windows pass on: up to the stack size, or the item's own.
                const u32 count = r.Get<uint8_t>() & 1 ? r.Get<uint8_t>() % (GM_CTL_ITEM_STACK_SIZE_MAX + 1) : 0xFFFFFFFFu;
                FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, count, 0);
                break;
            }
            case 2: FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, r.Get<uint32_t>(), 0); break;
            case 3: FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, r.Get<uint8_t>() & 1 ? r.Get<uint8_t>() : r.Get<uint32_t>(), 0); break;
            case 4: {
                const float size[2] = {(float)r.Get<uint8_t>(), (float)r.Get<uint8_t>()};
                FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE, (uintptr_t)size, 0);
                break;
            }
            case 5: PrefSetFlag(GM_CTL_ITEM_PREF_RARITY, r.Get<uint8_t>() & 1); break;
            case 6: {
                u32 out = 0;
                FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, (uintptr_t)&out, 0);
                FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, (uintptr_t)&out, 0);
                break;
            }
            default:
                FrameLayoutPass();
                FrameContentUpdate(0.016f);
                FrameCacheDraw(0.016f);
                break;
            }
        }
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
        FrameCacheDraw(0.016f);
        FrameDestroy(root);
    }
    FrameShutdown();
    FrameFlushArtCache();
    FrameResetGlobals();
    GrFake::DeviceDestroy(device);
    return 0;
}

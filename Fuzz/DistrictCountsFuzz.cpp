// The district selector and its selection dialog under what the server and the player can hand
// them: districts the HUD sets from the server's instance (territories, languages and numbers at
// and past their ends, a map past the table), count answers of any size for any map and key,
// the login territory past its end, the list opened, entries picked, the dialog's lists chosen
// and its buttons pressed, the confirmation answered, transfers given up and time passing; and
// guild names into the web link's address. Nothing may assert.
//
// Input: operations of a byte each with their values, until the input runs out.
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDistrict.h"
#include "Kx/Ui/Controls/UiCtlDistrictDialog.h"
#include "Kx/Ui/Controls/UiCtlWebLink.h"
#include "Kx/Ui/Shell/UiDistrictCounts.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 MAX_OPS = 300;

// Values at and around the ends of each field.
u32 Near(FuzzReader& r, const std::vector<u32>& ends) {
    const uint8_t pick = r.Get<uint8_t>();
    const u32 base = ends[pick % ends.size()];
    return base + (i32)(int8_t)r.Get<uint8_t>() % 3;
}

UiDistrictId District(FuzzReader& r) {
    return {Near(r, {1, 100, UI_DISTRICT_MISSION_NONE}), (i32)Near(r, {0, 2, 5, 6, 7, (u32)UI_DISTRICT_INTERNATIONAL}),
            Near(r, {0, 3, 10, UI_DISTRICT_LANGUAGE_NONE, 255}), Near(r, {0, 1, 5, 0xFFF, 0xFFFFFFFF})};
}

void PickIn(FrameId list, FuzzReader& r) {
    const u32 count = CtlDropListGetCount(list);
    const u32 at = count ? r.Get<uint8_t>() % (count + 1) : CTL_DROPLIST_INDEX_NULL;
    if (at < count)
        CtlDropListSetSelection(list, at);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTION, at < count ? at : CTL_DROPLIST_INDEX_NULL, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    {
        UiModuleProcs procs{};
        procs.authEnsureLogin = [] {};
        procs.mapGetRegionValue = [](u32) { return 0u; };
        procs.requestDistrictCounts = [](u32, u32, u32) {};
        UiSetModuleProcs(&procs);
        UiDistrictCountsCreate();
        GcSetLoginTerritory(r.Get<uint8_t>() % 9);
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        FrameId selectors[2];
        for (u32 i = 0; i < 2; ++i) {
            selectors[i] = FrameCreate(root, i ? UI_CTL_DISTRICT_STYLE_TRAVEL : UI_CTL_DISTRICT_STYLE_FULL_WIDTH, 1 + i,
                                       UiCtlDistrictProc, 0, nullptr);
            FrameSetRect(selectors[i], {100, 100.0f + 40 * i}, {200, 24});
        }
        for (u32 n = 0; !r.Done() && n < MAX_OPS; ++n) {
            const uint8_t op = r.Get<uint8_t>();
            const FrameId selector = selectors[op & 1];
            const FrameId list = FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_LIST);
            const FrameId dialog = FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_DIALOG);
            switch ((op >> 1) % 12) {
                case 0: {
                    const UiDistrictId d = District(r);
                    FrameSendMessage(selector, UI_CTL_DISTRICT_MSG_SET, (uintptr_t)&d, 0);
                    break;
                }
                case 1: {  // a count answer of any length
                    GcDistrictRecord record{};
                    record.result = r.Get<uint8_t>() % 4 == 0;
                    record.p2 = Near(r, {1, 100, UI_DISTRICT_MISSION_NONE});
                    record.p3 = Near(r, {0, 2, 5, (u32)UI_DISTRICT_INTERNATIONAL});
                    for (u32& c : record.counts)
                        c = r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : r.Get<uint8_t>() % 6;
                    UiDistrictCountsQuery(record.p2, record.p3);
                    UiDistrictCountsOnAnswer(&record, r.Get<uint8_t>() % (sizeof record + 8));
                    break;
                }
                // A player opens and picks in the list only while it is enabled (it is not while
                // the selector waits for its counts or its dialog).
                case 2:
                    if (FrameIsEnabled(list))
                        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
                    break;
                case 3:
                    if (FrameIsEnabled(list))
                        PickIn(list, r);
                    break;
                case 4:
                    if (dialog)
                        PickIn(FrameGetChild(dialog, UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES + r.Get<uint8_t>() % 3), r);
                    break;
                case 5:
                    if (dialog)
                        FrameNotifyParent(FrameGetChild(dialog, UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES),
                                          CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
                    break;
                case 6:
                    if (dialog)
                        FrameSendMessage(FrameGetChild(dialog, r.Get<uint8_t>() & 1 ? UI_CTL_DISTRICT_DIALOG_CHILD_ACCEPT
                                                                                   : UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL),
                                         CTL_BTN_MSG_CLICK, 0, 0);
                    break;
                case 7:
                    if (const FrameId box = FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_CONFIRM)) {
                        FrameNotifyParent(box, r.Get<uint8_t>() & 1 ? DLGMSG_NOTIFY_BTN6 : DLGMSG_NOTIFY_BTN4, 0, 0);
                        FrameDestroy(box);
                    }
                    break;
                case 8: {
                    const u32 msgs[] = {UI_MSG_PARTY_RESULT, UI_MSG_JOIN_GIVEN_UP, UI_MSG_PARTY_MODE};
                    const uintptr_t words[1] = {r.Get<uint8_t>() & 1u};
                    FrameBroadcast(msgs[r.Get<uint8_t>() % 3], (uintptr_t)words, 0);
                    break;
                }
                case 9: TimeAdvance(r.Get<uint8_t>() & 1 ? UI_DISTRICT_FRESH_MS : r.Get<uint16_t>()); break;
                case 10: {  // a guild name into the web link's address
                    std::u16string name;
                    for (u32 i = r.Get<uint8_t>(); i > 0; --i)
                        name += (char16_t)(r.Get<uint8_t>() & 1 ? r.Get<uint16_t>() : u' ');
                    if (!name.empty())
                        (void)UiCtlWebLinkAddress({UI_CTL_WEB_LINK_GUILD, 0, name, 0});
                    break;
                }
                default:
                    FrameEnable(selector, r.Get<uint8_t>() & 1);
                    FrameLayoutPass();
                    break;
            }
        }
        FrameDestroy(root);
        UiDistrictCountsDestroy();
        UiSetModuleProcs(nullptr);
    }
    FrameResetGlobals();
    return 0;
}

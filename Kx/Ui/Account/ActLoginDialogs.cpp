#include "Kx/Ui/Account/ActLoginDialogs.h"

#include "Base/Rtl/Assert.h"
#include "Kx/Ui/Account/ActLogin.h"

namespace {

constexpr u32 LICENCE_VERSION = 24;
constexpr i32 LICENCE_TERRITORIES = 7;

const ActLoginDialogRow ROWS[ACT_DLG_COUNT] = {
    {FrameDefProc, u"Eula", 0, 292},
    {ActDlgLoginProc, u"Login", 0, 173},
    {ActDlgMatrixCardProc, u"MatrixCard", 0, 58760},
    {FrameDefProc, u"Rename", 0, 311},
    {FrameDefProc, u"ValidationError", 0, 333},
    {FrameDefProc, u"ChooseAccount", 0, 1},
    {FrameDefProc, nullptr, 0, 1},
};

}  // namespace

const ActLoginDialogRow& ActLoginDialogRowGet(u32 d) {
    ASSERTMSG(d < ACT_DLG_COUNT, "dialog < DIALOGS");
    return ROWS[d];
}

u32 ActLoginLicenceVersion(i32 territory) {
    return territory >= 0 && territory < LICENCE_TERRITORIES ? LICENCE_VERSION : 0;
}

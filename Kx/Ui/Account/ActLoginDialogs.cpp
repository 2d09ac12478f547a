/*
 * Fixed lookups for the login screen: a dialog index picks its table row, and a territory or text
 * language picks the licence version and file, all from constants and without touching a frame.
 */
#include "Kx/Ui/Account/ActLoginDialogs.h"

#include "Base/Rtl/Assert.h"
#include "Kx/Ui/Account/ActLogin.h"

namespace {

constexpr u32 LICENCE_VERSION = 24;
// A signed copy, so that comparing it with a territory stays signed.
constexpr i32 LICENCE_TERRITORIES = ACT_LICENCE_TERRITORIES;

// The index is used as it stands, so the rows must keep the order of the ACT_DLG_* values:
// ACT_DLG_MATRIX_CARD is 2 and reads the third row.
const ActLoginDialogRow ROWS[ACT_DLG_COUNT] = {
    {ActDlgEulaProc, u"Eula", 0, 292},
    {ActDlgLoginProc, u"Login", 0, 173},
    {ActDlgMatrixCardProc, u"MatrixCard", 0, 58760},
    {ActCtlChangeEmailProc, u"Rename", 0, 311},
    {ActDlgValidationErrorProc, u"ValidationError", 0, 333},
    {ActDlgChooseAcctProc, u"ChooseAccount", 0, 1},
    {ActDlgSecondaryAuthProc, u"SecondaryAuth", 0, 1},
};

// The licence texts: English for every language without its own.
constexpr u32 LICENCE_FILE_ENGLISH = 381417, LICENCE_FILE_FRENCH = 381418, LICENCE_FILE_GERMAN = 381419,
              LICENCE_FILE_SPANISH = 381420;
constexpr i32 LANGUAGE_FRENCH = 2, LANGUAGE_GERMAN = 3, LANGUAGE_SPANISH = 5;

}  // namespace

const ActLoginDialogRow& ActLoginDialogRowGet(u32 d) {
    ASSERTMSG(d < ACT_DLG_COUNT, "dialog < DIALOGS");
    return ROWS[d];
}

u32 ActLoginLicenceVersion(i32 territory) {
    // Territory 6 gives 24; 7 and -1 both give 0.
    return territory >= 0 && territory < LICENCE_TERRITORIES ? LICENCE_VERSION : 0;
}

u32 ActLoginLicenceFile(i32 territory, i32 language) {
    (void)territory;  // every territory's row names the same files
    switch (language) {
        case LANGUAGE_FRENCH: return LICENCE_FILE_FRENCH;
        case LANGUAGE_GERMAN: return LICENCE_FILE_GERMAN;
        case LANGUAGE_SPANISH: return LICENCE_FILE_SPANISH;
        default: return LICENCE_FILE_ENGLISH;
    }
}

// The preferences' side of the client: the account's stored preferences arrive with the
// login and leave as account-data uploads, and the preferences ask for the login territory.
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"

void GcLinkPreferences() {
    GcSetAccountDataProc(PrefApplyAccountData);
    PrefSetAccountUploadProc(GcUploadAccountData);
    PrefSetLoginTerritoryProc(GcGetLoginTerritory);
}

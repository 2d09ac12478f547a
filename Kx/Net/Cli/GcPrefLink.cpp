// The preferences' side of the client: the account's stored preferences arrive with the
// login, and the preferences ask for the login territory.
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"

void GcLinkPreferences() {
    GcSetAccountDataProc(PrefApplyAccountData);
    PrefSetLoginTerritoryProc(GcGetLoginTerritory);
}

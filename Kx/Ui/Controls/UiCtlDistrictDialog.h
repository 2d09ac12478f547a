// The district selection dialog the district selector opens for "another district": three drop
// lists (district number, language, region) and accept and cancel buttons. The regions and
// languages offered are those the login territory may see; the numbers come from the district
// counts, asked for when the number list opens without fresh ones. Each change is reported to
// the selector as a preview. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    UI_CTL_DISTRICT_DIALOG_STYLE = 0x10,
    UI_CTL_DISTRICT_DIALOG_STYLE_TRAVEL = 0x1010,  // the accept button says "travel"
    UI_CTL_DISTRICT_DIALOG_STYLE_TRAVEL_BIT = 0x1000,
};

enum : u32 {
    UI_CTL_DISTRICT_DIALOG_CHILD_ACCEPT = 0,
    UI_CTL_DISTRICT_DIALOG_CHILD_CANCEL = 1,
    UI_CTL_DISTRICT_DIALOG_CHILD_INSTANCES = 2,
    UI_CTL_DISTRICT_DIALOG_CHILD_LANGUAGES = 3,
    UI_CTL_DISTRICT_DIALOG_CHILD_REGIONS = 4,
};

enum : u32 {
    UI_CTL_DISTRICT_DIALOG_MSG_SET = 70,  // wparam: const UiDistrictId*
};
enum : u32 {
    UI_CTL_DISTRICT_DIALOG_NOTIFY_ACCEPTED = 70,  // data: const UiDistrictId*; the dialog goes
    UI_CTL_DISTRICT_DIALOG_NOTIFY_CANCELLED = 71,  // the dialog goes
    UI_CTL_DISTRICT_DIALOG_NOTIFY_CHANGED = 72,    // data: const UiDistrictId*, the selection so far
};

// Button captions: travel (with the travel style) or OK, and cancel; the language of the
// international districts.
enum : u32 {
    UI_CTL_DISTRICT_DIALOG_TEXT_TRAVEL = 687,
    UI_CTL_DISTRICT_DIALOG_TEXT_OK = 35,
    UI_CTL_DISTRICT_DIALOG_TEXT_CANCEL = 24,
    UI_CTL_DISTRICT_DIALOG_TEXT_INTERNATIONAL_LANGUAGE = 3,
};

i32 UiCtlDistrictDialogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The territory of a region and the language chosen in it (UI_DISTRICT_TERRITORY_NONE when the
// region needs a language it was not given).
i32 UiCtlDistrictRegionTerritory(u32 region, u32 language);

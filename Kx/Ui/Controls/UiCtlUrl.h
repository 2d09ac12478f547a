// A text button that opens one of the game's web pages: its create parameter (and control
// message UI_CTL_URL_MSG_SET) is a row of the URL table, whose label it shows and whose page it
// opens (UiOpenUrl) when clicked. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 UI_CTL_URL_ROWS = 26;
constexpr u32 UI_CTL_URL_MSG_SET = 81;  // wparam: the row

struct UiCtlUrlRow {
    u32 urlId;
    u32 labelTextId;
};
// The rows, by index.
const UiCtlUrlRow& UiCtlUrlGetRow(u32 row);

i32 UiCtlUrlProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

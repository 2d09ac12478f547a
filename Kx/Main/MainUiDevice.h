// The user interface's start and stop until the interface shell is built: the program's
// graphics device and window, cleared to black every frame.
#pragma once

#include "Base/Rtl/Types.h"

struct CMainSession;
struct LogQueue;

// Creates the device in the display mode the preferences and options ask for; false (after an
// alert and a quit request) when no mode works.
bool MainUiStart(LogQueue** logQueue, const CMainSession* record);
void MainUiStop();

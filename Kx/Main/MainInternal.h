// What the main body's files share among themselves.
#pragma once

#include "Base/Rtl/Types.h"

struct LogQueue;

// The address of the start-up log queue, handed to the user interface.
LogQueue** MainGetLogQueueAddress();
// The start-up update is done (a stage of the start-up time).
void MainMarkUpdateDone();
// The create handler has run all its steps: logs the start-up time by stage.
void MainNoteCreateDone();
void MainSessionResetForTest();
// Step 11 of the create handler: the sound output from the options.
void MainChooseSoundDevice();
// Step 14 of the create handler: the models' detail from the options.
void MainSetModelDetail();

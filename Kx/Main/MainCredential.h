// The password given on the command line has one owner from the options' parse until the login
// takes it. Taking it from the options wipes their copy; the login's take hands it over once and
// wipes what was held; the shutdown wipes anything left. The start record, its event and any
// recording of the session carry only whether a password is held.
#pragma once

#include "Base/Rtl/Types.h"

// Takes the password option into the credential and wipes the options' copy (at start, after
// the options are parsed).
void MainCredentialTakeFromOptions();
bool MainCredentialHeld();
// Copies the password into out (chars units, terminated) and wipes the held one: one take.
// False, with out empty, when none is held.
bool MainCredentialTake(char16_t* out, u32 chars);
// Wipes the held password, if any.
void MainCredentialWipe();

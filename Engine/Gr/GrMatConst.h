// Material constants: every named shader constant (a fog colour, a water scroll, a
// post-processing parameter) gets one id for the whole run, from 0 up in the order names are
// first asked for, with the number of four-float registers it takes. Render thread only (the
// back end asks for names during a flush on that thread).
#pragma once

#include "Base/Rtl/Types.h"

// The id of the name; a new name takes the next id. A known name asked with another register
// count is logged and keeps the smaller count. Back-end callback slot 24.
u32 GrMatConstGetEx(const char* name, u32 registers);
// GrMatConstGetEx with one register.
u32 GrMatConstGet(const char* name);
// The name of an id; an empty text for an id never handed out. Back-end callback slot 25.
const char* GrMatConstGetName(u32 id);

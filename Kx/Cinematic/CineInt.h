// What the cinematic client's files share: the neighbours' table and the script limits.
#pragma once

#include "Kx/Cinematic/Cinematic.h"

namespace CinematicClient {

const CinematicCliProcs& Procs();
// The most script bytes the client collects, and the most actions (and keyframes of each
// camera channel) a script keeps pending (Base/Services/Deploy.cpp, "cinematic.*").
u32 ScriptByteLimit();
u32 PendingLimit();
// The current map's id for log lines (0 before a map exists).
u32 CurrentMapId();

}  // namespace CinematicClient

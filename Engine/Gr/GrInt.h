// Declarations shared inside the graphics core only.
#pragma once

// Drops the current view snapshot (any change to the projection or view).
void GrViewDropCurrent();

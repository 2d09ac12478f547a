// Frames that keep their own opacity: the frame system leaves their models' opacity alone and
// tells them instead. Event thread only.
#pragma once

#include "Engine/Frame/Frame.h"

// With `notify`, each change of the frame's effective opacity (its own and its parents')
// reaches it as FRAME_MSG_OPACITY (wparam: the opacity, a float's bits) rather than being laid
// on the models of its layers.
void FrameSetOpacityNotify(FrameId frameId, bool notify);

// One-value message wrappers shared by every control and its users: what the id means is the
// receiving control's. The senders pass the value as wparam; the queries pass 0 and the address
// of a result word as lparam and return the word.
#pragma once

#include "Engine/Frame/Frame.h"

i32 CtlSendMsg71(FrameId frameId, uintptr_t value);
i32 CtlSendMsg72(FrameId frameId, uintptr_t value);
i32 CtlSendMsg72Zero(FrameId frameId);
i32 CtlSendMsg75(FrameId frameId, uintptr_t value);
i32 CtlSendMsg77(FrameId frameId, uintptr_t value);
i32 CtlSendMsg78(FrameId frameId, uintptr_t value);
i32 CtlSendMsg79(FrameId frameId, uintptr_t value);
i32 CtlSendMsg80(FrameId frameId, uintptr_t value);
// Message 76 with a coded text: a static text's text, a button's caption, a progress bar's text.
i32 CtlSetCodedText(FrameId frameId, const char16_t* codedText);
uintptr_t CtlQueryMsg71(FrameId frameId);
uintptr_t CtlQueryMsg72(FrameId frameId);
uintptr_t CtlQueryMsg73(FrameId frameId);

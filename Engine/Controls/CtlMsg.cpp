/*
 * Thin wrappers over FrameSendMessage with the message id fixed in each. The senders hand back its
 * i32 result; the queries go through Query, which drops that result and returns the word the
 * receiver wrote.
 */
#include "Engine/Controls/CtlMsg.h"

namespace {

// The word starts at 0, so a message left unanswered can't be told from an answer of 0.
uintptr_t Query(FrameId frameId, u32 msgId) {
    uintptr_t result = 0;
    FrameSendMessage(frameId, msgId, 0, reinterpret_cast<uintptr_t>(&result));
    return result;
}

}  // namespace

i32 CtlSendMsg71(FrameId frameId, uintptr_t value) {
    return FrameSendMessage(frameId, 71, value, 0);
}

i32 CtlSendMsg72(FrameId frameId, uintptr_t value) {
    return FrameSendMessage(frameId, 72, value, 0);
}

i32 CtlSendMsg72Zero(FrameId frameId) {
    return FrameSendMessage(frameId, 72, 0, 0);
}

i32 CtlSendMsg75(FrameId frameId, uintptr_t value) {
    return FrameSendMessage(frameId, 75, value, 0);
}

i32 CtlSendMsg77(FrameId frameId, uintptr_t value) {
    return FrameSendMessage(frameId, 77, value, 0);
}

i32 CtlSendMsg78(FrameId frameId, uintptr_t value) {
    return FrameSendMessage(frameId, 78, value, 0);
}

i32 CtlSendMsg79(FrameId frameId, uintptr_t value) {
    return FrameSendMessage(frameId, 79, value, 0);
}

i32 CtlSendMsg80(FrameId frameId, uintptr_t value) {
    return FrameSendMessage(frameId, 80, value, 0);
}

i32 CtlSetCodedText(FrameId frameId, const char16_t* codedText) {
    return FrameSendMessage(frameId, 76, reinterpret_cast<uintptr_t>(codedText), 0);
}

// Same id as CtlSendMsg71; the receiver can tell them apart only by the parameters.
uintptr_t CtlQueryMsg71(FrameId frameId) {
    return Query(frameId, 71);
}

uintptr_t CtlQueryMsg72(FrameId frameId) {
    return Query(frameId, 72);
}

uintptr_t CtlQueryMsg73(FrameId frameId) {
    return Query(frameId, 73);
}

/*
 * Runs two kinds of tip, each with one multi-line text child: a fixed text taken from the create
 * parameter, and a live one whose text comes from a content object. Both procedures first offer a
 * message to Common, which deals with look and size, and then handle creation and destruction. A
 * Tip record stored in the frame's parameter word links the messages together from create to
 * destroy.
 */
#include "Kx/Ui/Common/UiTip.h"

#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 TEXT_CHILD = 0, TEXT_STYLE = 0x280;
constexpr u32 ALL_MOUSE_FLAGS = MOUSE_FLAG_LEFT | MOUSE_FLAG_MIDDLE | MOUSE_FLAG_RIGHT | MOUSE_FLAG_DROP |
                                MOUSE_FLAG_HOVER | MOUSE_FLAG_WHEEL;

struct Tip {
    FrameId frame = 0;
    UiTipContent* content = nullptr;  // live tips only
};

// FRAME_MSG_CREATE carries the address of the create parameter.
uintptr_t CreateParam(uintptr_t wparam) {
    return wparam ? *reinterpret_cast<const uintptr_t*>(wparam) : 0;
}

Tip* Object(const FrameMsgHeader& hdr) {
    return hdr.param ? reinterpret_cast<Tip*>(*hdr.param) : nullptr;
}

Tip* Create(const FrameMsgHeader& hdr, const char16_t* text) {
    // The parameter word must be empty, since the record stored there is what destruction later
    // deletes.
    ASSERTMSG(hdr.param && !*hdr.param, "!obj");
    Tip* tip = new Tip{hdr.frameId};
    *hdr.param = reinterpret_cast<uintptr_t>(tip);
    const FrameId child = FrameCreate(hdr.frameId, TEXT_STYLE, TEXT_CHILD, CtlTextMlProc, 0, nullptr);
    FrameSetMouseFlags(child, 0, ALL_MOUSE_FLAGS);
    // The live tip passes null here and sets its text once its content exists.
    if (text)
        CtlTextMlSetText(child, text);
    return tip;
}

void SetText(FrameId frame, const char16_t* text) {
    if (const FrameId child = FrameGetChild(frame, TEXT_CHILD))
        CtlTextMlSetText(child, text);
}

// Both tips: the tip box look below them, and their size from the text's.
bool Common(const FrameMsgHeader& hdr, uintptr_t wparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            const FrameProc look = UiModules().tipBoxProc;
            // When the look is the default procedure itself, the base is left as it was.
            if (look != FrameDefProc)
                *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = look;
            return true;
        }
        case FRAME_MSG_MEASURE: {
            const auto* m = reinterpret_cast<const FrameMsgMeasure*>(wparam);
            const FrameId child = FrameGetChild(hdr.frameId, TEXT_CHILD);
            if (!child)
                return false;
            // The style's limit caps the width, but a smaller offered width wins. The tip takes
            // the text's measured size with no margin of its own.
            const FrameVec2 size = FrameMeasure(child, {std::min(UiTipWidthLimit(hdr.style), m->maxWidth), m->maxHeight});
            m->answer[0] = size.x;
            m->answer[1] = size.y;
            return true;
        }
        default: return false;
    }
}

}  // namespace

float UiTipWidthLimit(u32 style) {
    // Narrow is tested first, so it wins if both style bits are set.
    return (style & UI_TIP_STYLE_NARROW) ? UI_TIP_WIDTH_NARROW : (style & UI_TIP_STYLE_WIDE) ? UI_TIP_WIDTH_WIDE
                                                                                              : UI_TIP_WIDTH;
}

i32 UiTipTextProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (Common(hdr, wparam))
        return 0;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: Create(hdr, reinterpret_cast<const char16_t*>(CreateParam(wparam))); break;
        case FRAME_MSG_DESTROY:
            delete Object(hdr);
            *hdr.param = 0;
            break;
        default: break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

i32 UiTipLiveProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (Common(hdr, wparam))
        return 0;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const auto* param = reinterpret_cast<const UiTipLiveParam*>(CreateParam(wparam));
            ASSERTMSG(param, "msg.createParam");
            ASSERTMSG(param->factory, "createParam.factory");
            // The record is in place with null content before the factory runs, so a message
            // arriving in between is passed over by the content test below.
            Tip* tip = Create(hdr, nullptr);
            tip->content = param->factory(*param);
            // A factory that answers null leaves an empty tip with no broadcasts registered.
            if (!tip->content)
                break;
            SetText(hdr.frameId, tip->content->GetText());
            TArray<u32> messages;
            // The content names the broadcasts it depends on; they then arrive through the default
            // branch below.
            tip->content->GetBroadcasts(&messages);
            for (u32 i = 0; i < messages.Count(); ++i)
                FrameRegisterBroadcast(hdr.frameId, messages[i]);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (Tip* tip = Object(hdr)) {
                // The tip owns its content, so the content goes first, while the record still
                // points to it.
                delete tip->content;
                delete tip;
                *hdr.param = 0;
            }
            break;
        default:
            // Whatever Common did not finish reaches the content here, not just its broadcasts. A
            // true answer makes the tip fetch the text again, and the message still goes on to the
            // default procedure.
            if (Tip* tip = Object(hdr))
                if (tip->content && tip->content->OnMessage(hdr, wparam, lparam))
                    SetText(hdr.frameId, tip->content->GetText());
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

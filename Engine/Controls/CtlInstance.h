// The binding of a control class to a frame procedure. CtlInstanceProc<T> allocates one T per
// frame at FRAME_MSG_CREATE, keeps its address in the class slot's word (*hdr.param) and frees
// it at FRAME_MSG_DESTROY; in between every message reaches the object:
//
//   - the frame messages of CtlInstanceHandled (paint, keys, mouse, notifications, layout,
//     measure, timers, updates...) go to T::OnFrameMessage, with the layout and measure
//     defaults of CtlInstance (OnLayout, OnMeasure) when T leaves them;
//   - every other message (the control's own, from FRAME_MSG_EX) goes to T::OnControlMessage.
//
// A handler that answers (returns a value) ends the message; one that returns CTL_PASS sends it
// on with FrameDefProc. FRAME_MSG_GET_BASE and the class registration messages arrive without
// a frame and go straight on; a class that stands on another procedure names it in BaseProc,
// which FRAME_MSG_GET_BASE answers. A class hides the base's handlers by declaring its own:
//
//   class CtlThing : public CtlInstance {
//   public:
//       static FrameProc BaseProc() { return CtlDefProc; }
//       void OnCreate(uintptr_t createParam);
//       CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
//   };
//   FrameCreate(parent, style, childId, CtlInstanceProc<CtlThing>, param, nullptr);
//
// Event thread only.
#pragma once

#include <new>
#include <optional>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Controls/UiLayout.h"
#include "Engine/Frame/Frame.h"

using CtlAnswer = std::optional<i32>;
inline constexpr CtlAnswer CTL_PASS = std::nullopt;

class CtlInstance {
public:
    CtlInstance() = default;
    CtlInstance(const CtlInstance&) = delete;
    CtlInstance& operator=(const CtlInstance&) = delete;

    // The procedure below the class on the frame's class stack; none by default.
    static FrameProc BaseProc() { return nullptr; }

    // After the class's create handler, with the object's own layout.
    virtual void OnCreateLayout(Ui::CLayout* layout) { (void)layout; }

    // The defaults a class hides with its own.
    void OnCreate(uintptr_t createParam) { (void)createParam; }
    void OnDestroy() {}
    CtlAnswer OnFrameMessage(const FrameMsgHeader&, uintptr_t, uintptr_t) { return CTL_PASS; }
    CtlAnswer OnControlMessage(const FrameMsgHeader&, uintptr_t, uintptr_t) { return CTL_PASS; }
    // Arranges the layout's children on the frame rectangle of the message.
    CtlAnswer OnLayout(const FrameMsgHeader& hdr, const FrameMsgLayout& layout);
    // The default answer, replaced by the layout's size when that is not 0 by 0.
    CtlAnswer OnMeasure(const FrameMsgHeader& hdr, FrameMsgMeasure& measure);

    // Listening to a broadcast while the control waits for it (a request's answer): on registers
    // the frame for msgId unless it listens already, off ends the listening if there is any. The
    // control's destruction ends what is left, before its OnDestroy.
    void Listen(u32 msgId, bool on);
    void EndListening();

    FrameId m_frameId = 0;
    Ui::CLayout m_layout;

protected:
    ~CtlInstance() = default;

private:
    bool IsListening(u32 msgId) const;

    static constexpr u32 LISTEN_MAX = 4;
    u32 m_listened[LISTEN_MAX] = {};
    u32 m_listenedCount = 0;
};

// The frame messages that reach OnFrameMessage (and OnLayout, OnMeasure); they need the object.
bool CtlInstanceHandled(u32 msgId);

// The object of the receiving slot.
inline void* CtlInstanceGet(const FrameMsgHeader& hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    ASSERTMSG(*hdr.param, "*hdr.param");
    return reinterpret_cast<void*>(*hdr.param);
}

template <class T>
i32 CtlInstanceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE:
        if (FrameProc base = T::BaseProc())
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = base;
        return FrameDefProc(hdr, wparam, lparam);
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return FrameDefProc(hdr, wparam, lparam);
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr.param, "hdr.param");
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        void* mem = MemAlloc(sizeof(T), 0, __FILE__, __LINE__);
        T* obj = new (mem) T();
        *hdr.param = reinterpret_cast<uintptr_t>(obj);
        ASSERTMSG(CtlInstanceGet(hdr) == obj, "Ptr(hdr) == ptr");
        obj->m_frameId = hdr.frameId;
        obj->m_layout.SetFrame(hdr.frameId);
        obj->OnCreate(wparam ? *reinterpret_cast<const uintptr_t*>(wparam) : 0);
        if (FrameIsValid(hdr.frameId) && *hdr.param == reinterpret_cast<uintptr_t>(obj))
            obj->OnCreateLayout(&obj->m_layout);
        return FrameDefProc(hdr, wparam, lparam);
    }
    case FRAME_MSG_DESTROY: {
        T* obj = static_cast<T*>(CtlInstanceGet(hdr));
        obj->EndListening();
        obj->OnDestroy();
        obj->~T();
        MemFree(obj);
        *hdr.param = 0;
        return FrameDefProc(hdr, wparam, lparam);
    }
    default:
        break;
    }
    if (CtlInstanceHandled(hdr.msgId)) {
        T* obj = static_cast<T*>(CtlInstanceGet(hdr));
        CtlAnswer answer = obj->OnFrameMessage(hdr, wparam, lparam);
        if (answer)
            return *answer;
        if (hdr.msgId == FRAME_MSG_LAYOUT)
            answer = obj->OnLayout(hdr, *reinterpret_cast<const FrameMsgLayout*>(wparam));
        else if (hdr.msgId == FRAME_MSG_MEASURE)
            answer = obj->OnMeasure(hdr, *reinterpret_cast<FrameMsgMeasure*>(wparam));
        return answer ? *answer : FrameDefProc(hdr, wparam, lparam);
    }
    ASSERTMSG(!hdr.param || *hdr.param, "hdr.param == NULL || *hdr.param != NULL");
    if (hdr.param) {
        CtlAnswer answer = static_cast<T*>(CtlInstanceGet(hdr))->OnControlMessage(hdr, wparam, lparam);
        if (answer)
            return *answer;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The game's window class: one object per frame, whose virtual handlers receive the frame's
// system messages. UiCtlInstanceProc<T> allocates a T at FRAME_MSG_CREATE, keeps its address in
// the receiving class slot's word (*hdr.param), calls the handler of each message it has one
// for, and runs T's destructor and frees the object at FRAME_MSG_DESTROY. Every message with an
// object then goes on to FrameDefProc, so the frame's lower classes see it too; a message that
// arrives while the slot holds no object goes nowhere.
//
// Control messages (from FRAME_MSG_EX) and UI messages (from 0x10000000) have no handlers: a
// class that answers them gives FrameCreate a procedure of its own, which answers them through
// UiCtlInstanceGet<T> and passes everything else to UiCtlInstanceProc<T>. A class that stands on
// another procedure names it in a static BaseProc(), which FRAME_MSG_GET_BASE answers. Broadcast
// system messages (render, update, key remap, language, application messages, interface render)
// reach the object only once its frame registered for them (FrameRegisterBroadcast).
//
//   class GmThing : public UiCtlInstanceBase {
//   public:
//       static FrameProc BaseProc() { return CtlDefProc; }  // optional
//       void OnCreate(uintptr_t createParam) override;
//       void OnTimer(const FrameTimerMsg& timer) override;
//   };
//   i32 GmThingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
//       if (hdr.msgId == UI_MSG_SOMETHING) {
//           UiCtlInstanceGet<GmThing>(hdr)->Refresh();
//           return 0;
//       }
//       return UiCtlInstanceProc<GmThing>(hdr, wparam, lparam);
//   }
//   FrameCreate(parent, style, childId, GmThingProc, createParam, nullptr);
//
// Event thread only.
#pragma once

#include <new>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/Frame.h"

class UiCtlInstanceBase {
public:
    UiCtlInstanceBase() = default;
    UiCtlInstanceBase(const UiCtlInstanceBase&) = delete;
    UiCtlInstanceBase& operator=(const UiCtlInstanceBase&) = delete;

    // By frame message; each default does nothing. Messages that carry an out field (the veto,
    // the border, the measured size) are answered by filling it.
    virtual void OnRender(const void* record) { (void)record; }                      // FRAME_MSG_RENDER
    virtual void OnUpdate(const float seconds[2]) { (void)seconds; }                 // FRAME_MSG_UPDATE: smoothed, raw
    virtual void OnPaint(const FramePaintMsg& paint) { (void)paint; }                // FRAME_MSG_PAINT
    virtual void OnChar(const FrameKeyMsg& ch) { (void)ch; }                         // FRAME_MSG_CHAR
    virtual void OnCloseQuery(u32* veto) { (void)veto; }                             // FRAME_MSG_CLOSE_QUERY: set to keep the frame
    virtual void OnPainted(const FramePaintedMsg& painted) { (void)painted; }        // FRAME_MSG_PAINTED
    virtual void OnCreate(uintptr_t createParam) { (void)createParam; }              // FRAME_MSG_CREATE: FrameCreate's parameter
    virtual void OnDestroy() {}                                                      // FRAME_MSG_DESTROY, before the object goes
    virtual void OnEnable(bool enabled) { (void)enabled; }                           // FRAME_MSG_ENABLE
    virtual void OnClientBorder(float border[4]) { (void)border; }                   // FRAME_MSG_CLIENT_BORDER: left, bottom, right, top
    virtual void OnKeyDown(const FrameKeyMsg& key) { (void)key; }                    // FRAME_MSG_KEY_DOWN
    virtual void OnKeyRemap() {}                                                     // FRAME_MSG_KEY_REMAP
    virtual void OnTextScale(const u32 record[2]) { (void)record; }                  // FRAME_MSG_LANGUAGE_CHANGED: language, flag
    virtual void OnMouseDown(const FrameMouseMsg& mouse) { (void)mouse; }            // FRAME_MSG_MOUSE_DOWN
    virtual void OnMouseFocus(bool gained) { (void)gained; }                         // FRAME_MSG_MOUSE_FOCUS
    virtual void OnMouseMove(const FrameMouseMsg& mouse) { (void)mouse; }            // FRAME_MSG_MOUSE_MOVE
    virtual void OnMouseUp(const FrameMouseMsg& mouse) { (void)mouse; }              // FRAME_MSG_MOUSE_UP
    virtual void OnAppMessage(const void* record) { (void)record; }                  // FRAME_MSG_APP_MESSAGE
    virtual void OnNotify(const NotifyParams& notify) { (void)notify; }              // FRAME_MSG_NOTIFY
    virtual void OnNotifyHook(const NotifyParams& notify, u32* handled) {            // FRAME_MSG_NOTIFY_HOOK
        (void)notify;
        (void)handled;
    }
    virtual void OnPlacement(const FrameMsgRectChanged& rect) { (void)rect; }        // FRAME_MSG_RECT_CHANGED
    virtual void OnRenderUi(float seconds) { (void)seconds; }                        // FRAME_MSG_RENDER_SCENE: at most 1
    virtual void OnDraw(const void* record) { (void)record; }                        // FRAME_MSG_RENDER_MODELS
    virtual void OnShow(bool shown) { (void)shown; }                                 // FRAME_MSG_SHOW
    virtual void OnLayout(const FrameMsgLayout& layout) { (void)layout; }            // FRAME_MSG_LAYOUT
    virtual void OnMeasure(FrameMsgMeasure& measure) { (void)measure; }              // FRAME_MSG_MEASURE
    virtual void OnTextDecoded(const FrameTextDecoded& text) { (void)text; }         // FRAME_MSG_TEXT_DECODED
    virtual void OnTimer(const FrameTimerMsg& timer) { (void)timer; }                // FRAME_MSG_TIMER

    // The frame the object is bound to; set before OnCreate and never changed.
    FrameId m_frameId = 0;

protected:
    // Objects are destroyed through their own class by UiCtlInstanceProc, never through a base.
    ~UiCtlInstanceBase() = default;
};

// The slot's object; asserts that the header carries a slot word and that it holds an object.
UiCtlInstanceBase* UiCtlInstanceGetBase(const FrameMsgHeader& hdr);

template <class T>
T* UiCtlInstanceGet(const FrameMsgHeader& hdr) {
    return static_cast<T*>(UiCtlInstanceGetBase(hdr));
}

// Calls the object's handler for the message, if it has one, then FrameDefProc; its answer.
i32 UiCtlInstanceDispatch(UiCtlInstanceBase* object, const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

template <class T>
i32 UiCtlInstanceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if constexpr (requires { T::BaseProc(); }) {
        if (hdr.msgId == FRAME_MSG_GET_BASE) {
            *reinterpret_cast<GetBaseParams*>(wparam)->baseProc = T::BaseProc();
            return 0;
        }
    }
    if (hdr.msgId == FRAME_MSG_CREATE) {
        ASSERTMSG(hdr.param, "hdr.param");
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        T* created = new (MemAlloc(sizeof(T), 0, __FILE__, __LINE__)) T();
        *hdr.param = reinterpret_cast<uintptr_t>(static_cast<UiCtlInstanceBase*>(created));
        UiCtlInstanceGet<T>(hdr)->m_frameId = hdr.frameId;
    }
    if (!hdr.param || !*hdr.param)
        return 0;
    const i32 answer = UiCtlInstanceDispatch(UiCtlInstanceGet<T>(hdr), hdr, wparam, lparam);
    if (hdr.msgId == FRAME_MSG_DESTROY) {
        T* object = UiCtlInstanceGet<T>(hdr);
        object->~T();
        MemFree(object);
        *hdr.param = 0;
    }
    return answer;
}

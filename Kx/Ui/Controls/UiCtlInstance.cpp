/*
 * Turns frame messages into calls of the virtual handlers on a control's object. A table built at
 * compile time maps a message id to a handler number, CallHandler unpacks the two message words
 * into what that handler expects, and the message then goes on to the base procedure. A new
 * handler therefore needs three things: a number, a table entry and a case.
 */
#include "Kx/Ui/Controls/UiCtlInstance.h"

namespace {

// The handlers in the order of their slots; 0 is none.
enum Handler : u8 {
    // Must stay 0: the table starts out zeroed, so each message without an entry reads as having
    // no handler.
    NONE,
    RENDER,
    UPDATE,
    PAINT,
    CHAR,
    CLOSE_QUERY,
    PAINTED,
    CREATE,
    DESTROY,
    ENABLE,
    CLIENT_BORDER,
    KEY_DOWN,
    KEY_REMAP,
    TEXT_SCALE,
    MOUSE_DOWN,
    MOUSE_FOCUS,
    MOUSE_MOVE,
    MOUSE_UP,
    APP_MESSAGE,
    NOTIFY,
    NOTIFY_HOOK,
    PLACEMENT,
    RENDER_UI,
    DRAW,
    SHOW,
    LAYOUT,
    MEASURE,
    TEXT_DECODED,
    TIMER,
};

// Has to be the highest message id entered in the table, because it sets the table's size. An
// entry beyond it does not compile, as constant evaluation rejects the write past the end.
constexpr u32 LAST_HANDLED = FRAME_MSG_RENDER_SCENE;

// The handler of each system message up to the last one that has a handler.
constexpr auto s_handlerOf = [] {
    struct {
        u8 of[LAST_HANDLED + 1] = {};
    } t;
    t.of[FRAME_MSG_RENDER] = RENDER;
    t.of[FRAME_MSG_UPDATE] = UPDATE;
    t.of[FRAME_MSG_PAINT] = PAINT;
    t.of[FRAME_MSG_CHAR] = CHAR;
    t.of[FRAME_MSG_CLOSE_QUERY] = CLOSE_QUERY;
    t.of[FRAME_MSG_PAINTED] = PAINTED;
    t.of[FRAME_MSG_CREATE] = CREATE;
    t.of[FRAME_MSG_DESTROY] = DESTROY;
    t.of[FRAME_MSG_ENABLE] = ENABLE;
    t.of[FRAME_MSG_CLIENT_BORDER] = CLIENT_BORDER;
    t.of[FRAME_MSG_KEY_DOWN] = KEY_DOWN;
    t.of[FRAME_MSG_KEY_REMAP] = KEY_REMAP;
    // Some handlers have other names than their messages: a language change runs OnTextScale, a
    // changed rectangle OnPlacement, the scene message OnRenderUi and the models message OnDraw.
    t.of[FRAME_MSG_LANGUAGE_CHANGED] = TEXT_SCALE;
    t.of[FRAME_MSG_MOUSE_DOWN] = MOUSE_DOWN;
    t.of[FRAME_MSG_MOUSE_FOCUS] = MOUSE_FOCUS;
    t.of[FRAME_MSG_MOUSE_MOVE] = MOUSE_MOVE;
    t.of[FRAME_MSG_MOUSE_UP] = MOUSE_UP;
    t.of[FRAME_MSG_APP_MESSAGE] = APP_MESSAGE;
    t.of[FRAME_MSG_NOTIFY] = NOTIFY;
    t.of[FRAME_MSG_NOTIFY_HOOK] = NOTIFY_HOOK;
    t.of[FRAME_MSG_RECT_CHANGED] = PLACEMENT;
    t.of[FRAME_MSG_RENDER_SCENE] = RENDER_UI;
    t.of[FRAME_MSG_RENDER_MODELS] = DRAW;
    t.of[FRAME_MSG_SHOW] = SHOW;
    t.of[FRAME_MSG_LAYOUT] = LAYOUT;
    t.of[FRAME_MSG_MEASURE] = MEASURE;
    t.of[FRAME_MSG_TEXT_DECODED] = TEXT_DECODED;
    t.of[FRAME_MSG_TIMER] = TIMER;
    return t;
}();

template <class R>
const R& Record(uintptr_t word) {
    // There is no null check, so messages unpacked this way must carry a record.
    return *reinterpret_cast<const R*>(word);
}

void CallHandler(UiCtlInstanceBase* o, u8 handler, uintptr_t wparam, uintptr_t lparam) {
    const void* record = reinterpret_cast<const void*>(wparam);
    // The words are used in three ways: wparam as the address of a record, wparam as a plain yes
    // or no (enable, show, mouse focus), and lparam as the place for an answer (close query,
    // client border, notify hook). OnMeasure instead gets a writable record through wparam.
    switch (handler) {
        case RENDER: o->OnRender(record); break;
        case UPDATE: o->OnUpdate(reinterpret_cast<const float*>(wparam)); break;
        case PAINT: o->OnPaint(Record<FramePaintMsg>(wparam)); break;
        case CHAR: o->OnChar(Record<FrameKeyMsg>(wparam)); break;
        case CLOSE_QUERY: o->OnCloseQuery(reinterpret_cast<u32*>(lparam)); break;
        case PAINTED: o->OnPainted(Record<FramePaintedMsg>(wparam)); break;
        // The handler gets the create parameter itself, read from the word wparam points to, or 0
        // if there is none.
        case CREATE: o->OnCreate(wparam ? Record<uintptr_t>(wparam) : 0); break;
        case DESTROY: o->OnDestroy(); break;
        case ENABLE: o->OnEnable(wparam != 0); break;
        case CLIENT_BORDER: o->OnClientBorder(reinterpret_cast<float*>(lparam)); break;
        case KEY_DOWN: o->OnKeyDown(Record<FrameKeyMsg>(wparam)); break;
        case KEY_REMAP: o->OnKeyRemap(); break;
        case TEXT_SCALE: o->OnTextScale(reinterpret_cast<const u32*>(wparam)); break;
        case MOUSE_DOWN: o->OnMouseDown(Record<FrameMouseMsg>(wparam)); break;
        case MOUSE_FOCUS: o->OnMouseFocus(wparam != 0); break;
        case MOUSE_MOVE: o->OnMouseMove(Record<FrameMouseMsg>(wparam)); break;
        case MOUSE_UP: o->OnMouseUp(Record<FrameMouseMsg>(wparam)); break;
        case APP_MESSAGE: o->OnAppMessage(record); break;
        case NOTIFY: o->OnNotify(Record<NotifyParams>(wparam)); break;
        case NOTIFY_HOOK: o->OnNotifyHook(Record<NotifyParams>(wparam), reinterpret_cast<u32*>(lparam)); break;
        case PLACEMENT: o->OnPlacement(Record<FrameMsgRectChanged>(wparam)); break;
        case RENDER_UI: o->OnRenderUi(Record<float>(wparam)); break;
        case DRAW: o->OnDraw(record); break;
        case SHOW: o->OnShow(wparam != 0); break;
        case LAYOUT: o->OnLayout(Record<FrameMsgLayout>(wparam)); break;
        case MEASURE: o->OnMeasure(*reinterpret_cast<FrameMsgMeasure*>(wparam)); break;
        case TEXT_DECODED: o->OnTextDecoded(Record<FrameTextDecoded>(wparam)); break;
        case TIMER: o->OnTimer(Record<FrameTimerMsg>(wparam)); break;
        default: ASSERT_SWITCH(handler);
    }
}

}  // namespace

UiCtlInstanceBase* UiCtlInstanceGetBase(const FrameMsgHeader& hdr) {
    // Both the frame's slot and the object in it must exist, so this cannot be used before the
    // object is stored. The cast adjusts nothing: the slot must hold the address of the
    // UiCtlInstanceBase part.
    ASSERTMSG(hdr.param, "hdr.param");
    ASSERTMSG(*hdr.param, "ptr");
    return reinterpret_cast<UiCtlInstanceBase*>(*hdr.param);
}

i32 UiCtlInstanceDispatch(UiCtlInstanceBase* object, const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The bound is tested first, since larger ids would read past the table; those go straight to
    // the base.
    if (hdr.msgId <= LAST_HANDLED)
        if (const u8 handler = s_handlerOf.of[hdr.msgId])
            CallHandler(object, handler, wparam, lparam);
    // The base runs after the handler in every case. Handlers return nothing, so they can answer
    // only through the message's records and cannot hold a message back. The object is not touched
    // again after its handler.
    return FrameDefProc(hdr, wparam, lparam);
}

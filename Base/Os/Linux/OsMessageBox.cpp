// Message boxes on plain windows.
#include "Base/Os/Linux/OsMessageBox.h"

#include <cstdio>
#include <cstring>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Os/Linux/OsWinBackend.h"
#include "Base/Rtl/Log.h"

namespace {

OsMessageBoxHook s_hook = nullptr;
void* s_hookParam = nullptr;

constexpr u32 BOX_W = 420, BOX_H = 150;
constexpr OsRect BUTTONS[2] = {{BOX_W - 180, BOX_H - 36, BOX_W - 100, BOX_H - 12}, {BOX_W - 90, BOX_H - 36, BOX_W - 10, BOX_H - 12}};

class CMessageBox : public COsWindow {
public:
    CMessageBox(const char* text, u32 type) : m_text(text), m_type(type) {}
    void OnInput(const OsInputEvent& e) override {
        if (e.type == OSINPUT_KEY_DOWN && e.code == (int)KEY_ENTER)
            Answer(OS_MB_ANSWER_OK);
        else if (e.type == OSINPUT_KEY_DOWN && e.code == (int)KEY_ESCAPE)
            Answer(m_type == OS_MB_OKCANCEL ? OS_MB_ANSWER_CANCEL : OS_MB_ANSWER_OK);
        else if (e.type == OSINPUT_BUTTON_UP && e.code == 0) {
            for (u32 i = First(); i < 2; ++i) {
                const OsRect& r = BUTTONS[i];
                if (e.x >= r.left && e.x < r.right && e.y >= r.top && e.y < r.bottom)
                    Answer(i == 1 && m_type == OS_MB_OKCANCEL ? OS_MB_ANSWER_CANCEL : OS_MB_ANSWER_OK);
            }
        }
    }
    void OnPaint(u8* bits, u32 width) override {
        const u8 black[3] = {0, 0, 0};
        const char* text = m_text;
        OsRect r = {12, 12, (i32)BOX_W - 12, (i32)BOX_H - 44};
        const i32 step = (i32)OsWindowGetFontHeight(this, 0);
        while (*text && r.top < r.bottom && step > 0) {
            const char* next;
            OsWindowDrawTextLine(this, 0, black, r, OSTEXT_WRAP, text, &next);
            if (next == text)
                break;
            text = next;
            r.top += step;
        }
        for (u32 i = First(); i < 2; ++i) {
            const OsRect& b = BUTTONS[i];
            for (i32 y = b.top; y < b.bottom; ++y)
                for (i32 x = b.left; x < b.right; ++x) {
                    const bool edge = y == b.top || y == b.bottom - 1 || x == b.left || x == b.right - 1;
                    u8* p = bits + ((size_t)y * width + (size_t)x) * 3;
                    p[0] = p[1] = p[2] = edge ? 0x40 : 0xE0;
                }
            const char* label = (i == 1 && m_type == OS_MB_OKCANCEL) ? "Cancel" : "OK";
            const char* unused;
            OsWindowDrawTextLine(this, 0, black, b, OSTEXT_CENTER | OSTEXT_VCENTER, label, &unused);
        }
    }
    u32 First() const { return m_type == OS_MB_OKCANCEL ? 0 : 1; }
    void Answer(int answer) {
        m_answer = answer;
        OsWindowClose(this);
    }
    const char* m_text;
    u32 m_type;
    int m_answer = 0;
};

}  // namespace

void OsMessageBoxSetHook(OsMessageBoxHook hook, void* param) {
    s_hook = hook;
    s_hookParam = param;
}

int OsMessageBox(void* parent, const char* text, const char* caption, u32 type) {
    (void)parent;
    text = text ? text : "";
    caption = caption ? caption : "";
    if (s_hook)
        return s_hook(s_hookParam, text, caption, type);
    const int fallback = OS_MB_ANSWER_OK;
    if (!OsWinGetBackend()) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        LogMsg(1, "%s: %s", caption, text);
        return fallback;
    }
    CMessageBox box(text, type);
    if (!OsWindowCreate(&box, caption, BOX_W, BOX_H, true)) {
        OsWindowDestroyObject(&box);
        std::fprintf(stderr, "%s: %s\n", caption, text);
        LogMsg(1, "%s: %s", caption, text);
        return fallback;
    }
    OsWindowAddFont(&box, -13, false, false);
    while (OsWindowExists(&box) && OsWindowPump(true)) {
    }
    OsWindowDestroyObject(&box);
    // Closed by other means: Cancel when there is one.
    if (!box.m_answer)
        return type == OS_MB_OKCANCEL ? OS_MB_ANSWER_CANCEL : OS_MB_ANSWER_OK;
    return box.m_answer;
}

// The appearance group of state 3: four pickers (hair style and hair colour at the bottom left,
// face and skin colour at the bottom right), the one under the mouse open and the others closed.
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

constexpr u32 PICKS = 4;
constexpr CrPickParam PICK_KINDS[PICKS] = {
    {nullptr, CR_PROP_HAIR_STYLE, 5}, {nullptr, CR_PROP_HAIR_COLOR, 5},
    {nullptr, CR_PROP_FACE, 4},       {nullptr, CR_PROP_SKIN_COLOR, 3}};
const char16_t* const PICK_NAMES[PICKS] = {u"HairStyle", u"HairColor", u"FaceType", u"SkinColor"};
constexpr u32 PICK_HAIR_STYLE = 0, PICK_HAIR_COLOR = 1, PICK_FACE = 2, PICK_SKIN_COLOR = 3;
constexpr u32 GROUP_ALL_MOUSE = MOUSE_FLAG_LEFT | MOUSE_FLAG_MIDDLE | MOUSE_FLAG_RIGHT | MOUSE_FLAG_DROP |
                                MOUSE_FLAG_HOVER | MOUSE_FLAG_WHEEL;
constexpr float EDGE = 20, ABOVE_BOTTOM = 36, ROW_STEP = 40, UNBOUNDED = 100000;

class CrAppearanceGroup final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        m_context = reinterpret_cast<CrContext*>(createParam);
        for (u32 i = 0; i < PICKS; ++i) {
            CrPickParam param = PICK_KINDS[i];
            param.context = m_context;
            FrameCreate(m_frameId, 0, i, CrAppearancePickProc, (uintptr_t)&param, PICK_NAMES[i]);
        }
        FrameSetForm(m_frameId, u"CharCreate-AppearanceGroup");
        // The group spans the scene: the mouse goes through it to the pickers and the scene.
        FrameSetMouseFlags(m_frameId, 0, GROUP_ALL_MOUSE);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
        FrameInvalidateLayout(m_frameId);
        FrameSendMessage(FrameGetChild(m_frameId, PICK_HAIR_STYLE), CR_PICK_MSG_OPEN, 1, 0);
    }

    // The picker that is, or holds, the new mouse focus opens; the others close.
    void OnMouseFocusChanged(FrameId now) {
        u32 hit = PICKS;
        for (u32 i = 0; i < PICKS; ++i) {
            const FrameId pick = FrameGetChild(m_frameId, i);
            if (now && (now == pick || FrameIsAncestor(pick, now)))
                hit = i;
        }
        if (hit == PICKS)
            return;
        for (u32 i = 0; i < PICKS; ++i)
            FrameSendMessage(FrameGetChild(m_frameId, i), CR_PICK_MSG_OPEN, i == hit ? 1 : 0, 0);
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        auto place = [&](u32 child, bool left, float up) {
            const FrameId pick = FrameGetChild(m_frameId, child);
            const FrameVec2 size = FrameMeasure(pick, {UNBOUNDED, UNBOUNDED});
            const float x = left ? f.x0 + EDGE : f.x1 - EDGE - size.x;
            FrameSetRect(pick, {x, f.y0 + ABOVE_BOTTOM + up}, size);
            return size.y;
        };
        const float style = place(PICK_HAIR_STYLE, true, 0);
        place(PICK_HAIR_COLOR, true, style + ROW_STEP);
        const float face = place(PICK_FACE, false, 0);
        place(PICK_SKIN_COLOR, false, face + ROW_STEP);
    }

private:
    CrContext* m_context = nullptr;
};

}  // namespace

i32 CrAppearanceProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_MOUSE_FOCUS_CHANGED && hdr.param && *hdr.param) {
        const auto* frames = reinterpret_cast<const FrameId*>(wparam);
        UiCtlInstanceGet<CrAppearanceGroup>(hdr)->OnMouseFocusChanged(frames ? frames[0] : 0);
    }
    return UiCtlInstanceProc<CrAppearanceGroup>(hdr, wparam, lparam);
}

// The screen overlay: a flash of one colour over the whole game view that lets clicks through;
// the game view fades it out and it goes with its fade.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmPopups.h"

namespace {

constexpr u32 OP = 7, ARG = 18, MATERIAL_FLAGS = 0x3E0, MOUSE_ALL = 0x3F;

class CGmOverlay final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        FrameSetMouseFlags(m_frameId, 0, MOUSE_ALL);
        HGrTexture texture = GrTextureCreateSolidColor(*reinterpret_cast<const u32*>(createParam));
        const u32 op = OP, arg = ARG;
        m_material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
        HandleCloseSafe(texture);
    }
    void OnPainted(const FramePaintedMsg& p) override {
        if (m_material && (p.layerMask & (1u << FRAME_LAYER_BACKGROUND)))
            FrameAddMaterial(m_frameId, p.rect, m_material, {0, 0}, {1, 1}, FRAME_LAYER_BACKGROUND, nullptr);
    }
    void OnDestroy() override {
        HandleCloseSafe(m_material);
        m_material = nullptr;
    }

private:
    HGrMaterial m_material = nullptr;
};

}  // namespace

i32 GmOverlayProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CGmOverlay>(hdr, wparam, lparam);
}

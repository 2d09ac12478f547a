// The camera help page of the name state: how to turn and zoom the pregame camera, as a text and
// a picture of the mouse controls.
#include "Base/Rtl/File.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Game/CharCreate/CrInt.h"

namespace {

constexpr u32 HELP_CHILD_TEXT = 0, HELP_CHILD_PICTURE = 1;
constexpr u32 HELP_TEXT = 438;
constexpr u32 HELP_ART = 205473, HELP_ART_OP = 7;
constexpr Coord2u HELP_ART_DIMS{256, 128};

class CrHelpPicture final : public UiCtlInstanceBase {
public:
    void OnPainted(const FramePaintedMsg& painted) override {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(HELP_ART, path);
        FrameAddArt(m_frameId, painted.rect, path, HELP_ART_DIMS, {0, 0}, HELP_ART_DIMS, HELP_ART_OP, 0, 0, nullptr);
    }
};

i32 CrHelpPictureProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CrHelpPicture>(hdr, wparam, lparam);
}

class CrCameraHelp final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, 0, HELP_CHILD_TEXT, CtlTextProc, (uintptr_t)TextEncodeId(HELP_TEXT), u"TxtHelp");
        FrameCreate(m_frameId, 0, HELP_CHILD_PICTURE, CrHelpPictureProc, 0, u"ImgHelp");
        FrameSetForm(m_frameId, u"CharCreate-CameraHelp");
    }
};

}  // namespace

i32 CrCameraHelpProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CrCameraHelp>(hdr, wparam, lparam);
}

// The shared rule-mark images.
#include "Kx/Ui/Common/UiRuleMarks.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/Frame.h"

namespace {

// The art: 64 x 64, images 32 x 32 row by row, drawn blended.
constexpr u32 ART_RULE_MARKS = 191402;
constexpr u32 TEXTURE_OP = 7, TEXTURE_ARG = 26, IMAGES = 4;

HFrameImageList s_list = nullptr;
u32 s_holders = 0;

}  // namespace

void UiRuleMarksClassMessage(u32 msgId) {
    if (msgId == FRAME_MSG_CLASS_REGISTER) {
        // The first registration alone builds the list; later ones just raise the count.
        if (!s_holders++) {
            ASSERTMSG(!s_list, "!sm_imageList");
            char16_t art[FILE_ID_MAX_PATH];
            FilePathFromId(ART_RULE_MARKS, art);
            s_list = FrameImageListCreate(0, TEXTURE_OP, TEXTURE_ARG, {32, 32}, {64, 64}, art, IMAGES);
        }
    } else if (msgId == FRAME_MSG_CLASS_UNREGISTER && s_holders) {
        // The count was tested above, so a surplus unregister cannot wrap it below zero. The list
        // test covers a creation that gave null.
        if (!--s_holders && s_list) {
            HandleClose(s_list);
            // Cleared so that the next first registration passes its assertion and no caller gets
            // a closed handle.
            s_list = nullptr;
        }
    }
}

HFrameImageList UiRuleMarks() {
    return s_list;
}

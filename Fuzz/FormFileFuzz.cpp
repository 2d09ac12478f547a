// Form files through the form loader; the forms are then applied to children named after their
// keys and laid out at sizes taken from the input.
#include <cstddef>
#include <cstdint>

#include "Base/Rtl/Handle.h"
#include "Base/Services/Profile.h"
#include "Engine/Frame/FrameInt.h"

namespace {

i32 Proc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return FrameDefProc(hdr, wparam, lparam);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs above 32768 bytes are skipped.
    if (size > 1 << 15)
        return 0;
    HProfile profile = ProfileOpen();
    ProfileAddMemory(profile, data, (u32)size);
    FrameLoadFormProfile(profile, u"fuzz");

    // The UI size follows the input's length: 10 bytes give 640 + 3 * 100 = 940 by 480 + 0 = 480.
    FrameSetUiSize(640 + (size % 7) * 100, 480 + (size % 5) * 100);
    FrameId root = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    u32 forms = 0;
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        // Sixteen sections get a window; a seventeenth ends the loop.
        if (++forms > 16)
            break;
        FrameId window = FrameCreate(root, 0, forms, Proc, 0, nullptr);
        HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
        u32 n = 0;
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            if (++n > 64)
                break;
            // The key is passed as the child's name, so the form set below finds children to
            // place.
            FrameCreate(window, 0, n, Proc, 0, key);
        }
        HandleClose(keys);
        FrameSetForm(window, section);
        for (u32 i = 0; i < 3; ++i) {
            // Three bytes per section, wrapping at the input's end; the first section starts at
            // byte 3 because forms is already 1. A byte of 200 gives {0, 20} and {800, 0}, so
            // empty extents are laid out too.
            u8 b = size ? data[(forms * 3 + i) % size] : 0;
            FrameSetRect(window, {(float)(b % 50), (float)(b % 30)}, {(float)(b * 4), (float)((b * 7) % 700)});
            FrameLayoutPass();
        }
    }
    HandleClose(sections);
    FrameDestroy(root);
    FrameResetGlobals();
    HandleClose(profile);
    return 0;
}

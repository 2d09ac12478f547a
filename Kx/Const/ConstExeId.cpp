#include "Kx/Const/ConstExeId.h"

namespace {

// Read through a volatile pointer so that the value comes from the image as written, not
// from a constant folded in at compile time. The tag is spelled out byte by byte so that the
// only copy of tag, id and complement together is this one.
constexpr u32 ID = CONST_EXE_BASE_ID;
constexpr u32 CHECK = ~CONST_EXE_BASE_ID;
__attribute__((used)) volatile u8 s_marker[CONST_EXE_MARKER_BYTES] = {
    'T', 'h', 'v', 'E', 'x', 'e', 'I', 'd',  //
    (u8)ID, (u8)(ID >> 8), (u8)(ID >> 16), (u8)(ID >> 24),
    (u8)CHECK, (u8)(CHECK >> 8), (u8)(CHECK >> 16), (u8)(CHECK >> 24)};

}  // namespace

u32 ConstGetExeFileId() {
    return (u32)s_marker[8] | ((u32)s_marker[9] << 8) | ((u32)s_marker[10] << 16) | ((u32)s_marker[11] << 24);
}

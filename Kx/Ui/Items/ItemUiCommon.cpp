// The item windows' shared cursors, tips and coin art.
#include "Base/Rtl/File.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Items/ItemUiInt.h"

namespace {

// Small helpers that turn content file ids into paths for cursors and coin images, and text ids
// into coded strings for tooltips. ItemUiSetTip encodes its text and hands it on to
// ItemUiSetCodedTip.
constexpr u32 ITEM_CURSOR_HOT_X = 7, ITEM_CURSOR_HOT_Y = 14;
constexpr u32 ITEM_COINS_OP = 7;

}  // namespace

void ItemUiSetCursorImage(FrameId frame, u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    FrameSetCursorImage(frame, path, ITEM_CURSOR_HOT_X, ITEM_CURSOR_HOT_Y);
}

void ItemUiSetCursorFile(FrameId frame, u32 fileId) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    FrameSetCursorFile(frame, path);
}

void ItemUiSetTip(FrameId frame, u32 textId) {
    ItemUiSetCodedTip(frame, TextEncodeId(textId));
}

void ItemUiSetCodedTip(FrameId frame, const char16_t* coded) {
    // The size is in bytes and includes the terminator: 10 characters give 22 bytes.
    FrameSetTooltip(frame, 0, UiTipTextProc, (uintptr_t)coded, (StrLen(coded) + 1) * sizeof(char16_t));
}

HFrameImageList ItemUiCoinImages() {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(ITEM_ART_COINS, path);
    // The 64 x 32 sheet splits into two 32 x 32 images, platinum first.
    return FrameImageListCreate(0, ITEM_COINS_OP, 0, {32, 32}, {64, 32}, path, 2);
}

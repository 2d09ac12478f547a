// The shell's own art, drawn here: the six system cursors (32 x 32), the message dialogs' icon
// strip (three 64 x 64 icons in 256 x 64), the marked-up text's list marker (16 x 16), the
// tip box's two faces (64 x 64, nine parts) and close button (three 16 x 16 faces in 64 x 32),
// the root's title-bar buttons (six 21 x 21 faces in 128 x 32), the login screen's logo, its
// message-of-the-day panel and the account screens' art, and
// the game's controls (the table of Kx/Ui/Controls/UiCtlArt.h: the dialog frame, the button
// faces and check boxes, the panels and the caption bar), and the progress bars' art (Kx/Ui/Controls/UiCtlProgress.h:
// fills, frames, flashes, overlays and rate arrows). Each is an ATEX file in DXT5, one level, as the interface draws them one to one.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct CbShellArtFile {
    u32 fileId;
    u32 width, height;
};

// The arrow (8957), the gamepad pointer (134682) and the four centred cursors (134688, 134690,
// 134692, 134694), the icon strip (144535), the list marker (192402) and the tip box's faces
// (144537 plain, 144539 a rim only) and close button (144541), the title-bar buttons (164437:
// close, restore, minimise, each normal then pressed) and the login screen's logo (134737,
// 512 x 128; 164309 and 199311, 512 x 256, for the two Chinese text languages), the message of
// the day's panel (192406, 128 x 128), the account pages' explanation panels (191398, 191400,
// 512 x 512), the account-creation banner (192408, 512 x 64), the rating notice's border
// (296233, 128 x 128), the matrix card's cell border (282827, 32 x 32) and the sound page's
// music-library icons (DLG_OPT_SOUND_ART_LIBRARY, four 64 x 64 in 128 x 128), then the
// controls' files (UI_CTL_ART_FILES), then the progress bars' (UI_CTL_PROGRESS_ART_FILES).
const std::vector<CbShellArtFile>& CbShellArtFiles();

// The ARGB8888 pixels of a file's picture, row by row from the top; empty for another file.
std::vector<u32> CbShellArtPixels(u32 fileId);
// The file itself; empty for another file.
std::string CbShellArt(u32 fileId);

// The download layer's content archive: "Kx.dat" beside the program, opened once (with a
// repair-progress window while it repairs itself), shared by reference count and made the
// default archive; filling it from installation discs; and the start-up error window.
#pragma once

#include "Base/Rtl/Types.h"
#include "Base/Services/Profile.h"

class CAlertDlg;
class FileMgrArchive;

constexpr u32 DN_PATH_CHARS = 260;
// Attempts to open the archive, and the wait between them.
constexpr u32 DN_ARCHIVE_OPEN_TRIES = 10;
constexpr u32 DN_ARCHIVE_RETRY_MS = 500;

// Counts a reference; opens the archive unless it is open already or open is false. False
// when it could not be opened (the error window has been shown).
bool DnArchiveAcquire(bool open);
void DnArchiveRelease();
FileMgrArchive* DnArchiveGetInterface();
u32 DnArchiveRefCount();

// Copies the content of the installation discs into the archive; false when the user gave up.
bool DnInstallFromDiscs();

// A disc's description, section "CDROM" of its "CDROM.ini".
struct DnDiscInfo {
    u32 discBytes;    // content on this disc
    u32 seriesBytes;  // content on all discs of the series
    u32 disc;
    u32 discCount;
    u32 chapter;
};
void DnDiscInfoRead(HProfile profile, DnDiscInfo* info);
// Whether a description may be copied as disc `disc`: first is the series' first disc (null
// while disc 1 is wanted) and sectionStart the bytes of the discs before. A refusal is logged.
bool DnDiscAccept(u32 disc, const DnDiscInfo& info, const DnDiscInfo* first, u64 sectionStart);
// The copy's percentage over the series (0 ... 100) with `done` of `total` of this disc copied.
u32 DnDiscPercent(u64 done, u64 total, u32 discBytes, u32 seriesBytes, u64 sectionStart);

// Shows the error window and returns when it is dismissed.
void DnShowError(const char* text);

// The program's path that the archive and program-file names derive from (null: the running
// program's own).
void DnSetProgramPath(const char16_t* path);
void DnGetProgramPath(u32 chars, char16_t* out);
void DnGetArchivePath(u32 chars, char16_t* out);

// Pattern background and logo of every download-layer window.
void DnAddBackground(CAlertDlg* dialog);

// The download-layer window now shown by the archive's loops (repair, copy, disc prompt,
// error), for tests that look at it; null when none.
CAlertDlg* DnArchiveCurrentWindow();

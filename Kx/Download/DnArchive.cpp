/*
 * Opens the content archive, shares it by reference count and fills it from installation discs.
 * DnArchiveAcquire leads to Open, which retries, publishes the handle in file-scope state and
 * installs the flush procedure; DnArchiveRelease undoes this at the last reference.
 * DnInstallFromDiscs needs the archive open already, and for each disc checks the description,
 * copies the streams and prompts when a disc is missing or wrong. The windows run their own
 * message loops here, so these calls block until the work ends or the window is closed.
 */
#include "Kx/Download/DnArchive.h"

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Profile.h"
#include "Kx/Alert/DnDlg.h"
#include "Kx/Const/ConstTxtEmb.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnHost.h"

namespace {

constexpr char DN_TITLE[] = "Thornvale";
constexpr u32 DN_WIDTH = 512;
constexpr u32 DN_HEIGHT = 360;
constexpr SoftColor DN_DARK = 0xff464646;
constexpr SoftColor DN_LIGHT = 0xffe0e0e0;
constexpr u32 DN_ERROR_CHARS = 520;
constexpr u32 DN_COPY_UPDATE_MS = 500;

HArchive s_archive = nullptr;
FileMgrArchive* s_archiveInterface = nullptr;
u32 s_archiveRefCount = 0;
// Empty means that the running program's own path is used.
char16_t s_programPath[DN_PATH_CHARS] = {};
CAlertDlg* s_current = nullptr;

// A window of the archive's loops: OnCommand records the command.
class CDnArchiveDlg : public CDnDlg {
public:
    CDnArchiveDlg() : CDnDlg(DN_TITLE, DN_WIDTH, DN_HEIGHT, false) {
        // Windows form a stack through m_previous: the newest is s_current, and the destructor
        // puts the one below back. They must therefore be destroyed in reverse order of creation.
        m_previous = s_current;
        s_current = this;
    }
    ~CDnArchiveDlg() override { s_current = m_previous; }
    // Just stores the id; the loops in Prompt and DnShowError poll m_command and decide when to
    // end.
    void OnCommand(int id) override { m_command = id; }
    int m_command = 0;
    CAlertDlg* m_previous;
};

CDnArchiveDlg* s_repair = nullptr;
u32 s_repairBar = 0;
u32 s_repairSteps = 0;  // bar values shown

void AutoFlush(bool on) {
    // Holds because Open installs this procedure after setting s_archive, and DnArchiveRelease
    // removes it before closing the archive.
    ASSERT(s_archive && s_archiveRefCount);
    FileSetArchiveAutoFlush(s_archive, on);
}

void RepairProgress(u32 done, u32 total) {
    // The window is created at the first unfinished step, so an archive that reports just done ==
    // total never shows one.
    if (done != total || s_repair) {
        if (!s_repair) {
            LogMsg(1, "Archive repair: %u of %u", done, total);
            s_repair = new CDnArchiveDlg;
            s_repairSteps = 0;
            DnAddBackground(s_repair);
            AlertDlgAddControls(
                s_repair,
                // Two lines above the bar: the text is longer than the window is wide in some
                // languages.
                new CAlertCtlText(0, {20, 272, 492, 326}, DN_DARK, TEXT_FLAG_LARGE | TEXT_FLAG_WRAP,
                                  ConstTxtEmbGet(7)),
                new CDnCtlBar(1, {80, 330, 404, 334}, DN_DARK), (CAlertCtl*)nullptr);
        }
        // The bar runs from 0 to 4096: 1 of 3 gives 1365. The product is taken in 64 bits because
        // done * 4096 would overflow 32 bits from 1048576 on.
        const u32 bar = total ? (u32)((u64)done * 4096 / total) : 4096;
        // Counts changes of the bar value, not calls, for the log line at the end.
        if (!s_repairSteps || bar != s_repairBar)
            ++s_repairSteps;
        s_repairBar = bar;
        DnDlgSetControlData(s_repair, 1, &bar, 4);
        OsWindowRepaint(s_repair);
        // The result is ignored: this callback returns nothing, so closing the window can't stop
        // the repair through it.
        OsWindowPump(false);
    }
    if (done == total && s_repair) {
        LogMsg(1, "Archive repair done: the bar showed %u values", s_repairSteps);
        delete s_repair;
        s_repair = nullptr;
    }
}

bool Open() {
    char16_t path[DN_PATH_CHARS];
    DnGetArchivePath(DN_PATH_CHARS, path);
    HArchive archive = nullptr;
    for (u32 attempt = 0; attempt < DN_ARCHIVE_OPEN_TRIES; ++attempt) {
        u32 result = 0;
        archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &result, RepairProgress);
        if (archive)
            break;
        LogMsgW(2, u"Archive \"%s\": open attempt %u failed (%u)", FilePrintName(path).Text(), attempt + 1, result);
        // A first failure without administrator rights returns at once, with no retry and no error
        // window.
        if (!attempt && !DnInstall().isAdministrator())
            return false;
        // No wait follows the last attempt, so ten tries sleep nine times, 4.5 seconds in total.
        if (attempt + 1 < DN_ARCHIVE_OPEN_TRIES)
            DnSleep(DN_ARCHIVE_RETRY_MS);
    }
    if (!archive) {
        char text[DN_ERROR_CHARS];
        StrPrintfA(text, DN_ERROR_CHARS, ConstTxtEmbGet(10), FilePrintName(path).Text());
        DnShowError(text);
        return false;
    }
    OsOpenFileToEveryone(path);
    FileSetDefaultArchive(archive);
    // Set before DnSetAutoFlushProc, since AutoFlush asserts that the archive is there. Nothing is
    // published when opening fails.
    s_archive = archive;
    s_archiveInterface = (FileMgrArchive*)FileGetSource(archive);
    DnSetAutoFlushProc(AutoFlush);
    LogMsgW(1, u"Archive \"%s\" open", FilePrintName(path).Text());
    return true;
}

// The copy window with the disc prompt over its lower part.
class CDnCopyDlg : public CDnArchiveDlg {
public:
    CDnCopyDlg() {
        DnAddBackground(this);
        AlertDlgAddControls(
            this, new CAlertCtlText(0, {28, 234, 484, 254}, DN_LIGHT, TEXT_FLAG_BOLD, ConstTxtEmbGet(24)),
            new CDnCtlProgress(2, {28, 254, 484, 278}, DN_DARK, DN_LIGHT),
            new CAlertCtlText(0, {56, 310, 484, 350}, DN_LIGHT, TEXT_FLAG_BOLD | TEXT_FLAG_WRAP,
                              ConstTxtEmbGet(26)),
            (CAlertCtl*)nullptr);
    }
    // True: try again; false: the message loop ended.
    bool Prompt(u32 disc) {
        // The prompt's controls are appended after the window's own, so this count marks where to
        // cut when the prompt ends.
        const u32 keep = m_controls.Count();
        char text[DN_ERROR_CHARS];
        StrPrintfA(text, DN_ERROR_CHARS, ConstTxtEmbGet(25), disc);
        AlertDlgAddControls(
            this, new CDnCtlPattern(0, {0, 230, 512, 360}, 4, DN_STRIPES),
            // Two whole lines of the large font above the button.
            new CAlertCtlText(0, {28, 248, 484, 304}, DN_LIGHT, TEXT_FLAG_LARGE | TEXT_FLAG_WRAP, text),
            new CAlertCtlButton(1, {350, 308, 484, 332}, DN_DARK, DN_LIGHT, CTL_FLAG_DEFAULT,
                                ConstTxtEmbGet(13)),
            (CAlertCtl*)nullptr);
        LogMsg(1, "Disc prompt: disc %u", disc);
        // Clears the press that ended an earlier prompt; otherwise the loop would end at once.
        m_command = 0;
        bool again = true;
        OsWindowRepaint(this);
        while (m_command != 1) {
            if (!OsWindowExists(this) || !OsWindowPump(false)) {
                again = false;
                break;
            }
            // Keeps the loop from using a full processor core while it waits.
            DnSleep(10);
        }
        // Removes from the end down to the kept count, deleting each control before its slot goes,
        // which leaves the copy window as it was.
        while (m_controls.Count() > keep) {
            delete m_controls[m_controls.Count() - 1];
            m_controls.Truncate(m_controls.Count() - 1);
        }
        AlertDlgMoveFocus(this, false, false);
        m_dirty = true;
        return again;
    }

    u64 m_sectionStart = 0;
    u32 m_discBytes = 0;
    u32 m_seriesBytes = 1;
    u32 m_lastUpdate = 0;
    // Set when the user ends the copy. CopyDisc uses it to tell that apart from content that could
    // not be read.
    bool m_stopped = false;
};

bool CopyProgress(void* user, u64 done, u64 total) {
    CDnCopyDlg* dlg = (CDnCopyDlg*)user;
    const u32 now = ExeTimeGetMs();
    // The signed difference stays right when the 32-bit millisecond counter wraps: from 0xFFFFFF00
    // to 0x000000F4 it is 500, so the window is updated.
    if ((i32)(now - dlg->m_lastUpdate) >= (i32)DN_COPY_UPDATE_MS) {
        dlg->m_lastUpdate = now;
        const u32 percent =
            DnDiscPercent(done, total, dlg->m_discBytes, dlg->m_seriesBytes, dlg->m_sectionStart);
        DnDlgSetControlData(dlg, 2, &percent, 4);
        OsWindowRepaint(dlg);
    }
    // Messages are pumped on every call, not just at repaints, so that the window reacts between
    // updates. Once m_stopped is set it stays set, and later calls also return false.
    if (!OsWindowExists(dlg) || !OsWindowPump(false))
        dlg->m_stopped = true;
    return !dlg->m_stopped;
}

bool LoadDiscInfo(const char16_t* folder, DnDiscInfo* info) {
    char16_t path[DN_PATH_CHARS];
    PathCombine(path, folder, u"CDROM.ini", DN_PATH_CHARS);
    HProfile profile = ProfileOpen();
    bool ok = ProfileAddFile(profile, path);
    if (ok)
        DnDiscInfoRead(profile, info);
    HandleClose(profile);
    return ok;
}

void DiscArchivePath(const char16_t* folder, u32 disc, char16_t* path) {
    char16_t name[32];
    // The first disc's archive has no number: disc 1 is Kx.dat, disc 2 is Kx2.dat.
    if (disc == 1)
        StrPrintf(name, 32, u"Kx.dat");
    else
        StrPrintf(name, 32, u"Kx%u.dat", disc);
    PathCombine(path, folder, name, DN_PATH_CHARS);
}

// Copies one disc; false when the message loop ended.
bool CopyDisc(CDnCopyDlg* dlg, const char16_t* folder, u32 disc) {
    char16_t path[DN_PATH_CHARS];
    DiscArchivePath(folder, disc, path);
    HArchive source;
    // Asks for the disc again until its archive opens or the user gives up.
    while (!(source = ArchiveOpen(path, FILE_OPEN_READ))) {
        LogMsgW(2, u"Disc %u: the archive \"%s\" cannot be read", disc, path);
        if (!dlg->Prompt(disc))
            return false;
    }
    FileMgrArchive* from = (FileMgrArchive*)FileGetSource(source);
    std::vector<FileMgrCopyRecord> records;
    FileMgrEnumerate(from, &records);
    u32 canceled = 0;
    // Set back by one interval so that the first progress call repaints at once.
    dlg->m_lastUpdate = ExeTimeGetMs() - DN_COPY_UPDATE_MS;
    FileMgrCopy(from, s_archiveInterface, &records, CopyProgress, dlg, &canceled);
    HandleClose(source);
    // A copy cut short by unreadable content still counts as success, so the installation goes on
    // with the next disc.
    if (canceled && !dlg->m_stopped)
        LogMsg(2, "Disc %u: part of its content could not be read; it will be downloaded", disc);
    LogMsg(1, "Disc %u: %u streams copied", disc, (u32)records.size());
    return !dlg->m_stopped;
}

}  // namespace

void DnSetProgramPath(const char16_t* path) {
    if (path)
        StrCopy(s_programPath, path, DN_PATH_CHARS);
    else
        s_programPath[0] = 0;
}

void DnGetProgramPath(u32 chars, char16_t* out) {
    // An empty path given to DnSetProgramPath acts like null, since the first character alone is
    // tested.
    if (s_programPath[0])
        StrCopy(out, s_programPath, chars);
    else
        OsGetProgramPath(out, chars);
}

void DnGetArchivePath(u32 chars, char16_t* out) {
    char16_t program[DN_PATH_CHARS], folder[DN_PATH_CHARS];
    DnGetProgramPath(DN_PATH_CHARS, program);
    PathGetDirectory(folder, program, DN_PATH_CHARS);
    PathCombine(out, folder, u"Kx.dat", chars);
}

// Call this before adding other controls: the pattern spans the whole 512 by 360 window, and what
// is added later belongs on top of it.
void DnAddBackground(CAlertDlg* dialog) {
    const SoftPicture* logo = DnGetLogoPicture();
    AlertDlgAddControls(
        dialog, new CDnCtlPattern(0, {0, 0, 512, 360}, 4, DN_STRIPES),
        new CDnCtlPicture(0,
                          DnCenterRect({28, 50, 488, 186}, {(i32)logo->width, (i32)logo->height},
                                       {(i32)DN_WIDTH, (i32)DN_HEIGHT}),
                          logo),
        (CAlertCtl*)nullptr);
}

bool DnArchiveAcquire(bool open) {
    // Counted before opening and not taken back on failure, so even a call that returns false
    // needs its DnArchiveRelease. With open false the reference is counted without an archive, and
    // a later call can still open it.
    ++s_archiveRefCount;
    if (s_archive || !open)
        return true;
    return Open();
}

void DnArchiveRelease() {
    ASSERT(s_archiveRefCount > 0);
    if (--s_archiveRefCount || !s_archive)
        return;
    // The procedure goes first, so that DnArchiveSetAutoFlush can no longer reach a handle about
    // to be closed. Automatic flushing is then turned on again before the close.
    DnSetAutoFlushProc(nullptr);
    FileSetArchiveAutoFlush(s_archive, true);
    HandleClose(s_archive);
    s_archive = nullptr;
    s_archiveInterface = nullptr;
}

FileMgrArchive* DnArchiveGetInterface() {
    ASSERT(s_archiveRefCount);
    // Null while references are held but the archive was not opened.
    return s_archiveInterface;
}

u32 DnArchiveRefCount() {
    return s_archiveRefCount;
}

bool DnInstallFromDiscs() {
    char16_t source[DN_PATH_CHARS], folder[DN_PATH_CHARS];
    DnInstall().getCdPath(DN_PATH_CHARS, source);
    // No disc path means nothing to install, which counts as success and leaves the chapter alone.
    if (!source[0])
        return true;
    ASSERT(s_archiveInterface);
    // The folder stays the same for the whole series; discs are expected to be swapped in place.
    PathGetDirectory(folder, source, DN_PATH_CHARS);
    CDnCopyDlg dlg;
    OsWindowRepaint(&dlg);
    bool haveFirst = false, cancelled = false;
    DnDiscInfo first{};
    for (u32 disc = 1; !cancelled; ++disc) {
        DnDiscInfo info{};
        // Repeats for the same disc number until a description is accepted or the user gives up at
        // the prompt.
        for (;;) {
            bool usable = LoadDiscInfo(folder, &info);
            if (!usable)
                LogMsgW(2, u"Disc %u: no disc description in \"%s\"", disc, folder);
            else
                usable = DnDiscAccept(disc, info, haveFirst ? &first : nullptr, dlg.m_sectionStart);
            if (usable)
                break;
            if (!dlg.Prompt(disc)) {
                cancelled = true;
                break;
            }
        }
        if (cancelled)
            break;
        if (!haveFirst) {
            // The first accepted disc fixes the series size, disc count and chapter for the rest
            // of the run.
            first = info;
            haveFirst = true;
        }
        dlg.m_discBytes = info.discBytes;
        dlg.m_seriesBytes = first.seriesBytes;
        if (!CopyDisc(&dlg, folder, disc)) {
            cancelled = true;
            break;
        }
        // Tested after the copy, so a disc count of 0 or 1 still copies disc 1.
        if (disc >= first.discCount)
            break;
        // Holds the bytes of the discs already copied: with discs of 600, 600 and 300 it is 0, 600
        // and 1200 in turn.
        dlg.m_sectionStart += info.discBytes;
    }
    // The chapter is set after the last disc, so a cancelled installation never records it.
    if (!cancelled)
        DnInstall().setChapter(first.chapter);
    LogMsg(1, "Disc installation %s", cancelled ? "cancelled" : "complete");
    return !cancelled;
}

void DnDiscInfoRead(HProfile profile, DnDiscInfo* info) {
    // "Bytes" and "Disc" each supply two fields, told apart by the last argument: 0 for this disc,
    // 1 for the series.
    info->discBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 0);
    info->seriesBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 1);
    info->disc = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 0);
    info->discCount = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 1);
    info->chapter = ProfileGetUnsigned(profile, u"CDROM", u"Chapter", 0, 0);
}

bool DnDiscAccept(u32 disc, const DnDiscInfo& info, const DnDiscInfo* first, u64 sectionStart) {
    // Later discs are measured against the first disc's series size; their own seriesBytes is not
    // looked at.
    const u32 seriesBytes = first ? first->seriesBytes : info.seriesBytes;
    if (!first && !info.seriesBytes) {
        // A disc that claims no content for its series would make every share of it a
        // division by zero: it is no disc of ours.
        LogMsg(2, "Disc %u: refused, its series holds no bytes", disc);
        return false;
    }
    // The number must match exactly, so discs are taken in order. Disc 1 may be of any chapter,
    // and the others must share it.
    if (info.disc != disc || (first && info.chapter != first->chapter)) {
        LogMsg(2, "Disc %u: found disc %u of chapter %u, chapter %u wanted", disc, info.disc, info.chapter,
               first ? first->chapter : info.chapter);
        return false;
    }
    if (sectionStart >= seriesBytes) {
        // The discs so far already hold the whole series: this description does not belong
        // to them.
        LogMsg(2, "Disc %u: refused, the discs before it already hold the %u bytes of the series", disc,
               seriesBytes);
        return false;
    }
    return true;
}

u32 DnDiscPercent(u64 done, u64 total, u32 discBytes, u32 seriesBytes, u64 sectionStart) {
    if (!seriesBytes)
        return 100;
    // A disc with nothing to copy counts as finished, which also avoids dividing by zero.
    const float part = total ? (float)done / (float)total : 1.0f;
    // Adds this disc's share to that of the discs before. Half of a 512-byte disc, with 512 of
    // 1024 bytes already done, gives 0.25 + 0.5, or 75.
    const float percent =
        (part * (float)discBytes / (float)seriesBytes + (float)sectionStart / (float)seriesBytes) * 100.0f;
    // The fraction is cut off, so 99.9 shows as 99, and the cap at 100 covers descriptions whose
    // sizes add up to more than the series.
    return percent >= 100.0f ? 100 : percent > 0.0f ? (u32)percent : 0;
}

void DnShowError(const char* text) {
    LogMsg(2, "Error window: %s", text);
    CDnArchiveDlg dlg;
    DnAddBackground(&dlg);
    AlertDlgAddControls(
        &dlg, new CAlertCtlBox(0, DN_FAILURE_PANEL, 0xf0804040), new CDnCtlFrame(0, DN_FAILURE_PANEL, 0xff000000),
        new CAlertCtlText(0, DN_FAILURE_TEXT, 0xffffffff, TEXT_FLAG_BOLD | TEXT_FLAG_WRAP, text),
        new CAlertCtlButton(1, {388, 258, 468, 282}, 0xffd4d0c8, 0xff000000, CTL_FLAG_DEFAULT,
                            ConstTxtEmbGet(13)),
        (CAlertCtl*)nullptr);
    OsWindowRepaint(&dlg);
    // Blocks until the button (id 1) is pressed, the window is gone or the pump reports the end.
    // The window is a local, so s_current goes back to the previous one on return.
    while (dlg.m_command != 1 && OsWindowExists(&dlg) && OsWindowPump(false))
        DnSleep(10);
}

CAlertDlg* DnArchiveCurrentWindow() {
    return s_current;
}

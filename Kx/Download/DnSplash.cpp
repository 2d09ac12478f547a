/*
 * Runs the start-up update as a polling loop. DnSplashRun moves a step number from asking for the
 * current program file either to fetching and starting that file, or past the discs to the
 * start-up manifest. Round by round it passes the file client's state to the splash's Update,
 * which draws the window and keeps its own state in m_state. The two meet at IsReadyToPatch: a
 * fetched program is used only when the window allows it. DnSplashPatchExe depends on
 * s_installMode and s_installDir, which DnSplashRun sets before its loop.
 */
#include "Kx/Download/DnSplash.h"

#include "Base/Crypt/CryptSign.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/Install/InFolder.h"
#include "Base/Os/Linux/Install/InFolderDlg.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Kx/Const/ConstExeId.h"
#include "Kx/Const/ConstManifest.h"
#include "Kx/Const/ConstTxtEmb.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnArchive.h"
#include "Kx/Download/DnHost.h"
#include "Kx/Download/DnStart.h"
#include "Kx/Download/DnTrack.h"

namespace {

constexpr char DN_TITLE[] = "Thornvale";
constexpr u32 DN_TEXT_CHARS = 64;
constexpr u32 DN_TEXT_THROTTLE_MS = 200;
constexpr u32 DN_POLL_MS = 10;
// Marks a free task slot: TaskRound sends a new request when it finds this value and puts it back
// once the task has ended.
constexpr u32 DN_NO_TASK = 0xFFFFFFFFu;
// The value of state before the first query. Step 0 overwrites it before the splash is updated,
// and both Update methods assert that.
constexpr u32 DN_NO_STATE = 0xFFFFFFFFu;
constexpr SoftColor DN_DARK = 0xff464646;
constexpr SoftColor DN_LIGHT = 0xffe0e0e0;
constexpr SoftColor DN_FACE = 0xffd4d0c8;
// The install screens' line above the bar, wide enough for the longest of every language.
constexpr SoftRect DN_INSTALL_LINE = {20, 298, 492, 326};
constexpr SoftColor DN_BLACK = 0xff000000;
constexpr SoftRect DN_CORNER = {415, 292, 495, 356};

// Splash controls.
enum : int {
    ID_PROGRESS = 2,
    ID_LINE1 = 3,
    ID_LINE2 = 4,
    ID_BAR = 5,
    ID_FAIL_OK = 6,
    // These values repeat the ones above. That works because the update controls and the install
    // controls are never in the same dialog; two controls of one dialog need different ids.
    ID_CHANGE = 2,
    ID_FOLDER_OK = 3,
    ID_INSTALL_FAIL_OK = 4,
    ID_GLINT = 1,
};

CDnSplash* s_dlg = nullptr;
bool s_installMode = false;
u32 s_result = DN_UPDATE_FAILED;
// Starts as the default folder, is changed by the folder dialog, and is where DnSplashPatchExe
// puts the program in install mode. DnSplashRun resets it on each run that gets past the
// administrator test.
char16_t s_installDir[DN_PATH_CHARS] = {};

void SetU32(CAlertDlg* dlg, int id, u32 value) {
    DnDlgSetControlData(dlg, id, &value, 4);
}

// The failure of a program file that cannot be used: nothing is written or run.
bool PatchFailed() {
    // In install mode no message appears here, because DnSplashRun answers the false result with
    // its own failure screen, and the user would be told twice.
    if (!s_installMode)
        DnShowError(ConstTxtEmbGet(21));
    return false;
}

}  // namespace

CDnSplash::CDnSplash() : CDnDlg(DN_TITLE, 512, 360, true) {
    // Tracking lives exactly as long as the splash object. When DnSplashRun destroys the splash
    // for the discs and builds another, tracking ends and begins again with it.
    DnBeginTracking(false, false);
}

CDnSplash::~CDnSplash() {
    DnEndTracking();
}

// Update mode.

void CDnSplashUpdate::OnCommand(int id) {
    if (id == ID_FAIL_OK)
        m_state = 3;
}

// Writes the percentage, the transfer line and the count of files left. It is called every round,
// so it first decides whether the text is due: the first call passes, later ones need a changed
// signature and either 200 ms since the last text or 100 percent.
void CDnSplashUpdate::ProgressText(u32 state, const FcProgress& progress) {
    DnTrackStatus st{};
    DnTrackGetStatus(state, &progress, &st);
    const u32 now = ExeTimeGetMs();
    // The signed difference stays right when the millisecond clock wraps: with a last time of
    // 0xFFFFFFFA and now at 50 it gives 56, which is still inside the 200 ms.
    if (m_textShown && (((i32)(now - m_lastTextTime) < (i32)DN_TEXT_THROTTLE_MS && st.percent != 100) ||
                        st.signature == m_lastSignature))
        return;
    m_textShown = true;
    m_lastTextTime = now;
    m_lastSignature = st.signature;
    SetU32(this, ID_PROGRESS, st.percent);
    char line[DN_TEXT_CHARS];
    switch (st.phase) {
        case DN_PHASE_DOWNLOADING: {
            // Adding 512 rounds to the nearest unit instead of down: a rate of 1,600 gives 2,
            // where plain division would give 1.
            const u32 kbps = (st.rate + 512) / 1024;
            // Below 1,024,000 bytes the count is shown in units of 1,024. From there on two
            // numbers are passed, whole units of 1,024,000 and one tenths digit: 1,536,000 bytes
            // gives 1 and 15 % 10 = 5.
            if (st.bytes < 1024000)
                StrPrintfA(line, DN_TEXT_CHARS, ConstTxtEmbGet(18), st.bytes / 1024, kbps);
            else
                StrPrintfA(line, DN_TEXT_CHARS, ConstTxtEmbGet(17), st.bytes / 1024000,
                           (st.bytes / 102400) % 10, kbps);
            break;
        }
        case DN_PHASE_WRITING:
            StrCopyA(line, ConstTxtEmbGet(19), DN_TEXT_CHARS);
            break;
        case DN_PHASE_COMPLETE:
            StrCopyA(line, ConstTxtEmbGet(20), DN_TEXT_CHARS);
            break;
        case DN_PHASE_NO_SERVER:
            StrCopyA(line, ConstTxtEmbGet(21), DN_TEXT_CHARS);
            break;
        default:
            StrCopyA(line, ConstTxtEmbGet(14), DN_TEXT_CHARS);
            break;
    }
    DnDlgSetControlText(this, ID_LINE1, line);
    // A negative count means there is nothing to tell, so the line is cleared rather than left
    // with its old text. One file has a text of its own; zero shares the plural one.
    if (st.filesLeft < 0)
        line[0] = 0;
    else
        StrPrintfA(line, DN_TEXT_CHARS, ConstTxtEmbGet(st.filesLeft == 1 ? 22 : 23), (u32)st.filesLeft);
    DnDlgSetControlText(this, ID_LINE2, line);
}

// m_state goes 0 (nothing built), 1 (progress), 2 (failure panel up), 3 (button pressed). Patching
// is allowed in state 1 only, so it cannot begin once the failure panel is shown.
bool CDnSplashUpdate::Update(u32 state, const FcProgress& progress) {
    ASSERTMSG(state != DN_NO_STATE, "state != (EFileCliState)-1");
    if (m_state == 0) {
        DnDlgClearControls(this);
        DnAddBackground(this);
        AlertDlgAddControls(
            this,
            new CAlertCtlText(ID_LINE1, {28, 234, 484, 254}, DN_LIGHT, TEXT_FLAG_BOLD, ConstTxtEmbGet(14)),
            // The count of files left has the row under the bar: beside the line above it, a
            // long line and a long count would run into each other.
            new CAlertCtlText(ID_LINE2, {28, 282, 484, 302}, DN_LIGHT, TEXT_FLAG_BOLD | TEXT_FLAG_RIGHT, ""),
            new CDnCtlProgress(ID_PROGRESS, {28, 254, 484, 278}, DN_DARK, DN_LIGHT), (CAlertCtl*)nullptr);
        OsWindowRepaint(this);
        m_state = 1;
    }
    if (m_state == 1) {
        ProgressText(state, progress);
        // States above FILECLI_STATE_DONE are failures. The panel is added on top of the progress
        // controls, and moving to state 2 keeps later rounds from adding it again.
        if (state > FILECLI_STATE_DONE) {
            AlertDlgAddControls(this, new CAlertCtlBox(0, {20, 180, 492, 340}, 0xc0c02040),
                                new CDnCtlFrame(0, {20, 180, 492, 340}, 0xffc02040),
                                new CAlertCtlText(0, {24, 184, 488, 304}, 0xffffffe0,
                                                  TEXT_FLAG_BOLD | TEXT_FLAG_WRAP, ConstTxtEmbGet(8)),
                                new CAlertCtlButton(ID_FAIL_OK, {400, 308, 484, 332}, 0xe0e0e0c0, 0x20202020,
                                                    CTL_FLAG_DEFAULT, ConstTxtEmbGet(13)),
                                (CAlertCtl*)nullptr);
            m_state = 2;
            LogMsg(2, "Update: no file server can be reached");
        }
    }
    if (m_state == 3)
        return false;
    return OsWindowPump(false);
}

// Install mode.

void CDnSplashInstall::ShowConnect() {
    DnDlgClearControls(this);
    DnAddBackground(this);
    AlertDlgAddControls(
        this, new CAlertCtlText(0, DN_INSTALL_LINE, DN_DARK, TEXT_FLAG_LARGE, ConstTxtEmbGet(15)),
        new CDnCtlBar(ID_BAR, {80, 330, 404, 334}, DN_DARK), (CAlertCtl*)nullptr);
    m_state = 1;
    m_lastBar = -1;
    m_connectStart = 0;
    m_glintStart = 0;
}

// Builds the screen anew from s_installDir, so it is also the way to show a changed folder. It
// leaves m_state at 2, where Update waits for one of the two buttons.
void CDnSplashInstall::ShowChooseFolder() {
    DnDlgClearControls(this);
    DnAddBackground(this);
    // Three bytes for each UTF-16 unit is the most that UTF-8 can take, so a full-length path
    // would still fit in that encoding.
    char folder[DN_PATH_CHARS * 3];
    OsStrToNarrow(folder, s_installDir, sizeof(folder));
    AlertDlgAddControls(
        this, new CDnCtlPicture(0, DN_CORNER, DnGetCornerPicture()),
        new CDnCtlShade(0, {0, 214, 512, 298}, DnGetBandPicture()),
        new CAlertCtlBox(0, {15, 230, 392, 254}, DN_FACE),
        new CDnCtlFrame(0, {15, 230, 392, 254}, 0xff404040),
        new CDnCtlPicture(0, {22, 234, 38, 252}, DnGetFolderPicture()),
        new CAlertCtlText(0, {42, 234, 390, 252}, DN_BLACK, 0, folder),
        // Buttons wide enough for the longest captions of every language.
        new CAlertCtlButton(ID_FOLDER_OK, {398, 258, 500, 282}, DN_FACE, DN_BLACK, CTL_FLAG_DEFAULT,
                            ConstTxtEmbGet(13)),
        new CAlertCtlButton(ID_CHANGE, {398, 230, 500, 254}, DN_FACE, DN_BLACK, 0, ConstTxtEmbGet(12)),
        (CAlertCtl*)nullptr);
    m_state = 2;
    OsWindowRepaint(this);
}

void CDnSplashInstall::ShowDownloading() {
    DnDlgClearControls(this);
    DnAddBackground(this);
    AlertDlgAddControls(
        this, new CDnCtlPicture(0, DN_CORNER, DnGetCornerPicture()),
        new CAlertCtlText(0, DN_INSTALL_LINE, DN_DARK, TEXT_FLAG_LARGE, ConstTxtEmbGet(16)),
        new CDnCtlBar(ID_BAR, {80, 330, 404, 334}, DN_DARK), (CAlertCtl*)nullptr);
    // State 3 only asks for the folder check in the next Update; the screen is already the
    // downloading one. Update moves on to 4 itself when the check passes.
    m_state = 3;
    m_lastBar = -1;
    OsWindowRepaint(this);
}

void CDnSplashInstall::ShowFailure(u32 text, bool corner) {
    DnDlgClearControls(this);
    DnAddBackground(this);
    if (corner)
        AlertDlgAddControls(this, new CDnCtlPicture(0, DN_CORNER, DnGetCornerPicture()), (CAlertCtl*)nullptr);
    // The text has the panel above the button's row to itself, tall enough for the longest one.
    AlertDlgAddControls(this, new CAlertCtlBox(0, DN_FAILURE_PANEL, 0xf0804040),
                        new CDnCtlFrame(0, DN_FAILURE_PANEL, DN_BLACK),
                        new CAlertCtlText(0, DN_FAILURE_TEXT, 0xffffffff, TEXT_FLAG_BOLD | TEXT_FLAG_WRAP,
                                          ConstTxtEmbGet(text)),
                        new CAlertCtlButton(ID_INSTALL_FAIL_OK, {388, 258, 468, 282}, DN_FACE, DN_BLACK, 0,
                                            ConstTxtEmbGet(13)),
                        (CAlertCtl*)nullptr);
    // Update has no branch for 5 or 6, so the failure screen stays whatever the file client
    // reports, until the button sets state 7 and ends the run.
    m_state = corner ? 6 : 5;
    OsWindowRepaint(this);
}

// Gives a bar that starts fast and keeps slowing down. Each step of v uses up d / 4096 ms of t,
// and d grows by about a thousandth per step, so later steps cost more time. The result is how
// many steps t pays for, at most 4,096.
u32 DnSplashPseudoBar(u32 t) {
    if (t * 4096u < 4000u)
        return 0;
    // For t = 1, d climbs by 3 a step from 4,000 and reaches 4,096 after 32 steps, all free in
    // whole milliseconds. Step 33 takes the one millisecond, t becomes 0 and the result is 33.
    u32 v = 0, d = 4000;
    while (v < 4096) {
        ++v;
        t -= d / 4096;
        d += d / 1024;
        // Going on only while t * 4096 is at least d means that t covers the next d / 4096, so the
        // unsigned subtraction cannot drop below zero.
        if ((t * 4096u) / d == 0)
            break;
    }
    return v;
}

// Shows the made-up bar until the client is connected and 750 ms have passed, then a full bar with
// a glint for 500 ms. With both start times taken from the clock, a quick connection still keeps
// this screen for at least 1,250 ms.
bool CDnSplashInstall::PseudoProgress(bool connected) {
    const u32 now = ExeTimeGetMs();
    u32 v;
    bool glinting = false;
    if (connected && m_connectStart && now - m_connectStart >= 750) {
        if (!m_glintStart) {
            // A clock reading of 0 is stored as 1, since 0 stands for not started; otherwise the
            // controls would be added a second time in the next round.
            m_glintStart = now ? now : 1;
            AlertDlgAddControls(this, new CDnCtlPicture(0, DN_CORNER, DnGetCornerPicture()),
                                new CDnCtlGlint(ID_GLINT, DN_CORNER, 0xffe0e0e0, 0xff404040, 0xff6a6a6a),
                                (CAlertCtl*)nullptr);
        }
        SetU32(this, ID_GLINT, (now - m_glintStart) >> 1);
        v = 4096;
        glinting = true;
    } else {
        if (!m_connectStart)
            m_connectStart = now ? now : 1;
        v = DnSplashPseudoBar(now - m_connectStart);
    }
    // The bar repaints only when its value moves. During the glint the bar stands still at 4,096,
    // so the glint needs the second branch to be seen moving.
    if ((int)v != m_lastBar) {
        m_lastBar = (int)v;
        SetU32(this, ID_BAR, v);
        OsWindowRepaint(this);
    } else if (glinting) {
        OsWindowRepaint(this);
    }
    return glinting && now - m_glintStart >= 500;
}

// m_state runs 0 (nothing built), 1 (connecting), 2 (choosing a folder), 3 (checking it), 4
// (downloading), with 5 and 6 for failures and 7 for the end. A folder that fails the check leads
// from 3 back to 2, and only 4 lets the program be installed.
bool CDnSplashInstall::Update(u32 state, const FcProgress& progress) {
    ASSERTMSG(state != DN_NO_STATE, "state != (EFileCliState)-1");
    if (m_state == 0) {
        ShowConnect();
        OsWindowRepaint(this);
    }
    if (m_state == 1) {
        if (state > FILECLI_STATE_DONE) {
            ShowFailure(8, false);
        } else if (PseudoProgress(state >= FILECLI_STATE_CONNECTED)) {
            char16_t stored[DN_PATH_CHARS];
            // Only the yes or no is used: a stored installation skips the folder question, while
            // the target folder remains the one in s_installDir.
            if (DnInstall().getInstallPath(DN_PATH_CHARS, stored))
                ShowDownloading();
            else
                ShowChooseFolder();
        }
    } else if (m_state == 3) {
        if (InCheckInstallDir(nullptr, DN_PATH_CHARS, s_installDir)) {
            ShowDownloading();
            // This has to follow ShowDownloading, which sets state 3; the other way round the
            // check would run again every round and the installation would never be allowed.
            m_state = 4;
        } else {
            ShowChooseFolder();
        }
    } else if (m_state == 4) {
        if (state > FILECLI_STATE_DONE) {
            ShowFailure(8, false);
        } else {
            DnTrackStatus st{};
            DnTrackGetStatus(state, &progress, &st);
            if ((int)st.value != m_lastBar) {
                m_lastBar = (int)st.value;
                SetU32(this, ID_BAR, st.value);
                OsWindowRepaint(this);
            }
        }
    }
    if (m_state == 7)
        return false;
    // The argument is true only while a folder is being chosen, the one state that waits for the
    // user and has no progress to draw.
    return OsWindowPump(m_state == 2);
}

void CDnSplashInstall::OnCommand(int id) {
    if (id == ID_CHANGE) {
        // The screen is rebuilt only if the dialog reports success. Otherwise the controls already
        // shown stay as they are.
        if (InFolderDialog(DN_PATH_CHARS, s_installDir))
            ShowChooseFolder();
    } else if (id == ID_FOLDER_OK) {
        ShowDownloading();
    } else if (id == ID_INSTALL_FAIL_OK) {
        m_state = 7;
    }
}

// Install choice.

CDnInstallChoiceDlg::CDnInstallChoiceDlg(const char16_t* installedPath, bool uninstallOption)
    : CDnDlg(DN_TITLE, 512, 360, true) {
    char path[780];
    OsStrToNarrow(path, installedPath, sizeof(path));
    DnAddBackground(this);
    // The regular size: at the medium one the longest lines of some languages pass the window.
    AlertDlgAddControls(
        this, new CAlertCtlBox(0, {54, 204, 466, 228}, 0xff949088),
        new CDnCtlFrame(0, {54, 204, 466, 228}, 0xff404040),
        new CDnCtlPicture(0, {61, 208, 77, 224}, DnGetFolderPicture()),
        new CAlertCtlText(0, {81, 208, 464, 226}, DN_BLACK, 0, path),
        new CAlertCtlText(0, {54, 180, 502, 204}, DN_DARK, 0, ConstTxtEmbGet(0)),
        (CAlertCtl*)nullptr);
    // With the uninstall option the choice with id 1 is left out, and the question text moves down
    // one 24-pixel row into its place, so it still stands directly above the first choice.
    if (uninstallOption) {
        AlertDlgAddControls(
            this, new CAlertCtlText(0, {54, 264, 502, 288}, DN_DARK, 0, ConstTxtEmbGet(1)),
            (CAlertCtl*)nullptr);
    } else {
        AlertDlgAddControls(
            this, new CAlertCtlText(0, {54, 240, 502, 264}, DN_DARK, 0, ConstTxtEmbGet(1)),
            new CDnCtlChoice(1, {54, 264, 502, 288}, DN_DARK, DN_LIGHT, 0, 0,
                             ConstTxtEmbGet(3)),
            (CAlertCtl*)nullptr);
    }
    AlertDlgAddControls(
        this,
        new CDnCtlChoice(2, {54, 288, 502, 312}, DN_DARK, DN_LIGHT, 0, 0, ConstTxtEmbGet(4)),
        new CDnCtlChoice(3, {54, 312, 502, 336}, DN_DARK, DN_LIGHT, 0, 0, ConstTxtEmbGet(5)),
        (CAlertCtl*)nullptr);
}

void CDnInstallChoiceDlg::OnCommand(int id) {
    // Ids 1 to 3 become 0 to 2, the values of DN_CHOICE_RUN_HERE, DN_CHOICE_REINSTALL and
    // DN_CHOICE_UNINSTALL. Renumbering either side breaks DnInstallChoiceRun, which returns the
    // number as it is.
    if (id >= 1 && id <= 3)
        m_result = id - 1;
}

// The run.

bool DnSplashPatchExe(u32 programFileId) {
    u32 result = 0;
    HFile file = FileOpenArchiveFile(programFileId, FILE_OPEN_READ, &result);
    if (!file) {
        LogMsg(2, "Program file %#x: not in the archive (%u); nothing written or run", programFileId, result);
        return PatchFailed();
    }
    u32 bytes = 0;
    const void* content = FileLock(file, &bytes);
    // The check and the handover both use this private copy, so the bytes that were checked are
    // the bytes that get written, and the archive file can be closed or deleted in between.
    TArray<u8> image;
    image.Add((const u8*)content, bytes);
    FileUnlock(file, content);
    HandleClose(file);

    u32 payload = 0;
    const CryptSignResult check = CryptSignCheck(image.Ptr(), image.Count(), programFileId, &payload);
    if (check != CRYPT_SIGN_OK) {
        LogMsg(2, "Program file %#x: publisher signature %s; nothing written or run, the file is deleted",
               programFileId, CryptSignResultName(check));
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(programFileId, path);
        // The handle was closed above, and the rejected file is removed so that it does not stay
        // in the archive under this id.
        FileDeletePath(path);
        return PatchFailed();
    }

    char16_t program[DN_PATH_CHARS], folder[DN_PATH_CHARS], target[DN_PATH_CHARS];
    DnGetProgramPath(DN_PATH_CHARS, program);
    PathGetDirectory(folder, program, DN_PATH_CHARS);
    PathCombine(target, s_installMode ? s_installDir : folder, u"Kx", DN_PATH_CHARS);
    LogMsgW(1, u"Program file %#x: signature good, %u bytes for \"%s\"", programFileId, payload, target);
    // The length passed on is the payload size reported by the signature check, not the size of
    // the whole image.
    if (s_installMode)
        return DnInstall().installAndPatch(image.Ptr(), payload, target);
    DnInstall().patchRun(image.Ptr(), payload, target);
    return true;
}

namespace {

// Probes write access beside the program; false when the program cannot go on.
bool ProbeWrite() {
    char16_t program[DN_PATH_CHARS], probe[DN_PATH_CHARS];
    DnGetProgramPath(DN_PATH_CHARS, program);
    for (const char16_t* ext : {u".tmp", u".000"}) {
        PathSetExtension(probe, program, ext, DN_PATH_CHARS);
        u32 result = 0;
        HFile f = FileOpen(probe, FILE_OPEN_WRITE, &result);
        if (f) {
            HandleClose(f);
            OsOpenFileToEveryone(probe);
            return true;
        }
        // Being denied access settles the matter at once: only an administrator may go on. Other
        // errors, such as a busy file, lead to the second extension, and if that fails in the same
        // way the program goes on regardless.
        if (result == FILE_ERROR_ACCESS_DENIED)
            return DnInstall().isAdministrator();
    }
    return true;
}

// One round of a task step: the task's state (the task is dropped once it ended).
u32 TaskRound(u32* task, u32 (*request)()) {
    const DnFileProcs& fc = DnFile();
    if (*task == DN_NO_TASK)
        *task = request();
    fc.archiveUpdate();
    u32 state = fc.getTaskState(*task);
    FcProgress p{};
    // The task can end between the two reads. When the overall progress says done but the task
    // state is older, the state is read again so that the end is noticed in this round.
    if (fc.getProgress(&p) >= FILECLI_STATE_DONE && state < FILECLI_STATE_DONE)
        state = fc.getTaskState(*task);
    // Failure frees the slot as well as success. Without this the manifest step would go on
    // polling the old program task and never send its own request.
    if (state >= FILECLI_STATE_DONE)
        *task = DN_NO_TASK;
    return state;
}

bool s_imageOption = false;

u32 RequestManifest() {
    const u32* ids;
    u32 count;
    ConstManifestGet(0, &ids, &count);
    LogMsg(1, "Update: manifest 0, %u files", count);
    return DnFile().requestFiles(ids, count, s_imageOption ? DN_MANIFEST_IMAGE_FLAGS : DN_MANIFEST_FLAGS);
}

u32 RequestProgram() {
    return DnFile().requestProgramFile();
}

}  // namespace

u32 DnSplashGetResult() {
    return s_result;
}

// Steps: 0 finds the program file id, 1 fetches the program, 2 waits to install it, 3 reads discs,
// 4 fetches the manifest, 5 is done and 6 has failed. The tests are separate ifs, so one round can
// pass through several steps. True means that the caller goes on; otherwise DnSplashGetResult
// tells why.
bool DnSplashRun(bool installMode, bool imageOption, bool updateOrRepair) {
    s_result = DN_UPDATE_FAILED;
    s_installMode = installMode;
    s_imageOption = imageOption;
    if (installMode && !DnInstall().isAdministrator())
        return false;
    InGetDefaultInstallDir(DN_PATH_CHARS, s_installDir);
    const DnFileProcs& fc = DnFile();
    u32 step = 0, task = DN_NO_TASK, state = DN_NO_STATE, programFileId = 0;
    for (;;) {
        if (step == 0) {
            fc.archiveUpdate();
            state = fc.getProgramFileId(&programFileId);
            FcProgress p{};
            if (fc.getProgress(&p) >= FILECLI_STATE_DONE && state < FILECLI_STATE_DONE)
                fc.getProgramFileId(&programFileId);
            if (state > FILECLI_STATE_DONE) {
                // No block handles step 6. The loop keeps calling Update with the failed state
                // until the user closes the failure screen, and s_result is still DN_UPDATE_FAILED
                // then.
                step = 6;
            } else if (state == FILECLI_STATE_DONE) {
                const bool newExe = programFileId != ConstGetExeFileId();
                LogMsg(1, "Update: program file %#x, running %#x: %s", programFileId, ConstGetExeFileId(),
                       newExe ? "newer" : "current");
                if (newExe && !ProbeWrite())
                    return false;
                // Install mode fetches the program even when the ids are equal, because it needs
                // the image to write into the chosen folder.
                step = installMode || newExe ? 1 : 3;
            }
        }
        if (step == 1) {
            state = TaskRound(&task, RequestProgram);
            step = state > FILECLI_STATE_DONE ? 6 : state == FILECLI_STATE_DONE ? 2 : 1;
        }
        if (step == 3) {
            if (updateOrRepair || installMode) {
                // The window is gone while the discs are read. Since s_dlg is then null, the code
                // further down builds a new splash in the same round.
                DnSplashDestroy();
                if (!DnInstallFromDiscs())
                    return false;
            }
            step = 4;
        }
        if (step == 4) {
            state = TaskRound(&task, RequestManifest);
            step = state > FILECLI_STATE_DONE ? 6 : state == FILECLI_STATE_DONE ? 5 : 4;
            if (step == 5)
                LogMsg(1, "Update: manifest 0 complete");
        }
        FcProgress progress{};
        fc.getProgress(&progress);
        if (!s_dlg) {
            if (installMode)
                s_dlg = new CDnSplashInstall;
            else
                s_dlg = new CDnSplashUpdate;
        }
        if (!s_dlg->Update(state, progress)) {
            DnSplashDestroy();
            return false;
        }
        // The download can finish while the user is still choosing a folder; step 2 then simply
        // waits for install state 4.
        if (step == 2 && s_dlg->IsReadyToPatch()) {
            if (DnSplashPatchExe(programFileId)) {
                s_result = DN_UPDATE_HANDED_OVER;
                return false;
            }
            if (!installMode)
                return false;
            ((CDnSplashInstall*)s_dlg)->ShowFailure(9, true);
            step = 6;
        }
        if (step == 5) {
            OsWindowRepaint(s_dlg);
            s_result = imageOption ? DN_UPDATE_IMAGE_DONE : DN_UPDATE_GO_ON;
            // The splash is left standing on this path; DnCloseSplash or DnShutdown removes it
            // later. An image run returns false although it succeeded, because the program is not
            // meant to go on.
            return !imageOption;
        }
        DnSleep(DN_POLL_MS);
    }
}

void DnSplashDestroy() {
    delete s_dlg;
    s_dlg = nullptr;
}

CDnSplash* DnSplashGet() {
    return s_dlg;
}

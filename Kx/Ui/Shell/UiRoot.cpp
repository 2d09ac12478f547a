/*
 * Answers the messages of the root frame in UiRootProc, which casts wparam to what a message
 * carries and hands the work to the helpers above it. Creation sets up cursors, hotkeys, child
 * frames and broadcasts; destruction resets the file-level state the helpers share, so one root
 * may live at a time. Outside play, render broadcasts drive the housekeeping. A web address goes
 * through OpenUrl, which launches it at once or keeps a copy on a warning dialog until the answer
 * comes back as a notification. Two timers bring up the rating and play-time notices.
 */
#include "Kx/Ui/Shell/UiRoot.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Base/Os/Linux/Exe/ExeStress.h"
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Url.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInput.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiChatLine.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiLanguage.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Shell/UiScreen.h"

namespace {

// The index is the cursor number passed on in OnCreate, which also picks the hot spot by index, so
// the order matters and the length must match that loop's 6.
constexpr u32 CURSOR_FILES[] = {8957, 134682, 134688, 134690, 134692, 134694};
// The message dialogs' icons: information, warning and error, 64 by 64 in art of 256 by 64,
// drawn as they are (texture operation 7).
constexpr u32 DIALOG_ICONS_FILE = 144535, DIALOG_ICONS = 3, DIALOG_ICONS_OP = 7;
// The game connection's send interval unless the server names one ("MsgQueueFlushMs").
constexpr u32 SEND_FLUSH_MS = 16;

// Hotkeys and the event flags they answer to.
constexpr u32 KEY_PERF = 41, KEY_HIDE_UI = 72, KEY_SCREENSHOT = 174, KEY_ALT_LANGUAGE = 187;
// The first two are compared for equality with the key's modifiers. The third is a single bit
// tested by masking, so OnHotkey takes a screenshot whatever the other bits are.
constexpr u32 PERF_FLAGS = 4, HIDE_UI_FLAGS = 6, SCREENSHOT_NO_INTERFACE = 0x10;
constexpr u32 DEBUG_MODE_PERF = 1;

// Chat lines, registered once play starts: a coded line; a line with a tag; a line with a
// sender's name and tag; a line of a player by number.
constexpr u32 CHAT_MESSAGES[] = {UI_MSG_CHAT_TEXT, UI_MSG_CHAT_AGENT_TEXT, UI_MSG_CHAT_NAMED_TEXT,
                                 UI_MSG_CHAT_PLAYER_TEXT};
// The guild's and the party's broadcasts after which the chat edit line's names may differ:
// joined, cleared, member added, removed, changed; own party, player added, removed.
constexpr u32 NAME_SET_MESSAGES[] = {UI_MSG_GUILD_JOINED,         UI_MSG_GUILD_CLEARED,
                                     UI_MSG_GUILD_MEMBER_ADDED,   UI_MSG_GUILD_MEMBER_REMOVED,
                                     UI_MSG_GUILD_MEMBER_CHANGED, UI_MSG_PARTY_OWN_PARTY,
                                     UI_MSG_PARTY_PLAYER_ADDED,   UI_MSG_PARTY_PLAYER_REMOVED};
// Timer numbers on the root frame. RatingProc uses a timer 0 as well, but on its own notice frame,
// so the two do not meet.
constexpr u32 TIMER_RATING = 0, TIMER_PLAY_TIME = 1;
// Seconds: the rating timer first fires 1 second after character selection is shown and then at
// intervals of 3600; the play-time check runs at intervals of 300.
constexpr float RATING_FIRST_SECONDS = 1.0f, RATING_SECONDS = 3600.0f, PLAY_TIME_SECONDS = 300.0f;
constexpr float RATING_SHOWN_SECONDS = 3.5f;
constexpr u32 RATING_TERRITORY = 1;
constexpr u32 NOTICE_MINUTES = 60, LONG_PLAY_MINUTES = 120;
constexpr u32 TEXT_PLAY_TIME = 31476, TEXT_LONG_PLAY_TIME = 31477, COMM_KIND_NOTICE = 2;
constexpr u32 URL_DIALOG_STYLE = 0x2B000, OFFER_DIALOG_STYLE = 0x89000, RATING_STYLE = 32;
constexpr u32 TEXT_URL_WARNING = 68604, TEXT_LINE_BREAK = 7, TEXT_URL_WIKI = 69099, TEXT_URL_DONT_WARN = 68605;
constexpr u32 TEXT_OFFER = 87737, TEXT_OK = 23, TEXT_CANCEL = 24;
// Dialog control messages: title, message text (and its continuations), the choice not to warn
// again and its answer, and the buttons.
constexpr u32 DLG_MSG_TITLE = 74, DLG_MSG_TEXT = 72, DLG_MSG_CHOICE = 75, DLG_MSG_CHOICE_TICKED = 71;
constexpr u32 DLG_MSG_BUTTON_OK = 77, DLG_MSG_BUTTON_CANCEL = 73;
constexpr u32 NOTIFY_DECLINE = 7, NOTIFY_ACCEPT = 10;

// Set in OnCreate and back to 0 in OnDestroy. OnHotkey relies on it because it is handed the key
// and not the frame.
FrameId s_root = 0;
u32 s_count = 0;
bool s_perfShown = false;
bool s_uiHidden = false;
// The answer to UI_MSG_QUERY_OFFER_TAKEN: 0 before an offer, the payload of the latest offer once
// one is shown, and 1 after it is accepted.
uintptr_t s_offerTaken = 0;

constexpr u32 FIRST_MESSAGES[] = {UI_MSG_AGENT_INIT_REPORTING, UI_MSG_PLAY_STATE,      UI_MSG_LEAVE_GAME,
                                  UI_MSG_CHAR_SELECT_SHOWN,    UI_MSG_PREGAME_CREATED, UI_MSG_SHOW_OFFER,
                                  UI_MSG_QUERY_OFFER_TAKEN,    FRAME_MSG_RENDER};

// The length is not passed on, so the buffer must have room for FILE_ID_MAX_PATH characters.
void PathOf(u32 fileId, char16_t* path) {
    FilePathFromId(fileId, path);
}

// Saves the position in windowed mode alone; a move reported in another mode would overwrite the
// place the window should come back to.
void OnWindowMove(const EvtHeader*, const void*) {
    if (!GrDeviceExists() || GrDeviceGetMode(nullptr) != GR_MODE_WINDOWED)
        return;
    PrefSetValue(PREF_VALUE_WINDOW_POS_X, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
    PrefSetValue(PREF_VALUE_WINDOW_POS_Y, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y));
}

void OnCreate(FrameId frame) {
    // The count goes up inside the check, so a second root created while one lives finds 1 and
    // trips it.
    ASSERTMSG(!s_count++, "!s_count++");
    s_root = frame;
    // There may be no event context. OnDestroy makes the same test before it removes the handler.
    if (EvtContextGet())
        EvtRegisterHandler(EVENT_WINDOW_MOVE, OnWindowMove, 0);
    // The program's own message boxes (a hardware fault's) carry the game's name from here on.
    ExeSetAppName("Thornvale");
    char16_t path[FILE_ID_MAX_PATH];
    // The dialogs keep a handle of their own.
    PathOf(DIALOG_ICONS_FILE, path);
    const HFrameImageList icons =
        FrameImageListCreate(0, DIALOG_ICONS_OP, 0, {64, 64}, {256, 64}, path, DIALOG_ICONS);
    DlgMsgSetImageList(icons);
    HandleClose(icons);
    for (u32 c = 0; c < 6; ++c) {
        PathOf(CURSOR_FILES[c], path);
        // Hot spots by index: cursor 0 gets (0, 0), cursor 1 gets (8, 0), and cursors 2 to 5 get
        // (16, 16).
        const u32 hot = c >= 2 ? 16 : c == 1 ? 8 : 0;
        FrameSetSystemCursorFile(c, path, hot, c >= 2 ? 16 : 0);
    }
    FrameAddHotkey(frame, KEY_SCREENSHOT, 5);
    FrameAddHotkey(frame, KEY_ALT_LANGUAGE, 5);
    FrameAddHotkey(frame, KEY_HIDE_UI, 41);
    FrameAddHotkey(frame, KEY_PERF, 33);
    for (u32 msg : FIRST_MESSAGES)
        FrameRegisterBroadcast(frame, msg);
    FrameCreate(frame, 0x20000, UI_ROOT_CHILD_EXIT, UiModules().titleButtonProc, 0, u"BtnExit");
    FrameCreate(frame, 0x1020000, UI_ROOT_CHILD_RESTORE, UiModules().titleButtonProc, 0, u"BtnRestore");
    FrameCreate(frame, 0x820000, UI_ROOT_CHILD_MIN, UiModules().titleButtonProc, 0, u"BtnMin");
    const FrameId game = FrameCreate(frame, 0, UI_ROOT_CHILD_GAME, UiGameProc, 0, u"Game");
    FrameSetZOrder(game, -1);
    FrameAddClass(frame, UiRootClassProc, 0);
    FrameSetForm(frame, u"UiRoot");
    // No case of UiRootProc names these messages; its default branch searches the same table, so
    // an entry added there is both registered and answered.
    for (u32 msg : NAME_SET_MESSAGES)
        FrameRegisterBroadcast(frame, msg);
    FrameRegisterBroadcast(frame, UI_MSG_OPEN_URL);
    FrameRegisterBroadcast(frame, FRAME_MSG_UI_RESIZED);
}

void DestroyUrlWarning(FrameId root);

void OnDestroy(FrameId frame) {
    ASSERTMSG(!--s_count, "!--s_count");
    // Frees the warning's copy of the address here, while the child can still be looked up,
    // without relying on its own end being notified.
    DestroyUrlWarning(frame);
    if (EvtContextGet())
        EvtUnregisterHandler(EVENT_WINDOW_MOVE, OnWindowMove);
    // Called even if play never started, so chatStop has to cope without an earlier chatStart.
    UiModules().chatStop();
    s_root = 0;
    s_perfShown = s_uiHidden = false;
    s_offerTaken = 0;
}

void OnHotkey(const FrameKeyMsg& key) {
    switch (key.key) {
        case KEY_PERF:
            // The match must be exact: modifiers of 4 toggle the display, 5 or 6 do nothing.
            if (key.modifiers != PERF_FLAGS)
                return;
            s_perfShown = !s_perfShown;
            if (GrDeviceExists())
                GrDeviceSetDebugMode(nullptr, s_perfShown ? DEBUG_MODE_PERF : 0);
            break;
        case KEY_HIDE_UI:
            if (key.modifiers != HIDE_UI_FLAGS)
                return;
            // One flag drives both effects, so the next press shows the frames again and lifts the
            // suspension together.
            s_uiHidden = !s_uiHidden;
            FrameShowHideableFrames(!s_uiHidden);
            UiModules().avManagerSuspend(s_uiHidden ? 1 : 0);
            break;
        // Lasts while the key is held: UiRootProc ends it when the key comes up.
        case KEY_ALT_LANGUAGE: UiLanguageBeginAlternate(); break;
        case KEY_SCREENSHOT:
            // The frame is written after it is drawn; a key while one is pending is ignored.
            if (UiScreenIsPending())
                return;
            UiScreenBegin(!(key.modifiers & SCREENSHOT_NO_INTERFACE));
            // Wanted for one frame: UiRootProc writes the picture on this broadcast and
            // unregisters it again.
            FrameRegisterBroadcast(s_root, FRAME_MSG_RENDER_DONE);
            break;
        default: break;
    }
}

// Per frame: the download, the text cache, the game connection's sends, the sound, and the
// hardware self-test when the options ask for it.
void Housekeeping(float elapsed) {
    DnUpdate();
    // Seconds become whole milliseconds by rounding: 0.0166 gives 17, where a plain cast would
    // give 16.
    TextUpdate((u32)std::lround(elapsed * 1000.0f));
    // The value is asked for on each call, so a changed interval applies from the next frame.
    GcFlushSends(UiModules().missionGetNamedValue("MsgQueueFlushMs", SEND_FLUSH_MS));
    SndUpdate();
    // A budget of 0 turns the self-test off. On a failure the device is switched to windowed mode
    // before the report, whose message box a full-screen picture could cover.
    if (const u32 budget = ParamGetValue(PARAM_VALUE_STRESS)) {
        if (!ExeStressTest(budget)) {
            if (GrDeviceExists()) {
                GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
                GrDeviceValidate(nullptr);
            }
            ExeHardwareFailure();
        }
    }
}

void OnLayout(FrameId frame) {
    // Without a device there is no mode to read, so the saved preferences are left alone.
    if (!GrDeviceExists())
        return;
    const u32 mode = GrDeviceGetMode(nullptr);
    const u32 borderless = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_BORDERLESS);
    // These buttons stand in for a system title bar, which a full-screen or borderless window
    // lacks; an ordinary window hides them.
    const bool show = mode == GR_MODE_FULLSCREEN || borderless;
    for (u32 child : {UI_ROOT_CHILD_EXIT, UI_ROOT_CHILD_RESTORE, UI_ROOT_CHILD_MIN})
        if (const FrameId id = FrameGetChild(frame, child))
            FrameShow(id, show);
    const bool windowed = mode == GR_MODE_WINDOWED;
    PrefSetFlag(PREF_FLAG_WINDOWED, windowed);
    PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, borderless);
    const u32 width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
    const u32 height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    // The size goes to the preferences of the current mode, so the other mode's size survives: a
    // 1280 by 720 window leaves the full-screen size as it was.
    PrefSetValue(windowed ? PREF_VALUE_WINDOW_SIZE_X : PREF_VALUE_SCREEN_SIZE_X, width);
    PrefSetValue(windowed ? PREF_VALUE_WINDOW_SIZE_Y : PREF_VALUE_SCREEN_SIZE_Y, height);
}

// The window's size as the window system last told it, not the mode the device was made with:
// a window the player drags smaller keeps its mode's size.
void OnUiResized() {
    u32 size[2] = {0, 0};
    EvtGetWindowSize(size);
    // At most 800 wide or at most 600 high gives -1: 1024 by 600 does, while 1024 by 768 takes the
    // preference. The array starts at zero, so a size that is not filled in gives -1 too.
    const i32 scale = size[0] < 801 || size[1] < 601 ? -1 : (i32)PrefGetEnum(PREF_ENUM_UI_SCALE);
    if (scale != FrameGetInterfaceSize())
        FrameSetInterfaceSize(scale);
}

void OnTitleButton(u32 childId) {
    switch (childId) {
        case UI_ROOT_CHILD_EXIT: EvtQuit(); break;
        case UI_ROOT_CHILD_RESTORE:
            // In windowed mode OnLayout shows this button because the window is borderless, so
            // dropping that metric restores it; from full screen the mode itself has to change.
            if (GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED)
                GrDeviceSetMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 0);
            else
                GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
            break;
        case UI_ROOT_CHILD_MIN:
            if (void* window = GrDeviceGetWindow(nullptr))
                OsWindowMinimize(window);
            break;
        default: break;
    }
}

// A frame can still be found under its child id while it is being destroyed, and must not be
// destroyed a second time.
void DestroyChild(FrameId root, u32 child) {
    const FrameId id = FrameGetChild(root, child);
    if (id && !FrameIsDestroying(id))
        FrameDestroy(id);
}

// The warning before a web page keeps a copy of the address as its user data until it goes.
void DestroyUrlWarning(FrameId root) {
    const FrameId dlg = FrameGetChild(root, UI_ROOT_CHILD_URL_WARNING);
    if (!dlg)
        return;
    // Freed and zeroed before the destroy, because the FRAME_NOTIFY_DESTROYED handler frees the
    // user data it finds; with 0 there, that free does nothing.
    free(reinterpret_cast<char*>(FrameGetUserData(dlg)));
    FrameSetUserData(dlg, 0);
    if (!FrameIsDestroying(dlg))
        FrameDestroy(dlg);
}

void OpenUrl(FrameId root, const char* url) {
    // Wiki pages and other pages have separate preferences. With the matching one off, the address
    // is launched without a question.
    const u32 pref = UiUrlIsWiki(url) ? PREF_FLAG_WARN_ON_URL_WIKI : PREF_FLAG_WARN_ON_URL_GENERIC;
    if (!PrefGetFlag(pref)) {
        UiRootLaunchUrl(url);
        return;
    }
    // The new warning takes the same child id, so an earlier one has to go first, and its address
    // is dropped unanswered.
    DestroyUrlWarning(root);
    LogMsg(2, "User interface: asking before a web page is opened");
    const FrameId dlg =
        FrameCreate(root, URL_DIALOG_STYLE, UI_ROOT_CHILD_URL_WARNING, UiModules().msgBoxProc, 0, nullptr);
    FrameAddClass(dlg, UiModules().gameDialogProc, 0);
    // The answer arrives after this message is over, when the sender's string may be gone, hence
    // the copy. It comes from strdup and must be released with free.
    FrameSetUserData(dlg, (uintptr_t)strdup(url));
    FrameSendMessage(dlg, DLG_MSG_TITLE, 0, 0);
    FrameSendMessage(dlg, DLG_MSG_TEXT, (uintptr_t)TextEncodeId(TEXT_URL_WARNING), 0);
    if (pref == PREF_FLAG_WARN_ON_URL_WIKI) {
        FrameSendMessage(dlg, DLG_MSG_TEXT, (uintptr_t)TextEncodeId(TEXT_LINE_BREAK), 0);
        FrameSendMessage(dlg, DLG_MSG_TEXT, (uintptr_t)TextEncodeId(TEXT_URL_WIKI), 0);
    }
    FrameSendMessage(dlg, DLG_MSG_CHOICE, (uintptr_t)TextEncodeId(TEXT_URL_DONT_WARN), 0);
    FrameSendMessage(dlg, DLG_MSG_BUTTON_OK, (uintptr_t)TextEncodeId(TEXT_OK), 0);
    FrameSendMessage(dlg, DLG_MSG_BUTTON_CANCEL, (uintptr_t)TextEncodeId(TEXT_CANCEL), 0);
}

// The warning's answers. Its controls' own notifications (hover, focus, the box's tick) come up
// under the warning's child id as well and are none of the root's business.
void OnUrlWarningNotify(FrameId root, const NotifyParams& n) {
    // An older warning may report its end when OpenUrl has already put a new one under the same
    // child id; comparing frame ids keeps the new one's address from being freed.
    if (n.notifyId == FRAME_NOTIFY_DESTROYED) {
        // The warning is still its child while it hears of its own end.
        if (n.childFrameId == FrameGetChild(root, UI_ROOT_CHILD_URL_WARNING)) {
            free(reinterpret_cast<char*>(FrameGetUserData(n.childFrameId)));
            FrameSetUserData(n.childFrameId, 0);
        }
        return;
    }
    if (n.notifyId != NOTIFY_ACCEPT && n.notifyId != NOTIFY_DECLINE)
        return;
    const FrameId dlg = FrameGetChild(root, UI_ROOT_CHILD_URL_WARNING);
    char* url = dlg ? reinterpret_cast<char*>(FrameGetUserData(dlg)) : nullptr;
    // The address is cleared when the warning is on its way out, so a late answer finds none and
    // is dropped.
    if (!url) {
        LogMsg(2, "User interface: the web page warning has no address");
        return;
    }
    switch (n.notifyId) {
        case NOTIFY_ACCEPT: {
            // The message box answers in the word it is given.
            u32 ticked = 0;
            FrameSendMessage(dlg, DLG_MSG_CHOICE_TICKED, 0, reinterpret_cast<uintptr_t>(&ticked));
            // The tick counts only together with acceptance, and it turns off one kind of warning:
            // ticked for a wiki page, other pages still ask.
            if (ticked)
                PrefSetFlag(UiUrlIsWiki(url) ? PREF_FLAG_WARN_ON_URL_WIKI : PREF_FLAG_WARN_ON_URL_GENERIC, 0);
            UiRootLaunchUrl(url);
            break;
        }
        case NOTIFY_DECLINE:
            LogMsg(2, "User interface: the web page was not opened");
            // The string still belongs to the dialog and is freed with it, so a listener that
            // needs it later must copy it.
            FrameBroadcast(UI_MSG_URL_DECLINED, (uintptr_t)url, 0);
            break;
        default: break;
    }
}

void ShowOffer(FrameId root, uintptr_t payload) {
    // A zero payload carries no offer; it leaves an open dialog and the stored value as they are.
    if (!payload)
        return;
    s_offerTaken = payload;
    DestroyChild(root, UI_ROOT_CHILD_OFFER);
    const FrameId dlg = FrameCreate(root, OFFER_DIALOG_STYLE, UI_ROOT_CHILD_OFFER, UiModules().msgBoxProc, 0, nullptr);
    FrameAddClass(dlg, UiModules().gameDialogProc, 0);
    FrameSendMessage(dlg, DLG_MSG_TEXT, (uintptr_t)TextEncodeId(TEXT_OFFER), 0);
    FrameSendMessage(dlg, DLG_MSG_BUTTON_OK, (uintptr_t)TextEncodeId(TEXT_OK), 0);
    FrameSendMessage(dlg, DLG_MSG_BUTTON_CANCEL, (uintptr_t)TextEncodeId(TEXT_CANCEL), 0);
}

void OnPlayState(FrameId root, const u32* words) {
    UiModules().commFreeTexts();
    // Killed before the test below, so that the end of play leaves no timer running and a repeated
    // start counts its 300 seconds afresh.
    FrameKillTimer(root, TIMER_PLAY_TIME);
    // No payload, or two zero words, means that play is not on: {0, 5} goes on, {0, 0} stops here.
    if (!words || !(words[0] | words[1]))
        return;
    UiModules().chatStart();
    for (u32 msg : CHAT_MESSAGES)
        FrameRegisterBroadcast(root, msg);
    FrameSetTimer(root, TIMER_PLAY_TIME, PLAY_TIME_SECONDS);
}

// The chat lines go to the chat log by channel, written as the chat window's log shows them.
void OnChatLine(u32 msg, const uintptr_t* words) {
    // The formatted line may lie in this buffer, so the buffer must outlive the chatLogAdd call. A
    // null line is not logged.
    TextBuffer said;
    if (const char16_t* line = UiChatLineFormat(msg, words, &said))
        UiModules().chatLogAdd(line, (u32)words[0]);
}

// At most one notice an hour of how long the account has played since it was loaded.
void OnPlayTimeTimer(FrameId root) {
    // Set again ahead of the early returns; otherwise one skipped notice would end the checks.
    FrameSetTimer(root, TIMER_PLAY_TIME, PLAY_TIME_SECONDS);
    if (!UiContextExists())
        return;
    UiContext* context = UiContextGet();
    const u32 now = TimeGetMinutes();
    // With a stamp of 100, minute 155 gives 55 and waits, while minute 160 gives 60 and posts. The
    // unsigned difference stays right even if the minute count wraps.
    if (now - context->noticeStampMinutes < NOTICE_MINUTES)
        return;
    context->noticeStampMinutes = now;
    // 125 minutes take the long-play text and are formatted as 7500 seconds; exactly 120 still
    // take the ordinary text.
    const u32 played = now - context->keyStampMinutes;
    UiModules().commPostNotice(COMM_KIND_NOTICE, played > LONG_PLAY_MINUTES ? TEXT_LONG_PLAY_TIME : TEXT_PLAY_TIME,
                               ConstTimeFormatElapsed(played * 60));
}

// The notice ends itself: creation starts a timer of 3.5 seconds, and that timer destroys the
// frame. It then returns at once, so the default handler does not run on a frame just destroyed.
i32 RatingProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetTimer(hdr.frameId, 0, RATING_SHOWN_SECONDS);
    else if (hdr.msgId == FRAME_MSG_TIMER) {
        FrameDestroy(hdr.frameId);
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void OnRatingTimer(FrameId root) {
    // Set again before the tests, so that a changed territory or preference is noticed an hour
    // later at the latest.
    FrameSetTimer(root, TIMER_RATING, RATING_SECONDS);
    if (GcGetLoginTerritory() != RATING_TERRITORY || !PrefGetFlag(PREF_FLAG_RATING_NOTICE))
        return;
    FrameId notice = FrameGetChild(root, UI_ROOT_CHILD_RATING);
    // A notice still up is reused, with its own timer running on from when it was created; one
    // already on its way out is replaced.
    if (!notice || FrameIsDestroying(notice))
        notice = FrameCreate(root, RATING_STYLE, UI_ROOT_CHILD_RATING, RatingProc, 0, u"RatingKorea");
    FrameSetZOrder(notice, 1);
    // OnCreate applied this form before the notice existed, so it is applied again with the new
    // child in place.
    FrameSetForm(root, u"UiRoot");
}

bool IsWebAddress(const char* url) {
    return !strncasecmp(url, "http://", 7) || !strncasecmp(url, "https://", 8);
}

}  // namespace

FrameId UiRootGet() {
    return s_root;
}

bool UiRootIsPerfShown() {
    return s_perfShown;
}

void UiRootLaunchUrl(const char* url) {
    // Callers must pass a non-empty address; UiRootProc turns away null and empty ones before
    // OpenUrl.
    ASSERTMSG(url && url[0], "url[0]");
    // Both the direct launch and the one after the warning come through here, so an address of
    // another scheme is refused even when the player has said yes.
    if (!IsWebAddress(url)) {
        LogMsg(2, "User interface: an address that is not a web page was declined");
        FrameBroadcast(UI_MSG_URL_DECLINED, (uintptr_t)url, 0);
        return;
    }
    // A full-screen window could cover the browser. A borderless one in windowed mode is left
    // where it is.
    if (GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN)
        if (void* window = GrDeviceGetWindow(nullptr))
            OsWindowMinimize(window);
    UrlOpen(url);
    FrameBroadcast(UI_MSG_URL_OPENED, (uintptr_t)url, 0);
}

// Creation, destruction, layout and resizing break after their own work, so that FrameDefProc sees
// them too; a case that returns keeps the message from it.
i32 UiRootProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: OnCreate(hdr.frameId); break;
        case FRAME_MSG_DESTROY: OnDestroy(hdr.frameId); break;
        case FRAME_MSG_KEY_DOWN: OnHotkey(*reinterpret_cast<const FrameKeyMsg*>(wparam)); return 1;
        case FRAME_MSG_RENDER_DONE:
            if (UiScreenIsPending())
                UiScreenWrite();
            FrameUnregisterBroadcast(hdr.frameId, FRAME_MSG_RENDER_DONE);
            return 1;
        case FRAME_MSG_KEY_UP:
            if (reinterpret_cast<const FrameKeyMsg*>(wparam)->key == KEY_ALT_LANGUAGE)
                UiLanguageEndAlternate();
            return 1;
        case FRAME_MSG_NOTIFY: {
            const auto* n = reinterpret_cast<const NotifyParams*>(wparam);
            // The range test relies on the ids of the three title buttons being consecutive, 3 to
            // 5.
            if (n->notifyId == FRAME_NOTIFY_EX && n->childId >= UI_ROOT_CHILD_EXIT && n->childId <= UI_ROOT_CHILD_MIN) {
                OnTitleButton(n->childId);
                return 1;
            }
            if (n->childId == UI_ROOT_CHILD_URL_WARNING) {
                OnUrlWarningNotify(hdr.frameId, *n);
                return 1;
            }
            if (n->childId == UI_ROOT_CHILD_OFFER && n->notifyId == NOTIFY_ACCEPT) {
                // Stored before the broadcast, so a listener that asks during it already gets 1.
                // The second word of 1 matches what UiRootClass.cpp sends for leaving to character
                // selection.
                s_offerTaken = 1;
                const u32 leave[2] = {1, 1};
                FrameBroadcast(UI_MSG_LEAVE_GAME, (uintptr_t)leave, 0);
                return 1;
            }
            break;
        }
        case FRAME_MSG_TIMER: {
            const u32 timer = reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId;
            if (timer == TIMER_PLAY_TIME)
                OnPlayTimeTimer(hdr.frameId);
            else if (timer == TIMER_RATING)
                OnRatingTimer(hdr.frameId);
            return 1;
        }
        case UI_MSG_PLAY_STATE: OnPlayState(hdr.frameId, reinterpret_cast<const u32*>(wparam)); return 1;
        case UI_MSG_CHAR_SELECT_SHOWN:
            FrameSetTimer(hdr.frameId, TIMER_RATING, RATING_FIRST_SECONDS);
            return 1;
        case UI_MSG_PREGAME_CREATED:
            FrameKillTimer(hdr.frameId, TIMER_RATING);
            return 1;
        case UI_MSG_SHOW_OFFER: ShowOffer(hdr.frameId, wparam); return 1;
        case UI_MSG_QUERY_OFFER_TAKEN:
            // The asker passes the address of the word to fill in; a null one is tolerated.
            if (uintptr_t* out = reinterpret_cast<uintptr_t*>(wparam))
                *out = s_offerTaken;
            return 1;
        case UI_MSG_AGENT_INIT_REPORTING:
            // Taking the root off the render broadcast stops its Housekeeping calls. This message
            // is unregistered as well, so the step runs once per game, until UI_MSG_LEAVE_GAME
            // registers both again.
            FrameUnregisterBroadcast(hdr.frameId, FRAME_MSG_RENDER);
            FrameUnregisterBroadcast(hdr.frameId, UI_MSG_AGENT_INIT_REPORTING);
            UiModules().chatDeliverWhispers();
            return 1;
        case UI_MSG_CHAT_TEXT:
        case UI_MSG_CHAT_AGENT_TEXT:
        case UI_MSG_CHAT_NAMED_TEXT:
        case UI_MSG_CHAT_PLAYER_TEXT:
            OnChatLine(hdr.msgId, reinterpret_cast<const uintptr_t*>(wparam));
            return 1;
        case UI_MSG_LEAVE_GAME:
            // Whispers are held from here until the agent-init report of the next game delivers
            // them.
            UiModules().chatHoldWhispers();
            UiModules().missionLeaveGame();
            for (u32 msg : {(u32)FRAME_MSG_RENDER, (u32)UI_MSG_AGENT_INIT_REPORTING})
                FrameRegisterBroadcast(hdr.frameId, msg);
            return 1;
        case FRAME_MSG_LAYOUT: OnLayout(hdr.frameId); break;
        case FRAME_MSG_RENDER: Housekeeping(*reinterpret_cast<const float*>(wparam)); return 0;
        case FRAME_MSG_UI_RESIZED: OnUiResized(); break;
        case UI_MSG_OPEN_URL: {
            const char* url = reinterpret_cast<const char*>(wparam);
            if (!url || !url[0])
                return 0;
            OpenUrl(hdr.frameId, url);
            return 1;
        }
        default:
            for (u32 msg : NAME_SET_MESSAGES)
                if (hdr.msgId == msg) {
                    UiModules().chatEditRebuild();
                    return 1;
                }
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

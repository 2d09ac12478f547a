/*
 * Runs the screens before the world as one parent frame: login, character select and the creation
 * choice are its child pages, and a scene of character models is drawn through one camera. The
 * pages report by notifications, which change slots, focus or pages here or go on to the parent
 * frame, while control messages reach the same state from outside. Slots, the focused slot and the
 * creation slot are shared by these paths, so the indexes have to be dropped when the slots are
 * cleared. The render broadcast advances camera, scene and models.
 */
#include "Kx/Ui/Pregame/UiPregame.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiDnStat.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChModel.h"
#include "Kx/Ui/Pregame/UiChSelect.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiGame.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 STYLE_PAGE = FRAME_STYLE_FILL_PARENT, STYLE_PAGE_ALT = FRAME_STYLE_FILL_PARENT | 1;
constexpr float LOGIN_FADE_SECONDS = 0.25f;
// Notifications to the UiGame frame.
constexpr u32 ROOT_CREATE_ACCOUNT = 6, ROOT_ACCOUNT_SETTINGS = 7, ROOT_NOTIFY_9 = 9, ROOT_ACCOUNT_LOADED = 11,
              ROOT_PLAY = 12, ROOT_CREATE_CHARACTER = 14;
// Notifications of the creation choice page: back to character select, create of a kind.
constexpr u32 CHOICE_BACK = 6, CHOICE_CREATE = 7;
constexpr u32 UI_MAP_NONE = 877;

// Timer 1 retries the slots whose item files were missing, timer 2 waits for the music.
constexpr u32 TIMER_DEFERRED = 1, TIMER_MUSIC = 2;
constexpr float RETRY_SECONDS = 1;
// Larger than a slot count can reach, so SlotModel answers null for it and an index set to NONE
// needs no test of its own.
constexpr u32 NONE = ~0u;
// The scene takes the middle and right buttons and the wheel.
constexpr u32 MOUSE_FLAGS = MOUSE_FLAG_MIDDLE | MOUSE_FLAG_RIGHT | MOUSE_FLAG_WHEEL;
constexpr u32 BUTTON_TURN = 1, BUTTON_ZOOM = 2;  // the buttons a drag turns or zooms with
constexpr float ZOOM_PER_DRAG = 750, WHEEL_NOTCH = 120, ZOOM_PER_NOTCH = 13.75f;
// A character whose height is not known yet is framed as one of this height.
constexpr float HEIGHT_UNKNOWN = 70;
constexpr float HEIGHT_CHANGED = 1;

// The scene's control messages of character creation and of the shell.
enum : u32 {
    MSG_CREATE_HEIGHT = 72,       // lparam: float*
    MSG_CREATE_SCREEN_SPAN = 73,  // lparam: float[2]
    MSG_CREATE_APPEARANCE = 74,   // wparam: the appearance
    MSG_CREATE_EQUIP = 75,        // wparam: item id (0 none), lparam: item equipment slot
    MSG_CREATE_FOCUS = 76,        // wparam: non-zero to frame the creation model
    MSG_CREATE_SLOT = 77,         // answers the creation model's slot
    MSG_CAMERA_MODE = 81,         // wparam: the mode
};

class UiPregame final : public CtlInstance {
public:
    // Empties the slots while the scene still exists, the same order in which the member
    // destructors would take them.
    void OnDestroy() {
        m_slots.Clear();
        m_scene.reset();
    }

    // A non-null parameter is the account name and opens the login page; null goes straight to
    // character select. The scene has to exist before either, because showing character select
    // frames the camera on the scene's spot.
    void OnCreate(uintptr_t createParam) {
        m_scene.emplace();
        UiPregameCameraInit(&m_camera);
        FrameSetHideable(m_frameId, false);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_RENDER_SCENE);
        FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
        FrameRegisterBroadcast(m_frameId, UI_MSG_JOIN_GIVEN_UP);
        FrameRegisterBroadcast(m_frameId, UI_MSG_LEAVE_GAME);
        if (createParam) {
            // Kept in a member because Logout may create the login page again and passes the same
            // account name to it.
            StrCopy(m_account, reinterpret_cast<const char16_t*>(createParam), GC_EMAIL_UNITS);
            CreateLogin(STYLE_PAGE);
        } else {
            ShowCharSelect();
        }
        FrameSetZOrder(FrameCreate(m_frameId, 0, UI_PREGAME_CHILD_DN_STAT, UiDnStatProc, 0, u"DnStat"), 1);
        FrameSetForm(m_frameId, u"UiPregame");
        // The first poll is due at once; the timer handler then asks again every second for as
        // long as PollMusic returns true.
        FrameSetTimer(m_frameId, TIMER_MUSIC, 0);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_ENABLE:
                for (u32 child : {UI_PREGAME_CHILD_LOGIN, UI_PREGAME_CHILD_SELECT, UI_PREGAME_CHILD_PREPARE})
                    if (const FrameId page = FrameGetChild(m_frameId, child))
                        FrameEnable(page, wparam != 0);
                return CTL_PASS;
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            case FRAME_MSG_TIMER: {
                const u32 timer = reinterpret_cast<const FrameTimerMsg*>(wparam)->timerId;
                // The timer is set again only while RetryDeferred returns true, so the retries end
                // by themselves once it returns false.
                if (timer == TIMER_DEFERRED && m_slots.RetryDeferred())
                    FrameSetTimer(m_frameId, TIMER_DEFERRED, RETRY_SECONDS);
                if (timer == TIMER_MUSIC && m_scene->PollMusic())
                    FrameSetTimer(m_frameId, TIMER_MUSIC, RETRY_SECONDS);
                return 1;
            }
            case FRAME_MSG_LAYOUT: {
                const auto& layout = *reinterpret_cast<const FrameMsgLayout*>(wparam);
                const float w = layout.frame.x1 - layout.frame.x0, h = layout.frame.y1 - layout.frame.y0;
                // An empty layout keeps the previous aspect and avoids a division by zero; 1600 by
                // 900 gives about 1.78. The camera is framed again in both cases.
                if (w > 0 && h > 0)
                    m_aspect = w / h;
                Frame(false);
                return CTL_PASS;
            }
            case FRAME_MSG_MOUSE_DOWN: {
                const auto& mouse = *reinterpret_cast<const FrameMouseMsg*>(wparam);
                // In the store state no lock is taken, so this frame starts no drag there; the
                // turning and zooming are done in the locked move message below.
                if ((mouse.button == BUTTON_TURN || mouse.button == BUTTON_ZOOM) && UiGetState() != UI_STATE_STORE)
                    FrameLockCursor(mouse.button);
                return CTL_PASS;
            }
            case FRAME_MSG_MOUSE_MOVE_LOCKED: {
                const auto& mouse = *reinterpret_cast<const FrameMouseMsg*>(wparam);
                // Turning wins when both buttons are held. For a zoom, a movement of -0.01 in y
                // gives -(-0.01) * 750 = 7.5.
                if (mouse.buttonState & MOUSE_FLAG_RIGHT)
                    UiPregameCameraTurn(&m_camera, mouse.x, mouse.y);
                else if ((mouse.buttonState & MOUSE_FLAG_MIDDLE) && mouse.y != 0)
                    UiPregameCameraZoom(&m_camera, -mouse.y * ZOOM_PER_DRAG);
                return 1;
            }
            case FRAME_MSG_MOUSE_WHEEL: {
                const auto& mouse = *reinterpret_cast<const FrameMouseMsg*>(wparam);
                if (UiGetState() != UI_STATE_STORE && m_camera.mode != UI_PREGAME_CAMERA_LOGIN)
                    UiPregameCameraZoom(&m_camera, -(float)(i32)mouse.button / WHEEL_NOTCH * ZOOM_PER_NOTCH);
                return 1;
            }
            case FRAME_MSG_RENDER_SCENE: Update(*reinterpret_cast<const float*>(wparam)); return CTL_PASS;
            case FRAME_MSG_RENDER_MODELS:
                // Only the focused model is handed over, null when there is none. A creation model
                // is therefore not drawn until MSG_CREATE_FOCUS puts the focus on its slot.
                m_scene->Render(*reinterpret_cast<const float*>(wparam), m_aspect, m_camera, Focused());
                return CTL_PASS;
            default: return CTL_PASS;
        }
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case UI_PREGAME_MSG_QUERY_STATE: return (i32)UiPregameGetState(m_frameId);
            case UI_PREGAME_MSG_AUTO_LOGIN: {
                const auto* login = reinterpret_cast<const UiAutoLogin*>(wparam);
                // Submitting needs a login record and no live select page. When the login page is
                // missing too, the message is still answered with 1 but nothing is submitted.
                if (!login || Page(UI_PREGAME_CHILD_SELECT)) {
                    LogMsg(2, "Pregame: automatic login ignored outside the login screen");
                    return 1;
                }
                if (const FrameId screen = Page(UI_PREGAME_CHILD_LOGIN))
                    ActFrLoginSubmit(screen, login->password);
                return 1;
            }
            // A select page from before is replaced, not reused, so its cards are built anew. The
            // login page is disabled first, which keeps it from taking input during its
            // quarter-second fade.
            case UI_PREGAME_MSG_ACCOUNT_LOADED:
                if (const FrameId select = Page(UI_PREGAME_CHILD_SELECT))
                    FrameDestroy(select);
                if (const FrameId login = Page(UI_PREGAME_CHILD_LOGIN)) {
                    FrameEnable(login, false);
                    FrameFadeOpacity(login, 1, 0, LOGIN_FADE_SECONDS, FRAME_FADE_DESTROY);
                }
                ShowCharSelect();
                return 1;
            case UI_PREGAME_MSG_SHOW_SCENE: {
                // The page to show or hide follows from the current state. In a state without a
                // live page of its own nothing happens, and the message still counts as handled.
                const u32 state = UiPregameGetState(m_frameId);
                const u32 child = state == UI_STATE_PREGAME_LOGIN         ? UI_PREGAME_CHILD_LOGIN
                                  : state == UI_STATE_PREGAME_CHAR_SELECT ? UI_PREGAME_CHILD_SELECT
                                  : state == UI_STATE_PREGAME_CHAR_CREATE_PREPARE ? UI_PREGAME_CHILD_PREPARE
                                                                                   : NONE;
                const FrameId page = child != NONE ? Page(child) : 0;
                if (!page)
                    return 1;
                FrameShow(page, wparam != 0);
                // Character select gives the camera its character back when it shows again.
                if (child == UI_PREGAME_CHILD_SELECT && !wparam) {
                    // The slot is saved before Focus(NONE) overwrites m_focus; the next show gives
                    // back what was focused at the latest hide.
                    m_savedFocus = m_focus;
                    Focus(NONE);
                } else if (child == UI_PREGAME_CHILD_SELECT) {
                    Focus(m_savedFocus);
                }
                return 1;
            }
            case UI_PREGAME_MSG_BACK: EndCreation(); return 1;
            case UI_PREGAME_MSG_CREATE_BEGINS: BeginCreation(); return 1;
            case MSG_CREATE_HEIGHT:
                ASSERTMSG(lparam, "height");
                *reinterpret_cast<float*>(lparam) = CreationHeight();
                return 1;
            case MSG_CREATE_SCREEN_SPAN:
                ASSERTMSG(lparam, "span");
                CreationScreenSpan(reinterpret_cast<float*>(lparam));
                return 1;
            case MSG_CREATE_APPEARANCE:
                // Pending composites are refreshed and the model updated by zero seconds before
                // its heights are read. In the two creation camera modes this message does not
                // frame the camera, though Update still does so when the height moves by more than
                // 1.
                if (UiChModel* model = CreationModel()) {
                    UiChModelSetAppearance(model, (u32)wparam);
                    CompositeRefreshPending();
                    UiChModelUpdate(model, 0, nullptr);
                    if (m_camera.mode != UI_PREGAME_CAMERA_CREATE_WIDE && m_camera.mode != UI_PREGAME_CAMERA_CREATE_CLOSE)
                        Frame(false);
                }
                return 1;
            case MSG_CREATE_EQUIP:
                // The equipment slot is checked against the table's size before use, and a model
                // without a composite is left as it is.
                if (UiChModel* model = CreationModel(); model && lparam < ITEM_EQUIP_SLOTS &&
                                                        UiChModelHasComposite(model)) {
                    UiChModelSetEquip(model, (u32)wparam, (u32)lparam);
                    CompositeRefreshPending();
                }
                return 1;
            // With no creation model m_creation is itself NONE, so a request to focus it then just
            // clears the focus.
            case MSG_CREATE_FOCUS: Focus(wparam ? m_creation : NONE); return 1;
            // Without a creation model the answer is NONE, which the caller receives as -1.
            case MSG_CREATE_SLOT: return (i32)m_creation;
            case MSG_CAMERA_MODE:
                if (wparam < UI_PREGAME_CAMERA_MODES) {
                    UiPregameCameraSetMode(&m_camera, (u32)wparam);
                    Frame(true);
                }
                return 1;
            case UI_MSG_JOIN_GIVEN_UP: {
                // The first word is zero, so the leave handler below does not log out when this
                // broadcast reaches it; a non-zero first word is what asks for a logout. The array
                // lives only for the call.
                const u32 leave[2] = {0, 0};
                FrameBroadcast(UI_MSG_LEAVE_GAME, (uintptr_t)leave, 0);
                return 1;
            }
            case UI_MSG_LEAVE_GAME: {
                const u32* words = reinterpret_cast<const u32*>(wparam);
                if (words && words[0])
                    Logout(false);
                return 1;
            }
            default: return CTL_PASS;
        }
    }

private:
    // A page, unless it is being destroyed.
    FrameId Page(u32 child) const {
        const FrameId page = FrameGetChild(m_frameId, child);
        return page && !FrameIsDestroying(page) ? page : 0;
    }

    void CreateLogin(u32 style) {
        // The block is a local that lasts only for the FrameCreate call, while the account name it
        // points to is a member and stays.
        const ActLoginCreate create{m_account, nullptr};
        FrameCreate(m_frameId, style, UI_PREGAME_CHILD_LOGIN, ActFrLoginProc, (uintptr_t)&create, u"Login");
    }

    // The broadcast goes out before the page exists. The camera mode is set before Frame so that
    // the framing is worked out for the select view.
    void ShowCharSelect() {
        FrameBroadcast(UI_MSG_CHAR_SELECT_SHOWN, 0, 0);
        FrameCreate(m_frameId, STYLE_PAGE, UI_PREGAME_CHILD_SELECT, UiChSelectProc, 0, u"CharSelect");
        UiPregameCameraSetMode(&m_camera, UI_PREGAME_CAMERA_SELECT);
        Frame(true);
    }

    // ---- The scene ----

    UiChModel* SlotModel(u32 slot) const { return slot < m_slots.Count() ? m_slots[slot].model : nullptr; }
    UiChModel* Focused() const { return SlotModel(m_focus); }
    UiChModel* CreationModel() const { return SlotModel(m_creation); }

    // One frame of the scene: the framed character's height, the camera's springs, the scene's
    // state, and every character model advanced and lit (only the focused one is drawn).
    void Update(float seconds) {
        // Without a focused model the creation model is measured instead, so the camera follows
        // its height even while it is not drawn.
        if (UiChModel* framed = Focused() ? Focused() : CreationModel()) {
            float pair[2], height;
            UiChModelGetHeights(framed, pair, &height);
            // Frame stores the height it used, so a change from 70 to 82 triggers this once and
            // then settles. While the model's heights are all zero, Frame falls back to 70 and the
            // test holds on every frame, which keeps refreshing composites until there is a
            // height.
            if (std::fabs(height - m_height) > HEIGHT_CHANGED) {
                m_scene->PlaceMarker(Focused());
                Frame(true);
            }
        }
        UiPregameCameraStep(&m_camera, seconds);
        m_scene->Update(seconds);
        // Handed to each model update and then to Light, which for that reason has to come after
        // the loop.
        TArray<HGrModel> drawn;
        for (u32 i = 0; i < m_slots.Count(); ++i)
            if (UiChModel* model = m_slots[i].model) {
                UiChModelUpdateHighlight(model);
                UiChModelUpdate(model, seconds, &drawn);
            }
        m_scene->Light(&drawn);
    }

    // The camera frames the focused character (else the creation model) by its heights.
    void Frame(bool refreshComposites) {
        // The defaults go in first and stay when there is no model or its heights are still all
        // zero. With a height of 66 and a pair of 60 and 76, the camera is given 66 and 76.
        m_height = m_heightMax = HEIGHT_UNKNOWN;
        if (UiChModel* framed = Focused() ? Focused() : CreationModel()) {
            // Asked for by the callers that change the camera's mode or have seen a new height.
            // Layout and focus changes pass false and measure the model as it stands.
            if (refreshComposites)
                CompositeRefreshPending();
            float pair[2], height;
            UiChModelGetHeights(framed, pair, &height);
            if (height != 0 || pair[0] != 0 || pair[1] != 0) {
                m_height = height;
                m_heightMax = pair[1];
            }
        }
        UiPregameCameraFrame(&m_camera, m_scene->SpotPos(), m_aspect, m_height, m_heightMax);
    }

    void Focus(u32 slot) {
        // Choosing the same slot again does not frame the camera, so a caller that needs that
        // regardless must call Frame itself, as BackToSelect does.
        if (slot == m_focus)
            return;
        m_focus = slot;
        if (Focused())
            m_scene->PlaceMarker(Focused());
        Frame(false);
    }

    // ---- Character creation ----

    // The creation model in the chosen slot, or the first free one when that slot holds a
    // character; the pages give way to the creation window.
    void BeginCreation() {
        // The pages are hidden and disabled but not destroyed, so that EndCreation can bring the
        // choice page back as it was.
        for (u32 page : {UI_PREGAME_CHILD_PREPARE, UI_PREGAME_CHILD_SELECT})
            if (const FrameId f = Page(page)) {
                FrameShow(f, false);
                FrameEnable(f, false);
            }
        // One creation model at a time: a second call keeps the one already placed. A chosen slot
        // of NONE fails the count test, and no model is created.
        if (m_creation == NONE && m_createSlot < m_slots.Count()) {
            UiChModel* model = UiModules().chModelCreate();
            if (model) {
                UiChModelMakeCurrent(model);
                // The slot used may differ from the one chosen, so the returned index is what
                // every later access goes through. This function gives up its own hold on the
                // model only after it has been placed.
                m_creation = m_slots.PlaceCreation(m_createSlot, model, m_scene->SpotPos(), m_scene->SpotDir());
                UiChModelRelease(model);
            }
        }
        Focus(NONE);
    }

    // Back from creation to the page before it.
    void EndCreation() {
        if (const FrameId choice = Page(UI_PREGAME_CHILD_PREPARE)) {
            FrameShow(choice, true);
            FrameEnable(choice, true);
            // The slot is emptied while its index is still known. m_creation must then go back to
            // NONE, or the next BeginCreation would not place a model.
            if (m_creation != NONE)
                m_slots.Empty(m_creation);
            m_creation = NONE;
        } else {
            BackToSelect();
        }
        Focus(NONE);
    }

    float CreationHeight() {
        UiChModel* model = CreationModel();
        if (!model)
            return 0;
        float pair[2], height;
        UiChModelGetHeights(model, pair, &height);
        // Zero stands both for no model and for a model whose heights are not known yet, as judged
        // by the pair and not by the height alone.
        return pair[0] == 0 && pair[1] == 0 ? 0 : height;
    }

    // Where the feet of the creation model's shortest and tallest variants stand on the screen
    // (the smaller y first), seen with the target camera.
    void CreationScreenSpan(float span[2]) {
        // Set first so that the early returns below leave a span of 0, 0.
        span[0] = span[1] = 0;
        UiChModel* model = CreationModel();
        if (!model)
            return;
        float pair[2], height;
        UiChModelGetHeights(model, pair, &height);
        if (pair[0] == 0 && pair[1] == 0)
            return;
        const float* spot = m_scene->SpotPos();
        GrVec3 eye, lookAt;
        UiPregameCameraPoints(m_camera, spot, true, &eye, &lookAt);
        // Both transforms are saved here and popped in reverse order after the projection, so the
        // caller's drawing state is unchanged. A return added in between would leave them on the
        // stack.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        UiPregameCameraPerspective(m_camera.fov.target, m_aspect);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, lookAt, GrVec3{0, 0, -1});
        float points[2][4];
        for (u32 i = 0; i < 2; ++i) {
            // Up is negative z, as in the look-at call above, so taking a height away raises the
            // point: a spot at z 0 and a height of 60 give z -60.
            GrVec3 p{spot[0], spot[1], spot[2] - pair[i]};
            GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &p);
            points[i][0] = p.x;
            points[i][1] = p.y;
            points[i][2] = p.z;
            points[i][3] = 1;
        }
        GrTransformProjectPoints(2, points);
        GrTransformPop(GR_TRANSFORM_VIEW);
        GrTransformPop(GR_TRANSFORM_PROJECTION);
        // The perspective divide: y 3 with w 12 gives 0.25. A w of zero gives 0 in place of a
        // division by zero.
        for (u32 i = 0; i < 2; ++i)
            span[i] = points[i][3] != 0 ? points[i][1] / points[i][3] : 0;
        if (span[0] > span[1])
            std::swap(span[0], span[1]);
    }

    // Ends the session and returns to the login page. The retry timer stops first and both slot
    // indexes are dropped before the slots are cleared, so neither is left pointing at a cleared
    // slot. The flag only picks the style of a newly created login page.
    void Logout(bool alternate) {
        FrameKillTimer(m_frameId, TIMER_DEFERRED);
        for (u32 page : {UI_PREGAME_CHILD_PREPARE, UI_PREGAME_CHILD_SELECT})
            if (const FrameId f = Page(page))
                FrameDestroy(f);
        Focus(NONE);
        m_creation = NONE;
        m_slots.Clear();
        GcLogout();
        if (!Page(UI_PREGAME_CHILD_LOGIN)) {
            // Page skips a login page that is being destroyed, but FrameGetChild still finds it.
            // It is removed so that the new page can take the same child id; a live login page is
            // kept instead.
            if (const FrameId fading = FrameGetChild(m_frameId, UI_PREGAME_CHILD_LOGIN))
                FrameDestroy(fading);
            CreateLogin(alternate ? STYLE_PAGE_ALT : STYLE_PAGE);
        }
        UiPregameCameraReset(&m_camera);
        FrameBroadcast(UI_MSG_PREGAME_CREATED, 0, 0);
    }

    // The account record of the UiGame frame, from the login reply.
    void OnLoggedIn(const GcLoginRecord* reply) {
        if (!reply)
            return;
        static_assert(sizeof(m_loaded.accountKey) == GC_ID_BYTES && sizeof(m_loaded.characterKey) == GC_ID_BYTES);
        // The reply is copied because the parent is given a record built from it. Both the copy
        // and that record are members, so they outlast the notification.
        m_reply = *reply;
        m_loaded = UiAccountRecord{};
        std::memcpy(m_loaded.accountKey, m_reply.accountId, GC_ID_BYTES);
        std::memcpy(m_loaded.characterKey, m_reply.characterId, GC_ID_BYTES);
        // Each 64-bit value is split with its low half first: 0x0000000200000001 becomes 1 in
        // words[0] and 2 in words[1].
        m_loaded.words[0] = (u32)m_reply.unlockA;
        m_loaded.words[1] = (u32)(m_reply.unlockA >> 32);
        m_loaded.words[2] = (u32)m_reply.unlockB;
        m_loaded.words[3] = (u32)(m_reply.unlockB >> 32);
        // Ends the text inside the copy before it is used as the account name; an address that
        // fills the whole field loses its last unit.
        m_reply.email[GC_EMAIL_UNITS - 1] = 0;
        m_loaded.accountName = m_reply.email;
        FrameNotifyParent(m_frameId, ROOT_ACCOUNT_LOADED, (uintptr_t)&m_loaded, 0);
    }

    CtlAnswer OnNotify(const NotifyParams& n) {
        // The child id is looked at first because the same number means different things by
        // sender: 7 from the choice page asks for a character and goes to the parent as 14, while
        // 7 sent to the parent means account settings.
        if (n.childId == UI_PREGAME_CHILD_LOGIN) {
            switch (n.notifyId) {
                case ACT_LOGIN_NOTIFY_DONE: OnLoggedIn(reinterpret_cast<const GcLoginRecord*>(n.data)); return 1;
                case ACT_LOGIN_NOTIFY_CREATE_ACCOUNT:
                    FrameNotifyParent(m_frameId, ROOT_CREATE_ACCOUNT, n.data, 0);
                    return 1;
                case ACT_LOGIN_NOTIFY_8: FrameNotifyParent(m_frameId, ROOT_NOTIFY_9, 0, 0); return 1;
                default: return CTL_PASS;
            }
        }
        if (n.childId == UI_PREGAME_CHILD_SELECT)
            return OnSelectNotify(n);
        if (n.childId == UI_PREGAME_CHILD_PREPARE) {
            switch (n.notifyId) {
                case CHOICE_BACK: BackToSelect(); return 1;
                case CHOICE_CREATE: FrameNotifyParent(m_frameId, ROOT_CREATE_CHARACTER, n.data, 0); return 1;
                default: return CTL_PASS;
            }
        }
        return CTL_PASS;
    }

    CtlAnswer OnSelectNotify(const NotifyParams& n) {
        switch (n.notifyId) {
            case UI_CH_SELECT_NOTIFY_SETTINGS: FrameNotifyParent(m_frameId, ROOT_ACCOUNT_SETTINGS, 0, 0); return 1;
            case UI_CH_SELECT_NOTIFY_ADD_SLOT: {
                const auto* slot = reinterpret_cast<const UiChSlot*>(n.data);
                // Null data adds a default slot. The retry timer is started only when Add returns
                // true.
                if (m_slots.Add(slot ? *slot : UiChSlot{}, m_scene->SpotPos(), m_scene->SpotDir()))
                    FrameSetTimer(m_frameId, TIMER_DEFERRED, RETRY_SECONDS);
                return 1;
            }
            case UI_CH_SELECT_NOTIFY_CREATE: OpenCreateChoice((u32)n.data); return 1;
            case UI_CH_SELECT_NOTIFY_CLEAR_SLOTS:
                Focus(NONE);
                m_creation = NONE;
                m_slots.Clear();
                FrameKillTimer(m_frameId, TIMER_DEFERRED);
                return 1;
            case UI_CH_SELECT_NOTIFY_REMOVE_SLOT: {
                // Remove answers with the slot's index, so the focus can still be compared after
                // the character is gone. The timer goes on while other slots are still deferred.
                const u32 slot = m_slots.Remove(reinterpret_cast<const char16_t*>(n.data));
                if (slot != NONE && slot == m_focus)
                    Focus(NONE);
                if (!m_slots.HasDeferred())
                    FrameKillTimer(m_frameId, TIMER_DEFERRED);
                return 1;
            }
            // The lookup's answer is used unchecked: an index past the slots simply leaves no
            // model focused.
            case UI_CH_SELECT_NOTIFY_FOCUS: Focus(m_slots.Find(reinterpret_cast<const char16_t*>(n.data))); return 1;
            case UI_CH_SELECT_NOTIFY_LOGOUT: Logout(false); return 1;
            case UI_CH_SELECT_NOTIFY_RENAMED: {
                if (const auto* renamed = reinterpret_cast<const UiChRenamed*>(n.data))
                    m_slots.Rename(renamed->oldName, renamed->newName);
                return 1;
            }
            case UI_CH_SELECT_NOTIFY_PLAY:
                if (const auto* play = reinterpret_cast<const UiChPlayRecord*>(n.data))
                    Play(*play);
                return 1;
            default: return CTL_PASS;
        }
    }

    // The play record as the UiGame frame takes it.
    void Play(const UiChPlayRecord& play) {
        // The name and the summary are copied into members, and the record takes them from there
        // and not from the select page's data. The record itself is a local, valid only during the
        // notification.
        m_playName = UiChNameOf(play.name);
        m_playSummary = play;
        UiCharacterRecord record{};
        static_assert(sizeof(record.characterKey) == sizeof(play.gameKey));
        std::memcpy(record.characterKey, play.gameKey, sizeof(record.characterKey));
        record.name = m_playName.text;
        record.mapId = UI_MAP_NONE;
        record.status = play.statusOverride;
        record.summaryBytes = play.summaryBytes;
        record.summary = m_playSummary.summary;
        FrameNotifyParent(m_frameId, ROOT_PLAY, (uintptr_t)&record, 0);
    }

    // Character creation in a slot starts with the choice of the character's kind; the camera
    // goes back to the login's view.
    void OpenCreateChoice(u32 slot) {
        // Needs a live select page and no choice page yet, so a repeated request does nothing. The
        // select page is only hidden, which lets BackToSelect show it again with its selected
        // card.
        const FrameId select = Page(UI_PREGAME_CHILD_SELECT);
        if (!select || Page(UI_PREGAME_CHILD_PREPARE))
            return;
        FrameEnable(select, false);
        FrameShow(select, false);
        // A slot past the end is stored as NONE, and BeginCreation then places no model.
        m_createSlot = slot < m_slots.Count() ? slot : NONE;
        FrameCreate(m_frameId, STYLE_PAGE, UI_PREGAME_CHILD_PREPARE, UiModules().createChoiceProc, 0, nullptr);
        UiPregameCameraReset(&m_camera);
        Focus(NONE);
    }

    // Back to character select with the camera on the selected card's character.
    void BackToSelect() {
        if (const FrameId choice = Page(UI_PREGAME_CHILD_PREPARE))
            FrameDestroy(choice);
        const FrameId select = Page(UI_PREGAME_CHILD_SELECT);
        if (!select)
            return;
        // The select page keeps the selection, and its card number serves as the slot index.
        // SlotModel checks the range, so an answer without a slot gives no model.
        const u32 card = (u32)FrameSendMessage(select, UI_CH_SELECT_MSG_GET_CARD, 0, 0);
        if (UiChModel* model = SlotModel(card))
            UiChModelMakeCurrent(model);
        FrameShow(select, true);
        FrameEnable(select, true);
        UiPregameCameraSetMode(&m_camera, UI_PREGAME_CAMERA_SELECT);
        Focus(card);
        // Focus returns early when the card is already focused and otherwise frames without
        // refreshing composites. This call makes sure the select mode set above is framed with
        // current heights.
        Frame(true);
    }

    char16_t m_account[GC_EMAIL_UNITS] = {};
    // Filled by OnCreate and reset by OnDestroy; the code in between uses it without a test, so
    // nothing that frames the camera may run outside that span.
    std::optional<UiPregameScene> m_scene;
    UiPregameCamera m_camera{};
    float m_aspect = 4.0f / 3.0f;
    // The framed character's height and its look's tallest.
    float m_height = HEIGHT_UNKNOWN, m_heightMax = HEIGHT_UNKNOWN;
    UiPregameSlots m_slots;
    // Indexes into m_slots, or NONE. The saved one holds the focus while the select page is hidden
    // by the show-scene message.
    u32 m_focus = NONE, m_savedFocus = NONE;
    u32 m_createSlot = NONE;  // the slot the player chose to create a character in
    u32 m_creation = NONE;    // the slot of the creation model
    UiChName m_playName{};
    UiChPlayRecord m_playSummary{};
    GcLoginRecord m_reply{};
    UiAccountRecord m_loaded{};
};

}  // namespace

// The order of the tests matters because pages overlap: the choice page opens over a select page
// that is hidden but alive, and the select page is created while the login page may still be
// fading. Visibility plays no part, only whether a page exists and is not being destroyed.
u32 UiPregameGetState(FrameId frame) {
    auto live = [frame](u32 child) {
        const FrameId page = FrameGetChild(frame, child);
        return page && !FrameIsDestroying(page);
    };
    if (live(UI_PREGAME_CHILD_PREPARE))
        return UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    if (live(UI_PREGAME_CHILD_SELECT))
        return UI_STATE_PREGAME_CHAR_SELECT;
    if (live(UI_PREGAME_CHILD_LOGIN))
        return UI_STATE_PREGAME_LOGIN;
    return UI_STATE_PREGAME;
}

// Adds the model-rendering style to the base styles when they are asked for, then passes that
// message on like the others, so the control's usual handling still runs.
i32 UiPregameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The scene draws its models in the frame's place.
    if (hdr.msgId == FRAME_MSG_GET_BASE)
        *reinterpret_cast<const GetBaseParams*>(wparam)->styles |= FRAME_STYLE_MODEL_RENDER;
    return CtlInstanceProc<UiPregame>(hdr, wparam, lparam);
}

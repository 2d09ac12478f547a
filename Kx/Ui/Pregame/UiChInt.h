// The windows of the character select screen, as the screen and its tests reach them: the info
// panel, the selector of cards, the sort box, the delete, rename and paid-rename dialogs and the
// store offer card; and the pregame scene's slots, camera and models. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Pregame/UiChSummary.h"

// A character's name as a string: the record's field is not ended when it is full.
struct UiChName {
    char16_t text[GC_NAME_UNITS + 1];
};
UiChName UiChNameOf(const char16_t field[GC_NAME_UNITS]);
// Code-unit comparison of a name with a record's field; null and "" are alike.
bool UiChNameIs(const char16_t* name, const char16_t field[GC_NAME_UNITS]);

// The dialogs' two buttons side by side, each as wide as the wider (measured up to maxWidth):
// the size of one, and the pair placed centred along the bottom of the rectangle.
FrameVec2 UiChButtonPairSize(FrameId a, FrameId b, float maxWidth);
void UiChPlaceButtonPair(FrameId a, FrameId b, const FrameRect& f, float maxWidth);

// Application message 20: an account item was added (the slots and renames may have changed).
constexpr u32 UI_CH_APP_ACCOUNT_ITEM_ADDED = 20;

// ---- Info panel (UiChInfo.cpp) ----

enum : u32 {
    UI_CH_INFO_CHILD_CHAPTER = 0,
    UI_CH_INFO_CHILD_LEVEL = 1,
    UI_CH_INFO_CHILD_LOCATION = 2,
    UI_CH_INFO_CHILD_NAME = 3,
    UI_CH_INFO_CHILD_PROFESSIONS = 4,
    UI_CH_INFO_CHILD_UNREADABLE = 5,
    UI_CH_INFO_CHILD_KIND = 6,
    UI_CH_INFO_CHILDREN = 7,
};
enum : u32 {
    UI_CH_INFO_MSG_GET_CHAPTER = 70,         // lparam: i32*, -1 when the summary cannot be read
    UI_CH_INFO_MSG_IS_PVP = 71,              // lparam: u32*
    UI_CH_INFO_MSG_GET_PROF_PRIMARY = 72,    // lparam: u32*, 11 when the summary cannot be read
    UI_CH_INFO_MSG_GET_PROF_SECONDARY = 73,  // lparam: u32*
    UI_CH_INFO_MSG_IS_READABLE = 74,         // lparam: u32*
    UI_CH_INFO_MSG_SHOW = 75,                // wparam: the name
};
// What the panel shows of a character: each line's coded text and whether it stands, and the
// answers of its queries. A record of another name than the one asked for (the client lists
// no such character) shows the name and the unreadable line.
struct UiChInfoLines {
    TextBuffer text[UI_CH_INFO_CHILDREN];
    bool shown[UI_CH_INFO_CHILDREN];
    i32 chapter;
    u32 flags;  // 1 PvP, 2 readable, 4 the summary's visibility flag
    u32 profPrimary, profSecondary;
};
void UiChInfoDescribe(const char16_t* name, const GcCharacterEntry& record, UiChInfoLines* out);
// Create parameter: the name of the character to show.
i32 UiChInfoProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The panel's background, added over it.
i32 UiChInfoBackgroundProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Selector (UiChSelector.cpp) ----

enum : u32 {
    UI_CH_SELECTOR_MSG_ADD = 70,       // wparam: const UiChSlot*
    UI_CH_SELECTOR_MSG_CLEAR = 71,
    UI_CH_SELECTOR_MSG_SELECT = 72,    // wparam: a name or null (none)
    UI_CH_SELECTOR_MSG_GET_CARD = 73,  // lparam: u32*, the selected card or 0xFFFFFFFF
    UI_CH_SELECTOR_MSG_REMOVE = 74,    // wparam: a name; its card becomes a free slot
    UI_CH_SELECTOR_MSG_RENAME = 75,    // wparam: const UiChRenamed*
};
// Notification: the player picked a card.
constexpr u32 UI_CH_SELECTOR_NOTIFY_PICKED = 7;  // data: const UiChPicked*
struct UiChPicked {
    const char16_t* name;  // null for a free slot
    u32 activated;         // a double click
    u32 card;
};
i32 UiChSelectorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The archive picture behind a character's portrait: the region of the map where it was last,
// region 7's when the summary cannot be read or names no map the tables know.
u32 UiChSelectorRegionPicture(const GcCharacterEntry& record);

// ---- Sort box (UiChSelect.cpp) ----

enum : u32 {
    UI_CH_SORT_CHILD_LIST = 0,
    UI_CH_SORT_CHILD_LABEL = 1,
};
constexpr u32 UI_CH_SORT_NOTIFY_CHOSEN = 6;  // data: the order chosen
i32 UiChSortBoxProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Store offer card (UiChStore.cpp) ----

constexpr u32 UI_CH_NO_OFFER = 100;
constexpr u32 UI_CH_STORE_FLAGS_UNSET = 0xFFFFFFFFu;  // no picture until the flags come
constexpr u32 UI_CH_STORE_MSG_SET_FLAGS = 70;         // wparam: the server's offer flags
constexpr u32 UI_CH_STORE_NOTIFY_OPEN = 6;            // the card or its button was clicked
// The offer for the account's two bit sets and its item counts: the first row of the offers
// whose bits and items the account meets, UI_CH_NO_OFFER when none.
u32 UiChStoreChooseOffer(u64 maskA, u64 maskB, u32 (*itemCount)(u32 item));
i32 UiChStoreCardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- Dialogs (UiChDelete.cpp, UiChRename.cpp) ----

// Children of the delete dialog.
enum : u32 {
    UI_CH_DELETE_CHILD_TEXT = 0,
    UI_CH_DELETE_CHILD_EDIT = 1,
    UI_CH_DELETE_CHILD_DELETE = 2,
    UI_CH_DELETE_CHILD_CANCEL = 3,
};
// Children of the rename dialogs.
enum : u32 {
    UI_CH_RENAME_CHILD_CANCEL = 0,
    UI_CH_RENAME_CHILD_RENAME = 1,
    UI_CH_RENAME_CHILD_WAIT = 2,
    UI_CH_RENAME_CHILD_ERROR = 3,
    UI_CH_RENAME_CHILD_ENTRY = 4,      // the free rename's name entry; the paid rename's typed old name
    UI_CH_RENAME_CHILD_OLD_NAME = 5,   // the free rename's text; the paid rename's name entry
    UI_CH_RENAME_CHILD_EXPLAIN = 6,
    UI_CH_RENAME_CHILD_TYPE_LABEL = 7,
    UI_CH_RENAME_CHILD_NEW_LABEL = 8,
    UI_CH_RENAME_CHILD_LEFT_MARK = 9,
    UI_CH_RENAME_CHILD_LEFT_TEXT = 10,
    UI_CH_RENAME_CHILD_MATCH_MARK = 11,
    UI_CH_RENAME_CHILD_MATCH_TEXT = 12,
    UI_CH_RENAME_CHILD_CONFIRM = 13,
};
// Notifications of the three dialogs to the screen.
enum : u32 {
    UI_CH_DIALOG_NOTIFY_DONE = 6,       // delete: data the name; renames: const UiChRenamed*
    UI_CH_DIALOG_NOTIFY_CANCELLED = 7,
};
// Create parameter of each: the character's name.
i32 UiChDeleteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiChRenameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiChPaidRenameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The renames the account has left: its bought renames less those used, never below 0.
u32 UiChRenamesLeft();
// Whether an answer to a rename (37 or 203) is one the dialog asked for: a whole record that
// names the old and the new name asked; a short record or other names are logged and ignored.
bool UiChRenameAnswerMatches(const void* data, u32 bytes, const char16_t* oldName, const char16_t* newName,
                             GcRenameRecord* out);

// ---- The pregame scene's slots (UiPregameSlots.cpp) ----

struct UiChModel;
struct UiChSlot;

// A slot of the select screen as the scene holds it: its character's name and model (a
// reference), or a free slot.
struct UiPregameSlot {
    UiChModel* model;
    UiChName name;
};

// The scene's slots. A character's model stands at the spot in the look of its summary; while
// the files of its items are not in the archive (they are asked for) it wears its chapter's
// starter equipment and waits in the deferred list, which the scene retries once a second.
class UiPregameSlots {
public:
    UiPregameSlots() = default;
    UiPregameSlots(const UiPregameSlots&) = delete;
    UiPregameSlots& operator=(const UiPregameSlots&) = delete;
    ~UiPregameSlots() { Clear(); }

    // Appends the slot; true when its model had to wait and the deferred list was empty before
    // (the caller starts the retries).
    bool Add(const UiChSlot& slot, const float spotPos[3], const float spotDir[3]);
    // The character's slot becomes a free one; its index, or ~0u when no slot has the name.
    u32 Remove(const char16_t* name);
    // Renames a slot; the names are records' fields.
    void Rename(const char16_t oldName[GC_NAME_UNITS], const char16_t newName[GC_NAME_UNITS]);
    void Clear();
    // Dresses the waiting models whose files have come; true while some still wait.
    bool RetryDeferred();
    bool HasDeferred() const { return m_deferred.Count() != 0; }
    // The slot of the name, ~0u when none.
    u32 Find(const char16_t* name) const;
    u32 Count() const { return m_slots.Count(); }
    const UiPregameSlot& operator[](u32 index) const { return m_slots[index]; }
    // Puts the creation model (a reference is taken) at the spot in the slot, or in the first
    // slot without a model when that one holds a character; the slot used.
    u32 PlaceCreation(u32 slot, UiChModel* model, const float spotPos[3], const float spotDir[3]);
    // The slot's model let go (its waiting entry too); the slot stays, free.
    void Empty(u32 slot);

private:
    struct Deferred {
        u32 slot;
        UiChSummary summary;
    };
    void DropDeferred(u32 slot);

    TArray<UiPregameSlot> m_slots;
    TArray<Deferred> m_deferred;
};

// ---- The pregame scene's camera (UiPregameCamera.cpp) ----

// Camera modes: the login (still, turning slowly), two of character creation, character select.
enum : u32 {
    UI_PREGAME_CAMERA_LOGIN = 0,
    UI_PREGAME_CAMERA_CREATE_WIDE = 1,
    UI_PREGAME_CAMERA_CREATE_CLOSE = 2,
    UI_PREGAME_CAMERA_SELECT = 3,
    UI_PREGAME_CAMERA_MODES = 4,
};
// What a mode lets the mouse do.
enum : u32 {
    UI_PREGAME_CAMERA_PITCH = 0x1,  // vertical drag
    UI_PREGAME_CAMERA_YAW = 0x2,    // horizontal drag
    UI_PREGAME_CAMERA_ZOOM = 0x4,
};
constexpr float UI_PREGAME_FAR = 48000;

// The camera of the scene: each value follows its target through a critically damped spring
// of 1 s. Angles in radians; the offset is (sideways, up) of the look-at point from the spot.
struct UiPregameCamera {
    MathSmoothDamp1State pitch;
    MathSmoothDamp2State targetOffset;
    MathSmoothDamp1State distance;
    MathSmoothDamp1State fov;  // the diagonal field of view of a 4:3 screen
    MathSmoothDamp1State yaw;
    u32 mode;
};
void UiPregameCameraInit(UiPregameCamera* camera);
u32 UiPregameCameraFlags(u32 mode);
// Sets the targets of the mode (mode < UI_PREGAME_CAMERA_MODES); the framing follows.
void UiPregameCameraSetMode(UiPregameCamera* camera, u32 mode);
// The targets of a page that leaves character select: level, at 100, 75 degrees, the login's
// offset, mode 0.
void UiPregameCameraReset(UiPregameCamera* camera);
// The eye and the look-at point about the spot, from the targets or the current values.
void UiPregameCameraPoints(const UiPregameCamera& camera, const float spot[3], bool targets, GrVec3* eye,
                           GrVec3* lookAt);
// A drag with the turning button (pixels): yaw and pitch as the mode allows, at once.
void UiPregameCameraTurn(UiPregameCamera* camera, float dx, float dy);
// Moves the eye nearer or farther (units) when the mode allows, within its limits, at once.
void UiPregameCameraZoom(UiPregameCamera* camera, float amount);
// One frame: the login's slow turn, then every spring.
void UiPregameCameraStep(UiPregameCamera* camera, float seconds);
// The perspective of the scene for a frame of the aspect (the projection transform): the fov
// taken as the diagonal of a 4:3 screen and turned vertical, unless the old field of view was
// asked for on the command line.
void UiPregameCameraPerspective(float fov, float aspect);
// Frames the character: the vertical offset's target for a character of height h (the
// creation's wide mode frames the tallest variant within 80% of the view), in a frame of the
// aspect. In the login mode the offset goes back to the login's.
void UiPregameCameraFrame(UiPregameCamera* camera, const float spot[3], float aspect, float height,
                          float heightMax);

// ---- The pregame scene's models, lights, music and drawing (UiPregameScene.cpp) ----

// The 3-D scene behind the pregame's pages: nine scene models about the character spot, the
// lights, the haze and the music. One at a time. Without a graphics device it draws nothing and
// the spot stands at the origin. A scene model whose file the archive lacks is left out.
class UiPregameScene {
public:
    UiPregameScene();
    ~UiPregameScene();
    UiPregameScene(const UiPregameScene&) = delete;
    UiPregameScene& operator=(const UiPregameScene&) = delete;

    const float* SpotPos() const { return m_spotPos; }
    const float* SpotDir() const { return m_spotDir; }
    // Puts the spot's marker at the character's attach point (below it when the model has none).
    void PlaceMarker(UiChModel* model);
    // The character lighting of the models queued by an update.
    void Light(TArray<HGrModel>* models) const;
    // One frame before drawing: the global light again, the composites' rebuilds, the model
    // clock and the post-processing.
    void Update(float seconds);
    // Draws the scene and the focused character (or none) with the camera's current values.
    void Render(float seconds, float aspect, const UiPregameCamera& camera, const UiChModel* focused);
    // The second piece of music: played once its file is in the archive; false once it plays.
    bool PollMusic();

private:
    enum : u32 { MODELS = 9 };
    void Queue(u32 index, float seconds, TArray<HGrModel>* list) const;

    bool m_device = false;
    HModel m_models[MODELS] = {};
    HGrLight m_globalLight = nullptr;
    HGrLightZone m_zone = nullptr;
    HGrLight m_lights[2] = {};
    const void* m_envTexture = nullptr;  // the render target model 4 shows, compared only
    float m_spotPos[3] = {0, 0, 0};
    float m_spotDir[3] = {0, 1, 0};
    float m_windTime = 0;
};

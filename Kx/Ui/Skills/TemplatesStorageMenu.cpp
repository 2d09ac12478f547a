// The template storage menu: a drop menu beside a window's build whose button and entry icons
// are drawn from the menu's art. Opening it lists what can be done with the build of the
// window's agent (load, save, manage, code); an entry whose dialog the game view has open, or
// the load entry on a game map, is greyed. The open list is rebuilt when the agent or the type
// changes and when a template dialog that concerns the menu opens or closes.
#include <string>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Ui/Controls/UiCtlDropMenu.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPaintToggle.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// The menu opens no dialog itself. Each time the drop menu reports that it has opened, the entries
// are added afresh; choosing one broadcasts a request. The same requests, and the notice that a
// dialog closed, come back to the menu's proc and make it refresh, so the greyed entries keep up.
// A second proc paints the button and the entries alike from three image lists, which are shared
// by all menus and live from class registration to unregistration.
constexpr u32 STORAGE_DROP_MENU_STYLE = 0x280;
// Passed by address as the button's create data, so it needs static storage; the entries pass the
// icon in STORAGE_ENTRIES the same way.
constexpr u32 STORAGE_BUTTON_ICON = 0;
constexpr float STORAGE_BUTTON_SIZE = 23;

// The entries by id: icon, coded text.
struct StorageEntry {
    u32 icon;
    TextId text;
};
// Indexed by entry id in AddEntry, so the order must follow the TEMPLATES_STORAGE_ENTRY values. It
// is not the order on screen, which Populate decides.
constexpr StorageEntry STORAGE_ENTRIES[] = {
    {4, 59953},  // code
    {1, 54455},  // load
    {3, 54456},  // manage
    {2, 54457},  // save
};
constexpr u32 STORAGE_ICONS = TEMPLATES_STORAGE_ICONS;

// The art: the button's two faces, the icons (an unlit and a lit image each), the highlight.
struct StorageArt {
    u32 file, format, op, opArg;
    Coord2u image, sheet;
    u32 count;
};
constexpr Coord2u Sheet(const u32 (&size)[2]) {
    return {size[0], size[1]};
}
constexpr StorageArt STORAGE_BACKGROUND_ART{TEMPLATES_STORAGE_FACE_ART, 17, 7, 18, {24, 24},
                                           Sheet(TEMPLATES_STORAGE_FACE_SHEET), 2};
// Twice as many images as icons, because each icon has an unlit and a lit one; the paint code
// computes its index from this.
constexpr StorageArt STORAGE_ICON_ART{TEMPLATES_STORAGE_ICON_ART, 19, 7, 18, {24, 24},
                                     Sheet(TEMPLATES_STORAGE_ICON_SHEET), 2 * TEMPLATES_STORAGE_ICONS};
constexpr StorageArt STORAGE_HIGHLIGHT_ART{TEMPLATES_STORAGE_HIGHLIGHT_ART, 21, 14, 0x100000, {32, 32},
                                          Sheet(TEMPLATES_STORAGE_HIGHLIGHT_SHEET), 1};

// Null except between registration and unregistration of the entry class.
HFrameImageList s_backgroundImages, s_iconImages, s_highlightImages;

HFrameImageList StorageImagesCreate(const StorageArt& art) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(art.file, path);
    return FrameImageListCreate(art.format, art.op, art.opArg, art.image, art.sheet, path, art.count);
}

// Accepts a list that was never created. Setting it to null lets the assert at the next
// registration pass.
void StorageImagesRelease(HFrameImageList* list) {
    if (*list)
        HandleClose(*list);
    *list = nullptr;
}

// The dialog an entry asks for, by the menu's type.
u32 StorageEntryDialog(u32 entry, u32 type) {
    const bool skill = type == ACCOUNT_TEMPLATE_TYPE_SKILL;
    switch (entry) {
        case TEMPLATES_STORAGE_ENTRY_CODE: return skill ? TEMPLATES_DIALOG_CODE_SKILL : TEMPLATES_DIALOG_CODE_EQUIP;
        case TEMPLATES_STORAGE_ENTRY_LOAD: return skill ? TEMPLATES_DIALOG_LOAD_SKILL : TEMPLATES_DIALOG_LOAD_EQUIP;
        case TEMPLATES_STORAGE_ENTRY_MANAGE: return TEMPLATES_DIALOG_MANAGE;
        default: return skill ? TEMPLATES_DIALOG_SAVE_SKILL : TEMPLATES_DIALOG_SAVE_EQUIP;
    }
}

// Asks by broadcast: the second word is the address of a local that whoever knows the dialog
// writes to. With no answer it stays 0 and the dialog counts as closed. The address is good only
// during the call.
bool StorageDialogShown(u32 dialog) {
    u32 shown = 0;
    const uintptr_t words[2] = {dialog, (uintptr_t)&shown};
    FrameBroadcast(UI_MSG_TEMPLATES_DIALOG_IS_SHOWN, (uintptr_t)words, 2);
    return shown != 0;
}

class CTemplatesStorageMenu final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The entry proc serves as the face of the button as well. The struct is a local, so the
        // drop menu can use its address only while it is being created.
        const UiCtlDropMenuCreate create{TemplatesStorageMenuEntryProc, (uintptr_t)&STORAGE_BUTTON_ICON};
        FrameCreate(m_frameId, STORAGE_DROP_MENU_STYLE, 0, UiCtlDropMenuProc, (uintptr_t)&create, nullptr);
        // These broadcasts come to TemplatesStorageMenuProc as messages, not to OnNotify.
        for (u32 msg : {UI_MSG_OPEN_TEMPLATE, UI_MSG_TEMPLATES_DIALOG_CLOSE, UI_MSG_TEMPLATES_OPEN_LOAD,
                        UI_MSG_TEMPLATES_OPEN_MANAGE, UI_MSG_TEMPLATES_OPEN_SAVE})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        // The frame is only a shell around the drop menu: it takes the menu's size and in OnLayout
        // gives it the whole client area.
        const FrameVec2 size = FrameMeasure(Menu(), {measure.maxWidth, measure.maxHeight});
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(Menu(), {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != 0)
            return;
        // The entries are added on opening, not on creation, so what is greyed reflects the
        // dialogs open at that moment. For a chosen entry n.data is the entry id by value.
        if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPENED)
            Populate();
        else if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
            Choose((u32)n.data);
    }

    void SetAgent(u32 agent) {
        // An unchanged agent does not disturb a list the user may have open.
        if (agent == m_agent)
            return;
        m_agent = agent;
        Rebuild();
    }
    void SetType(u32 type) {
        // The count is allowed and means that no type is set; only the manage entry is offered
        // then.
        ASSERTMSG(type <= ACCOUNT_TEMPLATE_TYPES, "templateType <= ACCOUNT_TEMPLATE_TYPES");
        if (type == m_type)
            return;
        m_type = type;
        Rebuild();
    }
    // A dialog of the index opened or closed: the open list follows when it concerns the menu.
    void OnDialogChanged(u32 dialog) {
        // The manage entry is in the list for either type, so its dialog concerns the menu
        // whatever the type. The others count only for the menu's own type: a skill menu follows
        // the skill code dialog and ignores the equipment one. The type is checked first because
        // StorageEntryDialog would take "none" for equipment.
        if (dialog == TEMPLATES_DIALOG_MANAGE || (m_type < ACCOUNT_TEMPLATE_TYPES &&
                                                  (dialog == StorageEntryDialog(TEMPLATES_STORAGE_ENTRY_CODE, m_type) ||
                                                   dialog == StorageEntryDialog(TEMPLATES_STORAGE_ENTRY_LOAD, m_type) ||
                                                   dialog == StorageEntryDialog(TEMPLATES_STORAGE_ENTRY_SAVE, m_type))))
            Rebuild();
    }
    // An open request names a type, not a dialog, so comparing the types is enough to know that
    // one of this menu's entries is affected.
    void OnTypeRequest(u32 type) {
        if (type == m_type)
            Rebuild();
    }
    void Rebuild() { FrameSendMessage(Menu(), UI_CTL_DROP_MENU_MSG_REFRESH, 0, 0); }

private:
    FrameId Menu() const { return FrameGetChild(m_frameId, 0); }

    void AddEntry(u32 entry, bool inactive) {
        // Without a type Populate adds only the manage entry, whose dialog needs no type.
        const u32 dialog = m_type < ACCOUNT_TEMPLATE_TYPES ? StorageEntryDialog(entry, m_type) : TEMPLATES_DIALOG_MANAGE;
        ASSERTMSG(dialog < TEMPLATES_DIALOGS, "dialog < GM_INT_TEMPLATES_DIALOGS");
        const StorageEntry& e = STORAGE_ENTRIES[entry];
        // Kept in a local because add holds a pointer into it; it has to last until the message
        // below is sent. The icon's address points into the static table.
        const std::u16string text = TextEncodeId(e.text);
        const UiCtlDropMenuAdd add{entry, {nullptr, TemplatesStorageMenuEntryProc, (uintptr_t)&e.icon, text.c_str()}};
        // An entry that is already inactive skips the broadcast, since the answer would change
        // nothing.
        const bool greyed = inactive || StorageDialogShown(dialog);
        FrameSendMessage(Menu(), greyed ? UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY : UI_CTL_DROP_MENU_MSG_ADD_ENTRY,
                         (uintptr_t)&add, 0);
    }
    void Populate() {
        if (m_type < ACCOUNT_TEMPLATE_TYPES)
            AccountCliTemplateLoad(m_type);
        // No type is set, so there is no build to load, save or show as a code.
        if (m_type == ACCOUNT_TEMPLATE_TYPES) {
            AddEntry(TEMPLATES_STORAGE_ENTRY_MANAGE, false);
            return;
        }
        // Load and save need an agent whose build is meant, so without one the menu has only
        // manage and code.
        if (m_agent) {
            AddEntry(TEMPLATES_STORAGE_ENTRY_LOAD, GmProcs().missionGetMapKind() == MISSION_MAP_GAME);
            AddEntry(TEMPLATES_STORAGE_ENTRY_SAVE, false);
        }
        AddEntry(TEMPLATES_STORAGE_ENTRY_MANAGE, false);
        AddEntry(TEMPLATES_STORAGE_ENTRY_CODE, false);
    }
    void Choose(u32 entry) {
        switch (entry) {
            case TEMPLATES_STORAGE_ENTRY_CODE: {
                // A code belongs to a type, so the request is dropped while none is set.
                if (m_type >= ACCOUNT_TEMPLATE_TYPES)
                    return;
                TArray<char16_t> code(128);
                // The agent comes before the type here, while load and save send the type first;
                // receivers read by position. The array goes by address and is destroyed at the
                // end of this case, so it can be used only during the broadcast.
                const uintptr_t words[4] = {m_agent, m_type, (uintptr_t)&code, 0};
                FrameBroadcast(UI_MSG_OPEN_TEMPLATE, (uintptr_t)words, 4);
                return;
            }
            case TEMPLATES_STORAGE_ENTRY_LOAD: {
                const uintptr_t words[2] = {m_type, m_agent};
                FrameBroadcast(UI_MSG_TEMPLATES_OPEN_LOAD, (uintptr_t)words, 2);
                return;
            }
            case TEMPLATES_STORAGE_ENTRY_MANAGE: {
                // May be the count when no type is set, which the manage dialog takes as a wish
                // for the skill page.
                const uintptr_t words[1] = {m_type};
                FrameBroadcast(UI_MSG_TEMPLATES_OPEN_MANAGE, (uintptr_t)words, 1);
                return;
            }
            case TEMPLATES_STORAGE_ENTRY_SAVE: {
                // The save dialog reads the build from the agent; the words after it stay zero.
                uintptr_t words[2 + sizeof(AccountTemplateDataEquip) / sizeof(u32)] = {m_type, m_agent};
                // The type and agent plus as many words as this type's build takes: a build of 40
                // bytes would make 2 + 40 / 4 = 12.
                const u32 count = 2 + (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? sizeof(AccountTemplateDataSkill)
                                                                             : sizeof(AccountTemplateDataEquip)) /
                                          (u32)sizeof(u32);
                FrameBroadcast(UI_MSG_TEMPLATES_OPEN_SAVE, (uintptr_t)words, count);
                return;
            }
            default: ASSERTMSG(false, "No valid case for switch variable"); return;
        }
    }

    // Zero means no agent, which leaves load and save out of the list.
    u32 m_agent = 0;
    u32 m_type = ACCOUNT_TEMPLATE_TYPES;
};

}  // namespace

i32 TemplatesStorageMenuProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Only the broadcasts carry an array in wparam. For the two set messages wparam is the value
    // itself and this pointer must not be read.
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (hdr.msgId) {
        case TEMPLATES_STORAGE_MSG_SET_AGENT:
            UiCtlInstanceGet<CTemplatesStorageMenu>(hdr)->SetAgent((u32)wparam);
            return 0;
        case TEMPLATES_STORAGE_MSG_SET_TYPE:
            UiCtlInstanceGet<CTemplatesStorageMenu>(hdr)->SetType((u32)wparam);
            return 0;
        case UI_MSG_TEMPLATES_DIALOG_CLOSE:
            // The array and its length are checked before the first word is read, and an index
            // outside the known dialogs is ignored.
            if (words && lparam >= 1 && words[0] < TEMPLATES_DIALOGS)
                UiCtlInstanceGet<CTemplatesStorageMenu>(hdr)->OnDialogChanged((u32)words[0]);
            return 0;
        case UI_MSG_TEMPLATES_OPEN_LOAD:
        case UI_MSG_TEMPLATES_OPEN_SAVE:
            // The first word is the type in both requests, as Choose sends them.
            if (words && lparam >= 1)
                UiCtlInstanceGet<CTemplatesStorageMenu>(hdr)->OnTypeRequest((u32)words[0]);
            return 0;
        case UI_MSG_OPEN_TEMPLATE: {
            TemplatesCodeCreateParam param;
            // This request has another layout, so the decoder used for it picks out the type;
            // words it refuses cause no refresh.
            if (TemplatesCodeParamFromWords(words, (u32)lparam, &param))
                UiCtlInstanceGet<CTemplatesStorageMenu>(hdr)->OnTypeRequest(param.type);
            return 0;
        }
        // Refreshes without looking at the words, because the manage entry is there for every
        // type.
        case UI_MSG_TEMPLATES_OPEN_MANAGE:
            UiCtlInstanceGet<CTemplatesStorageMenu>(hdr)->Rebuild();
            return 0;
        default:
            return UiCtlInstanceProc<CTemplatesStorageMenu>(hdr, wparam, lparam);
    }
}

i32 TemplatesStorageMenuEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // Names the paint toggle as the base class, whose paint kinds the paint case below
        // answers.
        case FRAME_MSG_GET_BASE: {
            auto* base = reinterpret_cast<GetBaseParams*>(wparam);
            *base->baseProc = UiCtlPaintToggleProc;
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER:
            // The lists are shared by all frames of this class, so creating them twice would lose
            // the first set. Registration and unregistration must come in pairs.
            ASSERTMSG(!s_backgroundImages && !s_iconImages && !s_highlightImages, "!sm_backgroundImageList");
            s_backgroundImages = StorageImagesCreate(STORAGE_BACKGROUND_ART);
            s_iconImages = StorageImagesCreate(STORAGE_ICON_ART);
            s_highlightImages = StorageImagesCreate(STORAGE_HIGHLIGHT_ART);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            StorageImagesRelease(&s_backgroundImages);
            StorageImagesRelease(&s_iconImages);
            StorageImagesRelease(&s_highlightImages);
            return 0;
        case FRAME_MSG_PAINT: {
            const auto& paint = *reinterpret_cast<const FramePaintMsg*>(wparam);
            HFrameImageList list = nullptr;
            u32 image = 0;
            // Turns the kind of part to paint into a list and an image in it. An unknown kind
            // returns without painting.
            switch (paint.kind) {
                case UI_CTL_PAINT_TOGGLE_FACE_ACTIVE: list = s_backgroundImages, image = 1; break;
                case UI_CTL_PAINT_TOGGLE_FACE: list = s_backgroundImages, image = 0; break;
                case UI_CTL_PAINT_TOGGLE_HIGHLIGHT: list = s_highlightImages, image = 0; break;
                case UI_CTL_PAINT_TOGGLE_ICON_ACTIVE:
                case UI_CTL_PAINT_TOGGLE_ICON:
                    // For icons paint.flags carries the icon index. Keeping it below STORAGE_ICONS
                    // keeps the image index within the 2 * STORAGE_ICONS images of the list.
                    ASSERTMSG(paint.flags < STORAGE_ICONS, "iconIndex < STORAGE_ICONS");
                    list = s_iconImages;
                    // The unlit image comes first and the lit one follows: icon 3 gives image 6
                    // unlit and 7 lit.
                    image = 2 * paint.flags + (paint.kind == UI_CTL_PAINT_TOGGLE_ICON_ACTIVE ? 1 : 0);
                    break;
                default: return 0;
            }
            if (list)
                FrameAddImage(hdr.frameId, paint.rect, list, image, paint.value, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto& measure = *reinterpret_cast<FrameMsgMeasure*>(wparam);
            // A fixed square of 23 units, whatever space is offered.
            measure.answer[0] = measure.answer[1] = STORAGE_BUTTON_SIZE;
            return 0;
        }
        default:
            break;
    }
    // Reached only by messages that no case above has answered.
    return FrameDefProc(hdr, wparam, lparam);
}

// The game view's part in the skill lists' memory of open groups: the deck builder's attribute
// groups open as an agent gains points in an attribute and close when it has none, for the
// controlled character and each own hero, from the view's creation on. And the code dialog of
// a template link clicked in the chat or asked for by a template window, opened afresh each
// time, and the load, save and manage dialogs, which an open one keeps (a load dialog stays shut
// on a game map); the template windows ask which of these dialogs is open and close them. The
// skill slots' deck builder button opens the deck builder on its agent, or closes it. And the
// skill capture dialog, opened afresh with each offer of the character client, and the
// placement dialog of a skill gained from a partner, and the tome dialog the server opens.
#include "Base/Rtl/Types.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Party/Party.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Skills/GmSkDialogs.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"

// The template windows name the dialogs by their index from the equipment code dialog on.
static_assert((u32)DLG_TEMPLATES_SAVE_SKILL == (u32)DLG_TEMPLATES_CODE_EQUIP + (u32)TEMPLATES_DIALOG_SAVE_SKILL);

namespace {
constexpr u32 DLG_DECK_BUILDER = 10;
}  // namespace

void GmViewSubscribeSkills(FrameId view) {
    FrameRegisterBroadcast(view, UI_MSG_ATTRIB_CHANGED);
    FrameRegisterBroadcast(view, UI_MSG_ATTRIB_REMOVED);
    FrameRegisterBroadcast(view, UI_MSG_PARTY_HERO_ADDED);
    FrameRegisterBroadcast(view, UI_MSG_OPEN_TEMPLATE);
    FrameRegisterBroadcast(view, UI_MSG_TEMPLATES_OPEN_LOAD);
    FrameRegisterBroadcast(view, UI_MSG_TEMPLATES_OPEN_SAVE);
    FrameRegisterBroadcast(view, UI_MSG_TEMPLATES_OPEN_MANAGE);
    FrameRegisterBroadcast(view, UI_MSG_TEMPLATES_DIALOG_IS_SHOWN);
    FrameRegisterBroadcast(view, UI_MSG_TEMPLATES_DIALOG_CLOSE);
    FrameRegisterBroadcast(view, UI_MSG_DECK_BUILDER_OPEN);
    FrameRegisterBroadcast(view, UI_MSG_INT_LISTS);
    FrameRegisterBroadcast(view, UI_MSG_SKILL_BIT);
    FrameRegisterBroadcast(view, UI_MSG_ITEM_NOTICE_153);
    SkillListRefreshAll();
}

bool GmViewOnSkillsMessage(FrameId view, u32 msg, uintptr_t wparam, uintptr_t lparam) {
    const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
    switch (msg) {
        // {agent, the attribute's record, whose first word is its id}
        case UI_MSG_ATTRIB_CHANGED:
            if (words && lparam >= 2 && words[1])
                SkillListOnAttributeChanged((u32)words[0], *reinterpret_cast<const u32*>(words[1]));
            return true;
        // {agent, attribute id}: an attribute the agent no longer has.
        case UI_MSG_ATTRIB_REMOVED:
            if (words && lparam >= 2)
                SkillListOnAttributeChanged((u32)words[0], (u32)words[1]);
            return true;
        // The agent the deck builder shows first (0: its own choice).
        case UI_MSG_DECK_BUILDER_OPEN: {
            const u32 agent = (u32)wparam;
            GmViewToggleDialog(view, DLG_DECK_BUILDER, agent ? (uintptr_t)&agent : 0);
            return true;
        }
        // {party, the hero's entry}
        case UI_MSG_PARTY_HERO_ADDED:
            if (words && lparam >= 2 && words[1]) {
                const auto& hero = *reinterpret_cast<const PartyClient::Hero*>(words[1]);
                SkillListOnHeroAdded(hero.agentId, hero.ownerId);
                GmViewOnHeroJoined(hero);
            }
            return true;
        // A chat link's {template type, the code (TArray<char16_t>*), 0} or a template window's
        // {source agent, type, code, name}: the code dialog of the type, made anew.
        case UI_MSG_OPEN_TEMPLATE: {
            TemplatesCodeCreateParam param;
            if (TemplatesCodeParamFromWords(words, (u32)lparam, &param)) {
                const u32 dialog = param.type == ACCOUNT_TEMPLATE_TYPE_SKILL ? DLG_TEMPLATES_CODE_SKILL
                                                                             : DLG_TEMPLATES_CODE_EQUIP;
                GmViewShowDialog(view, dialog, true, (uintptr_t)&param);
            }
            return true;
        }
        // {template dialog index, u32* set to 1 while the dialog is open}
        case UI_MSG_TEMPLATES_DIALOG_IS_SHOWN:
            if (words && lparam >= 2 && words[0] < TEMPLATES_DIALOGS && words[1])
                *reinterpret_cast<u32*>(words[1]) =
                    GmViewDialogGetFrame(view, DLG_TEMPLATES_CODE_EQUIP + (u32)words[0]) != 0;
            return true;
        // {template dialog index}
        case UI_MSG_TEMPLATES_DIALOG_CLOSE:
            if (words && lparam >= 1 && words[0] < TEMPLATES_DIALOGS &&
                GmViewDialogGetFrame(view, DLG_TEMPLATES_CODE_EQUIP + (u32)words[0]))
                GmViewShowDialog(view, DLG_TEMPLATES_CODE_EQUIP + (u32)words[0], false, 0);
            return true;
        // {template type, target agent}
        case UI_MSG_TEMPLATES_OPEN_LOAD:
            if (words && lparam >= 2 && words[0] < ACCOUNT_TEMPLATE_TYPES && words[1] &&
                GmProcs().missionGetMapKind() != MISSION_MAP_GAME) {
                const u32 dialog = words[0] == ACCOUNT_TEMPLATE_TYPE_SKILL ? DLG_TEMPLATES_LOAD_SKILL
                                                                           : DLG_TEMPLATES_LOAD_EQUIP;
                if (!GmViewDialogGetFrame(view, dialog)) {
                    const TemplatesLoadCreateParam param{(u32)words[0], (u32)words[1]};
                    GmViewShowDialog(view, dialog, true, (uintptr_t)&param);
                }
            }
            return true;
        // {template type, source agent (0: the build follows), the build's words}
        case UI_MSG_TEMPLATES_OPEN_SAVE: {
            TemplatesSaveCreateParam param;
            if (TemplatesSaveParamFromWords(words, (u32)lparam, &param)) {
                const u32 dialog = param.type == ACCOUNT_TEMPLATE_TYPE_SKILL ? DLG_TEMPLATES_SAVE_SKILL
                                                                             : DLG_TEMPLATES_SAVE_EQUIP;
                if (!GmViewDialogGetFrame(view, dialog))
                    GmViewShowDialog(view, dialog, true, (uintptr_t)&param);
            }
            return true;
        }
        // {the page first shown: a template type, or ACCOUNT_TEMPLATE_TYPES for skills}
        case UI_MSG_TEMPLATES_OPEN_MANAGE:
            if (words && lparam >= 1 && words[0] <= ACCOUNT_TEMPLATE_TYPES &&
                !GmViewDialogGetFrame(view, DLG_TEMPLATES_MANAGE)) {
                const TemplatesManageCreateParam param{(u32)words[0]};
                GmViewShowDialog(view, DLG_TEMPLATES_MANAGE, true, (uintptr_t)&param);
            }
            return true;
        // A capture offer: {boss count, bosses, skill count, skills}, the lists of the server's
        // words; the dialog checks the counts itself.
        case UI_MSG_INT_LISTS:
            if (words && lparam >= 4) {
                const GmSkCaptureCreate offer{(u32)words[0], reinterpret_cast<const u32*>(words[1]), (u32)words[2],
                                              reinterpret_cast<const u32*>(words[3])};
                GmViewShowDialog(view, DLG_SKILL_CAPTURE, true, (uintptr_t)&offer);
            }
            return true;
        // A skill gained from a partner: {skill, the partner, owned before (1 or 0)}.
        case UI_MSG_SKILL_BIT:
            if (words && lparam >= 3) {
                GmViewCloseDialogs(view);
                const GmSkPlaceCreate place{(u32)words[0], 0, (u32)words[2]};
                GmViewShowDialog(view, DLG_SKILL_PLACE, true, (uintptr_t)&place);
                GmViewStateGet().interactPartner = (u32)words[1];
            }
            return true;
        // The server opens a tome: {tome item, its profession, elite}. The dialog starts afresh,
        // titled with the tome's description; an item the client does not know opens nothing.
        case UI_MSG_ITEM_NOTICE_153:
            if (words && lparam >= 3 && GmProcs().itemValidate((u32)words[0])) {
                const GmSkTomeCreate tome{(u32)words[0], (u32)words[1], (u32)words[2]};
                const FrameId dialog = GmViewShowDialog(view, DLG_SKILL_TOME, true, (uintptr_t)&tome);
                const char16_t* title = GmProcs().itemGetDescription(tome.tomeItem);
                if (dialog && title)
                    FrameSetTitle(dialog, title);
            }
            return true;
        default:
            return false;
    }
}

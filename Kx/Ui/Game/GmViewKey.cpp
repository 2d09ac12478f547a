// The game view's key actions: which control actions the view takes, the order in which a
// pressed one is offered to the developer keys, the fly camera, the start menu and the movement
// input before the view's own table, the release handling, and the full-screen world map that
// key action 140 opens and closes.
#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmInt.h"
#include "Kx/Ui/Game/GmStartMenuBase.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// The keys are registered to arrive with any modifiers, because OnAction itself reads the modifier
// bits to reverse a direction or start a whisper.
constexpr u32 KEY_FLAGS = HOTKEY_FLAG_ANY_MODIFIERS;
constexpr u32 DEV_KEY_FLAGS = HOTKEY_FLAG_PRIORITY | HOTKEY_FLAG_CTRL | HOTKEY_FLAG_SHIFT;
// While the quick toggle is held, the key is registered with these flags instead of DEV_KEY_FLAGS.
// Adding and removing must name the same set, so the two swap as a pair.
constexpr u32 DEV_KEY_RELEASE_FLAGS = HOTKEY_FLAG_PRIORITY | HOTKEY_FLAG_ANY_MODIFIERS;
// 6 is 4 + 2, the same two bits that MOD_REVERSE and MOD_WHISPER name. GmViewOnDevKey compares for
// equality, so a further modifier makes it refuse the key.
constexpr u32 DEV_MODIFIERS = 6;
constexpr u32 DEV_CHILD_SOUND = 16, DEV_CHILD_TEXT = 17;
constexpr u32 DEV_SOUND_DIALOG_STYLE = UI_CTL_DLG_CLOSE | UI_CTL_DLG_TITLE;
constexpr u32 MOD_REVERSE = 0x4, MOD_WHISPER = 0x2;
constexpr u32 MAP_GAME = 1;
constexpr u32 MAP_KIND_NO_BAGS = 5;
constexpr u32 STATUS_DEAD = 0x10;
constexpr u32 PREF_FLAG_NAMES_A = 89, PREF_FLAG_NAMES_B = 90, PREF_FLAG_CONCISE = 50;
constexpr u32 CODE_WORLD_MAP = 133, CODE_OBSERVE_CONFIRM = 87;
constexpr u32 STYLE_OBSERVE_CONFIRM = 0x254000, TEXT_OBSERVE_CONFIRM = 830;
constexpr u32 STYLE_WORLD_MAP = 0xA0;
// The map's state is kept in its frame's user data. It starts as OPENING, GmViewWorldMapOpened
// makes it OPEN, and CLOSING lasts until the fade out destroys the frame or the map is opened
// again.
constexpr u32 WORLD_MAP_OPENING = 0, WORLD_MAP_CLOSING = 1, WORLD_MAP_OPEN = 2;
constexpr f32 WORLD_MAP_FADE_SECONDS = 0.3f;
constexpr u32 TIMER_WORLD_MAP = 1;
constexpr u32 MSG_WORLD_MAP_SHOW = 70;
// Message numbers belong to the receiving child, so 70 is the weapon bar's set message here, the
// chat's show message below and the world map's show message above.
constexpr u32 MSG_WEAPON_SET = 70, MSG_WEAPON_CYCLE = 71;
constexpr u32 MSG_CHAT_OPEN = 74, MSG_CHAT_FOCUS = 71, MSG_CHAT_STATE = 72, MSG_CHAT_CLOSE = 73, MSG_CHAT_SHOW = 70,
              MSG_CHAT_WHISPER = 75;
constexpr u32 MSG_BAG_SHOW = 72;
constexpr u32 HERO_SKILL_KEYS_A = 229, HERO_SKILL_KEYS_B = 262;
// The examine command with an agent id fits the chat's line.
constexpr u32 EXAMINE_LINE_CHARS = 50;
constexpr u32 MSG_COMPASS_FLAG = 74, MSG_COMPASS_CANCEL_ALL = 75;
// The dialogs the keys toggle.
constexpr u32 DLG_ATTRIBUTES = 8, DLG_DECK_BUILDER = 10, DLG_FRIENDS = 13, DLG_GUILD = 14, DLG_HELP_GUIDE = 16,
              DLG_INV_AGGREGATE = 19, DLG_MAP_WINDOW = 23, DLG_OBSERVE_SELECT = 26, DLG_PARTY_SEARCH = 29,
              DLG_QUEST = 39, DLG_SCORE_CHART = 41, DLG_PVP_ITEM_CREATE = 38;

// The key actions a player's view takes, and those every view takes, as ranges.
struct KeyRange {
    // Both ends are inclusive, so a single key is written with first equal to last.
    u32 first, last;
};
// The run 229 to 253 is 24 hero skill keys plus 253, which opens a dialog of its own. 262 to 293
// holds the other 32 hero skill keys.
constexpr KeyRange PLAYER_KEYS[] = {{129, 132}, {134, 134}, {138, 139}, {142, 143}, {164, 171}, {175, 175},
                                    {178, 181}, {184, 184}, {194, 194}, {202, 205}, {229, 253}, {262, 293},
                                    {301, 301}};
constexpr KeyRange ALL_KEYS[] = {{128, 128}, {133, 133}, {136, 137}, {140, 140}, {144, 144}, {147, 161},
                                 {176, 176}, {182, 182}, {185, 186}, {188, 191}, {194, 201}, {206, 228},
                                 {254, 261}, {294, 297}, {300, 300}, {302, 306}};
// The developer keys (physical key codes, with Ctrl and Shift) a game master's view takes.
enum : u32 {
    // These codes all lie below 128, where the key actions begin, so both kinds can arrive in the
    // same key field without being confused.
    DEV_FULL_DETAIL = 34,
    DEV_SOUND_DIALOG = 36,
    DEV_TEXT_WINDOW = 37,
    DEV_WRITE = 41,
    DEV_SAVE_AGENT_LOG = 65,
    DEV_QUICK_TOGGLE = 68,
    DEV_NOTHING = 69,
    DEV_FLY = 70,
    DEV_CAPTURE = 76,
    DEV_MOVE_TO_MOUSE = 84,
    DEV_HOTKEY = 90,
};
constexpr u32 DEV_KEYS[] = {DEV_FULL_DETAIL, DEV_SOUND_DIALOG, DEV_TEXT_WINDOW, DEV_WRITE, DEV_SAVE_AGENT_LOG, DEV_QUICK_TOGGLE, DEV_NOTHING, DEV_FLY, DEV_CAPTURE, DEV_MOVE_TO_MOUSE, DEV_HOTKEY};

GmWorld& World() {
    return GmWorldGet();
}

bool GameMap() {
    return World().MapKind() == MAP_GAME;
}

// The mask depends on the kind of map. It serves both the target keys and the name display of
// GmViewApplyNameMasks, so a change here alters both.
u32 FoeMask() {
    return GameMap() ? 0x2008 : 0x2000001;
}

// These are the masks GmViewApplyNameMasks uses for GM_VIEW_FLAG_NAMES_A without the bits 0x600,
// which belong to ITEM_MASK: 0x6A0 there becomes 0xA0 here.
u32 AllyMask() {
    if (!GameMap())
        return 0xA0;
    return (GmViewStateGet().observer ? 0x8000093u : 0xA000093u) & ~0x600u;
}

constexpr u32 ITEM_MASK = 0x1000600;

// The name displays held: the flag shows names while its preference is off, hides them while
// it is on.
void HoldNames(u32 flag, u32 pref, bool held) {
    GmViewState& s = GmViewStateGet();
    // A release goes back to the preference as it stands now rather than to a saved value. With
    // the preference on, the press clears the flag and the release sets it again.
    const bool on = held ? !PrefGetFlag(pref) : PrefGetFlag(pref) != 0;
    s.flags = on ? s.flags | flag : s.flags & ~flag;
    GmViewApplyNameMasks();
}

// If the view has no such child at the moment, the message is dropped and the key does nothing.
void SendChild(FrameId view, u32 code, u32 msg, uintptr_t wparam) {
    if (const FrameId child = FrameGetChild(view, code))
        FrameSendMessage(child, msg, wparam, 0);
}

// A player is named by player id and any other member by agent id, so the flag decides which
// message is sent. The two words live on the stack and are gone once this function returns.
void SelectPartyMember(bool player, u32 id) {
    const uintptr_t select[2] = {UiMsgGameSelect::FLAG_NO_INTERACT, id};
    FrameBroadcast(player ? UI_MSG_GAME_SELECT_PLAYER : UI_MSG_GAME_SELECT, (uintptr_t)select, 2);
}

}  // namespace

// An empty slot leaves the present target alone. The two locals are read only after PartyMember
// has returned true.
void GmViewTargetPartySlot(u32 slot) {
    bool player;
    u32 id;
    if (World().PartyMember(slot, &player, &id))
        SelectPartyMember(player, id);
}

// The own party's members from the current target's, wrapping round; members without a valid
// agent are passed over unless the controlled character is dead.
void GmViewCyclePartyTarget(bool forward) {
    GmWorld& w = World();
    const u32 controlled = w.ControlledAgent();
    const bool dead = controlled && (w.AgentStatus(controlled) & STATUS_DEAD);
    // While the controlled character is dead, the walk starts from the agent the camera reports
    // instead of the manual target.
    const u32 current = dead ? GmCamGetAgent() : w.ManualTarget();
    struct Member {
        bool player;
        u32 id, agent;
    };
    Member members[64];
    u32 count = 0, at = 0;
    // Slots are read in order until PartyMember reports none, at most 64 to fit the array.
    for (bool player; count < 64 && w.PartyMember(count, &player, &members[count].id); ++count) {
        Member& m = members[count];
        m.player = player;
        m.agent = player ? w.PlayerAgent(m.id) : m.id;
        // Agent 0 never matches, so a member without an agent is not taken for the current one
        // when there is no target. If nobody matches, the start stays at slot 0.
        if (m.agent && m.agent == current)
            at = count;
    }
    if (!count)
        return;
    for (u32 step = 1; step <= count; ++step) {
        // With four members and the start at slot 1, forward tries 2, 3, 0, 1 and backward tries
        // 0, 3, 2, 1. The start comes last, so it is chosen again when no other member will do.
        const u32 i = forward ? (at + step) % count : (at + count - step % count) % count;
        if (dead || w.AgentValid(members[i].agent)) {
            SelectPartyMember(members[i].player, members[i].id);
            return;
        }
    }
}

void GmViewCompassFlagKey(FrameId view, u32 code) {
    // The position in this table is the number sent to the compass: 214 to 217 give 0 to 3, 258 to
    // 261 give 4 to 7, and 175 gives 8. Reordering the entries would change what the keys do.
    static constexpr u32 FLAG_KEYS[] = {214, 215, 216, 217, 258, 259, 260, 261, 175};
    if (code == 219) {
        SendChild(view, GM_VIEW_CONTROL_COMPASS, MSG_COMPASS_CANCEL_ALL, 0);
        return;
    }
    for (u32 i = 0; i < sizeof FLAG_KEYS / sizeof FLAG_KEYS[0]; ++i)
        if (FLAG_KEYS[i] == code) {
            SendChild(view, GM_VIEW_CONTROL_COMPASS, MSG_COMPASS_FLAG, i);
            return;
        }
    // A code outside the table is a caller's mistake, so each new case that leads here needs an
    // entry above.
    ASSERT_SWITCH(code);
}

void GmViewSetChatWhisper(FrameId view, const char16_t* name) {
    SendChild(view, GM_VIEW_CONTROL_CHAT, MSG_CHAT_WHISPER, (uintptr_t)name);
}

void GmViewExamineTarget() {
    GmWorld& w = World();
    const u32 target = w.CurrentTarget();
    // Both a game master and a current target are needed. Otherwise no command is sent.
    if (!w.GameMaster() || !target)
        return;
    char16_t line[EXAMINE_LINE_CHARS];
    const std::string text = "/.examine " + std::to_string(target);
    u32 n = 0;
    // The loop stops one short of the array to leave room for the terminator. The command has 10
    // characters and a 32-bit id at most 10 digits, so nothing is cut off. Widening each char is
    // enough because the text is plain ASCII.
    for (; n + 1 < EXAMINE_LINE_CHARS && n < text.size(); ++n)
        line[n] = (char16_t)text[n];
    line[n] = 0;
    w.SendChatCommand(line);
}

namespace {

// The template keys 209 to 213 (the template dialogs 2 to 6: loading and saving equipment and
// skills, managing): a shown dialog is closed, else its window is asked for; the equipment's
// need the controlled character's flag 0x800.
void TemplateKey(u32 dialog) {
    const bool equip = dialog == TEMPLATES_DIALOG_LOAD_EQUIP || dialog == TEMPLATES_DIALOG_SAVE_EQUIP;
    // The check comes before the query, so without the flag an equipment key neither opens nor
    // closes its dialog.
    if (equip && !GmProcs().charIsControlledFlag800())
        return;
    // Whoever answers the broadcast writes through this pointer. It starts at 0 so that no answer
    // counts as not shown.
    u32 shown = 0;
    FrameBroadcastWords(UI_MSG_TEMPLATES_DIALOG_IS_SHOWN, {dialog, (uintptr_t)&shown});
    if (shown) {
        FrameBroadcastWords(UI_MSG_TEMPLATES_DIALOG_CLOSE, {dialog});
        return;
    }
    const uintptr_t type = equip ? ACCOUNT_TEMPLATE_TYPE_EQUIP : ACCOUNT_TEMPLATE_TYPE_SKILL;
    const uintptr_t agent = World().ControlledAgent();
    switch (dialog) {
        case TEMPLATES_DIALOG_LOAD_EQUIP:
        case TEMPLATES_DIALOG_LOAD_SKILL: FrameBroadcastWords(UI_MSG_TEMPLATES_OPEN_LOAD, {type, agent}); break;
        // Managing passes ACCOUNT_TEMPLATE_TYPES and no agent, while loading and saving pass one
        // type and the controlled agent.
        case TEMPLATES_DIALOG_MANAGE: FrameBroadcastWords(UI_MSG_TEMPLATES_OPEN_MANAGE, {ACCOUNT_TEMPLATE_TYPES}); break;
        // The two save dialogs end up here, and the type computed above tells them apart.
        default: FrameBroadcastWords(UI_MSG_TEMPLATES_OPEN_SAVE, {type, agent}); break;
    }
}

// Key action 300: the next foe after a manual foe, else the automatic foe, else the nearest.
void TargetFoe() {
    GmWorld& w = World();
    const u32 mask = FoeMask();
    const u32 manual = w.ManualTarget(), automatic = w.AutoTarget();
    // A target may be something other than a foe, so it is looked up in a fresh query with the
    // same mask that the target calls below use.
    auto isFoe = [&](u32 agent) {
        TArray<u32> foes;
        w.QueryAgents(mask, &foes);
        for (u32 f : foes)
            if (f == agent)
                return true;
        return false;
    };
    if (manual && isFoe(manual))
        w.TargetNext(mask);
    else if (automatic && isFoe(automatic))
        w.SelectManual(automatic);
    else
        w.TargetNearest(mask);
}

// The view's table of key actions.
void OnAction(FrameId view, const FrameKeyMsg& key) {
    GmWorld& w = World();
    GmViewState& s = GmViewStateGet();
    const u32 code = key.key;
    const bool reverse = key.modifiers & MOD_REVERSE;
    // The heroes' skill keys: heroes 0 to 2 on 229 to 252, 3 to 6 on 262 to 293, eight each.
    if (code >= HERO_SKILL_KEYS_A && code < HERO_SKILL_KEYS_A + 3 * SKILL_BAR_SLOTS) {
        // Key 238 is 9 past the start, which gives hero 1 and slot 1, both counted from 0.
        GmViewHeroSkillKey((code - HERO_SKILL_KEYS_A) / SKILL_BAR_SLOTS, (code - HERO_SKILL_KEYS_A) % SKILL_BAR_SLOTS);
        return;
    }
    if (code >= HERO_SKILL_KEYS_B && code < HERO_SKILL_KEYS_B + 4 * SKILL_BAR_SLOTS) {
        // The second block continues at hero 3: key 270 is 8 past its start, which gives hero 4,
        // slot 0.
        GmViewHeroSkillKey(3 + (code - HERO_SKILL_KEYS_B) / SKILL_BAR_SLOTS, (code - HERO_SKILL_KEYS_B) % SKILL_BAR_SLOTS);
        return;
    }
    switch (code) {
        case 128: GmViewSelectAgent(view, w.ManualTarget() ? w.ManualTarget() : w.AutoTarget(), true, 0); break;
        case 129: case 130: case 131: case 132:
            SendChild(view, GM_VIEW_CONTROL_WEAPON_BAR, MSG_WEAPON_SET, code - 129);
            break;
        case 133: GmViewCloseAllDialogs(view); break;
        case 134: SendChild(view, GM_VIEW_CONTROL_WEAPON_BAR, MSG_WEAPON_CYCLE, reverse ? 0 : 1); break;
        case 136: {
            const FrameId chat = FrameGetChild(view, GM_VIEW_CONTROL_CHAT);
            if (!chat)
                break;
            // With the whisper modifier, a whisper to the player whose character is the target.
            const u32 target = w.CurrentTarget();
            // Player 0 stands for no player. Without the modifier, a valid target or a name, the
            // key falls through to opening the chat as usual.
            const u32 player = (key.modifiers & MOD_WHISPER) && w.AgentValid(target) ? w.AgentPlayer(target) : 0;
            if (const char16_t* name = player ? w.PlayerName(player) : nullptr; name && *name) {
                GmViewSetChatWhisper(view, name);
                break;
            }
            FrameSendMessage(chat, MSG_CHAT_OPEN, 0, 0);
            FrameSendMessage(chat, MSG_CHAT_FOCUS, 0, 0);
            break;
        }
        // Only the press is handled here. GmViewOnKeyActionUp undoes it, as it does for 144, 148,
        // 176, 208 and 304, so a new held key needs a case in both functions.
        case 137: HoldNames(GM_VIEW_FLAG_NAMES_A, PREF_FLAG_NAMES_A, true); break;
        case 138: GmViewToggleDialog(view, DLG_ATTRIBUTES, 0); break;
        case 139: GmViewToggleDialog(view, DLG_INVENTORY, 0); break;
        // GmViewOnKeyAction takes 140 for the world map before it calls this table.
        case 140: break;
        case 142: GmViewToggleDialog(view, DLG_QUEST, 0); break;
        case 143: GmViewToggleDialog(view, DLG_DECK_BUILDER, 0); break;
        case 144: GmCamSetLookBehind(true); break;
        case 147: w.TargetNearest(FoeMask()); break;
        case 148: HoldNames(GM_VIEW_FLAG_NAMES_B, PREF_FLAG_NAMES_B, true); break;
        case 149: reverse ? w.TargetPrevious(FoeMask()) : w.TargetNext(FoeMask()); break;
        case 150: case 151: case 152: case 153: case 154: case 155: case 156: case 157:
            GmViewTargetPartySlot(code - 150);
            break;
        // This key is the mirror of 149: the reverse modifier turns it into the next foe.
        case 158: reverse ? w.TargetNext(FoeMask()) : w.TargetPrevious(FoeMask()); break;
        case 159: {
            bool player;
            u32 id;
            if (w.PartyMember(0, &player, &id))
                SelectPartyMember(false, player ? w.PlayerAgent(id) : id);
            break;
        }
        case 160:
            if (w.AgentValid(w.ControlledAgent()))
                w.SelectManual(w.ControlledAgent());
            break;
        case 161: {
            const FrameId chat = FrameGetChild(view, GM_VIEW_CONTROL_CHAT);
            if (chat)
                FrameSendMessage(chat, FrameSendMessage(chat, MSG_CHAT_STATE, 0, 0) ? MSG_CHAT_CLOSE : MSG_CHAT_SHOW, 0, 0);
            break;
        }
        case 164: case 165: case 166: case 167: case 168: case 169: case 170: case 171:
            GmProcs().skillUseHotkey(w.ControlledAgent(), code - 164);
            break;
        case 175: {
            const u32 controlled = w.ControlledAgent();
            // A dead character has no action cancelled, but the stop, the walk suspension and the
            // compass message follow in every case.
            if (controlled && !(w.AgentStatus(controlled) & STATUS_DEAD))
                w.CancelAction();
            w.Stop();
            GmWalkSuspend();
            GmViewCompassFlagKey(view, code);
            break;
        }
        case 176: GmCamSetFreeLook(true); break;
        case 178: case 179: case 180: case 181: {
            const u32 map = w.MapId();
            // The keys do nothing when the inventory is already open or the map is of the kind
            // without bags. The map id is checked against MISSION_MAPS before it indexes the
            // table.
            if (GmViewDialogGetFrame(view, DLG_INVENTORY) || (map < MISSION_MAPS && ConstMissionGet(map)[0] == MAP_KIND_NO_BAGS))
                break;
            if (const FrameId inventory = GmViewShowDialog(view, DLG_INVENTORY, true, 0))
                FrameSendMessage(inventory, MSG_BAG_SHOW, code - 178, 0);
            break;
        }
        case 182: GmViewToggleDialog(view, DLG_MAP_WINDOW, 0); break;
        case 184: GmViewToggleDialog(view, DLG_INV_AGGREGATE, 0); break;
        case 185: GmViewToggleDialog(view, DLG_FRIENDS, 0); break;
        case 186: GmViewToggleDialog(view, DLG_GUILD, 0); break;
        case 188: w.TargetNearest(AllyMask()); break;
        case 189: GmViewToggleDialog(view, DLG_SCORE_CHART, 0); break;
        case 190:
            // A reply to the last whisper's sender.
            if (const FrameId chat = FrameGetChild(view, GM_VIEW_CONTROL_CHAT)) {
                FrameSendMessage(chat, MSG_CHAT_OPEN, 0, 0);
                // The chat is already open at this point, so without a last whisper the key still
                // leaves an ordinary chat line.
                if (const char16_t* name = w.LastWhisperName(); name && *name)
                    GmViewSetChatWhisper(view, name);
            }
            break;
        case 191:
            if (GameMap())
                GmViewTogglePartyPanel(view);
            else
                GmViewToggleDialog(view, DLG_PARTY_SEARCH, 0);
            break;
        case 194:
            // An observer is asked to confirm, while a player's view toggles the selection dialog.
            if (s.observer)
                GmViewOpenObserverConfirm(view);
            else
                GmViewToggleDialog(view, DLG_OBSERVE_SELECT, 0);
            break;
        case 195: w.TargetNearest(ITEM_MASK); break;
        case 196: reverse ? w.TargetPrevious(ITEM_MASK) : w.TargetNext(ITEM_MASK); break;
        case 197: reverse ? w.TargetNext(ITEM_MASK) : w.TargetPrevious(ITEM_MASK); break;
        // Continues the slots of 150 to 157: 198 is slot 8 and 201 is slot 11.
        case 198: case 199: case 200: case 201: GmViewTargetPartySlot(code - 198 + 8); break;
        case 202: GmViewCyclePartyTarget(!reverse); break;
        case 203: GmViewCyclePartyTarget(reverse); break;
        case 204: GmViewSelectAgent(view, w.ManualTarget() ? w.ManualTarget() : w.AutoTarget(), false, UiMsgGameSelect::FLAG_DUE_TO_CLICK); break;
        case 205: w.DropBundle(); break;
        case 206: GmCamZoom(1); break;
        case 207: GmCamZoom(-1); break;
        case 208: s.flags |= GM_VIEW_FLAG_SUPPRESS_ACTIONS; break;
        case 209: case 210: case 211: case 212: case 213: TemplateKey(code - 209 + TEMPLATES_DIALOG_LOAD_EQUIP); break;
        case 218:
            if (!GameMap() && GmProcs().charIsControlledFlag800())
                GmViewToggleDialog(view, DLG_PVP_ITEM_CREATE, 0);
            break;
        case 214: case 215: case 216: case 217: case 219: case 258: case 259: case 260: case 261:
            GmViewCompassFlagKey(view, code);
            break;
        case 220: case 221: case 222: GmViewHeroPanelKey(code - 220); break;
        // Carries on from 220 to 222, so 294 to 297 reach heroes 3 to 6.
        case 294: case 295: case 296: case 297: GmViewHeroPanelKey(3 + code - 294); break;
        // The pet panel keys are numbered from -1: 223 passes -1, 224 to 226 pass 0 to 2, and 254
        // to 257 pass 3 to 6.
        case 223: GmViewPetPanelKey(-1); break;
        case 224: case 225: case 226: GmViewPetPanelKey((i32)(code - 224)); break;
        case 254: case 255: case 256: case 257: GmViewPetPanelKey((i32)(3 + code - 254)); break;
        case 227: w.SelectManual(0); break;
        case 228: GmViewToggleDialog(view, DLG_HELP_GUIDE, 0); break;
        case 253: GmViewToggleDialog(view, DLG_PARTY_MINIONS, 0); break;
        case 300: TargetFoe(); break;
        case 301: {
            const u32 manual = w.ManualTarget();
            const u32 target = manual ? manual : w.AutoTarget();
            // An automatic target is made the manual one first, so that the selection and the
            // agent given to the camera agree.
            if (!manual && target)
                w.SelectManual(target);
            GmCamSetLookAtAgent(target);
            break;
        }
        case 302:
            // With a manual target the press only clears it. It takes another press to close the
            // dialogs.
            if (w.ManualTarget())
                w.TargetClear();
            else
                GmViewCloseAllDialogs(view);
            break;
        case 303:
            if (const FrameId bar = FrameGetChild(view, GM_VIEW_CONTROL_START_MENU_BAR))
                FrameSendMessage(bar, START_MENU_MSG_TOGGLE, 0, 0);
            break;
        case 304:
            HoldNames(GM_VIEW_FLAG_NAMES_A, PREF_FLAG_NAMES_A, true);
            HoldNames(GM_VIEW_FLAG_NAMES_B, PREF_FLAG_NAMES_B, true);
            break;
        case 305: w.TargetNext(FoeMask()); break;
        case 306: w.TargetPrevious(FoeMask()); break;
        default: break;
    }
}

// Turns the view's subscription to the whole range of skill log broadcasts on or off.
// GM_VIEW_FLAG_DEV_CAPTURE holds which of the two applies.
void SetCapture(FrameId view, bool on) {
    for (u32 msg = GM_VIEW_SKILL_LOG_FIRST; msg <= GM_VIEW_SKILL_LOG_LAST; ++msg)
        on ? FrameRegisterBroadcast(view, msg) : FrameUnregisterBroadcast(view, msg);
}

// Only the fade out carries FRAME_FADE_DESTROY, so closing needs no separate destroy call, while a
// fade in leaves the frame alive.
void FadeWorldMap(FrameId map, bool in) {
    FrameFadeOpacity(map, in ? 0.f : 1.f, in ? 1.f : 0.f, WORLD_MAP_FADE_SECONDS, in ? 0u : (u32)FRAME_FADE_DESTROY);
}

// The developer sound dialog (child 16) or text window (child 17): closed when open, else opened.
void ToggleDevDialog(FrameId view, bool sound) {
    const u32 child = sound ? DEV_CHILD_SOUND : DEV_CHILD_TEXT;
    if (const FrameId open = FrameGetChild(view, child)) {
        FrameDestroy(open);
        return;
    }
    const FrameProc proc = sound ? GmProcs().devSoundProc : GmProcs().devTextProc;
    // Either window procedure may be unset, and then the key opens nothing.
    if (!proc)
        return;
    const FrameId dlg = FrameCreate(view, FRAME_STYLE_POPUP, child, proc, 0, sound ? nullptr : u"DevText");
    if (sound)
        FrameAddClass(dlg, UiCtlDlgProc, DEV_SOUND_DIALOG_STYLE);
    else
        FrameSetForm(view, u"GmView-Dialog");
}

}  // namespace

void GmViewRegisterDevKeys(FrameId view) {
    // Callers must check for a game master first, as GmViewRegisterKeyActions does.
    ASSERTMSG(World().GameMaster(), "MissionCliIsGameMaster()");
    for (u32 key : DEV_KEYS)
        FrameAddHotkey(view, key, DEV_KEY_FLAGS);
}

// The developer keys: handled only with Ctrl and Shift held and nothing else.
bool GmViewOnDevKey(FrameId view, u32 code, u32 modifiers) {
    // Returning false hands the key back to GmViewOnKeyAction, which offers it to the next taker.
    if (modifiers != DEV_MODIFIERS)
        return false;
    ASSERTMSG(World().GameMaster(), "MissionCliIsGameMaster()");
    GmViewState& s = GmViewStateGet();
    switch (code) {
        case DEV_WRITE: World().SendChatCommand(u"/.write"); return true;
        case DEV_HOTKEY: World().SendChatCommand(u"/.hotkey 1 4"); return true;
        case DEV_NOTHING: return true;
        case DEV_FULL_DETAIL:
            s.fullModelDetail = !s.fullModelDetail;
            World().HoldFullModelDetail(s.fullModelDetail);
            return true;
        case DEV_SAVE_AGENT_LOG: World().SaveAgentViewLog(); return true;
        case DEV_SOUND_DIALOG:
        case DEV_TEXT_WINDOW: ToggleDevDialog(view, code == DEV_SOUND_DIALOG); return true;
        case DEV_QUICK_TOGGLE:
            // Further presses during the hold are swallowed, so the preference is flipped once per
            // hold and the release can flip it back exactly.
            if (s.flags & GM_VIEW_FLAG_QUICK_TOGGLE)
                return true;
            LogMsg(1, "Engaging quick-toggle of concise skill descriptions.");
            PrefSetFlag(PREF_FLAG_CONCISE, !PrefGetFlag(PREF_FLAG_CONCISE));
            s.flags |= GM_VIEW_FLAG_QUICK_TOGGLE;
            // The registration is swapped to any modifiers so that the release is still matched
            // when Ctrl or Shift is let go before the key. GmViewOnKeyActionUp swaps it back.
            FrameRemoveHotkey(view, DEV_QUICK_TOGGLE, DEV_KEY_FLAGS);
            FrameAddHotkey(view, DEV_QUICK_TOGGLE, DEV_KEY_RELEASE_FLAGS);
            return true;
        case DEV_FLY:
            GmCamSetMode(GM_CAM_MODE_FLY, !GmCamGetMode(GM_CAM_MODE_FLY));
            // The set of registered keys depends on the fly mode, so all are dropped and
            // registered again. This must come after the mode change, which
            // GmViewRegisterKeyActions reads.
            FrameClearHotkeys(view);
            GmViewRegisterKeyActions(view);
            return true;
        case DEV_CAPTURE:
            s.flags ^= GM_VIEW_FLAG_DEV_CAPTURE;
            SetCapture(view, s.flags & GM_VIEW_FLAG_DEV_CAPTURE);
            return true;
        case DEV_MOVE_TO_MOUSE: GmWalkRequestScreenPoint(s.mousePos); return true;
        default: return false;
    }
}

void GmViewOpenObserverConfirm(FrameId view) {
    // Removes an earlier confirmation first, so that one child at most uses this code.
    GmViewDestroyChild(view, CODE_OBSERVE_CONFIRM);
    GmViewOpenYesNo(view, CODE_OBSERVE_CONFIRM, STYLE_OBSERVE_CONFIRM, TextEncodeId(TEXT_OBSERVE_CONFIRM));
}

void GmViewApplyNameMasks() {
    const GmViewState& s = GmViewStateGet();
    // The two flags add up. Off the game map, both together give 0x2000001 | 0x6A0 = 0x20006A1,
    // and with neither set the mask is 0.
    u32 mask = 0;
    if (s.flags & GM_VIEW_FLAG_NAMES_B)
        mask |= FoeMask();
    if (s.flags & GM_VIEW_FLAG_NAMES_A)
        mask |= !GameMap() ? 0x6A0u : (s.observer ? 0x8000693u : 0xA000693u);
    World().SetNameMask(mask);
}

// This only adds hotkeys, so a view that already has them must be cleared first, as the fly key
// does. An observer's view gets neither the player keys nor the movement keys.
void GmViewRegisterKeyActions(FrameId view) {
    const GmViewState& s = GmViewStateGet();
    if (!s.observer) {
        for (const KeyRange& r : PLAYER_KEYS)
            for (u32 code = r.first; code <= r.last; ++code)
                FrameAddHotkey(view, code, KEY_FLAGS);
        GmWalkRegisterKeys(view);
    }
    for (const KeyRange& r : ALL_KEYS)
        for (u32 code = r.first; code <= r.last; ++code)
            FrameAddHotkey(view, code, KEY_FLAGS);
    if (World().GameMaster())
        GmViewRegisterDevKeys(view);
    if (GmCamGetMode(GM_CAM_MODE_FLY))
        GmCamFlyRegisterKeys(view);
}

void GmViewOnKeyAction(FrameId view, const FrameKeyMsg& key) {
    const GmViewState& s = GmViewStateGet();
    if (World().GameMaster() && GmViewOnDevKey(view, key.key, key.modifiers))
        return;
    // A key the fly camera does not handle goes on down the chain. Both it and the developer keys
    // come before the cinematic check, so they still work while one runs.
    if (GmCamGetMode(GM_CAM_MODE_FLY)) {
        u32 handled = 0;
        GmCamFlyKeyDown(key.key, &handled);
        if (handled)
            return;
    }
    if (GmViewCinematicRuns())
        return;
    if (!StartMenuKeyPasses(key.key))
        return;
    // This has to come before the check for an open map, or the key that opened the map could not
    // close it.
    if (key.key == 140) {
        GmViewToggleWorldMap(view);
        return;
    }
    // An open map swallows the remaining keys. While it is still fading in or out, they go through
    // as usual.
    if (GmViewIsWorldMapOpen(view))
        return;
    if (!s.observer && !GmCamGetMode(GM_CAM_MODE_FLY)) {
        u32 handled = 0;
        GmWalkOnActionDown(key.key, &handled);
        if (handled) {
            // A key taken by the movement input also closes the view's dialogs and never reaches
            // the table.
            GmViewCloseDialogs(view);
            return;
        }
    }
    OnAction(view, key);
}

void GmViewOnKeyActionUp(FrameId view, const FrameKeyMsg& key) {
    GmViewState& s = GmViewStateGet();
    // The modifiers are not looked at, since they may already be up. The flag shows that a toggle
    // is under way, so an ordinary release of this key changes nothing.
    if (key.key == DEV_QUICK_TOGGLE && (s.flags & GM_VIEW_FLAG_QUICK_TOGGLE) && World().GameMaster()) {
        PrefSetFlag(PREF_FLAG_CONCISE, !PrefGetFlag(PREF_FLAG_CONCISE));
        LogMsg(1, "Disengaging quick-toggle of concise skill descriptions.");
        s.flags &= ~GM_VIEW_FLAG_QUICK_TOGGLE;
        FrameRemoveHotkey(view, DEV_QUICK_TOGGLE, DEV_KEY_RELEASE_FLAGS);
        FrameAddHotkey(view, DEV_QUICK_TOGGLE, DEV_KEY_FLAGS);
    }
    // Unlike the press, a release passes no cinematic, menu or map check. A state held when one of
    // those began would otherwise stay on after the key is up.
    switch (key.key) {
        case 137: HoldNames(GM_VIEW_FLAG_NAMES_A, PREF_FLAG_NAMES_A, false); break;
        case 148: HoldNames(GM_VIEW_FLAG_NAMES_B, PREF_FLAG_NAMES_B, false); break;
        case 144: GmCamSetLookBehind(false); break;
        case 176: GmCamSetFreeLook(false); break;
        case 208: s.flags &= ~GM_VIEW_FLAG_SUPPRESS_ACTIONS; break;
        case 304:
            HoldNames(GM_VIEW_FLAG_NAMES_A, PREF_FLAG_NAMES_A, false);
            HoldNames(GM_VIEW_FLAG_NAMES_B, PREF_FLAG_NAMES_B, false);
            break;
        default: break;
    }
    u32 handled = 0;
    // The fly camera hears of the release whatever the present mode, and the movement input hears
    // of it even if the camera handled it, so a key pressed before a mode change is still let go.
    GmCamFlyKeyUp(key.key, &handled);
    if (!s.observer)
        GmWalkOnActionUp(key.key, &handled);
}

// ---- The world-map view ------------------------------------------------------------------------

bool GmViewIsWorldMapOpen(FrameId view) {
    const FrameId map = FrameGetChild(view, CODE_WORLD_MAP);
    return map && FrameGetUserData(map) == WORLD_MAP_OPEN;
}

void GmViewShowWorldMap(FrameId view, bool open) {
    GmViewState& s = GmViewStateGet();
    FrameId map = FrameGetChild(view, CODE_WORLD_MAP);
    if (open) {
        // A map that is opening or open is left alone. One that is fading out is reused and turned
        // back to opening.
        if (map && FrameGetUserData(map) != WORLD_MAP_CLOSING)
            return;
        if (!map) {
            const FrameProc proc = GmProcs().worldMapProc;
            if (!proc)
                return;
            const u32 last = World().LastMapId();
            // The last map's table entry is passed to the map's procedure, or 0 when the id lies
            // outside the table.
            map = FrameCreate(view, STYLE_WORLD_MAP, CODE_WORLD_MAP, proc, last < MISSION_MAPS ? ConstMissionGet(last)[1] : 0,
                              nullptr);
            // The new frame starts invisible, so it does not flash at full opacity before the fade
            // begins.
            FrameSetOpacity(map, 0);
        }
        FrameSetUserData(map, WORLD_MAP_OPENING);
        FadeWorldMap(map, true);
        // A timer left from an earlier opening is removed first. The new one lasts as long as the
        // fade.
        FrameKillTimer(view, TIMER_WORLD_MAP);
        FrameSetTimer(view, TIMER_WORLD_MAP, WORLD_MAP_FADE_SECONDS);
        FrameSendMessage(map, MSG_WORLD_MAP_SHOW, 1, 0);
        return;
    }
    if (!map)
        return;
    switch (FrameGetUserData(map)) {
        // The rest of the view has not been hidden yet at this stage, so stopping the timer is
        // enough.
        case WORLD_MAP_OPENING: FrameKillTimer(view, TIMER_WORLD_MAP); break;
        case WORLD_MAP_OPEN:
            // Undoes what GmViewWorldMapOpened did. The view is shown again before the fade, so it
            // is already there behind the fading map.
            s.flags &= ~GM_VIEW_FLAG_WORLD_MAP_OPEN;
            GmViewShowAll(view, GM_VIEW_SHOW_WORLD_MAP, true);
            break;
        default: break;
    }
    FrameSendMessage(map, MSG_WORLD_MAP_SHOW, 0, 0);
    FrameSetUserData(map, WORLD_MAP_CLOSING);
    FadeWorldMap(map, false);
}

void GmViewToggleWorldMap(FrameId view) {
    const FrameId map = FrameGetChild(view, CODE_WORLD_MAP);
    // No map counts as closing, so both cases lead to opening.
    const uintptr_t state = map ? FrameGetUserData(map) : WORLD_MAP_CLOSING;
    switch (state) {
        case WORLD_MAP_CLOSING: GmViewShowWorldMap(view, true); break;
        case WORLD_MAP_OPENING:
        case WORLD_MAP_OPEN: GmViewShowWorldMap(view, false); break;
        default: ASSERT_SWITCH(state); break;
    }
}

void GmViewWorldMapOpened(FrameId view) {
    const FrameId map = FrameGetChild(view, CODE_WORLD_MAP);
    // The map may be gone by now, and then the view must not be hidden, as there would be no map
    // to close to bring it back.
    if (!map)
        return;
    FrameSetUserData(map, WORLD_MAP_OPEN);
    GmViewStateGet().flags |= GM_VIEW_FLAG_WORLD_MAP_OPEN;
    // Hides the rest of the view only once the map is fully open. The reason
    // GM_VIEW_SHOW_WORLD_MAP must match the one used when closing.
    GmViewShowAll(view, GM_VIEW_SHOW_WORLD_MAP, false);
}

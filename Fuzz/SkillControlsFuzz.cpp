// The skill controls under whatever servers and stored preferences hand them: skill images told
// any skill, agent, adrenaline, timer, recharge, key and mark values (messages 70 to 87, float
// bits of any kind), the requirement broadcasts (target status, tags, target changes, weapons
// placed and taken), skill progress bars given any durations, skill cards and skill lists told
// ids near 0, the table's end and 65,536, copies added and removed, selections, agents, window
// kinds, sort and view preferences, group headers pressed and attributes
// changing; between layouts, updates and time passing. Nothing may assert.
//
// Input: operations of a byte each with their values, until the input runs out.
#include <cstring>
#include <map>

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrDevice.h"
#include "Fuzz/FuzzGameUi.h"
#include "Fuzz/FuzzReader.h"
#include "Fuzz/FuzzSkillIds.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Game/Controls/GmCtlSkCard.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/Controls/GmCtlSkList.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Kx/Ui/Game/Controls/GmCtlSkListInt.h"
#include "Kx/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/GrFake.h"

namespace {

// Bounds the time one input can take: the loop stops after 300 operations even when bytes remain.
constexpr u32 MAX_OPS = 300;
// One input byte, taken modulo the array's size, picks the style once, when the image is created.
// Another style added here therefore changes what existing inputs do.
constexpr u32 IMAGE_STYLES[] = {0, GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME,
                                GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME | GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS};
constexpr u32 LISTS = 3;

// Attribute levels by {agent, attribute}. It is static because the callbacks are lambdas without
// captures and can only reach globals. It is cleared at the start of a run, so that an input gives
// the same result whatever ran before it.
std::map<std::pair<u32, u32>, u32> s_levels;

// Agents: the controlled character, a hero, another, none, and ids near the top of the range.
u32 Agent(FuzzReader& r) {
    // Bytes below 200 give 0 to 3, so the same few agents come up again and again. The rest give
    // 0xFFFFFD to 0x1000002, on both sides of the 24-bit limit: 200 gives 0xFFFFFF, and 203 gives
    // 0x1000002.
    const u8 k = r.Get<uint8_t>();
    return k < 200 ? k % 4 : 0xFFFFFD + k % 6;
}

// List skill ids: near 0, near the table's end, near 65,536, or any.
u32 ListSkillId(FuzzReader& r) {
    // Remainders 3 and 4 both go to the default, so about two draws in five use the general id
    // source.
    switch (r.Get<uint8_t>() % 5) {
        case 0: return r.Get<uint8_t>() % 3;
        // Runs from SKILLS - 2 to SKILLS + 1: the last two ids inside the table and the first two
        // past it.
        case 1: return SKILLS - 2 + r.Get<uint8_t>() % 4;
        // Runs from 65534 to 65537, so it crosses the largest value that 16 bits hold.
        case 2: return 65534 + r.Get<uint8_t>() % 4;
        default: return FuzzSkillId(r);
    }
}

// A float of any bits, or a plain value.
float AnyFloat(FuzzReader& r) {
    // An odd byte takes the next four bytes as the float's bits, which lets NaN, infinities and
    // denormals through. The copy by memcpy keeps the reinterpretation well defined.
    if (r.Get<uint8_t>() & 1) {
        const u32 bits = r.Get<uint32_t>();
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
    // A signed byte in quarters: -32 to 31.75, negatives and zero included.
    return 0.25f * (float)(r.Get<int8_t>());
}

// The group frame of a list's n-th group, or 0.
FrameId GroupOf(FrameId list, u32 n) {
    // The groups are not direct children of the list: they are items of the frame list that is the
    // page of its groups view.
    const FrameId groups = CtlViewGetPage(FrameGetChild(list, SKILL_LIST_CHILD_GROUPS));
    FrameId item = 0;
    u32 code = 0;
    CtlFrameListGetItem(groups, CTL_FRAMELIST_FIRST, 0, &item, &code);
    // Each step asks for the item after the last code. The item is zeroed first, so a call that
    // delivers nothing ends the walk, and a list with n groups or fewer gives 0. With n = 0 the
    // first group is returned without a step.
    for (u32 i = 0; item && i < n; ++i) {
        const u32 sibling = code;
        item = 0;
        CtlFrameListGetItem(groups, CTL_FRAMELIST_AFTER, sibling, &item, &code);
    }
    return item;
}

}  // namespace

// Builds one image, one card, one progress bar and three lists under a single root, then lets the
// input drive them with messages, broadcasts, preferences and time. There is no expected result to
// compare: a run fails only through an assert, a crash or a sanitizer report. Everything made here
// is torn down before returning, since the next input runs in the same process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzGameUiScope scope;
    FuzzReader r{data, size};
    s_levels.clear();
    // The device is made and installed before any frame exists, and is destroyed last, so that
    // drawing resources have a device for their whole life.
    const HGrDevice device = GrFake::DeviceCreate();
    GrDeviceSetDefault(device);
    FramePassSetDevice(device);
    {
        // The inner block ends the fake world and the callback table before the frame system is
        // shut down below.
        TestSupport::GmFakeWorld world;
        GmUiProcs procs{};
        // The fixed answers match the small ids from Agent(): 1 is the controlled character, 2 is
        // the agent of hero 5, and any other hero has agent 0.
        procs.charGetControlledAgent = [] { return 1u; };
        procs.charHeroGetAgent = [](u32 hero) { return hero == 5 ? 2u : 0u; };
        // Looks up with find, so that asking about an unknown pair gives 0 without adding an
        // entry.
        procs.charGetAttribLevel = [](u32 agent, u32 attribute) {
            const auto found = s_levels.find({agent, attribute});
            return found == s_levels.end() ? 0u : found->second;
        };
        // Both professions follow from the agent id and stay within 0 to 10: agent 2 gets 2 and 14
        // % 11 = 3, agent 0 gets 0 and 0.
        procs.avGetAgentProfessions = [](u32 agent, u32* primary, u32* secondary) {
            *primary = agent % 11;
            *secondary = (agent * 7) % 11;
        };
        GmSetUiProcs(&procs);
        FrameSetUiSize(1024, 768);
        const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        const FrameId image =
            FrameCreate(root, IMAGE_STYLES[r.Get<uint8_t>() % std::size(IMAGE_STYLES)], 1, GmCtlSkImageProc, 0, nullptr);
        FrameSetRect(image, {10, 10}, {64, 64});
        const FrameId card = FrameCreate(root, 0, 2, GmCtlSkCardProc, 0, nullptr);
        FrameSetRect(card, {100, 10}, {300, 145});
        const FrameId progress = FrameCreate(root, 0, 3, GmCtlSkProgressProc, 0, nullptr);
        FrameSetRect(progress, {420, 10}, {300, 40});
        FrameId lists[LISTS];
        // Only the third list has the style without a card. The lists are 320 wide and 330 apart,
        // so they start side by side inside the 1024 by 768 screen, the last one ending at 990.
        for (u32 i = 0; i < LISTS; ++i) {
            lists[i] = FrameCreate(root, i == 2 ? SKILL_LIST_STYLE_NO_CARD : 0, 10 + i, GmCtlSkListProc, 0, nullptr);
            FrameSetRect(lists[i], {10.0f + 330 * i, 200}, {320, 500});
        }
        for (u32 n = 0; !r.Done() && n < MAX_OPS; ++n) {
            const uint8_t op = r.Get<uint8_t>();
            // Remainder 15 has no case of its own and goes to the default, a layout pass.
            switch (op % 16) {
                case 0: {  // an image message with plain values
                    const u32 msg = GM_CTL_SKILL_IMAGE_MSG_SET_AGENT + r.Get<uint8_t>() % 16;
                    // Both arrays are drawn whichever message was picked. Braced lists evaluate
                    // from left to right, so the bytes map to the values in a fixed order.
                    const u32 pair[2] = {r.Get<uint32_t>(), r.Get<uint32_t>()};
                    const float seconds[2] = {AnyFloat(r), AnyFloat(r)};
                    // The word has to suit the message. Some messages take an address, and a
                    // random number there would crash through this function's own doing. The three
                    // messages that take seconds also get a null address one time in eight; the
                    // adrenaline pair is always a real address.
                    uintptr_t w = 0;
                    if (msg == GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE)
                        w = (uintptr_t)pair;
                    else if (msg == GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER || msg == GM_CTL_SKILL_IMAGE_MSG_SET_PROGRESS ||
                             msg == GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE)
                        w = r.Get<uint8_t>() % 8 ? (uintptr_t)seconds : 0;
                    else if (msg == GM_CTL_SKILL_IMAGE_MSG_SET_SKILL)
                        w = FuzzSkillId(r);
                    else if (msg == GM_CTL_SKILL_IMAGE_MSG_SET_AGENT)
                        w = Agent(r);
                    else
                        w = r.Get<uint8_t>() & 1 ? r.Get<uint32_t>() : r.Get<uint8_t>() % 3;
                    FrameSendMessage(image, msg, w, 0);
                    break;
                }
                case 1: FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0, 0); break;
                case 2: {  // the requirement broadcasts
                    const u32 msgs[] = {UI_MSG_CHAR_STATUS_CHANGED, UI_MSG_CHAR_TAG_CHANGED, UI_MSG_TARGET_CHANGED,
                                        UI_MSG_ITEM_ADDED, UI_MSG_ITEM_REMOVED};
                    const u32 msg = msgs[r.Get<uint8_t>() % std::size(msgs)];
                    const u32 a = Agent(r);
                    // One six-word record serves all five messages, with the agent in both the
                    // first and the fifth word.
                    FrameBroadcastWords(msg, {a, r.Get<uint32_t>(), r.Get<uint8_t>() % 4u, r.Get<uint32_t>(), a, 1});
                    break;
                }
                case 3: {  // progress: skill, duration of any bits, ends
                    const u32 msg = GM_CTL_SK_PROGRESS_MSG_FINISH + r.Get<uint8_t>() % 6;
                    const float seconds = AnyFloat(r);
                    u32 out = 0;
                    // Setting the duration and getting the skill take addresses of locals, setting
                    // the skill takes an id, and the remaining messages get 0.
                    const uintptr_t w = msg == GM_CTL_SK_PROGRESS_MSG_SET_DURATION ? (uintptr_t)&seconds
                                        : msg == GM_CTL_SK_PROGRESS_MSG_GET_SKILL ? (uintptr_t)&out
                                        : msg == GM_CTL_SK_PROGRESS_MSG_SET_SKILL ? FuzzSkillId(r)
                                                                                  : 0;
                    FrameSendMessage(progress, msg, w, 0);
                    break;
                }
                case 4:
                    // The value is chosen without regard to the message, so any of the three can
                    // get a skill id or a number from 0 to 7.
                    FrameSendMessage(card, GM_CTL_SK_CARD_MSG_SET_AGENT + r.Get<uint8_t>() % 3,
                                     r.Get<uint8_t>() & 1 ? FuzzSkillId(r) : r.Get<uint8_t>() % 8, 0);
                    break;
                case 5: {  // list adds
                    // Copies run from 0 to 7, so the same skill can be added again under the same
                    // copy or another one.
                    const SkillListEntry e{ListSkillId(r), r.Get<uint8_t>() % 8u};
                    FrameSendMessage(lists[r.Get<uint8_t>() % LISTS], SKILL_LIST_MSG_ADD, (uintptr_t)&e, 0);
                    break;
                }
                case 6: FrameSendMessage(lists[r.Get<uint8_t>() % LISTS], SKILL_LIST_MSG_REMOVE, ListSkillId(r), 0); break;
                case 7: {  // list queries and selection
                    const FrameId list = lists[r.Get<uint8_t>() % LISTS];
                    SkillListEntry sel{};
                    u32 out = 0;
                    // The selected id need not be in the list. The queries follow at once, so they
                    // also run after a selection that matched nothing.
                    FrameSendMessage(list, SKILL_LIST_MSG_SELECT, ListSkillId(r), 0);
                    FrameSendMessage(list, SKILL_LIST_MSG_GET_SELECTION, 0, (uintptr_t)&sel);
                    FrameSendMessage(list, SKILL_LIST_MSG_GET_COPY_COUNT, ListSkillId(r), (uintptr_t)&out);
                    FrameSendMessage(list, SKILL_LIST_MSG_IS_EMPTY, 0, (uintptr_t)&out);
                    // Clearing is kept to one time in eight, so that lists can grow between
                    // clears.
                    if (r.Get<uint8_t>() % 8 == 0)
                        FrameSendMessage(list, SKILL_LIST_MSG_CLEAR, 0, 0);
                    break;
                }
                case 8: {
                    const FrameId list = lists[r.Get<uint8_t>() % LISTS];
                    FrameSendMessage(list, SKILL_LIST_MSG_SET_AGENT, Agent(r), 0);
                    FrameSendMessage(list, SKILL_LIST_MSG_SET_PREF_TYPE, r.Get<uint8_t>() % 8, 0);
                    FrameSendMessage(list, SKILL_LIST_MSG_SET_OPTIONS, r.Get<uint32_t>(), 0);
                    break;
                }
                case 9:  // the shared preferences (the menus' values: the mapping refuses others)
                    if (r.Get<uint8_t>() & 1)
                        PrefSetValue(SKILL_LIST_PREF_SORT_METHOD, r.Get<uint8_t>() % SKILL_LIST_SORT_METHODS);
                    else
                        PrefSetValue(SKILL_LIST_PREF_VIEW_MODE, r.Get<uint8_t>() % SKILL_LIST_VIEW_MODES);
                    break;
                case 10: {  // a group's header pressed
                    // The index goes up to 7 whatever the list holds. GroupOf then gives 0 for a
                    // missing group and nothing is sent.
                    const FrameId group = GroupOf(lists[r.Get<uint8_t>() % LISTS], r.Get<uint8_t>() % 8);
                    // The notification is sent to the header's parent directly, with the open
                    // state as 0 or 1, so no mouse input or layout is needed first.
                    if (const FrameId header = group ? FrameGetChild(group, GM_CTL_SK_GROUP_CHILD_HEADER) : 0)
                        FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED, r.Get<uint8_t>() & 1, 0);
                    break;
                }
                case 11: {  // attributes change, the professions too
                    const u32 agent = Agent(r), attribute = r.Get<uint8_t>() % 60;
                    // The level is stored before the lists are told, so that a list asking during
                    // the call reads the new one. Only 0, 1 and 2 are used, which makes changes to
                    // and from zero frequent.
                    s_levels[{agent, attribute}] = r.Get<uint8_t>() % 3;
                    SkillListOnAttributeChanged(agent, attribute);
                    if (r.Get<uint8_t>() % 4 == 0)
                        SkillListRefreshAll();
                    if (r.Get<uint8_t>() % 4 == 0)
                        FrameBroadcastWords(UI_MSG_PROFESSIONS, {agent, 1, 2});
                    // Resets the shared context while the lists are still alive, unlike the reset
                    // at the end, which comes after they are destroyed.
                    if (r.Get<uint8_t>() % 16 == 0)
                        SkillListContextReset();
                    break;
                }
                case 12: {
                    const FrameId f = r.Get<uint8_t>() & 1 ? lists[r.Get<uint8_t>() % LISTS] : card;
                    // Positions reach 510 and sizes 765; a width or height of zero is possible.
                    FrameSetRect(f, {(float)(r.Get<uint8_t>() * 2), (float)(r.Get<uint8_t>() * 2)},
                                 {(float)r.Get<uint8_t>() * 3, (float)r.Get<uint8_t>() * 3});
                    break;
                }
                case 13: {
                    // The first value is a step of 0 to 1.95, so an update in which no time passes
                    // is covered too.
                    const float seconds[2] = {0.05f * (r.Get<uint8_t>() % 40), 0.016f};
                    FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)seconds, 0);
                    break;
                }
                case 14: FrameTimersAdvance(0.5f * (r.Get<uint8_t>() % 20)); break;
                default: FrameLayoutPass(); break;
            }
        }
        // The frames go first, while the callbacks and the world can still answer them. The
        // callbacks are unset before their table leaves scope.
        FrameDestroy(root);
        SkillListContextReset();
        GmSetUiProcs(nullptr);
    }
    // The art cache is flushed while the device still exists, since cached art may belong to it.
    FrameShutdown();
    FrameFlushArtCache();
    FrameResetGlobals();
    GrFake::DeviceDestroy(device);
    return 0;
}

// The completion overlay: the model (with its own light, drawn over the cleared depth), the notes
// and the rewards, each on a timer of its own; the clean-up timer takes the overlay away once
// none of them is left. The completion's words come from the servers through the character
// client: a medal, a map category or a reward kind the tables lack plays or shows nothing of
// its own (logged); the texts still show and reach the chat log.
#include "Kx/Ui/Social/Quest/GmQuestComplete.h"

#include <string>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/GmCinematic.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// A completion message becomes three independent parts: a lit model, a notes text and a rewards
// text. The window procedure checks the word count and hands the words to the overlay, which packs
// the message, the medal or flags, the party flag and the map category into one record; a lookup
// over that record picks the model file and sequence. Each part first removes its predecessor and
// then arms its own timer, so a new completion can arrive at any moment. A last timer polls the
// model handle and the two text children and destroys the frame when all are gone. The message
// list here serves both the subscription and the dispatch, so a message added to it also needs a
// case in the model lookup.
constexpr u32 MESSAGES[] = {UI_MSG_CHALLENGE_NOTICE, UI_MSG_SERVER_NOTICE, UI_MSG_RECORD_LIST,
                            UI_MSG_SERVER_NOTICE_FLAGS, UI_MSG_ACCOUNT_BIT_SET};
constexpr u32 MSG_QUEST = UI_MSG_CHALLENGE_NOTICE, MSG_MEDAL = UI_MSG_RECORD_LIST, MSG_NON_MEDAL = UI_MSG_SERVER_NOTICE_FLAGS;

// Timer ids are not child ids: the notes are child 0 on timer 1 and the rewards child 1 on timer
// 2. OnTimer maps one to the other.
constexpr u32 TIMER_MODEL = 0, TIMER_NOTES = 1, TIMER_REWARDS = 2, TIMER_CLEANUP = 3;
// The text time runs from the start of the fade-in, so a text stands at full opacity for about 6
// of its 7 seconds and then takes 1 more to fade out.
constexpr float TEXT_SECONDS = 7.0f, FADE_SECONDS = 1.0f, CLEANUP_SECONDS = 1.0f;
constexpr u32 NOTES_STYLE = 0x80100, REWARDS_STYLE = 0x100, MOUSE_FLAGS_ALL = 0x3F;
constexpr float NOTES_BELOW_BAR = 70, REWARDS_ABOVE_BAR = 60;
constexpr u32 CHAT_CHANNEL = 10;

constexpr u32 TEXT_SIMPLE_123 = 61803, TEXT_SIMPLE_12 = 61802, TEXT_SIMPLE_13 = 64899, TEXT_SIMPLE_1 = 1237,
              TEXT_SIMPLE_NONE = 3, TEXT_MEDALS = 33631, TEXT_LINE_BREAK = 2, TEXT_MEDAL = 33630,
              TEXT_MEDAL_CHAT = 33632, TEXT_PRIMARY = 1235, TEXT_SECONDARY = 1236;
// MISSION_MEDALS is an exclusive bound: medals 1 to 3 pass, 0 and 4 do not.
constexpr u32 MISSION_MEDALS = 4, MAP_WORD_CATEGORY = 1, MAP_WORD_NAME = 29, NO_CATEGORY = 0xFFFFFFFF;

// The model and its light.
constexpr u32 MODEL_FLAGS = 18, PLAY_FLAGS = MODEL_SEQ_ONCE;
constexpr float FIELD_OF_VIEW = 1.308997f, Z_FAR = 1000;
constexpr u32 CLEAR_DEPTH = 2;
const GrVec3 EYE{0, 250, -35}, TARGET{0, 0, 0}, UP{0, 0, -1}, LIGHT_DIRECTION{1, -1, 1};
constexpr u8 WHITE[3] = {255, 255, 255};
constexpr float LIGHT_INTENSITY = 1.0f, SECOND_INTENSITY = 0.5f;

// Models and sequences.
constexpr u32 FILE_QUEST = 301094, FILE_NOTICE = 301107, FILE_SEAL = 293044, FILE_MEDAL_A = 175190,
              FILE_MEDAL_B = 229493, FILE_FLAGS = 9179;
// SEQ_MEDAL is indexed by the medal itself; slot 0 only fills the gap, as MedalModel turns medal 0
// away before indexing.
constexpr u32 SEQ_QUEST = 0x35E6AE29, SEQ_ACCOUNT = 0xD08981E2, SEQ_MEDAL[4] = {0, 0x31E4DA33, 0x36375250, 0x3000A470},
              SEQ_MEDAL1_SEAL = 0xEED59343, SEQ_BOTH = 0x36375250, SEQ_PRIMARY = 0xEED59343, SEQ_SECONDARY = 0xEFFC3528,
              SEQ_PRIMARY_AFTER_SECONDARY = 0xCB8A2E7F, SEQ_SECONDARY_AFTER_PRIMARY = 0xB23844D1;
constexpr GmQuestCompleteModel NONE{0, 0};

// A map id out of range falls back to map 0, so the record lookup for the map's name gets an id
// below MISSION_MAPS.
u32 CurrentMap() {
    const u32 map = GmProcs().missionGetMapId();
    return map < MISSION_MAPS ? map : 0;
}

// Unlike CurrentMap, a map id out of range does not borrow map 0's record here: it gives
// NO_CATEGORY, which both model choosers reject.
u32 MapCategory() {
    const u32 map = GmProcs().missionGetMapId();
    return map < MISSION_MAPS ? ConstMissionGet(map)[MAP_WORD_CATEGORY] : NO_CATEGORY;
}

// The range check must come first, since the medal indexes SEQ_MEDAL. The party flag swaps the
// file for the seal, but only medal 1 also changes its sequence. For example, medal 2 in category
// 5 plays 0x36375250 from FILE_MEDAL_B, or the same sequence from FILE_SEAL with the flag set.
GmQuestCompleteModel MedalModel(const GmQuestCompletion& c) {
    if (c.medal == 0 || c.medal >= MISSION_MEDALS) {
        LogMsg(2, "Completion: medal %u is none of the medals; no model", c.medal);
        return NONE;
    }
    const bool seal = c.partyFlag4;
    const u32 sequence = seal && c.medal == 1 ? SEQ_MEDAL1_SEAL : SEQ_MEDAL[c.medal];
    switch (c.mapCategory) {
        case 2: return {seal ? FILE_SEAL : FILE_MEDAL_A, sequence};
        case 4:
        case 5: return {seal ? FILE_SEAL : FILE_MEDAL_B, sequence};
        default:
            LogMsg(2, "Completion: a medal in a map of category %u, which has no medal model", c.mapCategory);
            return NONE;
    }
}

// Only categories 0 and 1 have flag models; NO_CATEGORY, the largest u32, fails the same
// comparison.
GmQuestCompleteModel FlagsModel(const GmQuestCompletion& c) {
    if (c.mapCategory > 1) {
        LogMsg(2, "Completion: mission flags in a map of category %u, which has no flag model", c.mapCategory);
        return NONE;
    }
    const u32 held = c.heldFlags, gained = c.gainedFlags;
    // With the party flag, held and gained flags count together, so the seal shows even when
    // nothing new was gained. Without it only a gained flag shows, and the held ones just pick the
    // variant. Held 1 and gained 2 give SEQ_BOTH on the seal in the first case,
    // SEQ_SECONDARY_AFTER_PRIMARY on FILE_FLAGS in the second.
    if (c.partyFlag4) {
        const u32 all = held | gained;
        if ((all & GM_QUEST_COMPLETE_PRIMARY) && (all & GM_QUEST_COMPLETE_SECONDARY))
            return {FILE_SEAL, SEQ_BOTH};
        if (all & GM_QUEST_COMPLETE_PRIMARY)
            return {FILE_SEAL, SEQ_PRIMARY};
        if (all & GM_QUEST_COMPLETE_SECONDARY)
            return {FILE_SEAL, SEQ_SECONDARY};
    } else if (gained & GM_QUEST_COMPLETE_PRIMARY) {
        // Primary is tested first, so gaining both at once (gained 3, held 0) plays SEQ_PRIMARY
        // alone.
        return {FILE_FLAGS, (held & GM_QUEST_COMPLETE_SECONDARY) ? SEQ_PRIMARY_AFTER_SECONDARY : SEQ_PRIMARY};
    } else if (gained & GM_QUEST_COMPLETE_SECONDARY) {
        return {FILE_FLAGS, (held & GM_QUEST_COMPLETE_PRIMARY) ? SEQ_SECONDARY_AFTER_PRIMARY : SEQ_SECONDARY};
    }
    LogMsg(2, "Completion: mission flags held 0x%x, gained 0x%x; no flag to show, no model", held, gained);
    return NONE;
}

// ---- Texts ----------------------------------------------------------------------------------------

const char16_t* SimpleText(const QuestCompleteReward& r) {
    // The first value decides: when it is 0 the fixed text is used, whatever the other two hold.
    // Otherwise each combination of non-zero values has its own text, with the numbers packed into
    // consecutive parameters. Values 500, 0, 20 use text 64899 with 500 as the first number and 20
    // as the second.
    const u32 a = r.value[0], b = r.value[1], c = r.value[2];
    if (!a)
        return TextEncodeId(TEXT_SIMPLE_NONE);
    if (b && c)
        return TextEncode(TEXT_SIMPLE_123, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, TEXT_PARAM_NUM1 + 2, c, 0u);
    if (b)
        return TextEncode(TEXT_SIMPLE_12, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, 0u);
    if (c)
        return TextEncode(TEXT_SIMPLE_13, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, c, 0u);
    return TextEncode(TEXT_SIMPLE_1, TEXT_PARAM_NUM1, a, 0u);
}

std::u16string MedalName(u32 kind) {
    return TextEncodeId(ConstCharGetMissionMedalName(kind));
}

// A null map name leaves the second segment out, which suits the overlay's lines; the chat lines
// pass the map name along with a different text id. The medal name sits in a local string so that
// its pointer stays good through the encoding call.
const char16_t* MedalText(const QuestCompleteReward& r, u32 textId, const char16_t* mapName) {
    const std::u16string name = MedalName(r.kind);
    if (mapName)
        return TextEncode(textId, TEXT_PARAM_NUM1, r.value[0], TEXT_PARAM_NUM1 + 1, r.value[1], TEXT_PARAM_NUM1 + 2,
                          r.value[2], TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_SEGMENT1 + 1, mapName, 0u);
    return TextEncode(textId, TEXT_PARAM_NUM1, r.value[0], TEXT_PARAM_NUM1 + 1, r.value[1], TEXT_PARAM_NUM1 + 2,
                      r.value[2], TEXT_PARAM_SEGMENT1, name.c_str(), 0u);
}

// The rewards the message names that the overlay can show: a simple reward alone, or medals.
std::vector<QuestCompleteReward> Rewards(const uintptr_t* w) {
    std::vector<QuestCompleteReward> out;
    const u32 count = (u32)w[1];
    // The records belong to the message; the chosen ones are copied out, so the result does not
    // depend on the message's memory.
    const auto* records = reinterpret_cast<const QuestCompleteReward*>(w[2]);
    if (!count || !records)
        return out;
    // Only the first record can make this a simple reward. A simple one further back has kind 4,
    // fails the medal test below and is dropped: kinds 1, 4, 3 leave 1 and 3. ShowRewards relies
    // on this, looking at the first entry alone.
    if (records[0].kind == GM_QUEST_REWARD_SIMPLE) {
        if (count > 1)
            LogMsg(2, "Completion: a simple reward among %u rewards; shown alone", count);
        out.push_back(records[0]);
        return out;
    }
    for (u32 i = 0; i < count; ++i) {
        if (records[i].kind == 0 || records[i].kind >= MISSION_MEDALS)
            LogMsg(2, "Completion: reward %u of kind %u, no medal; left out", i, records[i].kind);
        else
            out.push_back(records[i]);
    }
    return out;
}

// ---- The overlay --------------------------------------------------------------------------------

class COverlay final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        for (u32 msg : MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        FrameSetMouseFlags(m_frameId, 0, MOUSE_FLAGS_ALL);
        // The clean-up starts before anything is shown, so an overlay that has neither a model nor
        // a text at the first tick, one second on, destroys itself.
        FrameSetTimer(m_frameId, TIMER_CLEANUP, CLEANUP_SECONDS);
    }
    void OnDestroy() override { ReleaseModel(); }

    // Expects at least three words (notes, reward count, rewards), which the window procedure has
    // checked. Every part is called even with nothing to show, because that call is also what
    // removes the previous completion's model or text.
    void OnCompletion(u32 msg, const uintptr_t* w, u32 words) {
        UiMsgQuestCompleteMissionNonMedal flags{};
        if (msg == MSG_NON_MEDAL) {
            // The words past the third are optional and read as 0 when absent. A medal message of
            // three words therefore carries medal 0, which gets no model while its texts still
            // show.
            flags.completionFlags = words > 3 ? (u32)w[3] : 0;
            flags.completionFlagsGained = words > 4 ? (u32)w[4] : 0;
        }
        // Filled by position, so the order here must follow the fields of GmQuestCompletion.
        const GmQuestCompletion c{msg,
                                  msg == MSG_MEDAL && words > 3 ? (u32)w[3] : 0,
                                  flags.completionFlags,
                                  flags.completionFlagsGained,
                                  GmProcs().partyIsFlag4(),
                                  MapCategory()};
        PlayModel(GmQuestCompleteModelOf(c));
        ShowNotes(reinterpret_cast<const char16_t*>(w[0]));
        if (msg == MSG_NON_MEDAL) {
            // Only newly gained flags are announced in the chat, each with its own line, after the
            // notes and before the rewards.
            if (c.gainedFlags & GM_QUEST_COMPLETE_PRIMARY)
                GmProcs().commPostText(CHAT_CHANNEL, TextEncodeId(TEXT_PRIMARY));
            if (c.gainedFlags & GM_QUEST_COMPLETE_SECONDARY)
                GmProcs().commPostText(CHAT_CHANNEL, TextEncodeId(TEXT_SECONDARY));
        }
        // A quest's rewards stay on the overlay and are not copied to the chat; its notes are.
        ShowRewards(Rewards(w), msg != MSG_QUEST);
    }

    void OnTimer(const FrameTimerMsg& timer) override {
        switch (timer.timerId) {
            case TIMER_MODEL: ReleaseModel(); break;
            case TIMER_NOTES: FadeOut(GM_QUEST_COMPLETE_CHILD_NOTES); break;
            case TIMER_REWARDS: FadeOut(GM_QUEST_COMPLETE_CHILD_REWARDS); break;
            case TIMER_CLEANUP:
                // A text that is fading out still counts as present, so the frame outlives the
                // fade. While anything is left the timer is armed again for another second.
                if (!m_model && !Child(GM_QUEST_COMPLETE_CHILD_NOTES) && !Child(GM_QUEST_COMPLETE_CHILD_REWARDS))
                    FrameDestroy(m_frameId);
                else
                    FrameSetTimer(m_frameId, TIMER_CLEANUP, CLEANUP_SECONDS);
                break;
            default: break;
        }
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        // With y counted from the bottom, bars[3] is the upper bar and bars[1] the lower one. For
        // a height of 1000, an upper bar of 100 and notes 40 high, the notes' y is 1000 - 100 - 70
        // - 40 = 790, which puts their upper edge at 830, 70 under the bar.
        f32 bars[4] = {};
        GmCinematicGetLetterboxMargins(bars);
        const float w = layout.clientWidth, h = layout.clientHeight;
        if (const FrameId notes = Child(GM_QUEST_COMPLETE_CHILD_NOTES)) {
            const FrameVec2 size = FrameMeasure(notes, {w, 0});
            FrameSetRect(notes, {(w - size.x) / 2, h - bars[3] - NOTES_BELOW_BAR - size.y}, size);
        }
        if (const FrameId rewards = Child(GM_QUEST_COMPLETE_CHILD_REWARDS)) {
            const FrameVec2 size = FrameMeasure(rewards, {w, 0});
            FrameSetRect(rewards, {(w - size.x) / 2, bars[1] + REWARDS_ABOVE_BAR}, size);
        }
    }

    // The model in the middle of the view, looked at from above, over the cleared depth.
    void OnDraw(const void* record) override {
        if (!m_model || !m_light)
            return;
        // The record starts with the elapsed seconds, which advance the animation. ModelUpdate
        // also fills the list of render models; it may be empty, hence the count checks below.
        const float seconds = *reinterpret_cast<const float*>(record);
        TArray<HGrModel> models;
        ModelUpdate(m_model, seconds, &models, 0);
        // The perspective below pushes the projection itself: with the view pushed here, the two
        // pops at the end leave both stacks as they were.
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, TARGET, UP);
        FrameSetPerspective(m_frameId, FIELD_OF_VIEW, Z_FAR, 0);
        const u32 count = models.Count();
        if (count) {
            GrModelSetViews(count, models.Ptr());
            GrModelSetLightZone(count, models.Ptr(), m_zone);
        }
        const u32 black = 0;
        // Only the depth is cleared, so the picture behind stays while nothing already drawn can
        // hide the model.
        GrDeviceClear(nullptr, CLEAR_DEPTH, &black);
        // The light is on just for this draw; PlayModel leaves it off, so it does not light other
        // scenes in between.
        GrLightActivate(m_light);
        // The haze is pushed and zeroed so that the map's haze does not colour the model, and
        // popped again once the model is drawn.
        GrDevicePushHaze(nullptr);
        GrDeviceSetHaze(nullptr, &black, 0, 0);
        GrDeviceSetHazeRange(nullptr, 0, 0);
        if (count)
            GrDeviceRenderModels(nullptr, count, reinterpret_cast<const void* const*>(models.Ptr()), 0);
        GrLightDeactivate(m_light);
        GrDevicePopHaze(nullptr);
        GrTransformPop(GR_TRANSFORM_VIEW);
        GrTransformPop(GR_TRANSFORM_PROJECTION);
    }

private:
    // A child already being destroyed can still be found by its id; treating it as absent keeps
    // layout, fading and the clean-up check off it.
    FrameId Child(u32 id) const {
        const FrameId child = FrameGetChild(m_frameId, id);
        return child && !FrameIsDestroying(child) ? child : 0;
    }

    // Clearing the handles matters as much as closing them: a null m_model tells OnDraw to skip
    // and the clean-up timer that the model has ended. It also runs with the handles already null,
    // as on the first completion.
    void ReleaseModel() {
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_light);
        HandleCloseSafe(m_zone);
        m_model = nullptr;
        m_light = nullptr;
        m_zone = nullptr;
    }

    // The model plays its sequence once; timer 0 ends it with the sequence.
    void PlayModel(const GmQuestCompleteModel& m) {
        // The old timer must go first, or it would fire during the new sequence and cut the new
        // model short. The old model goes even when the new completion has none.
        FrameKillTimer(m_frameId, TIMER_MODEL);
        ReleaseModel();
        if (!m.file)
            return;
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(m.file, path);
        const float origin[3] = {0, 0, 0};
        m_model = ModelCreate(path, origin, MODEL_FLAGS);
        // Without a model no timer is armed; the texts run on by themselves.
        if (!m_model)
            return;
        u32 sequences = 0, first = 0;
        // Yields how many sequences match the id and the index of the first, which the length
        // query below needs.
        ModelSeqGetRange(m_model, m.sequence, &sequences, &first);
        if (sequences < 1) {
            LogMsg(2, "Completion: model %u has no sequence 0x%08x; nothing played", m.file, m.sequence);
            ReleaseModel();
            return;
        }
        ModelSeqPlay(m_model, m.sequence, PLAY_FLAGS);
        // The zone without global light leaves the model lit by this one directional light, so it
        // looks the same on every map.
        m_zone = GrLightZoneCreate(GR_LIGHT_ZONE_NO_GLOBAL);
        m_light = GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, WHITE, LIGHT_INTENSITY);
        GrLightSetDirection(m_light, LIGHT_DIRECTION, false);
        GrLightSetSecondColor(m_light, WHITE, SECOND_INTENSITY);
        GrLightDeactivate(m_light);
        ModelSeqInfo info{};
        ModelSeqGetInfo(m_model, first, &info);
        // The timer lasts as long as the sequence; a length that is not positive becomes 0.
        FrameSetTimer(m_frameId, TIMER_MODEL, info.seconds > 0 ? info.seconds : 0);
    }

    // Replaces the text under a child id and returns the new frame, or 0 when there is no text;
    // callers copy to the chat only on a non-zero result. The old timer is killed first, since it
    // would fade the new text early.
    FrameId ShowText(u32 child, u32 style, u32 timer, const char16_t* coded) {
        FrameKillTimer(m_frameId, timer);
        // Repeats until the id is free, so that later lookups by id can only find the new text.
        while (const FrameId old = FrameGetChild(m_frameId, child))
            FrameDestroy(old);
        if (!coded)
            return 0;
        const FrameId text = FrameCreate(m_frameId, style, child, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, MOUSE_FLAGS_ALL);
        FrameAddClass(text, UiCtlTipProc, 0);
        CtlTextMlSetText(text, coded);
        FrameFadeOpacity(text, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        FrameSetTimer(m_frameId, timer, TEXT_SECONDS);
        // A new text has neither size nor place until OnLayout measures it.
        FrameInvalidateLayout(m_frameId);
        return text;
    }

    void ShowNotes(const char16_t* notes) {
        // Null means no notes and is not logged. Malformed notes are logged and then treated as
        // null, which still clears the previous ones.
        if (notes && !TextValidateCoded(notes)) {
            LogMsg(2, "Completion: notes that are no coded text; none shown");
            notes = nullptr;
        }
        if (ShowText(GM_QUEST_COMPLETE_CHILD_NOTES, NOTES_STYLE, TIMER_NOTES, notes))
            GmProcs().commPostText(CHAT_CHANNEL, notes);
    }

    void ShowRewards(const std::vector<QuestCompleteReward>& rewards, bool toChat) {
        std::u16string shown;
        if (!rewards.empty() && rewards[0].kind == GM_QUEST_REWARD_SIMPLE) {
            shown = SimpleText(rewards[0]);
        } else if (!rewards.empty()) {
            // Each medal adds a line break and its own line to the heading: two medals give texts
            // 33631, 2, 33630, 2, 33630.
            shown = TextEncodeId(TEXT_MEDALS);
            for (const QuestCompleteReward& r : rewards) {
                const std::u16string line = MedalText(r, TEXT_MEDAL, nullptr);
                shown = TextConcat(shown.c_str(), TextEncodeId(TEXT_LINE_BREAK));
                shown = TextConcat(shown.c_str(), line.c_str());
            }
        }
        // ShowText comes first in the condition, so the overlay is updated even when the chat is
        // not wanted. Past this point something was shown, so the rewards are not empty and the
        // first entry can be read.
        if (!ShowText(GM_QUEST_COMPLETE_CHILD_REWARDS, REWARDS_STYLE, TIMER_REWARDS, shown.empty() ? nullptr : shown.c_str()) || !toChat)
            return;
        if (rewards[0].kind == GM_QUEST_REWARD_SIMPLE) {
            GmProcs().commPostText(CHAT_CHANNEL, shown.c_str());
            return;
        }
        const std::u16string mapName = TextEncodeId(ConstMissionGet(CurrentMap())[MAP_WORD_NAME]);
        for (const QuestCompleteReward& r : rewards) {
            const std::u16string line = MedalText(r, TEXT_MEDAL_CHAT, mapName.c_str());
            GmProcs().commPostText(CHAT_CHANNEL, line.c_str());
        }
    }

    void FadeOut(u32 child) {
        // The fade destroys the text at its end, which is what the clean-up timer waits for.
        if (const FrameId text = Child(child))
            FrameFadeOpacity(text, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
    }

    // These handles belong to the overlay; they are set together in PlayModel and closed together
    // in ReleaseModel.
    HModel m_model = nullptr;
    HGrLight m_light = nullptr;
    HGrLightZone m_zone = nullptr;
};

}  // namespace

// The choice depends on the record alone and reads no overlay state; an unknown message gives file
// 0.
GmQuestCompleteModel GmQuestCompleteModelOf(const GmQuestCompletion& c) {
    switch (c.msg) {
        case UI_MSG_CHALLENGE_NOTICE: return {FILE_QUEST, SEQ_QUEST};
        case UI_MSG_SERVER_NOTICE: return {FILE_NOTICE, SEQ_QUEST};
        case UI_MSG_RECORD_LIST: return MedalModel(c);
        case UI_MSG_SERVER_NOTICE_FLAGS: return FlagsModel(c);
        case UI_MSG_ACCOUNT_BIT_SET: return {FILE_SEAL, SEQ_ACCOUNT};
        default: return NONE;
    }
}

// For a completion message wparam points to the words and lparam counts them. Fewer than three are
// dropped here because OnCompletion reads the first three unchecked; other messages go on to the
// instance procedure.
i32 GmQuestCompleteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    for (u32 msg : MESSAGES) {
        if (hdr.msgId != msg)
            continue;
        if (wparam && lparam >= 3)
            UiCtlInstanceGet<COverlay>(hdr)->OnCompletion(msg, reinterpret_cast<const uintptr_t*>(wparam), (u32)lparam);
        else
            LogMsg(2, "Completion: message 0x%x of %u words, not 3; dropped", msg, (u32)lparam);
        return 0;
    }
    return UiCtlInstanceProc<COverlay>(hdr, wparam, lparam);
}

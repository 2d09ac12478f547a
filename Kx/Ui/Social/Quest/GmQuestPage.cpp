// The quest log's details pages and their task lines. A quest's page shows its task lines (from
// the objectives text, decoded), the subtitle with the map's name and the description, and asks
// the server for the details it lacks; the mission page lists the map's objectives and follows
// them as they are added, completed and reworded.
#include <string>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Quest/GmQuestInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Builds the pages shown for a selected tag, both made of the same task rows. The quest page is
// filled in two stages: the client's details set the subtitle and description at once, while the
// objectives go through text decoding and become rows when the result comes back. If the details
// are missing, they are requested and a broadcast starts the same filling again. The mission page
// has no such stages: each objective is a row whose item code is the objective's id, so later
// broadcasts can find it.
constexpr u32 CHILD_STYLE = 0x300;
constexpr u32 TEXT_SUBTITLE_BOTH = 1127, TEXT_SUBTITLE_ONE = 1126;
constexpr u32 TASK_TEXT_FLAGS_DONE = 0x80;
constexpr u32 BULLET_MSG_SET_DONE = 74;
constexpr u32 OBJECTIVE_FLAG_BULLET = 0x01, OBJECTIVE_FLAG_DONE = 0x02;
constexpr u32 DECODE_TASKS = 1;

enum : u32 {
    PAGE_CHILD_TASKS = 0,
    PAGE_CHILD_DESCRIPTION = 1,
    PAGE_CHILD_SUBTITLE = 2,
    MISSION_CHILD_VIEW = 0,
};

// A missing or hidden frame counts as 0, so callers can add heights without testing each child.
float Height(FrameId frame, float width) {
    return frame && FrameIsShown(frame) ? FrameMeasure(frame, {width, 0}).y : 0;
}

// ---- The task line -----------------------------------------------------------------------------

class CTask final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The text child must exist before SetCompleted, which colours it. The bullet is optional:
        // it needs both a style that allows it and a registered bulletProc, so the other methods
        // check Bullet() before using it.
        FrameCreate(m_frameId, CHILD_STYLE, QUEST_TASK_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        if (!FrameTestStyles(m_frameId, QUEST_TASK_STYLE_NO_BULLET) && GmProcs().bulletProc)
            FrameCreate(m_frameId, 0, QUEST_TASK_CHILD_BULLET, GmProcs().bulletProc, 0, nullptr);
        // The create parameter is just the completed flag; the text arrives later through
        // QUEST_TASK_MSG_SET_TEXT.
        SetCompleted(createParam != 0);
    }
    // Sets colour, text flags and bullet together in both directions, so a row can go from done
    // back to open without traces of the former state. The colour is passed by address and the
    // flags by value.
    void SetCompleted(bool completed) {
        const u32 color = completed ? QUEST_COLOR_DONE : QUEST_COLOR_TEXT;
        FrameSendMessage(Text(), CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&color, 0);
        FrameSendMessage(Text(), CTLTEXTML_MSG_SET_FLAGS, completed ? TASK_TEXT_FLAGS_DONE : 0, 0);
        if (const FrameId bullet = Bullet())
            FrameSendMessage(bullet, BULLET_MSG_SET_DONE, completed, 0);
    }
    void SetText(const char16_t* coded) { CtlTextMlSetText(Text(), GmQuestCoded(coded)); }
    void OnClientBorder(float border[4]) override {
        border[0] = border[2] = 0;
        border[1] = border[3] = 1;
    }
    // The text is measured in the width the bullet leaves. With 200 available and a bullet of 12
    // by 12, the text gets 188; if it measures 180 by 30, the row answers 192 by 30. A bullet
    // wider than the row leaves the text 0 and not a negative width.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 bullet = Bullet() ? FrameMeasure(Bullet(), {measure.maxWidth, 0}) : FrameVec2{0, 0};
        const float rest = measure.maxWidth - bullet.x;
        const FrameVec2 text = FrameMeasure(Text(), {rest > 0 ? rest : 0, 0});
        measure.answer[0] = bullet.x + text.x;
        measure.answer[1] = bullet.y > text.y ? bullet.y : text.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        float left = f.x0;
        if (const FrameId bullet = Bullet()) {
            const FrameVec2 size = FrameMeasure(bullet, {f.x1 - f.x0, 0});
            // The y axis runs upwards, so y1 minus the bullet's height puts it at the top, beside
            // the first line of a text that wraps. Without a bullet, left stays at f.x0 and the
            // text starts at the edge.
            FrameSetRect(bullet, {f.x0, f.y1 - size.y}, size);
            left += size.x;
        }
        FrameSetRect(Text(), {left, f.y0}, {f.x1 > left ? f.x1 - left : 0, f.y1 - f.y0});
    }

private:
    FrameId Text() const { return FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT); }
    FrameId Bullet() const { return FrameGetChild(m_frameId, QUEST_TASK_CHILD_BULLET); }
};

// The completed flag travels as the create parameter and the text as a message, since the row has
// only one create parameter. The code identifies the row within its list and has to be unique
// there.
FrameId AddTask(FrameId list, u32 style, u32 code, bool completed, const char16_t* coded) {
    const FrameId task = CtlFrameListAddItem(list, style, code, GmQuestTaskProc, completed);
    FrameSendMessage(task, QUEST_TASK_MSG_SET_TEXT, (uintptr_t)coded, 0);
    return task;
}

// ---- A quest's page ----------------------------------------------------------------------------

class CChallengePage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // Only the quest id is kept. The tag behind createParam belongs to the caller and is not
        // used after this line.
        m_quest = reinterpret_cast<const QuestTag*>(createParam)->code;
        FrameCreate(m_frameId, CHILD_STYLE, PAGE_CHILD_TASKS, CtlFrameListProc, 0, nullptr);
        const FrameId subtitle = FrameCreate(m_frameId, CHILD_STYLE, PAGE_CHILD_SUBTITLE, CtlTextProc, 0, nullptr);
        CtlTextSetColor(subtitle, QUEST_COLOR_HEADING);
        FrameCreate(m_frameId, CHILD_STYLE, PAGE_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        // Registered before the request below, so that the answer finds the page already
        // listening.
        FrameRegisterBroadcast(m_frameId, UI_MSG_CHALLENGE_DESC);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        // When the details are missing, the page stays without texts for now. The answer arrives
        // as UI_MSG_CHALLENGE_DESC and leads to Fill again.
        if (!Fill())
            CharCliQuestRequestDetails(m_quest);
    }
    // False while the details have not come.
    bool Fill() {
        CharCliQuestDesc d;
        if (!CharCliQuestGetDetails(m_quest, &d)) {
            // The subtitle is hidden so that OnMeasure and OnLayout leave no gap for it while it
            // has no text.
            FrameShow(Child(PAGE_CHILD_SUBTITLE), false);
            return false;
        }
        const bool hasSubtitle = TextValidateCoded(d.third);
        if (d.value > MISSION_MAPS)
            LogMsg(2, "Quest log: quest %u names map %u, past the table; no map name shown", m_quest, d.value);
        // MISSION_MAPS bounds the table, so only a smaller value may index it. A value equal to
        // MISSION_MAPS gives no map name and, unlike a larger one, no log line.
        const char16_t* map = d.value < MISSION_MAPS ? TextEncodeId(ConstMissionGet(d.value)[MISSION_WORD_TEXT_A]) : nullptr;
        const FrameId subtitle = Child(PAGE_CHILD_SUBTITLE);
        // With both parts present, d.third fills the first segment and the map name the second.
        // With one part, that part alone fills the first segment of the other text. With neither,
        // the old text is left alone because the subtitle is hidden just below.
        if (hasSubtitle && map)
            CtlTextSetText(subtitle, TextEncode(TEXT_SUBTITLE_BOTH, TEXT_PARAM_SEGMENT1, d.third, TEXT_PARAM_SEGMENT1 + 1, map, 0u));
        else if (hasSubtitle || map)
            CtlTextSetText(subtitle, TextEncode(TEXT_SUBTITLE_ONE, TEXT_PARAM_SEGMENT1, hasSubtitle ? d.third : map, 0u));
        FrameShow(subtitle, hasSubtitle || map);
        // Objectives that are not valid coded text are stored as empty, which makes DecodeTasks
        // clear the rows instead of asking for a decode.
        m_objectives = TextValidateCoded(d.desc2) ? d.desc2 : u"";
        DecodeTasks();
        if (TextValidateCoded(d.desc1)) {
            CtlTextMlSetText(Child(PAGE_CHILD_DESCRIPTION), d.desc1);
        } else {
            // An invalid description is replaced by a fixed text, so a refill cannot leave the
            // earlier description standing.
            LogMsg(2, "No description text found for challenge %u", m_quest);
            CtlTextMlSetText(Child(PAGE_CHILD_DESCRIPTION), TextEncodeId(QUEST_TEXT_EMPTY));
        }
        FrameInvalidateSize(m_frameId);
        return true;
    }
    // With objectives present, the old rows stay on screen until the decoded text arrives and
    // OnTextDecoded replaces them. With none there will be no such call, so the rows are destroyed
    // here.
    void DecodeTasks() {
        if (m_objectives.empty())
            FrameSendMessage(Child(PAGE_CHILD_TASKS), CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        else
            FrameDecodeText(m_frameId, m_objectives.c_str(), DECODE_TASKS);
    }
    void OnTextDecoded(const FrameTextDecoded& text) override {
        // The key given to FrameDecodeText comes back with the result; results for other keys are
        // not task lists.
        if (text.key != DECODE_TASKS)
            return;
        const FrameId list = Child(PAGE_CHILD_TASKS);
        // The rows are numbered from 0 each time, so the old ones have to go first or their codes
        // would clash with the new ones.
        FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        u32 code = 0;
        // The decoded text is split into rows, so three tasks get the codes 0, 1 and 2. Each line
        // is now plain text, while the row expects coded text, so it is wrapped again as a
        // literal.
        for (const GmQuestTask& task : GmQuestSplitTasks(text.text))
            AddTask(list, 0, code++, task.completed, TextEncode(QUEST_TEXT_LITERAL, TEXT_PARAM_LITERAL1, task.line.c_str(), 0u));
        FrameInvalidateSize(m_frameId);
    }
    // Rebuilds the rows by decoding again, but only if the client has the details; otherwise the
    // broadcast that brings them will do it.
    void OnTextScale(const u32*) override {
        CharCliQuestDesc d;
        if (CharCliQuestGetDetails(m_quest, &d))
            DecodeTasks();
    }
    // The gaps are one font line high. With a line of 10, tasks of 30, a subtitle of 12 and a
    // description of 40, the height is 30 + (10 + 12) + (10 + 40) = 102; with the subtitle hidden
    // it is 80. OnLayout has to use the same gaps.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float w = measure.maxWidth, line = FrameGetFontHeight(m_frameId);
        float h = Height(Child(PAGE_CHILD_TASKS), w);
        if (FrameIsShown(Child(PAGE_CHILD_SUBTITLE)))
            h += line + Height(Child(PAGE_CHILD_SUBTITLE), w);
        h += line + Height(Child(PAGE_CHILD_DESCRIPTION), w);
        measure.answer[0] = w;
        measure.answer[1] = h;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        const float w = f.x1 - f.x0, line = FrameGetFontHeight(m_frameId);
        float top = f.y1;
        // Sets a child directly below top and lowers top by its height, so the order of the calls
        // is the order on the page. For the 102 of the example in OnMeasure, the tasks start at y
        // 72, the subtitle at 50 and the description at 0.
        auto place = [&](FrameId child, float h) {
            FrameSetRect(child, {f.x0, top - h}, {w, h});
            top -= h;
        };
        place(Child(PAGE_CHILD_TASKS), Height(Child(PAGE_CHILD_TASKS), w));
        top -= line;
        const FrameId subtitle = Child(PAGE_CHILD_SUBTITLE);
        if (FrameIsShown(subtitle)) {
            const float h = Height(subtitle, w);
            place(subtitle, h);
            if (h > 0)
                top -= line;
        }
        place(Child(PAGE_CHILD_DESCRIPTION), Height(Child(PAGE_CHILD_DESCRIPTION), w));
    }

    // Public because GmQuestChallengePageProc reads it, both to answer with the page's tag and to
    // pick out the broadcasts meant for this quest.
    u32 m_quest = 0;

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The coded objectives from the last successful Fill, kept so that OnTextScale can have them
    // decoded again.
    std::u16string m_objectives;
};

// ---- The mission page --------------------------------------------------------------------------

class CMissionPage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The task list is a page inside a view and not a direct child, so List() reaches it
        // through the view. It has to exist before the loop below adds rows.
        const CtlViewPage page{0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, CHILD_STYLE, MISSION_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        u32 index = 0;
        for (u32 id = CharCliObjectiveEnum(&index); id != 0xFFFFFFFF; id = CharCliObjectiveEnum(&index))
            Added(id);
        FrameRegisterBroadcast(m_frameId, UI_MSG_DIALOG_OPTION_ADDED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_DIALOG_OPTION_FLAGGED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_DIALOG_OPTION_TEXT);
    }
    // Serves both the filling in OnCreate and the later broadcast. An id already listed is
    // skipped, so an objective reported by both gets one row, and so is an id the client has no
    // information for.
    void Added(u32 id) {
        const char16_t* text = nullptr;
        u32 flags = 0;
        if (!CharCliObjectiveGetInfo(id, &text, &flags) || CtlFrameListGetItemFrameId(List(), id))
            return;
        // Flags of 0x03 give a finished row with a bullet, 0x01 an open row with a bullet, and
        // 0x02 a finished row without one. The bullet is decided by the style at creation and
        // cannot be changed later.
        AddTask(List(), (flags & OBJECTIVE_FLAG_BULLET) ? 0 : QUEST_TASK_STYLE_NO_BULLET, id, (flags & OBJECTIVE_FLAG_DONE) != 0, text);
    }
    // Works in one direction: a row is marked done and no message here reopens it. An id without a
    // row is ignored.
    void Completed(u32 id) {
        if (const FrameId task = CtlFrameListGetItemFrameId(List(), id))
            FrameSendMessage(task, QUEST_TASK_MSG_SET_COMPLETED, 1, 0);
    }
    // Only the text is passed on. The flags are fetched because the call delivers both, but a
    // change in them does not reach the row from here.
    void Reworded(u32 id) {
        const char16_t* text = nullptr;
        u32 flags = 0;
        const FrameId task = CtlFrameListGetItemFrameId(List(), id);
        if (task && CharCliObjectiveGetInfo(id, &text, &flags))
            FrameSendMessage(task, QUEST_TASK_MSG_SET_TEXT, (uintptr_t)text, 0);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 size = FrameMeasure(View(), {measure.maxWidth, measure.maxHeight});
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        FrameSetRect(View(), {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
    }

private:
    FrameId View() const { return FrameGetChild(m_frameId, MISSION_CHILD_VIEW); }
    // Looked up on each call, like the other child accessors, so no frame id is stored that could
    // outlive its frame.
    FrameId List() const { return CtlViewGetPage(View()); }
};

}  // namespace

i32 GmQuestTaskProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // The sender passes a number and not a pointer, and any value other than 0 means
        // completed.
        case QUEST_TASK_MSG_SET_COMPLETED: UiCtlInstanceGet<CTask>(hdr)->SetCompleted(wparam != 0); return 0;
        case QUEST_TASK_MSG_SET_TEXT: UiCtlInstanceGet<CTask>(hdr)->SetText((const char16_t*)wparam); return 0;
        default: return UiCtlInstanceProc<CTask>(hdr, wparam, lparam);
    }
}

i32 GmQuestChallengePageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case QUEST_PAGE_MSG_GET_TAG:
            *(QuestTag*)lparam = {GM_QUEST_TYPE_CHALLENGE, UiCtlInstanceGet<CChallengePage>(hdr)->m_quest};
            return 0;
        case UI_MSG_CHALLENGE_DESC: {
            const auto* words = (const uintptr_t*)wparam;
            CChallengePage* page = UiCtlInstanceGet<CChallengePage>(hdr);
            // The broadcast reaches each registered page, whichever quest it is about, so the id
            // is compared with this page's own. The count in lparam is tested first because
            // words[0] may be read only if there is at least one word.
            if (lparam >= 1 && (u32)words[0] == page->m_quest)
                page->Fill();
            return 0;
        }
        default: return UiCtlInstanceProc<CChallengePage>(hdr, wparam, lparam);
    }
}

i32 GmQuestMissionPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    const auto* words = (const uintptr_t*)wparam;
    switch (hdr.msgId) {
        // There is one mission entry, so the tag is constant. CLog::Show compares it with the
        // wanted tag and leaves this page in place when the mission entry is selected again.
        case QUEST_PAGE_MSG_GET_TAG: *(QuestTag*)lparam = {GM_QUEST_TYPE_MISSION, GM_QUEST_CODE_NONE}; return 0;
        case UI_MSG_DIALOG_OPTION_ADDED:
            // For other messages wparam need not point to words, so the array is read only in
            // these cases and only after the count has been checked. A broadcast without words is
            // taken as handled and changes nothing.
            if (lparam >= 1)
                UiCtlInstanceGet<CMissionPage>(hdr)->Added((u32)words[0]);
            return 0;
        case UI_MSG_DIALOG_OPTION_FLAGGED:
            if (lparam >= 1)
                UiCtlInstanceGet<CMissionPage>(hdr)->Completed((u32)words[0]);
            return 0;
        case UI_MSG_DIALOG_OPTION_TEXT:
            if (lparam >= 1)
                UiCtlInstanceGet<CMissionPage>(hdr)->Reworded((u32)words[0]);
            return 0;
        default: return UiCtlInstanceProc<CMissionPage>(hdr, wparam, lparam);
    }
}

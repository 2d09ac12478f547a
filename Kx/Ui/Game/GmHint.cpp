// The hint in the HUD's "Hint" queue: a text with a picture or the skill of a skill-bar slot, in
// the game's hint box with its close box. It waits hidden for its turn, fades in, asks the skill
// bar to highlight its slot, stays for the text's reading time and one second more, and fades
// out.
#include <algorithm>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Ui/Common/UiPlacement.h"
#include "Kx/Ui/Controls/UiCtlHint.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImage.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmPopups.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

enum : u32 { CHILD_TEXT = 0, CHILD_PICTURE = 1, CHILD_SKILL = 2 };
constexpr u32 TEXT_STYLE = 0x300, PICTURE_STYLE = 0x8000, FRAME_TEXT_STYLE = 7, MOUSE_ALL = 0x3F;
constexpr u32 PICTURE_TEXTURE_FLAGS = 16, PICTURE_OP = 7, PICTURE_ARG = 18, MATERIAL_FLAGS = 0x3E0;
constexpr f32 PICTURE = 96, SKILL = 64, MARGIN = 4;
constexpr u32 TIMER_CLOSE = 0;
constexpr f32 FADE_SECONDS = 1, AFTER_READING_SECONDS = 1;
constexpr f32 UNBOUNDED = 1e6f;

// One queued hint. Two events must both have happened before it shows: the queue activates it, and
// its duration is known, either given at creation or worked out from the decoded text. Whichever
// comes second calls Show. The timer and the close box both end in Close.
class CGmHint final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        FrameAddClass(m_frameId, UiCtlHintProc, UI_CTL_HINT_CLOSE);
        const auto* w = reinterpret_cast<const uintptr_t*>(createParam);
        ASSERTMSG(w, "msg.createParam");
        m_hintId = (u32)w[GM_HINT_ID];
        m_duration = (f32)(u32)w[GM_HINT_MS] / 1000;
        // A time of 0 leaves the duration to the decoded text; any other time is kept, so 2500 ms
        // stays 2.5 seconds whatever the text.
        m_given = m_duration > 0;
        FrameSetTextStyle(m_frameId, FRAME_TEXT_STYLE);
        // An id in the skill range picks the slot by its offset from the first id. Such a hint
        // ignores the picture word, even when the slot turns out empty.
        if (m_hintId >= GM_HINT_ID_SKILL_FIRST && m_hintId <= GM_HINT_ID_SKILL_LAST)
            Skill(m_hintId - GM_HINT_ID_SKILL_FIRST);
        else if (const u32 picture = (u32)w[GM_HINT_PICTURE])
            Picture(picture);
        const auto* text = reinterpret_cast<const char16_t*>(w[GM_HINT_TEXT]);
        if (text && text[0]) {
            const FrameId line = FrameCreate(m_frameId, TEXT_STYLE, CHILD_TEXT, CtlTextMlProc, 0, nullptr);
            FrameSetMouseFlags(line, 0, MOUSE_ALL);
            CtlTextMlSetText(line, text);
        }
        FrameSetOpacity(m_frameId, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        // The reading time follows the text as decoded, until the hint shows (a given time holds).
        if (n.childId != CHILD_TEXT || n.notifyId != CTLTEXTML_NOTIFY_DECODED || m_given || m_shown)
            return;
        TArray<char16_t> decoded;
        CtlTextMlGetDecodedText(n.childFrameId, &decoded);
        m_duration = GmTextGetShowSeconds(decoded.Count() ? decoded.Ptr() : u"");
        // Activate does nothing while the duration is 0, so if the turn came before the text was
        // decoded, the hint has to be shown from here. If its turn has not come, the stored
        // duration lets Activate show it later.
        if (Ask(UI_QUEUE_NOTIFY_IS_ACTIVE))
            Show();
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId == TIMER_CLOSE)
            Close();
    }
    void OnCloseQuery(u32* veto) override {
        // The close box: the hint goes the way its time would end it.
        *veto = 1;
        Close();
    }
    void OnMeasure(FrameMsgMeasure& m) override {
        const f32 side = Side();
        // The text gets the width left beside the square and its margin: of 300, a skill leaves
        // 232 and a picture 200. Without a square there is no margin either. OnLayout must split
        // the width the same way, or the measured text height no longer fits.
        const f32 textW = std::max(m.maxWidth - (side ? side + MARGIN : 0), 0.0f);
        FrameVec2 text{0, 0};
        if (const FrameId line = FrameGetChild(m_frameId, CHILD_TEXT))
            text = FrameMeasure(line, {textW, UNBOUNDED});
        m.answer[0] = m.maxWidth;
        m.answer[1] = std::max(text.y, side);
    }
    void OnLayout(const FrameMsgLayout& l) override {
        const f32 side = Side();
        const bool left = LeftHalf();
        f32 x0 = l.frame.x0, x1 = l.frame.x1;
        if (side) {
            const FrameId square = Square();
            // With a skill in a frame from 0 to 300, the left arrangement puts the square at 0 and
            // the text from 68 to 300; the right one puts the square at 236 and the text from 0 to
            // 232.
            FrameSetRect(square, {left ? x0 : x1 - side, l.frame.y1 - side}, {side, side});
            (left ? x0 : x1) += left ? side + MARGIN : -(side + MARGIN);
        }
        if (const FrameId line = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameSetRect(line, {x0, l.frame.y0}, {std::max(x1 - x0, 0.0f), l.frame.y1 - l.frame.y0});
    }
    void OnPlacement(const FrameMsgRectChanged& r) override {
        // The picture keeps to the side of the screen the hint is on.
        const bool left = r.x + r.width / 2 < r.parentWidth / 2;
        if (left != m_left) {
            m_left = left;
            FrameInvalidateLayout(m_frameId);
        }
    }

    void Activate() {
        if (m_duration > 0)
            Show();
    }
    void MakeRoom(u32* hide) { UiQueueItemMakeRoom(m_frameId, TIMER_CLOSE, FADE_SECONDS, hide); }
private:
    void Skill(u32 slot) {
        const GmUiProcs& p = GmProcs();
        u32 skill = 0, copy = 0;
        if (const u32 agent = p.charGetControlledAgent())
            p.charSkillBarGet(agent, slot, &skill, &copy);
        // With no controlled agent or an empty slot no child is made, so Side returns 0 and the
        // text takes the full width.
        if (!skill)
            return;
        const FrameId image = FrameCreate(m_frameId, 0, CHILD_SKILL, GmCtlSkImageProc, 0, nullptr);
        FrameSetMouseFlags(image, 0, MOUSE_ALL);
        FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, 0);
    }
    void Picture(u32 fileId) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(fileId, path);
        HGrTexture texture = GrTextureCreateFromFile(path, PICTURE_TEXTURE_FLAGS);
        // Returning before the child is created keeps Side at 0, so no room is held for a missing
        // picture.
        if (!texture) {
            LogMsg(2, "Hint: picture %u could not be had; the hint shows its text only", fileId);
            return;
        }
        const u32 op = PICTURE_OP, arg = PICTURE_ARG;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
        // The texture handle is closed whether or not a material was made; from here on only the
        // material is used.
        HandleClose(texture);
        const FrameId image = FrameCreate(m_frameId, PICTURE_STYLE, CHILD_PICTURE, CtlImgProc, 0, nullptr);
        FrameSetSize(image, {PICTURE, PICTURE});
        if (material) {
            CtlImgSetImage(image, material, {0, 0}, {1, 1}, {PICTURE, PICTURE});
            HandleClose(material);
        }
    }
    FrameId Square() const {
        const FrameId skill = FrameGetChild(m_frameId, CHILD_SKILL);
        return skill ? skill : FrameGetChild(m_frameId, CHILD_PICTURE);
    }
    f32 Side() const {
        if (FrameGetChild(m_frameId, CHILD_SKILL))
            return SKILL;
        return FrameGetChild(m_frameId, CHILD_PICTURE) ? PICTURE : 0;
    }
    bool LeftHalf() const { return m_left; }
    u32 Ask(u32 query) const {
        // Starts at 0 so that a parent that leaves the query unanswered counts as a no.
        u32 answer = 0;
        FrameNotifyParent(m_frameId, query, (uintptr_t)&answer, 0);
        return answer;
    }
    void Show() {
        // From here a late decode notification can no longer change the duration or show the hint
        // again.
        m_shown = true;
        FrameKillTimer(m_frameId, TIMER_CLOSE);
        FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        // The timer starts together with the fade in, so the extra second covers the fade: a
        // duration of 4 closes after 5 seconds, 4 of them at full opacity.
        FrameSetTimer(m_frameId, TIMER_CLOSE, m_duration + AFTER_READING_SECONDS);
        FrameBroadcast(UI_MSG_HINT_HIGHLIGHT, m_hintId, 0);
        FrameActivate(m_frameId);
    }
    void Close() {
        // The timer and the close box can both arrive, and the close box may be pressed again
        // during the fade; the flag lets the fade and the done notice happen once.
        if (m_closing)
            return;
        m_closing = true;
        UiQueueItemFadeAway(m_frameId, TIMER_CLOSE, FADE_SECONDS);
        FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_DONE, 0, 0);
    }

    u32 m_hintId = 0;
    f32 m_duration = 0;  // seconds; 0 until known
    bool m_given = false, m_shown = false;
    bool m_left = true, m_closing = false;
};

}  // namespace

i32 GmHintProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // The queue's two messages are answered with 1 here, ahead of the common instance handling
        // that takes the rest.
        case UI_QUEUE_ITEM_ACTIVATE: UiCtlInstanceGet<CGmHint>(hdr)->Activate(); return 1;
        case UI_QUEUE_ITEM_REMOVING: UiCtlInstanceGet<CGmHint>(hdr)->MakeRoom(reinterpret_cast<u32*>(wparam)); return 1;
        default: return UiCtlInstanceProc<CGmHint>(hdr, wparam, lparam);
    }
}

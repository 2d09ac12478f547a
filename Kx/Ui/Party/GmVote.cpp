// The vote dialog: asks the player why another player of the party should be voted out and sends
// the vote. The reason last pressed is remembered in the vote preference; the dialog checks the
// remembered reason, or the one it stands for when that cannot be chosen here (the leech reason
// where leeching is not voted on, a stored value past the reasons), and the vote carries the
// reason shown.
#include <algorithm>
#include <string>
#include <tuple>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Party/GmVote.h"
#include "Kx/Ui/Party/PtInt.h"

namespace {

constexpr u32 VOTE_IMAGES = 3, VOTE_IMAGE_SHOWN = 1;
constexpr Coord2u VOTE_IMAGE{64, 64}, VOTE_ART_SIZE{256, 64};
constexpr u32 VOTE_IMAGE_FORMAT = 0, VOTE_IMAGE_OP = 7, VOTE_IMAGE_OP_ARG = 0;

constexpr u32 CHILD_CANCEL = 6, CHILD_VOTE = 7, CHILD_IMAGE = 8, CHILD_EXPLANATION = 9, CHILD_TITLE = 10;
constexpr u32 TEXT_STYLE = 0x300, REASON_STYLE = 0x40300, CANCEL_STYLE = 0x22300, VOTE_STYLE = 0x20300;
constexpr u32 BUTTON_CLASS_PARAM = 2;
constexpr u32 TEXT_TITLE = 77607, TEXT_CANCEL = 24, TEXT_VOTE = 77606, TEXT_LEECH_OFF = 77612;
constexpr u32 LEECH_TIP_PLACEMENT = 10, LEECH_TIP_ANCHOR = 5;
constexpr u32 PLACE_IMAGE = 0x86, PLACE_TOP = 0x130, PLACE_BOTTOM_RIGHT = 0x89;
constexpr float MIN_TEXT_WIDTH = 450, IMAGE_WIDTH = 56, MIN_EXPLANATION_HEIGHT = 80;

// The index in the table is the reason that is stored and sent; the button is its child code and
// so its position from the top. The topmost button, code 0, is reason 2, and reason 0 sits at code
// 3. Button codes must stay distinct and without gaps, or a button would fall back to reason 0.
struct Reason {
    u32 button, text, explanation;
};
constexpr Reason REASONS[GM_VOTE_REASONS] = {
    {3, 77608, 77609}, {1, 77610, 77611}, {0, 77613, 77614},
    {5, 77615, 77616}, {2, 77617, 77618}, {4, 83740, 83741},
};
// The reason whose button is disabled where leeching is not voted on stands for this one.
constexpr u32 REASON_INSTEAD_OF_LEECH = 2;

// Shared by the vote dialogs: loaded when the frame class is registered and closed when it is
// unregistered, not per dialog.
HFrameImageList s_voteImages = nullptr;

class GmVote final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* create = reinterpret_cast<const GmVoteCreate*>(createParam);
        if (create && create->name)
            m_name = create->name;
        else
            LogMsg(2, "Vote dialog: opened without a player's name; the vote names nobody");
        // Without create parameters the leech reason counts as not allowed.
        m_leechAllowed = create && create->leechAllowed;
        // If the image list did not load, the index is -1 instead of the image's number.
        const CtlImageListImage image{s_voteImages, s_voteImages ? VOTE_IMAGE_SHOWN : (u32)-1};
        FrameCreate(m_frameId, 0, CHILD_IMAGE, CtlImageListProc, (uintptr_t)&image, nullptr);
        const FrameId title = FrameCreate(m_frameId, TEXT_STYLE, CHILD_TITLE, CtlTextMlProc, 0, nullptr);
        // The title shows the name as literal characters: control units (the coded form's
        // terminators among them) are left out of it, and the vote still names the player as
        // given.
        std::u16string shown;
        for (const char16_t unit : m_name)
            if (unit >= u' ')
                shown += unit;
        if (shown.size() != m_name.size())
            LogMsg(2, "Vote dialog: the player's name holds control characters; the title leaves them out");
        if (const char16_t* text = TextEncode(TEXT_TITLE, TEXT_PARAM_LITERAL1, shown.c_str(), 0))
            CtlTextMlSetText(title, text);
        for (u32 code = 0; code < GM_VOTE_REASONS; ++code) {
            // Buttons are created by position, and the reason is looked up from it. Passing the
            // code itself as the reason would put the wrong text on most buttons.
            const u32 reason = ReasonOfButton(code);
            FrameCreate(m_frameId, REASON_STYLE, code, UiCtlBtnProc, (uintptr_t)TextEncodeId(REASONS[reason].text),
                        nullptr);
        }
        if (!m_leechAllowed) {
            const FrameId leech = Child(REASONS[GM_VOTE_REASON_LEECH].button);
            FrameEnable(leech, false);
            if (const char16_t* tip = TextEncodeId(TEXT_LEECH_OFF)) {
                // The size is in bytes and includes the terminator: a text of 10 units is passed
                // as 22 bytes.
                FrameSetTooltip(leech, 0, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * (u32)sizeof(char16_t));
                FrameSetTooltipPlacement(leech, LEECH_TIP_PLACEMENT, LEECH_TIP_ANCHOR, {0, 0});
            }
        }
        FrameCreate(m_frameId, TEXT_STYLE, CHILD_EXPLANATION, CtlTextMlProc, 0, nullptr);
        // Has to follow the creation of the reason buttons and the explanation and the disabling
        // of the leech button: it reads whether a button is enabled and writes to these children.
        Update();
        for (auto [code, style, text] : {std::tuple{CHILD_CANCEL, CANCEL_STYLE, TEXT_CANCEL},
                                         std::tuple{CHILD_VOTE, VOTE_STYLE, TEXT_VOTE}}) {
            const FrameId button =
                FrameCreate(m_frameId, style, code, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), nullptr);
            FrameAddClass(button, UiCtlBtnProc, BUTTON_CLASS_PARAM);
        }
    }

    void OnNotify(const NotifyParams& n) override {
        // Codes 0 to 5 are reasons, 6 cancels and 7 votes; the image and the two texts have higher
        // codes and are ignored.
        if (n.childId > CHILD_VOTE || n.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n.childId < GM_VOTE_REASONS) {
            // Pressing a reason stores it at once, so it is remembered even if the dialog is then
            // cancelled. The dialog stays open.
            PrefSetValue(PREF_VALUE_VOTE, ReasonOfButton(n.childId));
            Update();
            return;
        }
        if (n.childId == CHILD_VOTE)
            GmProcs().charVote(m_name.c_str(), m_shown);
        // Reached by both cancel and vote. It comes after the vote is sent because the name passed
        // there belongs to this dialog.
        FrameDestroy(m_frameId);
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const float f = FrameGetFontHeight(m_frameId), h = f / 2;
        // One rectangle of free space is handed from child to child, so the order of the calls
        // decides the positions: the image goes first, then title, reasons and explanation from
        // the top down.
        FrameRect m{0, 0, layout.clientWidth, layout.clientHeight};
        Place(CHILD_IMAGE, PLACE_IMAGE, &m);
        FrameMarginsShrink(f, FrameMargin::LEFT, &m);
        Place(CHILD_TITLE, PLACE_TOP, &m);
        for (u32 code = 0; code < GM_VOTE_REASONS; ++code) {
            FrameMarginsShrink(h, FrameMargin::TOP, &m);
            Place(code, PLACE_TOP, &m);
        }
        FrameMarginsShrink(h, FrameMargin::TOP, &m);
        Place(CHILD_EXPLANATION, PLACE_TOP, &m);
        FrameMarginsShrink(h, FrameMargin::TOP, &m);
        // Cancel is placed before vote, so it takes the corner and vote ends up to its left, half
        // a font height away.
        Place(CHILD_CANCEL, PLACE_BOTTOM_RIGHT, &m);
        FrameMarginsShrink(h, FrameMargin::RIGHT, &m);
        Place(CHILD_VOTE, PLACE_BOTTOM_RIGHT, &m);
    }

    void OnMeasure(FrameMsgMeasure& measure) override {
        const float f = FrameGetFontHeight(m_frameId), h = f / 2;
        const FrameVec2 offer{measure.maxWidth, measure.maxHeight};
        float widest = 0;
        for (u32 code = 0; code < GM_VOTE_REASONS; ++code)
            widest = std::max(widest, Size(code, offer).x);
        const float buttons = Size(CHILD_VOTE, offer).x + Size(CHILD_CANCEL, offer).x + h;
        // With a font height of 16 and a widest reason of 300, the text column needs 332 and the
        // minimum of 450 wins, giving 8 + 56 + 450 = 514. A widest reason of 430 needs 462 and
        // gives 526. The pair of buttons can also set the width.
        const float w = h + IMAGE_WIDTH + std::max(buttons, std::max(MIN_TEXT_WIDTH, widest + 2 * f));
        // Heights are asked for at the width just found, so it has to be settled first.
        float height = Size(CHILD_TITLE, {w, 0}).y + h;
        for (u32 code = 0; code < GM_VOTE_REASONS; ++code)
            height += h + Size(code, {w, 0}).y;
        // The minimum keeps the height the same while the player switches between reasons with
        // short explanations; a text taller than 80 still makes the dialog grow.
        height += h + std::max(MIN_EXPLANATION_HEIGHT, Size(CHILD_EXPLANATION, {w, 0}).y);
        height += f + Size(CHILD_VOTE, {w, 0}).y;
        measure.answer[0] = w;
        measure.answer[1] = height;
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }

    FrameVec2 Size(u32 code, FrameVec2 offer) const {
        const FrameId child = Child(code);
        // A child that does not exist adds nothing to the measured size.
        return child ? FrameMeasure(child, offer) : FrameVec2{0, 0};
    }

    void Place(u32 code, u32 flags, FrameRect* m) {
        if (const FrameId child = Child(code)) {
            FrameMarginsParams p{};
            FramePlaceInMargins(child, flags, m, &p);
        }
    }

    // The reverse of the table's button column, found by a linear search.
    static u32 ReasonOfButton(u32 button) {
        for (u32 r = 0; r < GM_VOTE_REASONS; ++r) {
            if (REASONS[r].button == button)
                return r;
        }
        return 0;
    }

    // Checks the remembered reason's button (or the one it stands for) and shows its
    // explanation; the preference keeps what was pressed.
    void Update() {
        const u32 stored = PrefGetValue(PREF_VALUE_VOTE);
        u32 reason = stored;
        // The stored value is used as a table index below, so the range check has to come first. A
        // stored 9 shows reason 0.
        if (reason >= GM_VOTE_REASONS) {
            LogMsg(2, "Vote dialog: remembered reason %u is past the reasons; reason 0 is shown", stored);
            reason = 0;
        }
        // Asks the button itself instead of the leech flag, so a disabled reason is replaced by
        // reason 2 whatever disabled it. The replacement's own button is not tested and must
        // therefore stay enabled.
        if (!FrameIsEnabled(Child(REASONS[reason].button)))
            reason = REASON_INSTEAD_OF_LEECH;
        // Kept apart from the preference because the two can differ: with a disabled reason
        // remembered, the preference still holds it while the vote sends 2.
        m_shown = reason;
        // Sets the checked state of each reason button, clearing the others, so that exactly one
        // reason appears chosen after a press.
        for (u32 r = 0; r < GM_VOTE_REASONS; ++r)
            FrameSendMessage(Child(REASONS[r].button), CTL_BTN_MSG_SET_CHECKED, r == reason ? 1 : 0, 0);
        if (const char16_t* text = TextEncodeId(REASONS[reason].explanation))
            CtlTextMlSetText(Child(CHILD_EXPLANATION), text);
    }

    std::u16string m_name;
    bool m_leechAllowed = false;
    u32 m_shown = 0;
};

}  // namespace

i32 GmVoteProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The two class messages are handled here, outside the dialog object, because they concern the
    // shared image list and not a single dialog.
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // Keeps a list that is already loaded from being replaced, and its handle lost, if
            // registration comes again.
            if (!s_voteImages)
                s_voteImages = PtImageListLoad(GM_VOTE_ART, VOTE_IMAGE_FORMAT, VOTE_IMAGE_OP, VOTE_IMAGE_OP_ARG,
                                               VOTE_IMAGE, VOTE_ART_SIZE, VOTE_IMAGES);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER: PtImageListClose(&s_voteImages); return 0;
        default: return UiCtlInstanceProc<GmVote>(hdr, wparam, lparam);
    }
}

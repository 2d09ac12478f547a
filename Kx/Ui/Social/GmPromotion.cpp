/*
 * Shows an account promotion as one block of linked text and keeps its time left current. On
 * creation the panel checks the message, copies what it needs into its members, creates the text
 * child and runs the first Tick; after that each timer message leads to another Tick, which
 * rebuilds the whole text through GmPromotionText and sets the timer again while time remains. A
 * click on the link goes by the account feature found at creation. A refused message leaves the
 * members at their defaults and creates no child, a state the other handlers have to cope with.
 */
#include "Kx/Ui/Social/GmPromotion.h"

#include <cmath>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Deploy.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Const/Programmer/ConstAccount.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 PROMO_TEXT_STYLE = 0x280;
constexpr float PROMO_WIDTH = 400, PROMO_TICK_SECONDS = 1.0f;
constexpr u32 PROMO_TIMER = 0;
// The features of the promotions, in the order the account is asked for them; each one's
// account item is the feature less 11.
constexpr u32 PROMO_FEATURE_FIRST = 78, PROMO_FEATURE_LAST = 97, PROMO_ITEM_OFFSET = 11;
// The editions whose texts and links differ: one with its own countdown wording, and the two
// sold through retailers.
constexpr u32 PROMO_FEATURE_OWN_WORDING = 78, PROMO_FEATURE_RETAIL_A = 79, PROMO_FEATURE_RETAIL_B = 81;
constexpr u32 PROMO_TEXT_HELD = 83571, PROMO_TEXT_DETAIL = 82406, PROMO_TEXT_RETAIL_A = 82767,
              PROMO_TEXT_RETAIL_B = 91505, PROMO_TEXT_OTHER_TAIL = 82765;
constexpr float PROMO_MINUTE = 60;

// Rounds to the nearest second, so 59.6 gives 60 and 59.4 gives 59. The seconds must not be
// negative, since the result is unsigned; Tick keeps them at 0 or above.
u32 PromoRounded(float seconds) {
    return (u32)std::lround(seconds);
}

// The retailer's number of an edition sold through retailers after the text; null for another
// edition.
const char16_t* PromoAppendRetailNumber(const char16_t* text, u32 feature) {
    // The null result tells the caller that nothing was appended, so that it can choose its own
    // ending: the offer keeps its text as it was, PromoAppendTail adds the general line.
    if (feature == PROMO_FEATURE_RETAIL_A)
        return TextAppend(text, PROMO_TEXT_RETAIL_A, TEXT_PARAM_NUM1, ConstAccountGetSourceFormat(feature),
                          0u);
    if (feature == PROMO_FEATURE_RETAIL_B)
        return TextAppend(text, PROMO_TEXT_RETAIL_B, TEXT_PARAM_NUM1, ConstAccountGetSourceFormat(feature),
                          0u);
    return nullptr;
}

// After a timed promotion or a countdown: the detail, then the retailer's number of the edition
// or the general closing line.
const char16_t* PromoAppendTail(const char16_t* text, u32 feature, u32 detail) {
    // This edition's text is complete without a tail, so it gets neither the detail nor a closing
    // line.
    if (feature == PROMO_FEATURE_OWN_WORDING)
        return text;
    text = TextAppend(text, PROMO_TEXT_DETAIL, TEXT_PARAM_SEGMENT1, TextEncodeId(detail), 0u);
    const char16_t* numbered = PromoAppendRetailNumber(text, feature);
    return numbered ? numbered : TextAppendId(text, PROMO_TEXT_OTHER_TAIL);
}

// A missing or empty row is logged and opens nothing, so one absent address does not keep the
// caller from trying its next row.
void PromoOpenRetailer(const char* row) {
    const char* url = DeployGetText(row);
    if (!url || !url[0]) {
        LogMsg(2, "Promotion notice: no address in the deployment row %s", row);
        return;
    }
    UiOpenUrlA(url);
}

class CPromotion final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return CtlDefProc; }
    void OnCreate(uintptr_t createParam) override {
        const auto* msg = reinterpret_cast<const PromotionMsg*>(createParam);
        // Returning here leaves m_type at GM_PROMOTION_TYPES and the panel without a text child;
        // no timer is started either.
        if (!msg || !GmPromotionMsgIsValid(*msg)) {
            LogMsg(2, "Promotion notice: no promotion to show; the panel stays empty");
            return;
        }
        // The message is read only during creation, so its values are copied. The validity check
        // covers data[0] alone: a timed or countdown message must also bring data[1], the seconds
        // left, and data[2], the end time or the flag.
        m_type = msg->type;
        m_feature = GmPromotionFeature();
        m_promotion = msg->data[0];
        if (m_type == GM_PROMOTION_TIMED) {
            m_seconds = (float)msg->data[1];
            m_endTime = msg->data[2];
        } else if (m_type == GM_PROMOTION_COUNTDOWN) {
            m_seconds = (float)msg->data[1];
            m_flag = msg->data[2];
            // The account's own promotion, when it holds one, replaces the one the message named.
            if (m_flag) {
                // An index below ACCOUNT_PROMOTIONS replaces the message's promotion. The value
                // ACCOUNT_PROMOTIONS itself stands for none held and keeps the message's silently;
                // anything above is logged and not used, as it would index past the table.
                const u32 held = AccountCliTimerGetHeadId();
                if (held < ACCOUNT_PROMOTIONS)
                    m_promotion = held;
                else if (held != ACCOUNT_PROMOTIONS)
                    LogMsg(2, "Promotion notice: the account's promotion %u is past the table; %u kept", held,
                           m_promotion);
            }
        }
        // The child has to exist before the first Tick, which sets its text.
        FrameCreate(m_frameId, PROMO_TEXT_STYLE, GM_PROMOTION_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        // Zero elapsed takes nothing off, so the full time shows at once, and the call starts the
        // timer if there is time to count.
        Tick(0);
    }
    void OnTimer(const FrameTimerMsg& timer) override {
        if (timer.timerId == PROMO_TIMER)
            Tick(timer.elapsed);
    }
    // The type test drops clicks on a panel whose message was refused. Edition 79 opens two pages,
    // edition 81 one; neither closes the panel.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != GM_PROMOTION_CHILD_TEXT || n.notifyId != CTLTEXTML_NOTIFY_LINK_CLICK ||
            m_type >= GM_PROMOTION_TYPES)
            return;
        if (m_feature == PROMO_FEATURE_RETAIL_A) {
            PromoOpenRetailer("url.retailer79a");
            PromoOpenRetailer("url.retailer79b");
        } else if (m_feature == PROMO_FEATURE_RETAIL_B) {
            PromoOpenRetailer("url.retailer81");
        } else {
            // The offer request goes out while the panel still exists; the destroy comes last, so
            // no member is used after it.
            FrameBroadcast(UI_MSG_SHOW_OFFER, 1, 0);
            FrameDestroy(m_frameId);
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        // Without a text child the panel measures 0 by 0; otherwise it takes the size the text
        // reports for the width of 400.
        const FrameId text = FrameGetChild(m_frameId, GM_PROMOTION_CHILD_TEXT);
        const FrameVec2 size = text ? FrameMeasure(text, {PROMO_WIDTH, -10000}) : FrameVec2{0, 0};
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        if (const FrameId text = FrameGetChild(m_frameId, GM_PROMOTION_CHILD_TEXT))
            FrameSetRect(text, {layout.frame.x0, layout.frame.y0},
                         {layout.frame.x1 - layout.frame.x0, layout.frame.y1 - layout.frame.y0});
    }

private:
    // Subtracts the time really elapsed rather than a fixed second, so a late timer does not slow
    // the countdown. The result stops at 0: with 0.4 s left and 1.0 elapsed it becomes 0, not
    // -0.6.
    void Tick(float elapsed) {
        m_seconds = m_seconds > elapsed ? m_seconds - elapsed : 0;
        CtlTextMlSetText(FrameGetChild(m_frameId, GM_PROMOTION_CHILD_TEXT),
                         GmPromotionText(m_type, m_promotion, m_feature, m_seconds, m_endTime, m_flag));
        // The text is set before this test, so the state at 0 is still shown once before the timer
        // stops. An offer has no time and gets its text only once.
        if ((m_type == GM_PROMOTION_TIMED || m_type == GM_PROMOTION_COUNTDOWN) && m_seconds > 0)
            FrameSetTimer(m_frameId, PROMO_TIMER, PROMO_TICK_SECONDS);
    }

    u32 m_endTime = 0;
    u32 m_feature = GM_PROMOTION_FEATURE_NONE;
    // One past the last valid index, meaning no promotion yet.
    u32 m_promotion = ACCOUNT_PROMOTIONS;
    float m_seconds = 0;
    // One past the last valid type; OnNotify takes it as the mark of an empty panel.
    u32 m_type = GM_PROMOTION_TYPES;
    u32 m_flag = 0;
};

}  // namespace

bool GmPromotionMsgIsValid(const PromotionMsg& msg) {
    // The null test on data must come before data[0] is read below.
    if (msg.type >= GM_PROMOTION_TYPES || !msg.data) {
        LogMsg(2, "Promotion notice: message type %u is none of the notice's", msg.type);
        return false;
    }
    if (msg.data[0] >= ACCOUNT_PROMOTIONS) {
        LogMsg(2, "Promotion notice: promotion %u is past the table", msg.data[0]);
        return false;
    }
    return true;
}

u32 GmPromotionFeature() {
    // The lowest feature held wins when the account has several. Feature 78 asks for item 67,
    // feature 97 for item 86.
    for (u32 feature = PROMO_FEATURE_FIRST; feature <= PROMO_FEATURE_LAST; ++feature)
        if (GcGetAccountItemCount(feature - PROMO_ITEM_OFFSET))
            return feature;
    return GM_PROMOTION_FEATURE_NONE;
}

const char16_t* GmPromotionText(u32 type, u32 promotion, u32 feature, float seconds, u32 endTime, u32 flag) {
    const u32 number = ConstAccountGetPromotionType(promotion);
    const char16_t* name = TextEncodeId(ConstAccountGetPromotionTitle(promotion, feature));
    const u32 detail = ConstAccountGetPromotionName(promotion, feature);
    switch (type) {
        case GM_PROMOTION_OFFER: {
            const char16_t* text =
                TextEncode(ConstAccountGetSourceText(feature), TEXT_PARAM_NUM1, number, TEXT_PARAM_SEGMENT1,
                           name, TEXT_PARAM_SEGMENT1 + 1, TextEncodeId(detail), 0u);
            // Unlike the timed texts, an offer already carries the detail as its second segment,
            // so it skips PromoAppendTail and gets no general closing line.
            const char16_t* numbered = PromoAppendRetailNumber(text, feature);
            return numbered ? numbered : text;
        }
        case GM_PROMOTION_TIMED: {
            const char16_t* date = ConstTimeFormatDate(TimeSecondsToFile(endTime));
            const char16_t* left = ConstTimeFormatHms(PromoRounded(seconds));
            const char16_t* text =
                TextEncode(ConstAccountGetSourceTextB(feature), TEXT_PARAM_NUM1, number, TEXT_PARAM_SEGMENT1,
                           name, TEXT_PARAM_SEGMENT1 + 1, date, TEXT_PARAM_SEGMENT1 + 2, left, 0u);
            return PromoAppendTail(text, feature, detail);
        }
        case GM_PROMOTION_COUNTDOWN: {
            // With the flag set the text names no time left and takes no tail, whatever the
            // edition.
            if (flag)
                return TextEncode(PROMO_TEXT_HELD, TEXT_PARAM_NUM1, number, TEXT_PARAM_SEGMENT1, name,
                                  TEXT_PARAM_SEGMENT1 + 1, TextEncodeId(detail), 0u);
            // The choice goes by the unrounded seconds: 59.6 is below 60 and is written in the
            // seconds unit as 60, while 60.0 goes to the hours, minutes and seconds format.
            const char16_t* left = seconds < PROMO_MINUTE
                                       ? ConstTimeFormatUnit({TIME_UNIT_SECOND, PromoRounded(seconds)})
                                       : ConstTimeFormatHms(PromoRounded(seconds));
            const char16_t* text = TextEncode(ConstAccountGetSourceTextC(feature), TEXT_PARAM_NUM1, number,
                                              TEXT_PARAM_SEGMENT1, name, TEXT_PARAM_SEGMENT1 + 1, left, 0u);
            return PromoAppendTail(text, feature, detail);
        }
        default:
            LogMsg(2, "Promotion notice: message type %u has no text", type);
            return TextEncodeId(1);
    }
}

i32 GmPromotionProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CPromotion>(hdr, wparam, lparam);
}

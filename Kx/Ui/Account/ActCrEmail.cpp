// The e-mail page of account creation: the address and the password, each typed twice, with a
// mark per rule; all four rules are checked again after every change of any field, so the order
// in which the fields are filled does not matter.
#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Account/ActCreate.h"
#include "Kx/Ui/Common/UiRuleMarks.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Net/GameLib/GmNames.h"

namespace {

// Builds two address fields and two password fields and turns their contents into a four-bit mask
// that drives the marks and the report to the parent. A change in an edit goes through
// OnFrameMessage to Check, which reads the fields, calls ActCrEmailRules, sets the marks and
// notifies the parent. The field, mark and text of a rule share one index, so FIELDS, MARK_NAMES,
// RULE_NAMES, RULE_TEXTS and the mask bits must keep the same order. The parent fetches the
// address and password with ACT_CR_EMAIL_MSG_GET once it needs them.
constexpr u32 EMAIL_CHARS = 64, PASSWORD_CHARS = 101;
constexpr u32 STYLE_RULE_TEXT = 0x2000, TEXT_STYLE_NOTE = 8;
constexpr u32 EXPLAIN_ART = 4;
// Only fills the number in the rule's text; the test itself is GmPasswordIsLongEnough, so the two
// must agree.
constexpr u32 PASSWORD_LEAST_CHARS = 7;

struct Label {
    u32 child, text, textStyle;
    const char16_t* name;
};
constexpr Label LABELS[] = {
    {ACT_CR_EMAIL_CHILD_EXPLAIN, 31429, 0, u"EmailExplain"}, {1, 54, TEXT_STYLE_NOTE, u"EmailPolicyText"},
    {2, 79267, TEXT_STYLE_NOTE, u"EmailAgeText"},            {3, 55, 0, u"EmailText"},
    {5, 56, 0, u"EmailVerifyText"},                          {7, 172, 0, u"PasswordText"},
    {9, 57, 0, u"PasswordVerifyText"},
};

struct Field {
    u32 child, style, chars;
    const char16_t* name;
};
// Entry 1 is the repeated address: its mark is child 13, its text child 18. Check reads up to
// chars characters into rows of PASSWORD_CHARS, so no entry may ask for more than that.
constexpr Field FIELDS[ACT_CR_EMAIL_RULES] = {
    {ACT_CR_EMAIL_CHILD_EMAIL, 0, EMAIL_CHARS, u"EmailEdit"},
    {ACT_CR_EMAIL_CHILD_EMAIL_VERIFY, 0, EMAIL_CHARS, u"EmailVerifyEdit"},
    {ACT_CR_EMAIL_CHILD_PASSWORD, CTL_EDIT_STYLE_PASSWORD, PASSWORD_CHARS, u"PasswordEdit"},
    {ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY, CTL_EDIT_STYLE_PASSWORD, PASSWORD_CHARS, u"PasswordVerifyEdit"},
};

constexpr const char16_t* MARK_NAMES[ACT_CR_EMAIL_RULES] = {u"ErrorEmailImg", u"ErrorEmailVerifyImg", u"ErrorPasswordImg",
                                                           u"ErrorPasswordVerifyImg"};
constexpr const char16_t* RULE_NAMES[ACT_CR_EMAIL_RULES] = {u"ErrorEmail", u"ErrorEmailVerify", u"ErrorPassword",
                                                           u"ErrorPasswordVerify"};
constexpr u32 RULE_TEXTS[ACT_CR_EMAIL_RULES] = {52, 129, 297, 53};
constexpr u32 CHILD_BORDER = 11;

class ActCrEmail final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t) {
        for (const Label& l : LABELS) {
            const FrameId label = FrameCreate(m_frameId, 0, l.child, CtlTextProc, (uintptr_t)TextEncodeId(l.text), l.name);
            if (l.textStyle)
                FrameSetTextStyle(label, l.textStyle);
        }
        for (const Field& f : FIELDS) {
            const FrameId edit = FrameCreate(m_frameId, f.style, f.child, UiCtlEditProc, 0, f.name);
            FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, f.chars, 0);
        }
        FrameCreate(m_frameId, 0, CHILD_BORDER, ActBarProc, 0, u"Border");
        for (u32 r = 0; r < ACT_CR_EMAIL_RULES; ++r) {
            // A local passed by address, so it is good only during the FrameCreate call. The mark
            // starts as failing and gets its real state from Check below.
            const CtlImageListImage image{UiRuleMarks(), UI_RULE_MARK_FAILS};
            FrameCreate(m_frameId, 0, ACT_CR_EMAIL_CHILD_MARK_FIRST + r, CtlImageListProc, (uintptr_t)&image,
                        MARK_NAMES[r]);
            const char16_t* text = r == 2 ? TextEncode(RULE_TEXTS[r], TEXT_PARAM_NUM1, PASSWORD_LEAST_CHARS, 0u)
                                          : TextEncodeId(RULE_TEXTS[r]);
            FrameCreate(m_frameId, STYLE_RULE_TEXT, ACT_CR_EMAIL_CHILD_RULE_FIRST + r, CtlTextProc, (uintptr_t)text,
                        RULE_NAMES[r]);
        }
        FrameSetForm(m_frameId, u"ActCrEmail");
        // No notification here: the parent creates this page from inside its Show, and a report
        // now would start Show again halfway through its rows.
        Check(false);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        for (const Field& f : FIELDS)
            if (n.childId == f.child && n.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                Check(true);
                return CTL_PASS;
            }
        // A press on a rule's text moves the focus to the field it speaks of: child 19 is 19 - 17
        // = rule 2, so FIELDS[2], the first password field.
        if (n.childId >= ACT_CR_EMAIL_CHILD_RULE_FIRST && n.childId < ACT_CR_EMAIL_CHILD_RULE_FIRST + ACT_CR_EMAIL_RULES &&
            n.notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
            FrameSetFocus(Child(FIELDS[n.childId - ACT_CR_EMAIL_CHILD_RULE_FIRST].child));
            return 1;
        }
        return CTL_PASS;
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != ACT_CR_EMAIL_MSG_GET)
            return CTL_PASS;
        auto* buffer = reinterpret_cast<u8*>(wparam);
        ASSERTMSG(buffer, "buffer");
        // The caller must bring all 532 bytes. The address may take 64 * 2 = 128 of them, which
        // ends just where the password begins, and the password 101 * 2 = 202 more; the rest stays
        // zero.
        std::memset(buffer, 0, ACT_CR_EMAIL_CREDENTIAL_BYTES);
        CtlEditGetText(Child(ACT_CR_EMAIL_CHILD_EMAIL), EMAIL_CHARS, reinterpret_cast<char16_t*>(buffer));
        CtlEditGetText(Child(ACT_CR_EMAIL_CHILD_PASSWORD), PASSWORD_CHARS,
                       reinterpret_cast<char16_t*>(buffer + ACT_CR_EMAIL_PASSWORD_OFFSET));
        return 1;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    // Reads all four fields afresh and keeps nothing between calls, so marks and report always
    // come from the same mask.
    void Check(bool notify) {
        char16_t texts[ACT_CR_EMAIL_RULES][PASSWORD_CHARS] = {};
        for (u32 r = 0; r < ACT_CR_EMAIL_RULES; ++r)
            CtlEditGetText(Child(FIELDS[r].child), FIELDS[r].chars, texts[r]);
        const u32 holds = ActCrEmailRules(texts[0], texts[1], texts[2], texts[3]);
        // The rows hold both passwords, so they are wiped as soon as the mask is known.
        CryptWipe(texts);
        for (u32 r = 0; r < ACT_CR_EMAIL_RULES; ++r)
            CtlImageListSetImage(Child(ACT_CR_EMAIL_CHILD_MARK_FIRST + r), UiRuleMarks(),
                                 holds & (1u << r) ? UI_RULE_MARK_HOLDS : UI_RULE_MARK_FAILS);
        // All rules together give (1 << 4) - 1 = 15; any smaller mask is reported as invalid.
        if (notify)
            FrameNotifyParent(m_frameId, holds == (1u << ACT_CR_EMAIL_RULES) - 1 ? ACT_CR_EMAIL_NOTIFY_VALID
                                                                             : ACT_CR_EMAIL_NOTIFY_INVALID,
                              0, 0);
    }
};

}  // namespace

i32 ActCrEmailProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    UiRuleMarksClassMessage(hdr.msgId);
    const i32 answer = CtlInstanceProc<ActCrEmail>(hdr, wparam, lparam);
    // The panel's class goes on once the frame stands (a class added during the creation would
    // move the slots the creation walks).
    if (hdr.msgId == FRAME_MSG_CREATED)
        FrameAddClass(hdr.frameId, ActArtExplainProc, EXPLAIN_ART);
    return answer;
}

// A repeat is compared only once the text it repeats has passed, so two equal but bad addresses
// leave bits 0 and 1 both clear. A good address typed twice and a long enough password with a
// different repeat give 1 + 2 + 4 = 7. The texts are compared as typed, not as GmEmailValidate
// leaves them in checked.
u32 ActCrEmailRules(const char16_t* email, const char16_t* emailAgain, const char16_t* password,
                    const char16_t* passwordAgain) {
    u32 holds = 0;
    char16_t checked[EMAIL_CHARS];
    if (GmEmailValidate(checked, email, EMAIL_CHARS, 0) == GM_TEXT_OK) {
        holds |= 1;
        if (!StrCmp(email, emailAgain))
            holds |= 2;
    }
    if (GmPasswordIsLongEnough(password)) {
        holds |= 4;
        if (!StrCmp(password, passwordAgain))
            holds |= 8;
    }
    return holds;
}

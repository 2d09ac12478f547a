// The name-entry control and its rule rows.
#include "Kx/Ui/Common/UiNameCreator.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Common/UiRuleMarks.h"
#include "Net/GameLib/GmNames.h"

namespace {

// A name is read with room for one character past the longest limit, so that a name one too
// long is seen as such.
constexpr u32 NAME_CHARS = 33;
constexpr u32 REGIONS = 7;
// One past the last real mode, so the first real mode sent to a row always differs from it and
// sets the row's text.
constexpr u32 MODE_NONE = NAME_MODES;

constexpr u32 STYLE_MODE = 0x300, STYLE_EDIT = 0x92E300, STYLE_EDIT_TAG = 0x922300, STYLE_EXPLAIN = 0x300,
              STYLE_RULE_TEXT = 0x20300;
// The mode names are consecutive texts: the drop list adds the mode number to TEXT_MODE_FIRST.
constexpr u32 TEXT_MODE_FIRST = 1166, TEXT_MODE_LABEL = 1165, TEXT_EXPLAIN_FIRST = 1175, TEXT_NONE = 3;
constexpr u32 TEXT_SUMMARY_LETTERS_LEFT = 1171, TEXT_SUMMARY_FULL = 1172, TEXT_SUMMARY_TOO_LONG = 1173;
constexpr float EDIT_WIDTH = 250, UNBOUNDED = 100000;

// The order in which rule flags become rows: each entry takes its bits.
struct CheckEntry {
    // May hold several bits; any one of them selects the entry, and all of them are then used up
    // together.
    u32 flags;
    u32 check;
};
// The sequence here is the order of the rows on screen, not that of the check numbers: the
// foreign-characters check is number 2 but comes last. A check left out of this table would get no
// row.
constexpr CheckEntry CHECK_ORDER[] = {
    {NAME_RULE_FLAG_MAXIMUM_CHARS, UI_NAME_CHECK_MAXIMUM},
    {NAME_RULE_FLAG_MINIMUM_CHARS, UI_NAME_CHECK_MINIMUM},
    {NAME_RULE_FLAG_NATIVE_CHARS, UI_NAME_CHECK_NATIVE},
    {NAME_RULE_FLAG_TWO_WORDS, UI_NAME_CHECK_TWO_WORDS},
    {NAME_RULE_FLAG_NO_SPACES, UI_NAME_CHECK_NO_SPACES},
    {NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS, UI_NAME_CHECK_FOREIGN},
};

// Texts of the native-characters rule by mode (fail, pass); the English mode has no such rule.
constexpr u32 TEXT_NATIVE[NAME_MODES][2] = {{18430, 18431}, {1185, 1186}, {1191, 1192}, {1187, 1188}, {1189, 1190}};

// Any type other than the two guild ones gets the character limits.
void Limits(u32 creatorType, u32 mode, u32* least, u32* most) {
    switch (creatorType) {
        case UI_NAME_CREATOR_GUILD: GmGuildNameGetLimits(mode, least, most); break;
        case UI_NAME_CREATOR_GUILD_TAG: GmGuildTagGetLimits(mode, least, most); break;
        default: GmCharNameGetLimits(mode, least, most); break;
    }
}

u32 Region() {
    const u32 region = GcGetLoginTerritory();
    return region >= REGIONS ? 0 : region;
}

// ---- Rule row ---------------------------------------------------------------------------------

class UiNameRuleRow final : public CtlInstance {
public:
    // Handed over by address and copied in OnCreate, so the sender may keep it in a local
    // variable.
    struct Create {
        u32 check, creatorType;
    };

    // The row starts on the failing mark, in step with m_pass being false, and on the placeholder
    // text, as no mode is known yet. SetText has to come after the text child exists, because it
    // looks that child up by id.
    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "createParam");
        const auto& create = *reinterpret_cast<const Create*>(createParam);
        m_check = create.check;
        m_creatorType = create.creatorType;
        const CtlImageListImage image{UiRuleMarks(), UI_RULE_MARK_FAILS};
        FrameCreate(m_frameId, 0, UI_NAME_RULE_CHILD_MARK, CtlImageListProc, (uintptr_t)&image, u"Mark");
        FrameCreate(m_frameId, STYLE_RULE_TEXT, UI_NAME_RULE_CHILD_TEXT, CtlTextProc, 0, u"Text");
        SetText();
    }

    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case UI_NAME_RULE_MSG_SET_MODE:
                // NAME_MODES itself is accepted and puts the row back on the placeholder text.
                ASSERTMSG(wparam <= NAME_MODES, "nameMode <= NAME_MODES");
                if (m_mode != (u32)wparam) {
                    m_mode = (u32)wparam;
                    SetText();
                }
                return 1;
            case UI_NAME_RULE_MSG_SET_PASS:
                // Any non-zero wparam counts as a pass. An unchanged result does no work, which
                // matters because the control sends one to each existing row on every edit.
                if (m_pass != (wparam != 0)) {
                    m_pass = wparam != 0;
                    SetText();
                    CtlImageListSetImage(Child(UI_NAME_RULE_CHILD_MARK), UiRuleMarks(),
                                         m_pass ? UI_RULE_MARK_HOLDS : UI_RULE_MARK_FAILS);
                }
                return 1;
            default: return CTL_PASS;
        }
    }

    // Heights run upwards, so the mark sits at y1 - mark to line up with the first text line. With
    // a font height of 16 in a frame 200 wide and 40 high, the mark is at (0, 24) and the text
    // starts at 20, 180 wide and 40 high.
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const FrameRect& f = layout.frame;
        const float mark = FrameGetFontHeight(m_frameId), height = f.y1 - f.y0;
        FrameSetRect(Child(UI_NAME_RULE_CHILD_MARK), {f.x0, f.y1 - mark}, {mark, mark});
        const float left = f.x0 + mark + mark / 4;
        FrameSetRect(Child(UI_NAME_RULE_CHILD_TEXT), {left, f.y0}, {f.x1 - left, height});
        return 1;
    }

    // Uses the same indent as OnLayout, and the two must change together or the text would wrap
    // differently from what was measured. With a font height of 16 and 200 offered, the text is
    // measured at 180; if it answers 150 by 32, the row asks for 170 by 32.
    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        const float mark = FrameGetFontHeight(m_frameId), indent = mark + mark / 4;
        // Keeps the width from going negative when the offer is narrower than the indent.
        const float width = measure.maxWidth > indent ? measure.maxWidth - indent : 0;
        const FrameVec2 text = FrameMeasure(Child(UI_NAME_RULE_CHILD_TEXT), {width, UNBOUNDED});
        measure.answer[0] = indent + text.x;
        measure.answer[1] = text.y > mark ? text.y : mark;
        return 1;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    // Only the two length rules carry a number, the limit for the current type and mode. The mode
    // is tested first so that Limits is never asked about MODE_NONE.
    void SetText() {
        const u32 text = UiNameCreatorRuleText(m_check, m_creatorType, m_mode, m_pass);
        const char16_t* coded = TextEncodeId(text);
        if (m_mode < NAME_MODES && (m_check == UI_NAME_CHECK_MAXIMUM || m_check == UI_NAME_CHECK_MINIMUM)) {
            u32 least = 0, most = 0;
            Limits(m_creatorType, m_mode, &least, &most);
            coded = TextEncode(text, TEXT_PARAM_NUM1, m_check == UI_NAME_CHECK_MAXIMUM ? most : least, 0u);
        }
        CtlTextSetText(Child(UI_NAME_RULE_CHILD_TEXT), coded);
    }

    u32 m_check = 0, m_creatorType = 0, m_mode = MODE_NONE;
    // Must agree with the mark chosen in OnCreate, since SET_PASS skips a value equal to this one.
    bool m_pass = false;
};

// ---- The control ------------------------------------------------------------------------------

class UiNameCreator final : public CtlInstance {
public:
    // Here the parameter is the creator type itself, not a pointer as in the rule row. All fixed
    // children are made before the three calls at the end, which find them by id.
    void OnCreate(uintptr_t createParam) {
        m_creatorType = (u32)createParam;
        ASSERTMSG(m_creatorType < UI_NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        u32 count = 0;
        const u32* modes = UiNameCreatorModes(m_creatorType, Region(), &count);
        ASSERTMSG(modes, "nameModes");
        ASSERTMSG(count, "nameModeCount");
        const FrameId drop = FrameCreate(m_frameId, STYLE_MODE, UI_NAME_CREATOR_CHILD_MODE, CtlDropListProc, 0,
                                         u"DrpNameMode");
        // Each item carries its mode as its value, because the position in the list need not equal
        // the mode number.
        for (u32 i = 0; i < count; ++i)
            CtlDropListAddItem(drop, TextEncodeId(TEXT_MODE_FIRST + modes[i]), modes[i]);
        // The first mode offered is the default; the selection and m_mode are set as a pair so
        // that list and rules agree from the start.
        CtlDropListSetSelection(drop, 0);
        m_mode = modes[0];
        const FrameId edit = FrameCreate(m_frameId, m_creatorType == UI_NAME_CREATOR_GUILD_TAG ? STYLE_EDIT_TAG : STYLE_EDIT,
                                         UI_NAME_CREATOR_CHILD_EDIT, CtlEditProc, 0, u"EditName");
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, NAME_CHARS, 0);
        FrameCreate(m_frameId, STYLE_EXPLAIN, UI_NAME_CREATOR_CHILD_EXPLAIN, CtlTextProc, 0, u"TxtExplain");
        const FrameId label = FrameCreate(m_frameId, 0, UI_NAME_CREATOR_CHILD_MODE_LABEL, CtlTextProc,
                                          (uintptr_t)TextEncodeId(TEXT_MODE_LABEL), u"TxtNameMode");
        FrameCreate(m_frameId, 0, UI_NAME_CREATOR_CHILD_SUMMARY, CtlTextMlProc, 0, u"TxtSummary");
        // With a single mode there is nothing to choose. Hiding the list also makes Arrange drop
        // the label and the gap below them.
        if (count == 1) {
            FrameShow(drop, false);
            FrameShow(label, false);
        }
        // The rows must exist before Check can send them their results.
        BuildRules();
        SetExplanation();
        Check();
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_NOTIFY: return OnNotify(*reinterpret_cast<const NotifyParams*>(wparam));
            case FRAME_MSG_ENABLE:
                // Walks every child, hidden rule rows included, so a row shown again later has the
                // same state as the rest.
                for (FrameId child = FrameEnumChildren(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
                     child = FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, child))
                    FrameEnable(child, wparam != 0);
                return CTL_PASS;
            default: return CTL_PASS;
        }
    }

    // The focus is no message of the template's handler list: it arrives here with the control
    // messages, and goes on to the edit field.
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_FOCUS:
                // Only the value 1 moves the focus on to the edit field; the message is passed on
                // in either case.
                if (wparam == 1)
                    if (const FrameId edit = Child(UI_NAME_CREATOR_CHILD_EDIT))
                        FrameSetFocus(edit);
                return CTL_PASS;
            // A size of 0 copies nothing and leaves the buffer as it was, yet the message still
            // counts as handled. The buffer pointer is required even then.
            case UI_NAME_CREATOR_MSG_GET_NAME: {
                auto* dest = reinterpret_cast<char16_t*>(lparam);
                ASSERTMSG(dest, "dest");
                if (wparam)
                    CtlEditGetText(Child(UI_NAME_CREATOR_CHILD_EDIT), (u32)wparam, dest);
                return 1;
            }
            case UI_NAME_CREATOR_MSG_GET_LENGTH: {
                auto* length = reinterpret_cast<u32*>(lparam);
                ASSERTMSG(length, "textLen");
                *length = CtlEditGetTextLength(Child(UI_NAME_CREATOR_CHILD_EDIT));
                return 1;
            }
            // Answers with the result of the last Check and does not validate again.
            case UI_NAME_CREATOR_MSG_IS_VALID: {
                auto* valid = reinterpret_cast<u32*>(lparam);
                ASSERTMSG(valid, "nameIsValid");
                *valid = m_valid ? 1 : 0;
                return 1;
            }
            default: return CTL_PASS;
        }
    }

    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        Arrange(layout.frame, true);
        return 1;
    }

    // Runs the same Arrange as the layout, without placing, so the height asked for is the height
    // later used. The rectangle's zero height does no harm, as only its width counts here.
    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        const FrameRect rect{0, 0, measure.maxWidth, 0};
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = Arrange(rect, false);
        return 1;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    static bool Shown(FrameId frame) { return frame && FrameIsShown(frame); }

    // From the top: the mode choice with its label, the field, the summary, the explanation and
    // the rule rows. Answers the height used; places the children when asked.
    float Arrange(const FrameRect& f, bool place) {
        // The variable used counts down from the top edge. For example, with a line of 16, a label
        // of 16 and a list of 24, used is 40 + 4 = 44; in a frame whose top is 400, an edit field
        // 24 high is then set at y = 400 - 44 - 24 = 332.
        const float width = f.x1 - f.x0, line = FrameGetFontHeight(m_frameId);
        float used = 0;
        // A hidden or absent child takes neither height nor gap, so the ones below it close up.
        auto put = [&](FrameId frame, float w, float gap) {
            if (!Shown(frame))
                return;
            used += gap;
            const float h = FrameMeasure(frame, {w, UNBOUNDED}).y;
            if (place)
                FrameSetRect(frame, {f.x0, f.y1 - used - h}, {w, h});
            used += h;
        };
        const FrameId drop = Child(UI_NAME_CREATOR_CHILD_MODE);
        if (Shown(drop)) {
            put(Child(UI_NAME_CREATOR_CHILD_MODE_LABEL), width, 0);
            put(drop, width, 0);
            used += line / 4;
        }
        // The field stops growing at 250 while the other children take the full width.
        put(Child(UI_NAME_CREATOR_CHILD_EDIT), width < EDIT_WIDTH ? width : EDIT_WIDTH, 0);
        put(Child(UI_NAME_CREATOR_CHILD_SUMMARY), width, line / 2);
        put(Child(UI_NAME_CREATOR_CHILD_EXPLAIN), width, line);
        // Rows are placed in sibling order, not by id, which is why BuildRules moves the rows it
        // reuses.
        for (FrameId child = FrameEnumChildren(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameEnumChildren(m_frameId, FRAME_REL_NEXT_CHILD, child))
            if (FrameGetChildId(child) >= UI_NAME_CREATOR_CHILD_RULE)
                put(child, width, line / 2);
        return used;
    }

    // Fits the rows to the current mode. Rows are never destroyed: all are hidden first, then
    // those the mode needs are shown again or created. It sets no results, so both callers run
    // Check afterwards.
    void BuildRules() {
        for (u32 check = 0; check < UI_NAME_RULE_CHECKS; ++check)
            if (const FrameId row = Child(UI_NAME_CREATOR_CHILD_RULE + check))
                FrameShow(row, false);
        u32 checks[UI_NAME_RULE_CHECKS];
        const u32 count = UiNameCreatorRuleChecks(UiNameCreatorRuleFlags(m_creatorType, m_mode), checks);
        for (u32 i = 0; i < count; ++i) {
            FrameId row = Child(UI_NAME_CREATOR_CHILD_RULE + checks[i]);
            if (row) {
                FrameShow(row, true);
                FrameMoveSibling(row, 1, 0);  // last: rows stand in table order
            } else {
                const UiNameRuleRow::Create create{checks[i], m_creatorType};
                row = FrameCreate(m_frameId, 0, UI_NAME_CREATOR_CHILD_RULE + checks[i], UiNameRuleRowProc,
                                  (uintptr_t)&create, nullptr);
            }
            // Reused and new rows alike need the mode; a row that stays hidden keeps its old one
            // until it is needed again.
            FrameSendMessage(row, UI_NAME_RULE_MSG_SET_MODE, m_mode, 0);
        }
        // A different set of rows changes the control's height as well as the positions inside it.
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
    }

    // Text 0 means no explanation, and hides the child with its old text still in it. Layout is
    // asked for only when visibility flips; for a change from one text to another, BuildRules has
    // already asked, as both callers run it first.
    void SetExplanation() {
        const FrameId explain = Child(UI_NAME_CREATOR_CHILD_EXPLAIN);
        const u32 text = UiNameCreatorExplainText(m_creatorType, m_mode);
        if (text)
            CtlTextSetText(explain, TextEncodeId(text));
        if (FrameIsShown(explain) != (text != 0)) {
            FrameShow(explain, text != 0);
            FrameInvalidateLayout(m_frameId);
            FrameInvalidateSize(m_frameId);
        }
    }

    // Reads the name, validates it once and spreads the result over the character marks, the
    // summary, the rule rows, m_valid and the parent. It must run after any change of name or
    // mode.
    void Check() {
        // One element more than is read, and zero-filled, so the name ends in a zero even when all
        // 33 characters are taken.
        char16_t name[NAME_CHARS + 1] = {};
        const FrameId edit = Child(UI_NAME_CREATOR_CHILD_EDIT);
        CtlEditGetText(edit, NAME_CHARS, name);
        // Element 0 holds the number of marks and the marks follow, hence the marks + 1 below. A
        // three-letter name whose last letter is refused gives 3, 0, 0, 1.
        u32 marks[1 + NAME_CHARS] = {};
        u32 failed = 0;
        const u32 lettersLeft = UiNameCreatorCheck(m_creatorType, m_mode, name, marks + 1, NAME_CHARS, &failed);
        u32 length = 0;
        while (length < NAME_CHARS && name[length])
            ++length;
        marks[0] = length;
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_CHAR_MARKS, (uintptr_t)marks, 0);

        const FrameId summary = Child(UI_NAME_CREATOR_CHILD_SUMMARY);
        // Being too long is tested first, so the count of letters left is shown only for a name
        // within the maximum.
        if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS)
            CtlTextMlSetText(summary, TextEncodeId(TEXT_SUMMARY_TOO_LONG));
        else if (lettersLeft)
            CtlTextMlSetText(summary, TextEncode(TEXT_SUMMARY_LETTERS_LEFT, TEXT_PARAM_NUM1, lettersLeft, 0u));
        else
            CtlTextMlSetText(summary, TextEncodeId(TEXT_SUMMARY_FULL));

        // Rows hidden in this mode are updated too, and missing ones are skipped. A row that
        // stands for two flags fails when either is set.
        for (u32 check = 0; check < UI_NAME_RULE_CHECKS; ++check)
            if (const FrameId row = Child(UI_NAME_CREATOR_CHILD_RULE + check))
                FrameSendMessage(row, UI_NAME_RULE_MSG_SET_PASS, (failed & UiNameCreatorCheckFlags(check)) == 0, 0);
        // Stored before the parent is told, so a parent that asks for validity while handling the
        // notification gets the new answer. The first notification is sent during creation.
        m_valid = failed == 0;
        FrameNotifyParent(m_frameId, UI_NAME_CREATOR_NOTIFY_CHECKED, m_valid, 0);
    }

    // Edit notifications are checked and then passed on; those of the mode list end here.
    CtlAnswer OnNotify(const NotifyParams& n) {
        switch (n.childId) {
            case UI_NAME_CREATOR_CHILD_EDIT:
                if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    Check();
                return CTL_PASS;
            case UI_NAME_CREATOR_CHILD_MODE:
                if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION) {
                    const FrameId drop = n.childFrameId;
                    const u32 selected = CtlDropListGetSelection(drop);
                    // With nothing selected the current mode stays in force.
                    if (selected != CTL_DROPLIST_INDEX_NULL) {
                        const u32 mode = CtlDropListGetItemValue(drop, selected);
                        // Choosing the current mode again would only rebuild the same rows.
                        if (mode < NAME_MODES && mode != m_mode) {
                            m_mode = mode;
                            // The new mode is stored first because all three calls read it, and
                            // Check comes last so that rows just created receive their result.
                            BuildRules();
                            SetExplanation();
                            Check();
                        }
                    }
                }
                return 1;
            default: return CTL_PASS;
        }
    }

    u32 m_creatorType = 0, m_mode = 0;
    bool m_valid = false;
};

}  // namespace

i32 UiNameCreatorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<UiNameCreator>(hdr, wparam, lparam);
}

i32 UiNameRuleRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Runs ahead of the row's own handling of the same message, whose OnCreate already uses
    // UiRuleMarks.
    UiRuleMarksClassMessage(hdr.msgId);
    return CtlInstanceProc<UiNameRuleRow>(hdr, wparam, lparam);
}

// ---- Rules ------------------------------------------------------------------------------------

const u32* UiNameCreatorModes(u32 creatorType, u32 region, u32* count) {
    // Folds the region here as well as in Region, so a caller may pass any number.
    if (region >= REGIONS)
        region = 0;
    return creatorType == UI_NAME_CREATOR_GUILD_TAG ? GmNameModeNativeGet(region, count) : GmNameModesGet(region, count);
}

// Guild tags have one set of rules for all modes, while guild names share the character rules and
// differ only in limits and validator.
u32 UiNameCreatorRuleFlags(u32 creatorType, u32 mode) {
    return creatorType == UI_NAME_CREATOR_GUILD_TAG ? GmGuildTagGetRules() : GmCharNameGetRules(mode);
}

// Each turn takes the first table entry that matches and clears all its bits, so no check comes
// twice and the six places suffice. The minimum flag together with the no-digits flag gives checks
// 1 and 2, and a count of 2.
u32 UiNameCreatorRuleChecks(u32 ruleFlags, u32 checks[UI_NAME_RULE_CHECKS]) {
    u32 count = 0;
    while (ruleFlags) {
        const CheckEntry* entry = nullptr;
        for (const CheckEntry& e : CHECK_ORDER)
            if (ruleFlags & e.flags) {
                entry = &e;
                break;
            }
        if (!entry)
            break;  // bits no row stands for
        checks[count++] = entry->check;
        ruleFlags &= ~entry->flags;
    }
    return count;
}

// An unknown check answers 0, which in Check reads as a rule that never fails.
u32 UiNameCreatorCheckFlags(u32 check) {
    for (const CheckEntry& e : CHECK_ORDER)
        if (e.check == check)
            return e.flags;
    return 0;
}

u32 UiNameCreatorRuleText(u32 check, u32 creatorType, u32 mode, bool pass) {
    // Also guards the index into TEXT_NATIVE below.
    if (mode >= NAME_MODES)
        return TEXT_NONE;
    // Each rule has its failing text directly followed by its passing text.
    const u32 at = pass ? 1 : 0;
    switch (check) {
        case UI_NAME_CHECK_MAXIMUM: return 1179 + at;
        case UI_NAME_CHECK_MINIMUM: return 1181 + at;
        case UI_NAME_CHECK_NATIVE: return TEXT_NATIVE[mode][at];
        case UI_NAME_CHECK_TWO_WORDS: return 1191 + at;
        case UI_NAME_CHECK_NO_SPACES: return 1205 + at;
        case UI_NAME_CHECK_FOREIGN:
            // Two texts per mode: mode 2 with a pass gives 1193 + 4 + 1 = 1198. Tags use 1203 and
            // 1204 whatever the mode.
            return (creatorType == UI_NAME_CREATOR_GUILD_TAG ? 1203 : 1193 + 2 * mode) + at;
        default: return TEXT_NONE;
    }
}

// Modes with an explanation number their texts from mode 1, so mode 2, unless excluded above,
// gives 1175 + 2 - 1 = 1176.
u32 UiNameCreatorExplainText(u32 creatorType, u32 mode) {
    if (creatorType == UI_NAME_CREATOR_GUILD_TAG || mode == NAME_MODE_CHS || mode >= NAME_MODES)
        return 0;
    return TEXT_EXPLAIN_FIRST + mode - 1;
}

// The validator writes a copy of the name with # in place of refused characters, and the marks
// come from comparing the two. For a name of three letters, a copy with # in third place and a
// copy that stops after two both give 0, 0, 1. Marks past the end of the name are not written, so
// the caller clears the array first.
u32 UiNameCreatorCheck(u32 creatorType, u32 mode, const char16_t* name, u32 marks[], u32 maxMarks, u32* failedFlags) {
    char16_t marked[NAME_CHARS] = {};
    u32 failed = 0, lettersLeft = 0;
    switch (creatorType) {
        case UI_NAME_CREATOR_GUILD: GmGuildNameValidate(marked, name, NAME_CHARS, mode, &failed, &lettersLeft); break;
        case UI_NAME_CREATOR_GUILD_TAG: GmGuildTagValidate(marked, name, NAME_CHARS, mode, &failed, &lettersLeft); break;
        default: GmCharNameValidate(marked, name, NAME_CHARS, mode, &failed, &lettersLeft); break;
    }
    // Where the marked copy ends before the name does, the rest is marked too.
    bool ended = false;
    for (u32 i = 0; i < maxMarks && name[i]; ++i) {
        // Once set, ended stays set. The index is tested before marked is read, which keeps the
        // read inside the array when maxMarks exceeds NAME_CHARS.
        ended = ended || i >= NAME_CHARS || !marked[i];
        marks[i] = ended || marked[i] == u'#' ? 1 : 0;
    }
    *failedFlags = failed;
    return lettersLeft;
}

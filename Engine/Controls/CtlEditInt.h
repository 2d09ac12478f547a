// The edit control's record, shared by the single-line edit (CtlEdit.cpp) and the multi-line
// edit that derives from it (CtlEditMultiLine.cpp). Internal to Engine/Controls.
#pragma once

#include "Engine/Controls/CtlCodedText.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"

// The procedures the edit creates its input-method windows and scroll bar with, before a
// stacked procedure changes them (CTL_EDIT_MSG_GET_IME_PROCS).
CtlEditImeProcs CtlEditDefaultImeProcs();

class CtlEdit;
// The record of an edit with CTL_EDIT_STYLE_MULTILINE.
CtlEdit* CtlEditCreateMultiLine(FrameId frameId, u32 style);

struct CtlEditClause {
    u32 min, max, attribute;
};

class CtlEdit {
public:
    // style: the frame's style at creation.
    CtlEdit(FrameId frameId, u32 style);
    CtlEdit(const CtlEdit&) = delete;
    CtlEdit& operator=(const CtlEdit&) = delete;
    // Releases the input method without notification; a password's text is wiped.
    virtual ~CtlEdit();

    // The operations the multi-line edit overrides. Each may notify the parent: the caller
    // checks FrameIsValid before it touches the record again.
    // Places the caret at the point (client coordinates); false when no character is hit.
    virtual bool HitTest(FrameVec2 point);
    virtual void SetText(const char16_t* text);
    virtual void ContentBuild(const FramePaintedMsg& paint);
    virtual void Created();
    virtual void KeyDown(const FrameKeyMsg& key);
    void MouseDown(const FrameMouseMsg& mouse);
    virtual void MouseWheel(i32 amount) { (void)amount; }
    virtual void ScrollNotify(const NotifyParams& notify) { (void)notify; }
    // After a typed character: the multi-line edit brings the caret into view.
    virtual void AfterTyping() {}

    // The message, before FrameDefProc: an answer ends a paint request there.
    bool OnMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam, i32* answer);

protected:
    u32 Styles() const { return FrameTestStyles(m_frameId, 0xFFFFFFFFu); }
    bool Test(u32 style) const { return FrameTestStyles(m_frameId, style) != 0; }
    u32 Length() const { return m_text.Count() - 1; }
    u32 SelMin() const { return m_caret < m_anchor ? m_caret : m_anchor; }
    u32 SelMax() const { return m_caret < m_anchor ? m_anchor : m_caret; }
    bool OwnsIme() const;
    bool HintShown() const;
    // The text as drawn: the text, '*'s for a password, or the hint while shown.
    void BuildDisplayText();
    // The visual selection of the content build (anchor, caret) and whether the caret shows.
    void VisualSelection(u32* from, u32* to, bool* caretShown, bool* onCaretLayer) const;

    // Replaces start..end of the text with n characters (a password's old copy is wiped).
    void Splice(u32 start, u32 end, const char16_t* insert, u32 n);
    void DeleteSelection();
    void Validate(bool filterAll, bool mirror);
    u32 FreeRoom() const;
    void TypeChar(char16_t c);
    void Collapse(u32 modifiers) {
        if (!(modifiers & MODIFIER_SHIFT))
            m_anchor = m_caret;
    }
    // False when the parent destroyed the edit in reaction.
    bool Notify(u32 notifyId);
    void Invalidate();
    void MirrorText();
    void MirrorSelection();
    void ImeCommand(u32 command, u32 extra = 0);
    void CompleteComposition();
    void ReleaseIme(bool notify);
    void PlaceImeWindows();
    void CapsNotice();
    void FadeCapsNotice();
    // A password edit's hold on the recordings' mask, taken with the focus.
    void StopMasking();
    void Copy();
    void Paste();

    // Width of the first n characters of s in the edit's font (one line).
    float TextX(const char16_t* s, u32 n) const;
    // The boundary nearest to x in the first count characters of s (0..count).
    u32 BoundaryAt(const char16_t* s, u32 count, float x) const;
    void AddRunRects(u32 lineStart, u32 lineEnd, float x0, float y0, float y1);
    // The text, its selection, caret and marks are laid out in the client area's coordinates,
    // where the hit test reads the mouse; the content's layers are drawn in the frame's own.
    // A rectangle of the layout moves by the client area's corner (taken by each content build)
    // when it is drawn.
    FrameRect Drawn(const FrameRect& r) const {
        return FrameRect{r.x0 + m_clientCorner.x, r.y0 + m_clientCorner.y, r.x1 + m_clientCorner.x,
                         r.y1 + m_clientCorner.y};
    }
    void PaintKind(const FramePaintMsg& paint);
    void Measure(FrameMsgMeasure& measure);
    bool OnImeMessage(u32 msgId, uintptr_t wparam);
    void OnFocus(bool gained);
    void OnComposition(const FrameImeCompositionMsg& record);
    FrameId ImeChild(u32 childId, bool create);

    FrameId m_frameId;
    bool m_password;
    bool m_masking = false;  // this password edit holds the recordings' mask
    u32 m_caret = 0;
    u32 m_anchor = 0;
    TArray<CtlEditClause> m_clauses{21};
    u32 m_composing = 0;
    u32 m_imeAttached = 0;
    u32 m_targetHighlight = 0;
    u32 m_imeLanguage = 0;
    u32 m_imeStatus = 0;
    FrameVec2 m_imeAnchor{0, 0};
    float m_scroll = 0;
    FrameVec2 m_clientCorner{0, 0};
    u32 m_maxChars = 0xFFFF;
    u32 m_readOnly = 0;
    TArray<char16_t> m_text{128};
    CtlCodedText m_hint;
    TArray<u32> m_marks{64};
    FrameVec2 m_press{0, 0};
    TArray<char16_t> m_display{128};
};

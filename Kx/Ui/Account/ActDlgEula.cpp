// The licence dialog of the login screen: the territory's licence text in the player's language,
// laid out line by line in a scrolled list, and the accept and decline buttons. A text that
// cannot be read leaves the list empty and only declining possible.
#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/TextFile.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Account/ActLoginDialogs.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/UiLanguage.h"

namespace {

constexpr u32 STYLE_TEXT = CTL_VIEW_STYLE_SCROLL_ON_RIGHT, STYLE_ACCEPT = 0x24000, STYLE_DECLINE = 0x22000;
constexpr u32 TEXT_TITLE = 82, TEXT_ACCEPT = 83, TEXT_DECLINE = 84;
constexpr u32 TEXT_STYLE_TITLE = 8;
// LINE_MARGIN is taken off the page's width before the text is wrapped, and LINE_EXTRA is added to
// the height of a line's row.
constexpr float LINE_MARGIN = 20, LINE_EXTRA = 2, UNBOUNDED = 100000;
constexpr float BUTTON_HEIGHT = 24, TITLE_HEIGHT = 24;
// The dialog sends this to the page after a reload, when the width is unchanged and the page would
// otherwise keep its old lines.
constexpr u32 PAGE_MSG_LAY_OUT = FRAME_MSG_EX + 40;  // below the frame list's own messages

// The text the dialog holds while it is open, shared with its page.
struct LicenceText {
    std::u16string text;
};

// One line of the text, drawn in the page's text style.
struct LineParams {
    // The characters are pointed to, not copied, and are read again at each paint. They must
    // outlive the line's frame, which is why a reloaded text has to be followed by a new layout.
    const char16_t* start;
    u32 length;
    float height;
};

class EulaLine final : public CtlInstance {
public:
    // The record is copied because the one passed in is a local of the loop in EulaPage::LayOut.
    void OnCreate(uintptr_t createParam) { m_line = *reinterpret_cast<const LineParams*>(createParam); }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId == FRAME_MSG_PAINTED) {
            const auto& p = *reinterpret_cast<const FramePaintedMsg*>(wparam);
            // The text is added when the first layer is being painted; repaints of other layers
            // alone add nothing.
            if (p.layerMask & 1)
                FrameAddText(m_frameId, m_line.start, m_line.length, p.rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0xFFFFFFFF,
                             nullptr, nullptr, 0);
        }
        return CTL_PASS;
    }
    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = m_line.height + LINE_EXTRA;
        return 1;
    }

private:
    LineParams m_line{};
};

i32 EulaLineProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<EulaLine>(hdr, wparam, lparam);
}

// The list page: lays the text out again whenever its width changes or the text was reloaded.
class EulaPage final : public CtlInstance {
public:
    // With the frame list as its base, the page can send list messages to its own frame and add
    // items to itself, as LayOut does.
    static FrameProc BaseProc() { return CtlFrameListProc; }

    // The pointer leads to the dialog's own member, so a later reload is visible here without
    // passing the text again. The text is still empty at this moment, because the dialog loads it
    // after creating its children.
    void OnCreate(uintptr_t createParam) { m_text = reinterpret_cast<const LicenceText*>(createParam); }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId == FRAME_MSG_RECT_CHANGED) {
            const float width = reinterpret_cast<const FrameMsgRectChanged*>(wparam)->width;
            // Line breaks depend on the width alone, so a change of height costs no new layout. As
            // m_width starts at 0, the first real width brings the first layout.
            if (width != m_width) {
                m_width = width;
                LayOut();
            }
        }
        return CTL_PASS;
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t, uintptr_t) {
        if (hdr.msgId != PAGE_MSG_LAY_OUT)
            return CTL_PASS;
        LayOut();
        return 1;
    }

private:
    void LayOut() {
        // The old lines go before the checks below, so a reload that yields no text leaves an
        // empty list and not lines pointing into the old text.
        FrameSendMessage(m_frameId, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        // At a width of 20 or less nothing would be left for the text once the margin is taken
        // off.
        if (!m_text || m_text->text.empty() || m_width <= LINE_MARGIN)
            return;
        TArray<TextLine> lines;
        TextLayoutResult result{TextLayoutResult::WANT_LINES, nullptr, nullptr, &lines, nullptr};
        // A page 420 wide wraps its text at 400. The height is left open, so the length of the
        // text does not cut it off.
        const FrameRect rect{0, 0, m_width - LINE_MARGIN, UNBOUNDED};
        FrameMeasureText(m_frameId, m_text->text.c_str(), (u32)m_text->text.size(), rect, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                         &result);
        for (u32 i = 0; i < lines.Count(); ++i) {
            // The list item gets the address of this local, which is good until the end of the
            // loop's pass; EulaLine copies it on creation.
            const LineParams line{lines[i].start, lines[i].drawn, lines[i].rect.y1 - lines[i].rect.y0};
            CtlFrameListAddItem(m_frameId, 0, i, EulaLineProc, (uintptr_t)&line);
        }
    }

    const LicenceText* m_text = nullptr;
    float m_width = 0;
};

i32 EulaPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<EulaPage>(hdr, wparam, lparam);
}

// The dialog owns the text and the page borrows it. Load fills it and decides whether accepting is
// possible, both at creation and after a language change.
class ActDlgEula final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // The creation parameter is the territory number itself, not a pointer to a record.
        m_territory = (i32)createParam;
        ASSERTMSG(m_territory >= 0 && m_territory < (i32)ACT_LICENCE_TERRITORIES, "m_territory < TERRITORIES");
        const FrameId title = FrameCreate(m_frameId, 0, ACT_EULA_CHILD_TITLE, CtlTextProc,
                                          (uintptr_t)TextEncodeId(TEXT_TITLE), u"TxtTitle");
        FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        const CtlViewPage page{0, EulaPageProc, (uintptr_t)&m_text};
        FrameCreate(m_frameId, STYLE_TEXT, ACT_EULA_CHILD_TEXT, CtlViewProc, (uintptr_t)&page, u"TxtEula");
        FrameCreate(m_frameId, STYLE_ACCEPT, ACT_EULA_CHILD_ACCEPT, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_ACCEPT),
                    u"BtnAccept");
        FrameCreate(m_frameId, STYLE_DECLINE, ACT_EULA_CHILD_DECLINE, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_DECLINE), u"BtnDecline");
        FrameSetForm(m_frameId, u"ActDlgEula");
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        // Load comes last because it switches the accept button, which has to exist by then.
        Load();
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case FRAME_MSG_LANGUAGE_CHANGED:
                // Load appends to the text and asserts that it starts empty, so the old language's
                // text must go first.
                m_text.text.clear();
                Load();
                if (const FrameId view = FrameGetChild(m_frameId, ACT_EULA_CHILD_TEXT))
                    FrameSendMessage(CtlViewGetPage(view), PAGE_MSG_LAY_OUT, 0, 0);
                return CTL_PASS;
            case FRAME_MSG_NOTIFY: {
                const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
                if (n.notifyId != CTL_BTN_NOTIFY_CLICKED ||
                    (n.childId != ACT_EULA_CHILD_ACCEPT && n.childId != ACT_EULA_CHILD_DECLINE))
                    return CTL_PASS;
                // Both buttons are switched off before the parent is told, so that a second click
                // cannot send another answer while the first is being handled.
                FrameEnable(FrameGetChild(m_frameId, ACT_EULA_CHILD_ACCEPT), false);
                FrameEnable(FrameGetChild(m_frameId, ACT_EULA_CHILD_DECLINE), false);
                if (n.childId == ACT_EULA_CHILD_ACCEPT)
                    FrameNotifyParent(m_frameId, ACT_EULA_NOTIFY_ACCEPTED, m_version, 0);
                else
                    FrameNotifyParent(m_frameId, ACT_EULA_NOTIFY_DECLINED, 0, 0);
                return 1;
            }
            default: return CTL_PASS;
        }
    }

    // Within the client area: the frame's rectangle takes in the dialog's border.
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        // The title lies along the upper edge, the buttons along the lower one and the text
        // between. In a client area of 600 by 400 the title starts at y 376, the text fills 24 to
        // 376, and the buttons span x 0 to 298 and 302 to 600, leaving a gap of 4.
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        const float width = f.x1 - f.x0;
        FrameSetRect(FrameGetChild(m_frameId, ACT_EULA_CHILD_TITLE), {f.x0, f.y1 - TITLE_HEIGHT}, {width, TITLE_HEIGHT});
        const float textHeight = f.y1 - f.y0 - TITLE_HEIGHT - BUTTON_HEIGHT;
        FrameSetRect(FrameGetChild(m_frameId, ACT_EULA_CHILD_TEXT), {f.x0, f.y0 + BUTTON_HEIGHT},
                     {width, textHeight > 0 ? textHeight : 0});
        FrameSetRect(FrameGetChild(m_frameId, ACT_EULA_CHILD_ACCEPT), {f.x0, f.y0}, {width / 2 - 2, BUTTON_HEIGHT});
        FrameSetRect(FrameGetChild(m_frameId, ACT_EULA_CHILD_DECLINE), {f.x0 + width / 2 + 2, f.y0},
                     {width / 2 - 2, BUTTON_HEIGHT});
        return 1;
    }

private:
    // The text of the territory's row in the current language, and the row's version.
    void Load() {
        ASSERTMSG(m_text.text.empty(), "!m_text");
        i32 language = UiLanguageGetEffective(UI_LANGUAGE_TEXT);
        // A language without a column in the licence table falls back to column 0, which keeps the
        // lookup below in range.
        if (language < 0 || language >= (i32)ACT_LICENCE_LANGUAGES)
            language = 0;
        m_version = ActLoginLicenceVersion(m_territory);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(ActLoginLicenceFile(m_territory, language), path);
        TArray<u8> bytes;
        if (TextFileRead(path, &bytes)) {
            TArray<char16_t> wide;
            TextBytesToWide(bytes.Ptr(), bytes.Count(), &wide);
            // Copying ends at the first null character, so a terminator or anything behind it
            // stays out of the text. A byte order mark is dropped at the very start and kept as a
            // character elsewhere.
            for (u32 i = 0; i < wide.Count() && wide[i]; ++i) {
                if (wide[i] != UNICODE_BOM || i != 0)
                    m_text.text += wide[i];
            }
        }
        if (m_text.text.empty())
            LogMsg(1, "Licence text %u of territory %d cannot be read", ActLoginLicenceFile(m_territory, language),
                   m_territory);
        // The button is set both ways, so a language change can take acceptance away when the new
        // text is unreadable and give it back when it loads.
        FrameEnable(FrameGetChild(m_frameId, ACT_EULA_CHILD_ACCEPT), !m_text.text.empty());
    }

    i32 m_territory = -1;
    u32 m_version = 0;
    LicenceText m_text;
};

}  // namespace

i32 ActDlgEulaProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActDlgEula>(hdr, wparam, lparam);
}

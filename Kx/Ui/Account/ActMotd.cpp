// The message-of-the-day panel: a scroll view of expandable entries, rebuilt whenever the
// language, the region or the announcement file changes, and faded in while it has entries.
#include "Kx/Ui/Account/ActMotd.h"

#include "Base/Rtl/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlTextMlMarkup.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiLanguage.h"

namespace {

constexpr u32 TEXT_ANNOUNCE = 33250, TEXT_LITERAL = 8;
constexpr u32 TEXT_STYLE_TITLE = 8;
constexpr u32 STYLE_LIST = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr u32 STYLE_HEADER = 0x300, STYLE_BODY = 0x301, HEADER_TEXT_FLAGS = 272;
constexpr i32 LANGUAGE_CHT = 6;
constexpr u32 TEXT_STYLE_HEADER_CHT = 1, TEXT_STYLE_HEADER = 7;
constexpr u32 COLOR_HEADER_CHT = 0xFFFFFFFF, COLOR_HEADER = 0xFFF0F0F0;
constexpr u32 CURSOR_HAND = 1;
constexpr float FADE_SECONDS = 0.25f;
constexpr float BORDER = 16;
constexpr u32 ART_PANEL = 192406, ART_FLAGS = 7, ART_ARG = 26;
constexpr float ANNOUNCE_HEIGHT = 24;
// An item: measured 310 wide, the button 16 x 16 at its left, the texts from x = 20.
constexpr float ITEM_WIDTH = 310, BUTTON_SIZE = 16, TEXT_LEFT = 20, HEADER_GAP = 20, BODY_GAP = 10;
constexpr float UNBOUNDED = 100000;
constexpr u32 CHILD_OF_ITEM_LINK = CTLTEXTML_NOTIFY_LINK_CLICK;

// One entry of the list. A literal text replaces what its control decodes, so that its markup
// (links included) takes effect; a text id is shown as the string files have it.
class ActMotdItem final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const auto& entry = *reinterpret_cast<const ActMotdEntry*>(createParam);
        // Copied because the parameter points into a vector local to Build, while toggles and text
        // filtering read the entry for as long as the item lives. It is set before the texts are
        // created, so Rewrite finds its literal.
        m_entry = entry;
        const FrameId button = FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_NO_CHECK_MARK,
                                           ACT_MOTD_ITEM_CHILD_EXPAND, UiCtlBtnProc, 0, u"BtnExpand");
        FrameSetCursor(button, CURSOR_HAND);
        const FrameId header = CreateText(ACT_MOTD_ITEM_CHILD_HEADER, STYLE_HEADER, entry.headerText, u"Header");
        // Chosen once, at creation: a language change makes the panel build new items, so an item
        // needs no language handler of its own.
        const bool cht = UiLanguageGetEffective(UI_LANGUAGE_TEXT) == LANGUAGE_CHT;
        FrameSetTextStyle(header, cht ? TEXT_STYLE_HEADER_CHT : TEXT_STYLE_HEADER);
        const u32 color = cht ? COLOR_HEADER_CHT : COLOR_HEADER;
        // The message carries the address of a local, which is valid only during this call.
        FrameSendMessage(header, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&color, 0);
        FrameSendMessage(header, CTLTEXTML_MSG_SET_FLAGS, HEADER_TEXT_FLAGS, 0);
        FrameSetCursor(header, CURSOR_HAND);
        CreateText(ACT_MOTD_ITEM_CHILD_BODY, STYLE_BODY, entry.bodyText, u"Body");
        // Comes last because it looks up the body and the button by child id and skips those that
        // do not exist yet.
        SetExpanded(entry.expanded);
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        (void)lparam;
        switch (n.childId) {
            case ACT_MOTD_ITEM_CHILD_EXPAND:
                // The toggle starts from m_entry, not from the button's own check state;
                // SetExpanded then writes the result back to the button, so the two cannot drift
                // apart.
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    SetExpanded(!m_entry.expanded);
                return 1;
            case ACT_MOTD_ITEM_CHILD_HEADER:
            case ACT_MOTD_ITEM_CHILD_BODY:
                // The result points to the decoded characters, which Rewrite may replace in place.
                if (n.notifyId == CTLTEXTML_NOTIFY_FILTER) {
                    Rewrite(n.childId, reinterpret_cast<TArray<char16_t>*>(n.result));
                    return 1;
                }
                if (n.notifyId == CHILD_OF_ITEM_LINK) {
                    OpenLink(n.childFrameId, (u32)n.data);
                    return 1;
                }
                // Only the header toggles on a press; the same notification from the body is
                // passed on.
                if (n.childId == ACT_MOTD_ITEM_CHILD_HEADER && n.notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
                    SetExpanded(!m_entry.expanded);
                    return 1;
                }
                return CTL_PASS;
            default: return CTL_PASS;
        }
    }

    // Places the children downwards from the top edge; y grows upwards and a position is the lower
    // left corner. With the top at 200, a header 20 high and a body 60 high, the button sits at y
    // 184, the header at 180 and the body at 200 - 20 - 10 - 60 = 110.
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const FrameRect& f = layout.frame;
        const float width = f.x1 - f.x0 - TEXT_LEFT;
        const float headerHeight = TextHeight(ACT_MOTD_ITEM_CHILD_HEADER, width);
        const float top = f.y1;
        FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_EXPAND), {f.x0, top - BUTTON_SIZE}, {BUTTON_SIZE, BUTTON_SIZE});
        FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_HEADER), {f.x0 + TEXT_LEFT, top - headerHeight}, {width, headerHeight});
        // The body gets its place even while collapsed: SetExpanded hides it, and OnMeasure leaves
        // its height out.
        const float bodyHeight = TextHeight(ACT_MOTD_ITEM_CHILD_BODY, width);
        FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_BODY), {f.x0 + TEXT_LEFT, top - headerHeight - BODY_GAP - bodyHeight},
                     {width, bodyHeight});
        return 1;
    }

    // Reports the height the list must reserve. A header 20 high and a body 60 high give 20 + 20 =
    // 40 collapsed and 40 + 60 + 10 = 110 expanded. Texts are wrapped at 310 - 20 = 290 here but
    // at the real width in OnLayout, so the heights correspond when the item is laid out 310 wide.
    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        const float width = ITEM_WIDTH - TEXT_LEFT;
        float height = TextHeight(ACT_MOTD_ITEM_CHILD_HEADER, width) + HEADER_GAP;
        if (m_entry.expanded)
            height += TextHeight(ACT_MOTD_ITEM_CHILD_BODY, width) + BODY_GAP;
        measure.answer[0] = ITEM_WIDTH;
        measure.answer[1] = height;
        return 1;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    FrameId CreateText(u32 child, u32 style, u32 textId, const char16_t* name) {
        const bool literal = textId == ACT_MOTD_TEXT_LITERAL;
        // For a literal the coded text is only a carrier, as Rewrite replaces whatever it decodes
        // to. The filter is switched on before the text is set, so that this text is already
        // subject to it.
        const char16_t* coded = literal ? TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, u"", 0u) : TextEncodeId(textId);
        const FrameId text = FrameCreate(m_frameId, style, child, CtlTextMlProc, 0, name);
        if (literal)
            FrameSendMessage(text, CTLTEXTML_MSG_SET_FILTER, 1, 0);
        CtlTextMlSetText(text, coded);
        return text;
    }

    float TextHeight(u32 child, float width) const {
        const FrameId text = Child(child);
        // The huge height leaves only the width as a limit, so the answer is the full height of
        // the wrapped text. A missing child counts as 0.
        return text ? FrameMeasure(text, {width, UNBOUNDED}).y : 0;
    }

    void Rewrite(u32 child, TArray<char16_t>* decoded) {
        const std::u16string& literal = child == ACT_MOTD_ITEM_CHILD_HEADER ? m_entry.header : m_entry.body;
        const u32 id = child == ACT_MOTD_ITEM_CHILD_HEADER ? m_entry.headerText : m_entry.bodyText;
        // Text ids leave here with the decoded text untouched.
        if (!decoded || id != ACT_MOTD_TEXT_LITERAL)
            return;
        decoded->Clear();
        for (char16_t c : literal)
            decoded->Add(c);
        // The loop over the string does not include its terminator, so it is added by hand: "Hi"
        // becomes three elements.
        decoded->Add(u'\0');
    }

    // A link opens its value, or its text when it has none; the root lets only web addresses out.
    void OpenLink(FrameId text, u32 linkId) {
        // Zeroed, so that a lookup which writes nothing leaves an empty address and the next step
        // is tried.
        char16_t address[CTLTEXTML_TEXT_CHARS] = {};
        CtlTextMlGetLinkParam(text, linkId, address, CTLTEXTML_TEXT_CHARS);
        if (!address[0])
            CtlTextMlGetLinkText(text, linkId, address, CTLTEXTML_TEXT_CHARS);
        if (address[0])
            UiOpenUrlW(address);
    }

    // The one place that changes the state after creation: it keeps the entry, the body's
    // visibility and the button's check mark in step. Setting m_entry.expanded alone would change
    // the measured height but not what is shown.
    void SetExpanded(bool expanded) {
        m_entry.expanded = expanded;
        if (const FrameId body = Child(ACT_MOTD_ITEM_CHILD_BODY))
            FrameShow(body, expanded);
        if (const FrameId button = Child(ACT_MOTD_ITEM_CHILD_EXPAND))
            FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, expanded ? 1 : 0, 0);
        FrameInvalidateLayout(m_frameId);
        // The item's height has changed, so the parent has to arrange its items again as well.
        if (const FrameId list = FrameGetParent(m_frameId))
            FrameInvalidateLayout(list);
    }

    ActMotdEntry m_entry;
};

class ActMotd final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const FrameId announce = FrameCreate(m_frameId, 0, ACT_MOTD_CHILD_ANNOUNCE, CtlTextProc,
                                             (uintptr_t)TextEncodeId(TEXT_ANNOUNCE), u"Announce");
        FrameSetTextStyle(announce, TEXT_STYLE_TITLE);
        const CtlViewPage page{0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, STYLE_LIST, ACT_MOTD_CHILD_LIST, CtlViewProc, (uintptr_t)&page, u"List");
        // Starts invisible; only a Build that finds entries fades the panel in.
        FrameSetOpacity(m_frameId, 0);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_APP_MESSAGE);
        // Needs the list view created above, since Build returns early without it.
        Build();
        FrameSetForm(m_frameId, u"Motd");
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        switch (hdr.msgId) {
            case FRAME_MSG_LANGUAGE_CHANGED: Build(); return CTL_PASS;
            case FRAME_MSG_APP_MESSAGE:
                // Other application messages must not rebuild: new items take their expanded state
                // from the new entries, so what the player had opened or closed would be lost.
                if (const auto* msg = reinterpret_cast<const ActAppMessage*>(wparam);
                    msg && (msg->kind == ACT_APP_REGION || msg->kind == ACT_APP_ANNOUNCEMENT))
                    Build();
                return CTL_PASS;
            case FRAME_MSG_CLIENT_BORDER: {
                float* border = reinterpret_cast<float*>(lparam);
                for (u32 i = 0; i < 4; ++i)
                    border[i] = BORDER;
                return 1;
            }
            case FRAME_MSG_PAINTED: {
                const auto& p = *reinterpret_cast<const FramePaintedMsg*>(wparam);
                // The art is added only when the lowest layer is among those painted.
                if (p.layerMask & 1) {
                    char16_t art[FILE_ID_MAX_PATH];
                    FilePathFromId(ART_PANEL, art);
                    FrameAddArtSlicedThirds(m_frameId, p.rect, art, {128, 128}, ART_FLAGS, ART_ARG, 0, nullptr);
                }
                return CTL_PASS;
            }
            default: return CTL_PASS;
        }
    }

    // The title and the list share the client area, inside the panel's border (the layout's
    // frame takes the border in).
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const float width = layout.clientWidth, height = layout.clientHeight;
        // The title takes the top strip: in a client area 300 high it sits at y 276 and the list
        // fills 0 to 276. An area lower than 24 gives the list height 0 instead of a negative one.
        FrameSetRect(Child(ACT_MOTD_CHILD_ANNOUNCE), {0, height - ANNOUNCE_HEIGHT}, {width, ANNOUNCE_HEIGHT});
        const float listHeight = height - ANNOUNCE_HEIGHT;
        FrameSetRect(Child(ACT_MOTD_CHILD_LIST), {0, 0}, {width, listHeight > 0 ? listHeight : 0});
        return 1;
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    void Build() {
        // The fade-out comes before every early return, so a panel without a region, list or
        // entries ends up hidden.
        FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, 0);
        u32 region = 0;
        // The region message calls Build again, which fills a panel created too early.
        if (GcGetGreeting(&region) != 0)
            return;  // no region yet: the list waits for it
        const FrameId view = Child(ACT_MOTD_CHILD_LIST);
        if (!view)
            return;
        const CtlViewPage page{0, CtlFrameListProc, 0};
        // Setting the page anew is how the old entries go; nothing removes them one by one. The
        // list must therefore be fetched after this call, not before.
        CtlViewSetPage(view, &page);
        const FrameId list = CtlViewGetPage(view);
        if (!list)
            return;

        HProfile profile = ProfileOpen();
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(GC_CHAT_FILTER_FILE, path);
        // A file that cannot be added does not stop the build: the entries are then made with a
        // null profile.
        const bool haveFile = ProfileAddFile(profile, path);
        std::vector<ActMotdEntry> entries;
        ActMotdBuildEntries(haveFile ? profile : nullptr, (i32)region, UiLanguageGetEffective(UI_LANGUAGE_TEXT),
                            TimeGetSeconds(), &entries);
        // The profile is needed only while the entries are built; the loop below reads just the
        // vector.
        HandleClose(profile);
        // Each item receives the address of its element and copies it in OnCreate, so the vector
        // must not grow during this loop.
        for (u32 i = 0; i < (u32)entries.size(); ++i)
            CtlFrameListAddItem(list, 0, i, ActMotdItemProc, (uintptr_t)&entries[i]);
        // With no entries the fade-out started at the top simply stands.
        if (!entries.empty())
            FrameFadeOpacity(m_frameId, 0, 1, FADE_SECONDS, 0);
    }
};

}  // namespace

i32 ActMotdItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActMotdItem>(hdr, wparam, lparam);
}

i32 ActMotdProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActMotd>(hdr, wparam, lparam);
}

// Gives 0 while the panel has no list view. Build sets a new page, so ask again after a rebuild
// instead of keeping the id.
FrameId ActMotdGetList(FrameId panel) {
    const FrameId view = FrameGetChild(panel, ACT_MOTD_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}

// Reads the state from the body's visibility, which SetExpanded keeps equal to the entry's flag.
// An invalid item or one without a body counts as collapsed.
bool ActMotdItemExpanded(FrameId item) {
    if (!FrameIsValid(item))
        return false;
    const FrameId body = FrameGetChild(item, ACT_MOTD_ITEM_CHILD_BODY);
    return body && FrameIsShown(body);
}

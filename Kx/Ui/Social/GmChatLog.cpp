// The chat log: the chat window's child 4, the last 512 chat lines in a scroll view, one line
// item a message, coloured by comm type, with the time in front when the player asks for it,
// the sender's name and shared templates as links. While the chat window is closed or only
// typing, lines fade 18.5 s after they came; while it is open every line stays and the log
// scrolls. It replays the chat client's log when it is made, so the lines outlive the HUD.
#include <string>
#include <vector>

#include "Base/Os/Linux/OsTimeConv.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/TemplateCode.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Chat/ChatFilter.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/UiChatLine.h"
#include "Kx/Ui/Social/GmChatLine.h"
#include "Kx/Ui/Social/SocialInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Counted from AddLine, which arms one timer per line. When it fires in a passive log, the opacity
// runs from 1 to 0 over FADE_SECONDS, so a line is gone 21 s after it came.
constexpr float FADE_AFTER_SECONDS = 18.5f;
constexpr float FADE_SECONDS = 2.5f;
constexpr u32 CHILD_VIEW = 0, CHILD_TEXT = 0;
constexpr u32 VIEW_STYLE = 0x92080;
constexpr float PAGE_BORDER[4] = {12, 0, 0, 0};
constexpr u32 TEXT_STYLE = 0x8200;  // parent size, links click on the press
constexpr u32 TEXT_FLAGS = 24;
constexpr u32 HOVER_COLOR = 0xFFFF0000;
constexpr u32 MOUSE_TAKEN = MOUSE_FLAG_LEFT | MOUSE_FLAG_HOVER;
constexpr u32 MOUSE_ALL = 0x3F;
constexpr u32 NAME_LINK_CHARS = 256;
constexpr u32 CHAT_NAME_CHARS = 20;

// Indexed by template type, the same index as m_disclaimers and the key given to FrameDecodeText,
// so the order of the two ids matters.
constexpr u32 TEXT_DISCLAIMERS[GM_CHAT_TEMPLATE_LINK_TYPES] = {75648, 75647};
constexpr u32 TEXT_TIME_STAMP = 100270;
constexpr u32 TIME_STAMP_COLOR = 0xC8FFFFFF;
constexpr u32 TEXT_NOTICE_MARK = 57736;
constexpr u32 COMM_TYPE_NOTICE = 13;
constexpr u32 PREF_FLAG_TIME_STAMPS = 86;
// Both ends are included: flags 4 to 10 make OnPrefFlag work out again which lines show.
constexpr u32 PREF_FLAG_FILTERS_FIRST = 4, PREF_FLAG_FILTERS_LAST = 10;
// Languages whose lines need more room between them.
constexpr u32 TALL_LANGUAGES[] = {1, 6, 7, 8};
constexpr float LINE_GAP = 2, TALL_LINE_GAP = 6;

// The log registers for these broadcasts in OnCreate. GmChatLogProc must have a case for each of
// them as well, or the message falls through to the base proc.
constexpr u32 CHAT_MESSAGES[] = {UI_MSG_CHAT_TEXT, UI_MSG_CHAT_AGENT_TEXT, UI_MSG_CHAT_NAMED_TEXT,
                                 UI_MSG_CHAT_PLAYER_TEXT};

struct CommColors {
    u32 message, name;
};
// Indexed by comm type. A type added to COMM_TYPES without a pair here would get zeros, which as
// ARGB is fully transparent text.
constexpr CommColors COMM_COLORS[COMM_TYPES] = {
    {0xFFE0E0E0, 0xFFFFC060}, {0xFFE0E0E0, 0xFF60A0FF}, {0xFFC0D0FF, 0xFFC0D0FF}, {0xFFFFFFFF, 0xFFFFFF80},
    {0xFFB0B0B0, 0xFFCCCCCC}, {0xFF50FFDF, 0xFF50FFDF}, {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFCCCCCC, 0xFFCCCCCC},
    {0xFF50FFDF, 0xFFCCCCCC}, {0xFFE0E0E0, 0xFF00FF60}, {0xFF80FF80, 0xFF80FF80}, {0xFFE0E0E0, 0xFF80C0FF},
    {0xFFFFC4C0, 0xFFFFC0C4}, {0xFFFF9020, 0xFFFF9020}, {0xFFE0E0E0, 0xFF80C0FF},
};

// Messages of a line item.
enum : u32 {
    LINE_MSG_REDECODE = 70,
    // LINE_MSG_HAS_TEXT must stay the highest value here, since GmChatLineProc hands anything
    // above it to the base proc.
    LINE_MSG_GET_FADED = 71,  // lparam: u32*
    LINE_MSG_SET_FADED = 72,  // wparam: faded
    LINE_MSG_SET_LINE = 73,   // wparam: const LineRecord*
    LINE_MSG_HAS_TEXT = 74,   // lparam: u32*
};
// What a line item asks of its log (the log frame's own messages).
enum : u32 {
    // These numbers overlap the line messages above. That works because they go to the log's frame
    // and are read by GmChatLogProc, while the others go to a line item and are read by
    // GmChatLineProc.
    LOG_MSG_DISCLAIMER = 71,   // wparam: template type; lparam: const char16_t** (out)
    LOG_MSG_NAME_PRESSED = 72, // wparam: the name
    LOG_MSG_LINE_EMPTY = 73,   // wparam: the item's code
};

// Passed by pointer for the length of one LINE_MSG_SET_LINE call. The text is borrowed: SetLine
// appends it to its own buffer and keeps no pointer to the record.
struct LineRecord {
    const char16_t* text;
    u32 commType;
    u64 time;
};

// ---- A line ------------------------------------------------------------------------------------

void FilterVisible(std::u16string* text) {
    TArray<char16_t> buffer;
    // The size includes the terminator, because the filter edits the characters in place. Reading
    // back up to the first terminator lets a filter that ends the text at its start yield an empty
    // string, which GmChatLineRewrite takes as suppressed.
    buffer.Set(text->c_str(), (u32)text->size() + 1);
    ChatFilterApply(buffer.Ptr(), PrefGetFilterMode());
    text->assign(buffer.Ptr());
}

class CGmChatLine final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The item is created under the list page, not directly under the log, so the log's frame
        // id comes in as the create parameter. Rewrite and OnLink send their requests to it.
        m_log = (FrameId)createParam;
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLE, CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, MOUSE_ALL);
        // With the filter on, the control hands its decoded text to OnNotify as
        // CTLTEXTML_NOTIFY_FILTER before showing it. That is the way into Rewrite, so without it
        // message text would reach the control unquoted.
        FrameSendMessage(text, CTLTEXTML_MSG_SET_FILTER, 1, 0);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_FLAGS, TEXT_FLAGS, 0);
        FrameSendMessage(text, CTLTEXTML_MSG_SET_HOVER_COLOR, (uintptr_t)&HOVER_COLOR, 0);
    }
    void OnClientBorder(float border[4]) override {
        const u32 language = TextGetLanguage();
        bool tall = false;
        for (u32 l : TALL_LANGUAGES)
            tall |= l == language;
        border[3] = tall ? TALL_LINE_GAP : LINE_GAP;
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 size = FrameMeasure(Text(), {measure.maxWidth, measure.maxHeight});
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        FrameSetRect(Text(), {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
    }
    // The result field changes meaning with the notification: for the filter it is the address of
    // the decoded text, to be changed in place; for a link click it tells whether this is the
    // second press.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != CHILD_TEXT)
            return;
        if (n.notifyId == CTLTEXTML_NOTIFY_FILTER)
            Rewrite(reinterpret_cast<TArray<char16_t>*>(n.result));
        else if (n.notifyId == CTLTEXTML_NOTIFY_LINK_CLICK)
            OnLink((u32)n.data, n.result != 0);
    }

    // Runs for a new line, for a reused item and again when the time stamp preference changes. The
    // comm type must be below COMM_TYPES, which AddLine checks, and is stored first because
    // Rewrite reads it once the text is decoded.
    void SetLine(const LineRecord& line) {
        m_commType = line.commType;
        TextBuffer coded;
        if (PrefGetFlag(PREF_FLAG_TIME_STAMPS)) {
            char16_t color[16];
            // The colour goes into the text as a decimal number: 0xC8FFFFFF becomes 3372220415,
            // ten digits, which fits the 16 characters.
            StrPrintf(color, 16, u"%u", TIME_STAMP_COLOR);
            TextEncodeToBuffer(&coded, TEXT_TIME_STAMP, TEXT_PARAM_LITERAL1, color, TEXT_PARAM_SEGMENT1 + 1,
                               ConstTimeFormatClock(line.time, OsGetClockStyle()), 0);
        }
        if (m_commType == COMM_TYPE_NOTICE)
            TextAppendIdToBuffer(&coded, TEXT_NOTICE_MARK);
        TextAppendCodedToBuffer(&coded, line.text);
        const CommColors& colors = COMM_COLORS[m_commType];
        // The control gets the address of a colour, not its value. Both point into the static
        // COMM_COLORS table, so they stay valid after this call.
        FrameSendMessage(Text(), CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&colors.message, 0);
        FrameSendMessage(Text(), CTLTEXTML_MSG_SET_LINK_COLOR, (uintptr_t)&colors.name, 0);
        CtlTextMlSetText(Text(), coded.Ptr());
    }

    bool m_faded = false;
    bool m_textEmpty = false;

private:
    FrameId Text() const { return FrameGetChild(m_frameId, CHILD_TEXT); }

    // Replaces the control's decoded text with the rebuilt line. It runs on every decode, so
    // m_links is built anew each time and its ids match the text on show.
    void Rewrite(TArray<char16_t>* decoded) {
        GmChatRewriteParams params{};
        params.commType = m_commType;
        params.messageColor = COMM_COLORS[m_commType].message;
        // The log answers with pointers into its own strings. They are used only within this call,
        // since the next decoded disclaimer may move them. Before decoding they point to empty
        // text, and the link then shows just the bracket and the name.
        for (u32 type = 0; type < GM_CHAT_TEMPLATE_LINK_TYPES; ++type)
            FrameSendMessage(m_log, LOG_MSG_DISCLAIMER, type, (uintptr_t)&params.disclaimers[type]);
        params.templateType = AccountCliTemplateCodeType;
        params.filter = FilterVisible;
        std::u16string out;
        const char16_t* text = decoded->Count() ? decoded->Ptr() : u"";
        m_textEmpty = !GmChatLineRewrite(text, params, &out, &m_links);
        decoded->Set(out.c_str(), (u32)out.size() + 1);
        // An item cannot hide itself in the list, so it asks the log to, naming itself by its
        // child id, which is its item code. m_textEmpty is set before this so that later LineShows
        // checks agree.
        if (m_textEmpty)
            FrameSendMessage(m_log, LOG_MSG_LINE_EMPTY, FrameGetChildId(m_frameId), 0);
    }

    // Link 1 is the sender's name; ids from 2 up are looked up in m_links. A first press on a name
    // only reports it, while the second selects that player's agent if one is found and valid. An
    // unknown id does nothing.
    void OnLink(u32 linkId, bool secondPress) {
        if (linkId == GM_CHAT_LINK_NAME) {
            char16_t name[NAME_LINK_CHARS];
            CtlTextMlGetLinkText(Text(), linkId, name, NAME_LINK_CHARS);
            if (!secondPress) {
                // The name lives in this function's stack buffer, so whoever receives it through
                // the log must copy it before returning.
                FrameSendMessage(m_log, LOG_MSG_NAME_PRESSED, (uintptr_t)name, 0);
                return;
            }
            char16_t cut[CHAT_NAME_CHARS + 1];
            ChatCopyName(cut, name, CHAT_NAME_CHARS + 1);
            const u32 player = GmProcs().charPlayerFindByName(cut);
            const u32 agent = player ? GmProcs().charPlayerGetAgent(player) : 0;
            if (agent && GmProcs().avValidate(agent)) {
                FrameSetFocus(0);
                GmProcs().avSelectSetManual(agent);
            }
            return;
        }
        for (const GmChatLink& link : m_links) {
            if (link.id != linkId)
                continue;
            TArray<char16_t> code;
            code.Set(link.code.c_str(), (u32)link.code.size() + 1);
            // The second word is the address of a local array, valid only while the broadcast
            // runs.
            const uintptr_t words[3] = {link.type, (uintptr_t)&code, 0};
            FrameBroadcast(UI_MSG_OPEN_TEMPLATE, (uintptr_t)words, 3);
            return;
        }
    }

    FrameId m_log = 0;
    u32 m_commType = 3;
    std::vector<GmChatLink> m_links;
};

i32 GmChatLineProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Messages between FRAME_MSG_EX and LINE_MSG_HAS_TEXT are taken here and answered with 1, even
    // those without a case. The rest, such as creation and layout, go to the base proc.
    if (hdr.msgId < FRAME_MSG_EX || hdr.msgId > LINE_MSG_HAS_TEXT)
        return UiCtlInstanceProc<CGmChatLine>(hdr, wparam, lparam);
    CGmChatLine* line = UiCtlInstanceGet<CGmChatLine>(hdr);
    switch (hdr.msgId) {
        case LINE_MSG_REDECODE: CtlTextMlRefresh(FrameGetChild(hdr.frameId, CHILD_TEXT)); break;
        case LINE_MSG_GET_FADED: *reinterpret_cast<u32*>(lparam) = line->m_faded; break;
        case LINE_MSG_SET_FADED: line->m_faded = wparam != 0; break;
        case LINE_MSG_SET_LINE: line->SetLine(*reinterpret_cast<const LineRecord*>(wparam)); break;
        case LINE_MSG_HAS_TEXT: *reinterpret_cast<u32*>(lparam) = !line->m_textEmpty; break;
        default: break;
    }
    return 1;
}

// The answer starts at 0, so a question that nobody answers counts as no.
u32 AskLine(FrameId item, u32 msg) {
    u32 answer = 0;
    FrameSendMessage(item, msg, 0, (uintptr_t)&answer);
    return answer;
}

// Whether a line shows: it has text, its channel is not filtered and, in a passive log, it has
// not faded.
bool LineShows(FrameId item, bool interactive) {
    return AskLine(item, LINE_MSG_HAS_TEXT) && !ChatLogIsChannelHidden((u32)FrameGetUserData(item)) &&
           (interactive || !AskLine(item, LINE_MSG_GET_FADED));
}

// ---- The log -------------------------------------------------------------------------------------

class CGmChatLog final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseFlags(m_frameId, 0, MOUSE_ALL);
        // The list page and its border must exist before the replay below, because AddLine puts
        // its items into that page.
        const CtlViewPage page{0, CtlFrameListProc, 0};
        const FrameId view =
            FrameCreate(m_frameId, VIEW_STYLE, CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        FrameAddClass(CtlViewGetPage(view), PageBorderProc, 0);
        u32 index = 0, channel;
        u64 time;
        // Replayed lines are added as old: already marked faded and at opacity 0, so they stay out
        // of sight until the player opens the chat.
        while (const char16_t* text = ChatLogEnum(&index, &channel, &time))
            AddLine(channel, text, time, true);
        DecodeDisclaimers();
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_LANGUAGE_CHANGED);
        for (u32 msg : CHAT_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
        FrameRegisterBroadcast(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
    }
    void OnTextScale(const u32*) override { DecodeDisclaimers(); }
    void OnTextDecoded(const FrameTextDecoded& decoded) override {
        if (decoded.key >= GM_CHAT_TEMPLATE_LINK_TYPES)
            return;
        // Lines rewritten before this text arrived hold a link without its disclaimer, so every
        // item is decoded again. The key is the template type given in DecodeDisclaimers.
        m_disclaimers[decoded.key] = decoded.text ? decoded.text : u"";
        ForEachItem([](FrameId item, u32) { FrameSendMessage(item, LINE_MSG_REDECODE, 0, 0); });
    }
    // The timer id is the item's code. In an open log only the flag is set and the line stays
    // visible; when the log turns passive, SetInteractive hides it through LineShows.
    void OnTimer(const FrameTimerMsg& timer) override {
        const FrameId item = CtlFrameListGetItemFrameId(Page(), timer.timerId);
        if (!item)
            return;
        FrameSendMessage(item, LINE_MSG_SET_FADED, 1, 0);
        if (!m_interactive)
            FrameFadeOpacity(item, 1, 0, FADE_SECONDS, 0);
    }

    void OnChatMessage(u32 msg, const uintptr_t* words) {
        TextBuffer line;
        // The returned text may lie in the local buffer, so it must be used before this method
        // returns. Null means there is no line to add.
        const char16_t* text = UiChatLineFormat(msg, words, &line);
        if (!text)
            return;
        const u32 commType = (u32)words[0];
        if (commType == CHAT_CHANNEL_UNLOGGED)
            return;
        AddLine(commType, text, TimeGetFileTime(), false);
    }

    void SetInteractive(bool interactive) {
        m_interactive = interactive;
        const FrameId view = View();
        FrameSetMouseFlags(view, interactive ? MOUSE_TAKEN : 0u, interactive ? (u32)(MOUSE_FLAG_DROP | MOUSE_FLAG_WHEEL) : MOUSE_ALL);
        FrameSetMouseFlags(Page(), interactive ? MOUSE_TAKEN : 0u, interactive ? (u32)(MOUSE_FLAG_DROP | MOUSE_FLAG_WHEEL) : MOUSE_ALL);
        CtlViewSetBarsShown(view, interactive);
        const FrameId page = Page();
        ForEachItem([page, interactive](FrameId item, u32 code) {
            // Faded and replayed lines are at opacity 0, so showing their items alone would leave
            // them invisible.
            if (interactive)
                FrameSetOpacity(item, 1);
            CtlFrameListShowItem(page, code, LineShows(item, interactive));
        });
    }

    void OnPrefFlag(u32 pref) {
        if (pref >= PREF_FLAG_FILTERS_FIRST && pref <= PREF_FLAG_FILTERS_LAST) {
            const FrameId page = Page();
            ForEachItem([page](FrameId item, u32 code) {
                FrameSetOpacity(item, 1);
                CtlFrameListShowItem(page, code, LineShows(item, true));
            });
        } else if (pref == PREF_FLAG_TIME_STAMPS) {
            // Pairs the client's log with the items by position. Codes run on cyclically from the
            // first item's: if that is 3, the entries go to 3, 4, up to 511, then 0, 1 and 2. The
            // mask needs a power of two, and the pairing holds only while log and list contain the
            // same lines in the same order.
            u32 first = 0;
            CtlFrameListGetItem(Page(), CTL_FRAMELIST_FIRST, 0, nullptr, &first);
            u32 index = 0, channel, i = 0;
            u64 time;
            while (const char16_t* text = ChatLogEnum(&index, &channel, &time)) {
                const u32 code = (first + i++) & (GM_CHAT_LOG_LINES - 1);
                if (const FrameId item = CtlFrameListGetItemFrameId(Page(), code)) {
                    const LineRecord record{text, (u32)FrameGetUserData(item), time};
                    FrameSendMessage(item, LINE_MSG_SET_LINE, (uintptr_t)&record, 0);
                }
            }
        }
    }

    const char16_t* Disclaimer(u32 type) const { return m_disclaimers[type].c_str(); }

    void HideEmpty(u32 code) { CtlFrameListShowItem(Page(), code, false); }

private:
    static i32 PageBorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
        if (hdr.msgId == FRAME_MSG_CLIENT_BORDER) {
            float* border = reinterpret_cast<float*>(lparam);
            for (u32 i = 0; i < 4; ++i)
                border[i] = PAGE_BORDER[i];
        }
        return FrameDefProc(hdr, wparam, lparam);
    }

    FrameId View() const { return FrameGetChild(m_frameId, CHILD_VIEW); }
    FrameId Page() const { return CtlViewGetPage(View()); }

    // The code is both where the search continues and where the answer goes, hence the copy. The
    // item is cleared before each call so that finding no further item ends the loop.
    template <class F>
    void ForEachItem(F each) {
        const FrameId page = Page();
        u32 code = 0;
        FrameId item = 0;
        CtlFrameListGetItem(page, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            each(item, code);
            const u32 at = code;
            item = 0;
            CtlFrameListGetItem(page, CTL_FRAMELIST_AFTER, at, &item, &code);
        }
    }

    void DecodeDisclaimers() {
        for (u32 type = 0; type < GM_CHAT_TEMPLATE_LINK_TYPES; ++type)
            FrameDecodeText(m_frameId, TextEncodeId(TEXT_DISCLAIMERS[type]), type);
    }

    // Makes items with codes 0, 1, 2 and so on until the log is full, then reuses the oldest by
    // moving it to the end under its old code. An item's code thus never changes and can serve as
    // its timer id.
    void AddLine(u32 commType, const char16_t* text, u64 time, bool old) {
        if (commType >= COMM_TYPES) {
            LogMsg(2, "Chat log: a line of comm type %u has no colours and was dropped", commType);
            return;
        }
        const FrameId page = Page();
        FrameId item = 0;
        u32 code = 0;
        if (m_itemCount < GM_CHAT_LOG_LINES) {
            code = m_itemCount++;
            item = CtlFrameListAddItem(page, 0, code, GmChatLineProc, m_frameId);
            FrameSetMouseFlags(item, 0, MOUSE_ALL);
        } else {
            CtlFrameListGetItem(page, CTL_FRAMELIST_FIRST, 0, &item, &code);
            ASSERTMSG(item, "itemFrameId");
            // Must come before the move, while the oldest item still has its place and its height
            // can be measured.
            KeepScrollPlace(item);
            CtlFrameListMoveItem(page, code, CTL_FRAMELIST_LAST, 0);
        }
        // Comes before the text is set: if the rewrite finds nothing visible, HideEmpty hides the
        // item, and showing it afterwards would undo that.
        CtlFrameListShowItem(page, code, !ChatLogIsChannelHidden(commType));
        const LineRecord record{text, commType, time};
        FrameSendMessage(item, LINE_MSG_SET_LINE, (uintptr_t)&record, 0);
        FrameSendMessage(item, LINE_MSG_SET_FADED, old, 0);
        // A reused item may still be at opacity 0 from its last fade, so a new line has to set it
        // back to 1.
        FrameSetOpacity(item, old ? 0.0f : 1.0f);
        if (!m_interactive)
            CtlViewSetScrollY(View(), INT32_MAX);
        // LineShows and OnPrefFlag read the comm type back from here, to check the channel filter
        // and to rebuild the line.
        FrameSetUserData(item, commType);
        FrameSetTimer(m_frameId, code, FADE_AFTER_SECONDS);
    }

    // An open log read back in its history keeps its lines where they are when the oldest goes.
    void KeepScrollPlace(FrameId oldest) {
        // A hidden item takes up no room in the list, so losing it moves nothing.
        if (!m_interactive || !FrameIsShown(oldest))
            return;
        CtlViewScroll scroll{};
        CtlViewGetScrollY(View(), &scroll);
        if (scroll.pos >= scroll.max - scroll.page)
            return;
        const FrameRect rect = FrameGetRect(oldest);
        CtlViewSetScrollY(View(), scroll.pos - (i32)(rect.y1 - rect.y0 + 0.5f));
    }

    u32 m_itemCount = 0;
    bool m_interactive = false;
    std::u16string m_disclaimers[GM_CHAT_TEMPLATE_LINK_TYPES];
};

}  // namespace

// On an unknown comm type both outputs are left untouched, so the caller must check the answer.
bool GmChatCommColors(u32 commType, u32* message, u32* name) {
    if (commType >= COMM_TYPES)
        return false;
    *message = COMM_COLORS[commType].message;
    *name = COMM_COLORS[commType].name;
    return true;
}

i32 GmChatLogProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_CHAT_TEXT:
        case UI_MSG_CHAT_AGENT_TEXT:
        case UI_MSG_CHAT_NAMED_TEXT:
        case UI_MSG_CHAT_PLAYER_TEXT:
            UiCtlInstanceGet<CGmChatLog>(hdr)->OnChatMessage(hdr.msgId, reinterpret_cast<const uintptr_t*>(wparam));
            return 1;
        case UI_MSG_PREF_FLAG_CHANGED:
            UiCtlInstanceGet<CGmChatLog>(hdr)->OnPrefFlag((u32)reinterpret_cast<const uintptr_t*>(wparam)[0]);
            return 1;
        case GM_CHAT_LOG_MSG_INTERACTIVE: UiCtlInstanceGet<CGmChatLog>(hdr)->SetInteractive(wparam != 0); return 1;
        // The type indexes m_disclaimers unchecked and must be below GM_CHAT_TEMPLATE_LINK_TYPES,
        // as in Rewrite's loop.
        case LOG_MSG_DISCLAIMER:
            *reinterpret_cast<const char16_t**>(lparam) = UiCtlInstanceGet<CGmChatLog>(hdr)->Disclaimer((u32)wparam);
            return 1;
        case LOG_MSG_NAME_PRESSED:
            FrameNotifyParent(hdr.frameId, GM_CHAT_LOG_NOTIFY_NAME, wparam, 0);
            return 1;
        case LOG_MSG_LINE_EMPTY: UiCtlInstanceGet<CGmChatLog>(hdr)->HideEmpty((u32)wparam); return 1;
        default: return UiCtlInstanceProc<CGmChatLog>(hdr, wparam, lparam);
    }
}

// The chat window: the game view's HUD child 12. The player picks a channel tab, types a message
// (and, for whispers, a recipient); the characters are checked against what the map allows; a
// few slash commands are the client's own; everything else goes to the game server through the
// comm client. Received lines come back as UI messages and show in the chat log (child 4).
#include <string>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Text/Text.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Chat/ChatEdit.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Social/GmSocial.h"
#include "Kx/Ui/Social/SocialInt.h"
#include "Net/GameLib/GmChat.h"

namespace {

// TAB_NONE equals TABS, so the one test tab < TABS also rejects "no tab" before TAB_ROWS is
// indexed.
constexpr u32 TABS = 6, TAB_NONE = 6, TAB_WHISPER = 5;

// One channel tab; its index in TAB_ROWS is the tab number used throughout. Check uses commType to
// decide whether the map's character rule applies, and Outgoing puts the designator before a
// message that has none of its own.
struct TabRow {
    u32 commType;
    char16_t designator;
    u32 caption, observerCaption;
    bool closedToObservers, guildOnly;
};
constexpr TabRow TAB_ROWS[TABS] = {
    {3, u'!', 722, 722, true, false},   {0, u'%', 16194, 16194, false, true}, {9, u'@', 723, 723, false, true},
    {11, u'#', 725, 724, false, false}, {12, u'$', 726, 726, true, false},    {14, u'"', 727, 727, false, false},
};
// The order on screen, not the numbering: tab 1 comes fifth, yet its page code stays 1, so keys,
// colours and the stored preference share one index.
constexpr u32 TAB_ORDER[TABS] = {0, 2, 3, 4, 1, 5};
// The keys that pick a tab (with Shift: the designator's own key), and their hot-key flags.
constexpr u32 TAB_KEYS[TABS] = {49, 53, 50, 51, 52, 3};
constexpr u32 TAB_KEY_FLAGS = 32;
constexpr u32 KEY_SLASH = 192, KEY_SLASH_FLAGS = 4;
constexpr u32 KEY_RECORD_TAB_SWITCH = 4;  // the key record's modifier that makes a tab key switch
constexpr u32 KEY_ENTER = 20, KEY_ENTER_PAD = 105, KEY_ESCAPE = 9, KEY_TAB = 22, KEY_OLDER = 28, KEY_NEWER = 31;
constexpr u32 TAB_COLORS[TABS] = {0xFFFFFFFF, 0xFFFFC060, 0xFF00FF60, 0xFF80C0FF, 0xFFFFC0C4, 0xFFE0E0E0};
constexpr u32 WHITE = 0xFFFFFFFF;

enum : u32 {
    CHILD_STATE_BUTTON = 0,
    CHILD_MESSAGE = 1,
    CHILD_NAME = 2,
    CHILD_FILTERS = 3,
    CHILD_LOG = 4,
    CHILD_TABS = 5,
};
constexpr u32 STATE_BUTTON_STYLE = 0x10000, MESSAGE_STYLE = 0x2020000, NAME_STYLE = 0x492e000;
constexpr u32 NAME_LIMIT = 20;
constexpr u32 MESSAGE_LIMIT = 121;   // characters with the terminator, tabs 0 to 4
constexpr u32 WHISPER_ROOM = 120;    // less the recipient's length on the whisper tab
// Both kinds of line fit exactly. Plain: 1 designator + 120 characters + terminator = 122. Whisper
// to an 8-letter name: 1 + 8 + comma + 111 + terminator = 122.
constexpr u32 OUTGOING_CHARS = 122;  // designator, recipient, comma, message and terminator
constexpr u32 INSERT_CHARS = 120;
constexpr u32 COMMAND_CHARS = 122, SEARCH_CHARS = 256;
constexpr u32 PANEL_STYLE = 4;
constexpr u32 MARK_CHANGED = 1;

constexpr u32 TEXT_NAME_HINT = 730, TEXT_WHISPER_HINT = 729, TEXT_FIRST_USE_HINT = 728;
constexpr u32 TEXT_BAD_CHARACTER = 715, TEXT_TERRITORY_CHARACTER = 714;
constexpr u32 TEXT_INSERT_TOO_LONG = 63457;
constexpr u32 COMM_TYPE_NOTICE = 7;
constexpr u32 URL_ID_WIKI = 20;

constexpr u32 PREF_VALUE_CHAT_STATE = 1, PREF_VALUE_CHAT_TAB = 2;
constexpr u32 PREF_FLAG_FIRST_USE = 47;
constexpr u32 PREF_FLAG_TAB_FILTERS[] = {4, 7, 8, 9, 10};
constexpr u32 MAP_KIND_OUTPOST = 0;

constexpr const char16_t* FORMS[] = {u"", u"GmChat-MessageOnly", u"GmChat-NameAndMessage"};
constexpr const char16_t* HELP_WORDS[] = {u"help",   u"도움",  u"도움줘", u"aide", u"hilfe", u"aiuto",
                                          u"ayuda",  u"幫助", u"帮助",   u"ヘルプ", u"pomoc"};

bool IsBlank(char16_t c) {
    return c == u' ' || (c >= 9 && c <= 13);
}

// A message that opens with one of these marks names its own channel, whatever tab is selected.
bool IsDesignator(char16_t c) {
    return c == u'/' || std::u16string_view(u"!\"#$%@").find(c) != std::u16string_view::npos;
}

bool InOutpost() {
    return GmProcs().missionGetMapKind() == MAP_KIND_OUTPOST;
}

std::u16string TextOf(FrameId box) {
    const u32 length = CtlEditGetTextLength(box);
    // The extra element is room for the terminator; the resize below cuts it off again, so size()
    // counts just the characters.
    std::u16string text(length + 1, u'\0');
    CtlEditGetText(box, length + 1, text.data());
    text.resize(length);
    return text;
}

// The states' frame classes: open, the window is an ordinary frame; closed and typing, it
// paints nothing of its own and the pointer passes through it.
i32 StateTransparentProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINT)
        return 1;
    if (hdr.msgId == FRAME_MSG_HIT_TEST_FRAME) {
        *reinterpret_cast<FrameMsgHitTest*>(wparam)->result = 0;
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Tab clicks, keys, the state button and the control messages that open or close the window go
// through Apply, which stores the new state and tab and brings the children in line. Text changes
// go through Check, which sets the failure flags that Enter obeys.
class CGmChat final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override;
    // Pairs with ChatEditEnable in OnCreate.
    void OnDestroy() override { ChatEditDisable(); }
    void OnKeyDown(const FrameKeyMsg& key) override { OnHotKey(key.key); }

    // Control messages.
    void Close() { Apply(GM_CHAT_STATE_CLOSED, m_tab); }
    void FocusInput();
    bool IsClosed() const { return m_state == GM_CHAT_STATE_CLOSED; }
    // Acts just on a closed window, so a request to type does not shrink one that is already open.
    void OpenIn(u32 state) {
        if (IsClosed())
            Apply(state, m_tab);
    }
    void StartWhisper(const char16_t* name);

    i32 OnNotifyFrom(const NotifyParams& n);
    void OnNameSet(const uintptr_t* words);
    void OnGuild(bool inGuild) {
        // Must be set before BuildTabs, which reads it through TabUsable to disable the guild tabs
        // and to move off one that can no longer be used.
        m_guildTabsEnabled = inGuild;
        BuildTabs();
    }
    void OnPrefFlag(u32 pref) {
        for (u32 p : PREF_FLAG_TAB_FILTERS)
            if (p == pref)
                BuildTabs();
    }
    void OnInsert(const char16_t* text);

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    bool TabUsable(u32 tab) const;
    u32 FirstUsableTab(u32 from) const;
    void BuildTabs();
    void Apply(u32 state, u32 tab);
    void SetLimit();
    void Check();
    std::u16string Outgoing() const;
    bool Send();
    bool GameMasterCommand(const std::u16string& word, const std::u16string& arg);
    bool ClientCommand(const std::u16string& word, const std::u16string& arg);
    void DropInput();
    i32 OnKey(u32 child, const FrameKeyMsg& key);
    bool SwitchByKey(const FrameKeyMsg& key);
    void OnHotKey(u32 key);
    void SaveFragment(u32 child);
    void RestoreFragments();
    u32 TextColor() const;

    // Set by the first line handed to the server, when Send also stores the tab; Apply does not
    // store the tab the window starts on.
    bool m_sentOnce = false;
    // Stays at the initial value until the first Apply in OnCreate; until then BuildTabs makes the
    // row without applying a state.
    u32 m_state = GM_CHAT_STATE_INITIAL;
    u32 m_tab = TAB_NONE;
    // The slot that FrameAddClass returned; Apply swaps the class in it between FrameDefProc and
    // StateTransparentProc.
    u32 m_stateClassSlot = 0;
    // The result of the last Check. While it is nonzero, Enter in the message box sends nothing
    // and the text is white.
    u32 m_failureFlags = 0;
    // Starts true, so the guild tabs can be used until a guild-cleared message arrives.
    bool m_guildTabsEnabled = true;
};

// The order matters: the boxes come first, then their saved text, because the choice of tab looks
// at the name box. The tab row and the class slot must exist before the first Apply, which uses
// both.
void CGmChat::OnCreate(uintptr_t) {
    const FrameId id = m_frameId;
    GmChatBtnCreate(id, STATE_BUTTON_STYLE, CHILD_STATE_BUTTON);
    const FrameId message = FrameCreate(id, MESSAGE_STYLE, CHILD_MESSAGE, GmProcs().editProc, 0, u"EditMessage");
    const FrameId name = FrameCreate(id, NAME_STYLE, CHILD_NAME, GmProcs().editAutoProc, 0, u"EditName");
    FrameAddClass(message, GmChatEditClassProc, 0);
    FrameAddClass(name, GmChatEditClassProc, 0);
    FrameSendMessage(name, CTL_EDIT_MSG_SET_MAX_CHARS, NAME_LIMIT, 0);
    FrameSendMessage(name, CTL_EDIT_MSG_SET_HINT, (uintptr_t)TextEncodeId(TEXT_NAME_HINT), 0);
    FrameCreate(id, 0, CHILD_FILTERS, GmChatFiltersProc, 0, u"Filters");
    const FrameId log = FrameCreate(id, FRAME_STYLE_HIDDEN, CHILD_LOG, GmChatLogProc, 0, u"Log");
    FrameSetZOrder(log, -1);
    FrameSetForm(id, u"GmChat");
    RestoreFragments();
    BuildTabs();
    FrameAddClass(id, UiCtlPanelProc, PANEL_STYLE);
    m_stateClassSlot = FrameAddClass(id, FrameDefProc, 0);

    const u32 saved = PrefGetValue(PREF_VALUE_CHAT_STATE);
    // A stored value at or past the initial state is not one the window can be in and would trip
    // the assertion in Apply, so it counts as closed.
    u32 state = saved < GM_CHAT_STATE_INITIAL ? saved : GM_CHAT_STATE_CLOSED;
    u32 tab = PrefGetValue(PREF_VALUE_CHAT_TAB);
    // RestoreFragments has already filled the name box if it had a name to offer. If the box is
    // still empty, the whisper tab has no recipient and tab 0 is tried instead.
    if (tab == TAB_WHISPER && !CtlEditGetTextLength(name))
        tab = 0;
    if (tab >= TABS || !TabUsable(tab))
        tab = FirstUsableTab(0);
    if (state == GM_CHAT_STATE_CLOSED && InOutpost() && PrefGetFlag(PREF_FLAG_FIRST_USE))
        state = GM_CHAT_STATE_TYPING;
    Apply(state, tab);

    ChatEditEnable();
    std::u16string names;
    ChatEditGetNameSet(&names);
    const CtlEditCandidates candidates{names.c_str(), 0, (u32)names.size()};
    FrameSendMessage(name, CTL_EDIT_MSG_SET_CANDIDATES, (uintptr_t)&candidates, 0);
    for (u32 key : TAB_KEYS)
        FrameAddHotkey(id, key, TAB_KEY_FLAGS);
    FrameAddHotkey(id, KEY_SLASH, KEY_SLASH_FLAGS);
    // These are the broadcasts that GmChatProc has cases for; a new one needs both a case there
    // and an entry here.
    for (u32 msg : {(u32)UI_MSG_CHAT_NAME_SET, (u32)UI_MSG_GUILD_JOINED, (u32)UI_MSG_GUILD_CLEARED,
                    (u32)UI_MSG_PREF_FLAG_CHANGED, (u32)UI_MSG_CHAT_INSERT})
        FrameRegisterBroadcast(id, msg);
}

// Puts back what SaveFragment kept. The name is handled second, so if both boxes were saved with
// focus, the name box ends up with it.
void CGmChat::RestoreFragments() {
    std::u16string text;
    const FrameId message = Child(CHILD_MESSAGE), name = Child(CHILD_NAME);
    if (ChatEditGetMessageFragment(&text) && !text.empty()) {
        CtlEditSetText(message, text.c_str());
        FrameSetFocus(message);
        CtlEditSetSelection(message, (u32)text.size(), (u32)text.size());
    } else if (!text.empty()) {
        CtlEditSetText(message, text.c_str());
    }
    const u32 nameFocus = ChatEditGetWhisperNameFragment(&text);
    // With no saved recipient, the last one whispered to is offered, without taking the focus.
    if (text.empty()) {
        if (const char16_t* last = ChatEditGetLastWhisperName())
            CtlEditSetText(name, last);
    } else {
        CtlEditSetText(name, text.c_str());
        if (nameFocus) {
            FrameSetFocus(name);
            CtlEditSetSelection(name, (u32)text.size(), (u32)text.size());
        }
    }
}

// The tab must be below TABS. Tabs 0 and 4 are closed to observers, 1 and 2 need the guild flag,
// and 3 and 5 have no condition.
bool CGmChat::TabUsable(u32 tab) const {
    const TabRow& row = TAB_ROWS[tab];
    if (row.closedToObservers && GmProcs().missionIsObserver())
        return false;
    return !row.guildOnly || m_guildTabsEnabled;
}

u32 CGmChat::FirstUsableTab(u32 from) const {
    if (from < TABS && TabUsable(from))
        return from;
    // Takes the lowest usable number. For an observer without a guild 0, 1 and 2 fail, so it is 3.
    // Since tabs 3 and 5 have no condition, the loop returns before the assertion.
    for (u32 tab = 0; tab < TABS; ++tab)
        if (TabUsable(tab))
            return tab;
    ASSERTMSG(false, "chosenTab != CHAT_TABS");
    return TAB_WHISPER;
}

// Replaces the whole row, because captions and usable tabs depend on observing and on the guild.
// The old row's page and visibility are read before it is destroyed and carried over to the new
// one.
void CGmChat::BuildTabs() {
    u32 selected = TAB_NONE;
    bool shown = true;
    if (const FrameId old = Child(CHILD_TABS)) {
        FrameSendMessage(old, CTLPAGE_MSG_GET_SHOWN, 0, (uintptr_t)&selected);
        shown = FrameIsShown(old);
        FrameDestroy(old);
    }
    const FrameId row = GmChatPageCreate(m_frameId, 0, CHILD_TABS);
    FrameSetZOrder(row, -1);
    const bool observing = GmProcs().missionIsObserver();
    for (u32 tab : TAB_ORDER) {
        const TabRow& t = TAB_ROWS[tab];
        // The page code is the tab number itself; the select notification hands it back in n.data.
        CtlPageAddPage(row, TextEncodeId(observing ? t.observerCaption : t.caption), 0, tab, FrameDefProc, 0);
        if (!TabUsable(tab))
            FrameSendMessage(row, CTLPAGE_MSG_DISABLE_PAGE, tab, 0);
    }
    if (selected < TABS && TabUsable(selected))
        FrameSendMessage(row, CTLPAGE_MSG_SHOW_PAGE, selected, 0);
    FrameShow(row, shown);
    if (m_state != GM_CHAT_STATE_INITIAL) {
        // Leaves a tab that has become unusable: after the guild is cleared, tab 2 turns into tab
        // 0 for a player who is not observing.
        const u32 tab = FirstUsableTab(m_tab);
        // This gets past the early return in Apply, and also makes the old tab TAB_NONE there, so
        // a forced move does not overwrite the stored tab.
        m_tab = TAB_NONE;  // the new row shows the tab again
        Apply(m_state, tab);
    }
}

// Moves the window to a state and a tab, doing nothing if it is already there. The tabs and
// message box are hidden when closed, the name box also off the whisper tab, and the filters in
// any state but open.
void CGmChat::Apply(u32 state, u32 tab) {
    if (state == m_state && tab == m_tab)
        return;
    ASSERTMSG(state < GM_CHAT_STATE_INITIAL, "No valid case for switch variable 'state'");
    ASSERTMSG(tab < TABS, "tab < CHAT_TABS");
    const bool input = state != GM_CHAT_STATE_CLOSED;
    FrameShow(Child(CHILD_TABS), input);
    FrameShow(Child(CHILD_MESSAGE), input);
    FrameShow(Child(CHILD_NAME), input && tab == TAB_WHISPER);
    FrameShow(Child(CHILD_FILTERS), state == GM_CHAT_STATE_OPEN);
    // The log is created hidden and appears with the first Apply; it then stays visible even when
    // the window is closed.
    FrameShow(Child(CHILD_LOG), true);
    FrameSendMessage(Child(CHILD_LOG), GM_CHAT_LOG_MSG_INTERACTIVE, state == GM_CHAT_STATE_OPEN, 0);
    // A closed window keeps its last form, since its input boxes are hidden anyway.
    if (state != GM_CHAT_STATE_CLOSED)
        FrameSetForm(m_frameId, FORMS[tab == TAB_WHISPER ? 2 : 1]);
    FrameSetClass(m_frameId, m_stateClassSlot, state == GM_CHAT_STATE_OPEN ? FrameDefProc : StateTransparentProc, 0);
    FrameInvalidateContent(m_frameId);
    FrameInvalidateLayout(m_frameId);

    FrameSendMessage(Child(CHILD_STATE_BUTTON), GM_CHAT_BTN_MSG_SET_STATE, state, 0);
    FrameSendMessage(Child(CHILD_TABS), GM_CHAT_PAGE_MSG_SET_STATE, state, 0);
    const FrameId message = Child(CHILD_MESSAGE);
    u32 hint = GM_TEXT_NONE;
    // The whisper hint takes precedence over the first-use hint; if neither applies, 0 is sent as
    // the hint.
    if (tab == TAB_WHISPER)
        hint = TEXT_WHISPER_HINT;
    else if (InOutpost() && PrefGetFlag(PREF_FLAG_FIRST_USE))
        hint = TEXT_FIRST_USE_HINT;
    FrameSendMessage(message, CTL_EDIT_MSG_SET_HINT, hint == GM_TEXT_NONE ? 0 : (uintptr_t)TextEncodeId(hint), 0);
    FrameSendMessage(message, GM_CHAT_EDIT_MSG_REFRESH, 0, 0);

    const u32 oldState = m_state, oldTab = m_tab;
    // Both are stored before SetLimit, which reads m_tab, and before the row is told to show the
    // page: if that came back as a select notification, the nested Apply would find nothing
    // changed and return.
    m_state = state;
    m_tab = tab;
    SetLimit();
    if (tab != oldTab)
        FrameSendMessage(Child(CHILD_TABS), CTLPAGE_MSG_SHOW_PAGE, tab, 0);
    if (state != oldState)
        PrefSetValue(PREF_VALUE_CHAT_STATE, state);
    // Coming from TAB_NONE means creation or a rebuilt row, not a choice by the player, so the
    // preference is left alone.
    if (oldTab != TAB_NONE && tab != oldTab)
        PrefSetValue(PREF_VALUE_CHAT_TAB, tab);
}

// Name and message share one outgoing line, so each letter of the name takes one from the message:
// an 8-letter name leaves 112, terminator included. It has to run again whenever the name or the
// tab changes.
void CGmChat::SetLimit() {
    const u32 limit = m_tab == TAB_WHISPER ? WHISPER_ROOM - CtlEditGetTextLength(Child(CHILD_NAME)) : MESSAGE_LIMIT;
    FrameSendMessage(Child(CHILD_MESSAGE), CTL_EDIT_MSG_SET_MAX_CHARS, limit, 0);
    Check();
}

// Compares the message with the copy GmChatTextValidate makes of it, then updates the character
// marks, the failure flags and the tip.
void CGmChat::Check() {
    // No tab is chosen yet while OnCreate restores saved text, and TAB_ROWS has no row for
    // TAB_NONE.
    if (m_tab == TAB_NONE)
        return;
    const FrameId message = Child(CHILD_MESSAGE);
    const u32 commType = TAB_ROWS[m_tab].commType;
    bool unrestricted = true;
    // Types 3, 11 and 12 are tabs 0, 3 and 4. Other tabs, and every tab for an observer, are
    // validated as unrestricted.
    if ((commType == 3 || commType == 11 || commType == 12) && !GmProcs().missionIsObserver())
        unrestricted = GmProcs().missionChatCharsUnrestricted();
    const std::u16string text = TextOf(message);
    char16_t checked[OUTGOING_CHARS];
    u32 flags = 0;
    GmChatTextValidate(checked, text.c_str(), OUTGOING_CHARS, GcGetTerritory(), unrestricted, &flags);
    // Element 0 is the count, followed by one mark per character: "abc" with a changed b gives 3,
    // 0, 1, 0. If nothing changed, the count is 0.
    std::vector<u32> marks(1 + text.size(), 0);
    bool any = false;
    const size_t kept = StrLen(checked);
    for (size_t i = 0; i < text.size(); ++i) {
        // Testing against kept first stops the comparison at the end of the checked copy;
        // characters beyond it count as changed.
        if (i >= kept || checked[i] != text[i]) {
            marks[1 + i] = MARK_CHANGED;
            any = true;
        }
    }
    marks[0] = any ? (u32)text.size() : 0;
    FrameSendMessage(message, CTL_EDIT_MSG_SET_CHAR_MARKS, (uintptr_t)marks.data(), 0);
    // The marks were sent above in any case, but the tip is sent again just when the flags differ
    // from the last run.
    if (flags == m_failureFlags)
        return;
    m_failureFlags = flags;
    u32 tip = GM_TEXT_NONE;
    // If both flags are set, this tip wins; if neither is, GM_TEXT_NONE is sent.
    if (flags & CHAT_FAIL_CONTROL)
        tip = TEXT_BAD_CHARACTER;
    else if (flags & CHAT_FAIL_NOT_ALLOWED)
        tip = TEXT_TERRITORY_CHARACTER;
    FrameSendMessage(message, GM_CHAT_EDIT_MSG_SET_TIP, tip, 0);
}

// Answers the colour notification from the edit boxes. Failed text and slash lines are white,
// because the tab's colour would suggest they go out on its channel.
u32 CGmChat::TextColor() const {
    if (m_failureFlags || m_tab >= TABS)
        return WHITE;
    const std::u16string text = TextOf(Child(CHILD_MESSAGE));
    if (!text.empty() && text[0] == u'/')
        return WHITE;
    return TAB_COLORS[m_tab];
}

// On tab 0 "hi" becomes "!hi"; on the whisper tab with recipient abc it becomes the double-quote
// mark followed by abc,hi. A typed "#hi" is returned unchanged from any tab.
std::u16string CGmChat::Outgoing() const {
    const std::u16string message = TextOf(Child(CHILD_MESSAGE));
    if (!message.empty() && IsDesignator(message[0]))
        return message;
    std::u16string out(1, TAB_ROWS[m_tab].designator);
    if (m_tab == TAB_WHISPER)
        out += TextOf(Child(CHILD_NAME)) + u",";
    return out + message;
}

// Returns true if the line was handled here or handed to the comm client, false if there was
// nothing to send.
bool CGmChat::Send() {
    const std::u16string message = TextOf(Child(CHILD_MESSAGE));
    const std::u16string out = Outgoing();
    size_t at = 1;
    while (at < out.size() && IsBlank(out[at]))
        ++at;
    // The message needs its own test, because a whisper line holds a comma even when nothing was
    // typed.
    if (message.empty() || at >= out.size())
        return false;
    // Done before commands are handled, so they can be recalled as well.
    ChatEditAddHistory(message.c_str());
    // A command: its word after the mark, up to the first blank, then the argument after the
    // blanks. Game-master commands start with ".", the client's own with "/".
    if (message[0] == u'.' || message[0] == u'/') {
        size_t end = 1;
        while (end < message.size() && !IsBlank(message[end]) && end <= COMMAND_CHARS)
            ++end;
        // For "/wiki  fire magic" with two blanks, end is 5 and argAt is 7, giving the word "wiki"
        // and the argument "fire magic".
        size_t argAt = end;
        while (argAt < message.size() && IsBlank(message[argAt]))
            ++argAt;
        const std::u16string word = message.substr(1, end - 1), arg = message.substr(argAt);
        // A command not handled here goes on as a normal line: an unknown slash command unchanged,
        // but ".foo" on tab 0 as "!.foo", since a dot is no designator.
        if (message[0] == u'.' ? GameMasterCommand(word, arg) : ClientCommand(word, arg))
            return true;
    }
    const u32 target = out[0] == u'/' && GmProcs().avSelectGetManual() ? GmProcs().avSelectGetTarget() : 0;
    if (!m_sentOnce) {
        m_sentOnce = true;
        PrefSetValue(PREF_VALUE_CHAT_TAB, m_tab);
    }
    GmProcs().commSendText(out.c_str(), target);
    // The first text sent in an outpost ends first use. Commands handled above have already
    // returned and leave the flag set.
    if (InOutpost() && PrefGetFlag(PREF_FLAG_FIRST_USE)) {
        PrefSetFlag(PREF_FLAG_FIRST_USE, 0);
        FrameSendMessage(Child(CHILD_MESSAGE), CTL_EDIT_MSG_SET_HINT, 0, 0);
    }
    return true;
}

// False makes Send treat the line as chat, as it does for a player who is not a game master.
// StrCmpI gives 0 for equal words, hence the negations.
bool CGmChat::GameMasterCommand(const std::u16string& word, const std::u16string& arg) {
    if (!GmProcs().missionIsGameMaster())
        return false;
    if (!StrCmpI(word.c_str(), u"examine")) {
        if (!GmProcs().avSelectGetManual() || !arg.empty())
            return false;
        FrameBroadcast(UI_MSG_EXAMINE_TARGET, 0, 0);
        return true;
    }
    if (!StrCmpI(word.c_str(), u"toggleexamine")) {
        FrameBroadcast(UI_MSG_TOGGLE_EXAMINE, 0, 0);
        return true;
    }
    if (!StrCmpI(word.c_str(), u"chatDump")) {
        GmProcs().chatLogDump();
        return true;
    }
    return false;
}

bool CGmChat::ClientCommand(const std::u16string& word, const std::u16string& arg) {
    if (!StrCmpI(word.c_str(), u"wiki")) {
        // Zeroed, so url[0] is still 0 if the builder writes nothing. The command counts as
        // handled either way and does not reach the server.
        char url[SEARCH_CHARS + 1] = {};
        if (arg.empty())
            UrlBuildDefault(URL_ID_WIKI, SEARCH_CHARS, url);
        else
            UrlBuildSearch(arg.c_str(), SEARCH_CHARS, url);
        if (url[0])
            UiOpenUrlA(url);
        return true;
    }
    if (!StrCmpI(word.c_str(), u"report")) {
        const std::u16string recipient = TextOf(Child(CHILD_NAME));
        // Without a recipient on the whisper tab, or with an argument, the line is left for the
        // server.
        if (!arg.empty() || m_tab != TAB_WHISPER || recipient.empty())
            return false;
        // The second word points into a string that ends with this function, so a receiver that
        // needs the name later must copy it.
        const uintptr_t words[2] = {0, (uintptr_t)recipient.c_str()};
        FrameBroadcast(UI_MSG_NAMED_VALUE, (uintptr_t)words, 2);
        return true;
    }
    // The words work whatever language the client runs in, and an argument is ignored.
    for (const char16_t* help : HELP_WORDS) {
        if (!StrCmpI(word.c_str(), help)) {
            FrameBroadcast(UI_MSG_OPEN_HELP, 0, 0);
            return true;
        }
    }
    return false;
}

// Ends an entry, whether sent or abandoned. A window opened just for typing closes again, while an
// open one stays open.
void CGmChat::DropInput() {
    CtlEditSetText(Child(CHILD_MESSAGE), u"");
    ChatEditHistoryReset();
    FrameSetFocus(0);
    if (m_state == GM_CHAT_STATE_TYPING)
        Apply(GM_CHAT_STATE_CLOSED, m_tab);
}

// An empty name box comes first, as a whisper needs a recipient. When closed, Apply has hidden
// both boxes and the focus does not move.
void CGmChat::FocusInput() {
    const FrameId name = Child(CHILD_NAME), message = Child(CHILD_MESSAGE);
    if (FrameIsShown(name) && !CtlEditGetTextLength(name))
        FrameSetFocus(name);
    else if (FrameIsShown(message))
        FrameSetFocus(message);
}

bool CGmChat::SwitchByKey(const FrameKeyMsg& key) {
    if (!(key.modifiers & KEY_RECORD_TAB_SWITCH))
        return false;
    for (u32 tab = 0; tab < TABS; ++tab) {
        if (TAB_KEYS[tab] != key.key)
            continue;
        // A key whose tab is unusable switches nothing but is still reported as used.
        if (TabUsable(tab))
            Apply(m_state == GM_CHAT_STATE_CLOSED ? GM_CHAT_STATE_TYPING : m_state, tab);
        return true;
    }
    return false;
}

// Returns 1 for a key it used; on 0 GmChatProc passes the notification on to UiCtlInstanceProc.
// Tab keys switch just while the box is empty, so that they do not interrupt text being typed.
i32 CGmChat::OnKey(u32 child, const FrameKeyMsg& key) {
    const FrameId box = Child(child);
    const bool empty = !CtlEditGetTextLength(box);
    if (child == CHILD_MESSAGE) {
        switch (key.key) {
            case KEY_ENTER:
            case KEY_ENTER_PAD:
                // Failed text stays in the box for the player to correct.
                if (m_failureFlags)
                    return 1;
                // The result is not needed: Enter on an empty line also ends the entry.
                Send();
                DropInput();
                return 1;
            case KEY_ESCAPE: DropInput(); return 1;
            case KEY_TAB: FrameSetFocus(Child(CHILD_NAME)); return 1;
            case KEY_OLDER:
            case KEY_NEWER:
                if (const char16_t* recalled = key.key == KEY_OLDER ? ChatEditHistoryOlder() : ChatEditHistoryNewer()) {
                    CtlEditSetText(box, recalled);
                    const u32 length = StrLen(recalled);
                    CtlEditSetSelection(box, length, length);
                    // Brings the marks and failure flags in line with the recalled text before the
                    // next Enter reads them.
                    Check();
                }
                return 1;
            default: return empty && SwitchByKey(key);
        }
    }
    switch (key.key) {
        case KEY_ESCAPE:
            FrameSetFocus(0);
            if (m_state == GM_CHAT_STATE_TYPING)
                Apply(GM_CHAT_STATE_CLOSED, m_tab);
            return 1;
        case KEY_ENTER:
        case KEY_ENTER_PAD:
            // In the name box, Enter without a name gives up the entry; with a name it moves on to
            // the message.
            if (empty) {
                FrameSetFocus(0);
                if (m_state == GM_CHAT_STATE_TYPING)
                    Apply(GM_CHAT_STATE_CLOSED, m_tab);
            } else {
                FrameSetFocus(Child(CHILD_MESSAGE));
            }
            return 1;
        case KEY_TAB: FrameSetFocus(Child(CHILD_MESSAGE)); return 1;
        default: return empty && SwitchByKey(key);
    }
}

// A closed window goes to typing, not open, so DropInput closes it again after the entry.
void CGmChat::OnHotKey(u32 key) {
    const FrameId message = Child(CHILD_MESSAGE);
    const u32 state = m_state == GM_CHAT_STATE_CLOSED ? GM_CHAT_STATE_TYPING : m_state;
    if (key == KEY_SLASH) {
        Apply(state, m_tab);
        CtlEditSetText(message, u"/");
        CtlEditSetSelection(message, 1, 1);
        FrameSetFocus(message);
        Check();
        return;
    }
    for (u32 tab = 0; tab < TABS; ++tab) {
        if (TAB_KEYS[tab] != key || !TabUsable(tab))
            continue;
        // StartWhisper also has to find a recipient, so this tab does not take the plain path
        // below.
        if (tab == TAB_WHISPER) {
            StartWhisper(nullptr);
            return;
        }
        Apply(state, tab);
        CtlEditSetText(message, u"");
        FrameSetFocus(message);
        Check();
        return;
    }
}

// A null name means the player gave none: the name already in the box is kept, else the last
// recipient is used, else the name box gets the focus.
void CGmChat::StartWhisper(const char16_t* name) {
    if (!TabUsable(TAB_WHISPER))
        return;
    Apply(m_state == GM_CHAT_STATE_CLOSED ? GM_CHAT_STATE_TYPING : m_state, TAB_WHISPER);
    const FrameId message = Child(CHILD_MESSAGE), box = Child(CHILD_NAME);
    CtlEditSetText(message, u"");
    if (name) {
        char16_t cut[NAME_LIMIT + 1];
        // Cuts the name to the 20 characters the box accepts, plus the terminator.
        ChatCopyName(cut, name, NAME_LIMIT + 1);
        CtlEditSetText(box, cut);
        FrameSetFocus(message);
    } else if (CtlEditGetTextLength(box)) {
        FrameSetFocus(message);
    } else if (const char16_t* last = ChatEditGetLastWhisperName()) {
        CtlEditSetText(box, last);
        FrameSetFocus(message);
    } else {
        FrameSetFocus(box);
    }
    // The name may have changed since Apply set the limit, so the room for the message is worked
    // out again.
    SetLimit();
}

// Runs when a box reports its destruction and keeps its text and focus for the next
// RestoreFragments.
void CGmChat::SaveFragment(u32 child) {
    const FrameId box = Child(child);
    const std::u16string text = TextOf(box);
    const u32 focus = FrameHasFocus(box);
    if (child == CHILD_MESSAGE)
        ChatEditSetMessageFragment(text.c_str(), focus);
    else
        ChatEditSetWhisperNameFragment(text.c_str(), focus);
}

i32 CGmChat::OnNotifyFrom(const NotifyParams& n) {
    switch (n.childId) {
        case CHILD_STATE_BUTTON:
            // The button leads from closed to open; from either open or typing it closes the
            // window.
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Apply(m_state == GM_CHAT_STATE_CLOSED ? GM_CHAT_STATE_OPEN : GM_CHAT_STATE_CLOSED, m_tab);
            return 0;
        case CHILD_MESSAGE:
        case CHILD_NAME:
            switch (n.notifyId) {
                case GM_CHAT_EDIT_NOTIFY_KEY: return OnKey(n.childId, *reinterpret_cast<const FrameKeyMsg*>(n.data));
                case GM_CHAT_EDIT_NOTIFY_COLOR: *reinterpret_cast<u32*>(n.result) = TextColor(); return 1;
                case CTL_EDIT_NOTIFY_CHANGED:
                    // The recipient's length changes the room for the message; SetLimit runs Check
                    // as well.
                    if (n.childId == CHILD_NAME)
                        SetLimit();
                    else
                        Check();
                    return 0;
                case FRAME_NOTIFY_DESTROYED: SaveFragment(n.childId); return 0;
                default: return 0;
            }
        case CHILD_LOG:
            if (n.notifyId == GM_CHAT_LOG_NOTIFY_NAME)
                StartWhisper(reinterpret_cast<const char16_t*>(n.data));
            return 0;
        case CHILD_TABS:
            if (n.notifyId == CTLPAGE_NOTIFY_SELECT) {
                const u32 tab = (u32)n.data;
                ASSERTMSG(tab < TABS, "pageCode < CHAT_TABS");
                Apply(m_state, tab);
                if (tab == TAB_WHISPER && !CtlEditGetTextLength(Child(CHILD_NAME)))
                    FrameSetFocus(Child(CHILD_NAME));
                else
                    FrameSetFocus(Child(CHILD_MESSAGE));
            }
            return 0;
        default: return 0;
    }
}

// The first word is the names' text and the second its length, as in the candidates OnCreate
// sends.
void CGmChat::OnNameSet(const uintptr_t* words) {
    if (!words)
        return;
    const CtlEditCandidates candidates{reinterpret_cast<const char16_t*>(words[0]), 0, (u32)words[1]};
    FrameSendMessage(Child(CHILD_NAME), CTL_EDIT_MSG_SET_CANDIDATES, (uintptr_t)&candidates, 0);
}

void CGmChat::OnInsert(const char16_t* text) {
    if (!text)
        return;
    // Comes before the length test, so the window opens even when the insert is then refused.
    if (IsClosed())
        Apply(GM_CHAT_STATE_OPEN, m_tab);
    u32 inserted = 0;
    // Stops at 120, so a longer text counts as 120 and its rest is not appended.
    while (inserted < INSERT_CHARS && text[inserted])
        ++inserted;
    const FrameId message = Child(CHILD_MESSAGE);
    std::u16string current = TextOf(message);
    // All or nothing: with 30 characters in the box, 95 more make 125, so a notice is posted and
    // the box keeps its text.
    if (current.size() + inserted > INSERT_CHARS) {
        GmProcs().commPostText(COMM_TYPE_NOTICE, TextEncodeId(TEXT_INSERT_TOO_LONG));
        return;
    }
    current.append(text, inserted);
    CtlEditSetText(message, current.c_str());
    SetLimit();
}

}  // namespace

bool GmActionKeyIsHeld() {
    if (GmProcs().missionIsObserver())
        return false;
    u32 index = 0, osKey = 0;
    // The action can have several keys bound, and one held is enough. index carries the position
    // from call to call and must start at 0.
    while (FrameEnumOsKeys(GM_ACTION_MODIFIER_KEY, &index, &osKey))
        if (FrameIsKeyDown(osKey))
            return true;
    return false;
}

i32 GmChatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_CHAT_MSG_CLOSE: UiCtlInstanceGet<CGmChat>(hdr)->Close(); return 1;
        case GM_CHAT_MSG_FOCUS: UiCtlInstanceGet<CGmChat>(hdr)->FocusInput(); return 1;
        case GM_CHAT_MSG_IS_CLOSED: *reinterpret_cast<u32*>(lparam) = UiCtlInstanceGet<CGmChat>(hdr)->IsClosed(); return 1;
        case GM_CHAT_MSG_OPEN: UiCtlInstanceGet<CGmChat>(hdr)->OpenIn(GM_CHAT_STATE_OPEN); return 1;
        case GM_CHAT_MSG_OPEN_TYPING: UiCtlInstanceGet<CGmChat>(hdr)->OpenIn(GM_CHAT_STATE_TYPING); return 1;
        case GM_CHAT_MSG_WHISPER:
            UiCtlInstanceGet<CGmChat>(hdr)->StartWhisper(reinterpret_cast<const char16_t*>(wparam));
            return 1;
        case FRAME_MSG_NOTIFY: {
            const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
            // Just a nonzero answer ends the notification here; 0 falls through to the base
            // handling below.
            if (const i32 answer = UiCtlInstanceGet<CGmChat>(hdr)->OnNotifyFrom(n))
                return answer;
            break;
        }
        case UI_MSG_CHAT_NAME_SET: UiCtlInstanceGet<CGmChat>(hdr)->OnNameSet(reinterpret_cast<const uintptr_t*>(wparam)); return 1;
        case UI_MSG_GUILD_JOINED: UiCtlInstanceGet<CGmChat>(hdr)->OnGuild(true); return 1;
        case UI_MSG_GUILD_CLEARED: UiCtlInstanceGet<CGmChat>(hdr)->OnGuild(false); return 1;
        case UI_MSG_PREF_FLAG_CHANGED:
            UiCtlInstanceGet<CGmChat>(hdr)->OnPrefFlag((u32)reinterpret_cast<const uintptr_t*>(wparam)[0]);
            return 1;
        case UI_MSG_CHAT_INSERT: UiCtlInstanceGet<CGmChat>(hdr)->OnInsert(reinterpret_cast<const char16_t*>(wparam)); return 1;
        default: break;
    }
    return UiCtlInstanceProc<CGmChat>(hdr, wparam, lparam);
}

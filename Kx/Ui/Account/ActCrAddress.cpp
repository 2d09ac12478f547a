// The postal-address page of the account settings: two names, two address lines (one of them is
// enough), city, postal code and a country from the country table, with one mark that tells
// whether the address is complete.
#include <cstddef>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstCountry.h"
#include "Kx/Ui/Account/ActCreate.h"
#include "Kx/Ui/Account/ActEdit.h"
#include "Kx/Ui/Common/UiRuleMarks.h"
#include "Kx/Ui/Controls/UiCtlDropList.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"

namespace {

// Shows an address form and converts between its controls and an ActAddressRecord. OnCreate builds
// the children from FIELDS; the owner then fills or reads the form through the load and get
// messages. A user's edit arrives in OnFrameMessage, which calls Check: it reads the whole form
// back into a record, validates it, sets the mark and notifies the parent. Load brackets its own
// writes with m_loading so they don't count as edits, and checks once at the end. Validation and
// country order are plain functions that need no frame.
constexpr u32 TEXT_EXPLAIN = 44, TEXT_COUNTRY = 51, TEXT_RULE = 43, TEXT_NO_COUNTRY = 79;
constexpr u32 TEXT_STYLE_NOTE = 8, STYLE_RULE_TEXT = 0x2000, STYLE_COUNTRY = 0x1000;
// Read as class flags by ActArtExplainProc, 5 has bit 0 set, which picks the second texture, and 5
// >> 2 = 1, which picks the offset {0, 64}.
constexpr u32 EXPLAIN_ART = 5;
constexpr float COUNTRY_LIST_HEIGHT = 160.0f;
// One past the last table index, so it can't collide with a country's row, whose value is its
// index.
constexpr u32 COUNTRY_VALUE_NONE = COUNTRIES;  // the value of the row of no country
constexpr u32 CODE_CHARS = 2;

// Each field: its label and its edit box, and where it lives in the address record.
struct FieldRow {
    u32 labelChild, labelText;
    const char16_t* labelName;
    u32 child;
    const char16_t* name;
    // The offset counts bytes, chars counts characters. The latter limits typing, reading and
    // copying alike, so it must fit the record's array and the 32-character buffer in Load.
    u32 offset, chars;
};
// Creating, loading, reading and noticing edits all walk this table, so a new row is enough for
// them. ActAddressIsValid names its fields itself and has to be extended separately.
constexpr FieldRow FIELDS[] = {
    {0, 45, u"NameFirstText", ACT_CR_ADDRESS_CHILD_FIRST_NAME, u"NameFirstEdit", offsetof(ActAddressRecord, firstName), 28},
    {2, 46, u"NameLastText", ACT_CR_ADDRESS_CHILD_LAST_NAME, u"NameLastEdit", offsetof(ActAddressRecord, lastName), 28},
    {5, 47, u"Address1Text", ACT_CR_ADDRESS_CHILD_ADDRESS1, u"Address1Edit", offsetof(ActAddressRecord, address1), 32},
    {7, 48, u"Address2Text", ACT_CR_ADDRESS_CHILD_ADDRESS2, u"Address2Edit", offsetof(ActAddressRecord, address2), 32},
    {9, 49, u"CityText", ACT_CR_ADDRESS_CHILD_CITY, u"CityEdit", offsetof(ActAddressRecord, city), 28},
    {11, 50, u"PostalText", ACT_CR_ADDRESS_CHILD_POSTAL, u"PostalEdit", offsetof(ActAddressRecord, postal), 12},
};
constexpr u32 CHILD_COUNTRY_LABEL = 13;

char16_t* FieldOf(ActAddressRecord& record, const FieldRow& f) {
    // The arithmetic goes through u8 because the offset is in bytes; on a char16_t pointer an
    // offset of 56 would land 112 bytes in.
    return reinterpret_cast<char16_t*>(reinterpret_cast<u8*>(&record) + f.offset);
}
const char16_t* FieldOf(const ActAddressRecord& record, const FieldRow& f) {
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const u8*>(&record) + f.offset);
}

// Does not return null for a value outside the table or a row without a code, so callers can index
// and compare the result directly.
const char* CountryCode(u32 value) {
    const char* code = value < COUNTRIES ? ConstCountryGetCode(value) : nullptr;
    return code ? code : ACT_COUNTRY_NONE;
}

// Adapts ActCountryAfter to the drop list's sort callback, which passes item values where the
// comparison needs codes.
u32 CountryAfter(const char16_t* textA, u32 valueA, const char16_t* textB, u32 valueB) {
    return ActCountryAfter(CountryCode(valueA), textA, CountryCode(valueB), textB) ? 1 : 0;
}

// The row's code compared with a typed one, ignoring case, over the code's two letters.
bool CodeMatches(const char* code, const char16_t* typed) {
    // Typed "de" matches "DE", since D (68) + 32 is d (100); "DEU" fails after the loop because
    // its third character is not the end. A shorter typed text stops at its terminator, so nothing
    // behind it is read.
    for (u32 i = 0; i < CODE_CHARS; ++i) {
        const char16_t a = (char16_t)(u8)code[i], b = typed[i];
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c; };
        if (lower(a) != lower(b))
            return false;
        if (!a)
            return true;
    }
    return typed[CODE_CHARS] == 0;
}

class ActCrAddress final : public CtlInstance {
public:
    static FrameProc BaseProc() { return CtlDefProc; }

    void OnCreate(uintptr_t) {
        const FrameId explain = FrameCreate(m_frameId, 0, ACT_CR_ADDRESS_CHILD_EXPLAIN, CtlTextProc,
                                            (uintptr_t)TextEncodeId(TEXT_EXPLAIN), u"AddressExplainText");
        FrameSetTextStyle(explain, TEXT_STYLE_NOTE);
        FrameCreate(m_frameId, 0, ACT_CR_ADDRESS_CHILD_BORDER, ActBarProc, 0, u"Border");
        for (const FieldRow& f : FIELDS) {
            FrameCreate(m_frameId, 0, f.labelChild, CtlTextProc, (uintptr_t)TextEncodeId(f.labelText), f.labelName);
            const FrameId edit = FrameCreate(m_frameId, 0, f.child, UiCtlEditProc, 0, f.name);
            // Keeps the typed text within what the record's field can take when Read copies it.
            FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, f.chars, 0);
        }
        FrameCreate(m_frameId, 0, CHILD_COUNTRY_LABEL, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_COUNTRY), u"CountryText");
        const FrameId countries =
            FrameCreate(m_frameId, STYLE_COUNTRY, ACT_CR_ADDRESS_CHILD_COUNTRY, UiCtlDropListProc, 0, u"CountryDroplist");
        CtlDropListSetListHeight(countries, COUNTRY_LIST_HEIGHT);
        CtlDropListAddItem(countries, TextEncodeId(TEXT_NO_COUNTRY), COUNTRY_VALUE_NONE);
        for (u32 i = 0; i < COUNTRIES; ++i)
            CtlDropListAddItem(countries, TextEncodeId(ConstCountryGetName(i)), i);
        CtlDropListSetSortFunc(countries, CountryAfter);
        // The selection is a row index and sorting can move rows, so the row is looked up only
        // after the sort function is set.
        CtlDropListSetSelection(countries, FindCountry(u"__"));
        FrameCreate(m_frameId, STYLE_RULE_TEXT, ACT_CR_ADDRESS_CHILD_RULE, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_RULE),
                    u"ErrorAddress");
        // Starts as failing because a new form has empty boxes and no country.
        const CtlImageListImage image{UiRuleMarks(), UI_RULE_MARK_FAILS};
        FrameCreate(m_frameId, 0, ACT_CR_ADDRESS_CHILD_MARK, CtlImageListProc, (uintptr_t)&image, u"ErrorAddressImg");
        FrameSetForm(m_frameId, u"ActCrAddress");
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        if (n.childId == ACT_CR_ADDRESS_CHILD_RULE && n.notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
            // A click on the rule text leads the player to the first box to fill in.
            FrameSetFocus(Child(ACT_CR_ADDRESS_CHILD_FIRST_NAME));
            return 1;
        }
        const bool edited = (n.notifyId == CTL_EDIT_NOTIFY_CHANGED && IsField(n.childId)) ||
                            (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTION && n.childId == ACT_CR_ADDRESS_CHILD_COUNTRY);
        // Notices raised while Load fills the controls are skipped here; otherwise they would
        // count as the user's edits and check a half-filled form.
        if (edited && !m_loading) {
            m_changed = true;
            Check();
        } else if (!edited && n.notifyId >= FRAME_NOTIFY_EX) {
            // Any other control notice in the extended range forgets the edit, so a later Check
            // reports the address as valid only after a new change. The !edited test keeps notices
            // raised during a load out of this branch.
            m_changed = false;
        }
        return CTL_PASS;
    }

    // Both messages carry the caller's record in wparam. Getting overwrites all of it, loading
    // only reads it.
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            case ACT_CR_ADDRESS_MSG_GET: {
                auto* record = reinterpret_cast<ActAddressRecord*>(wparam);
                ASSERTMSG(record, "record");
                Read(record);
                return 1;
            }
            case ACT_CR_ADDRESS_MSG_LOAD: {
                const auto* record = reinterpret_cast<const ActAddressRecord*>(wparam);
                ASSERTMSG(record, "record");
                Load(*record);
                return 1;
            }
            default: return CTL_PASS;
        }
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }

    static bool IsField(u32 child) {
        for (const FieldRow& f : FIELDS)
            if (f.child == child)
                return true;
        return false;
    }

    // The row of a country code (ignoring case); the row of no country when none has it.
    u32 FindCountry(const char16_t* code) const {
        const FrameId countries = Child(ACT_CR_ADDRESS_CHILD_COUNTRY);
        const u32 count = CtlDropListGetCount(countries);
        // The row of no country is remembered on the way, since sorting decides where it stands.
        // An unknown code such as "zz" runs through the whole list and ends there.
        u32 none = 0;
        for (u32 i = 0; i < count; ++i) {
            const u32 value = CtlDropListGetItemValue(countries, i);
            if (value == COUNTRY_VALUE_NONE)
                none = i;
            else if (CodeMatches(CountryCode(value), code))
                return i;
        }
        return none;
    }

    void Read(ActAddressRecord* record) const {
        // Zeroing first also ends the country text, because the loop below writes at most two
        // characters and no terminator.
        std::memset(record, 0, sizeof(*record));
        for (const FieldRow& f : FIELDS)
            CtlEditGetText(Child(f.child), f.chars, FieldOf(*record, f));
        const FrameId countries = Child(ACT_CR_ADDRESS_CHILD_COUNTRY);
        const u32 selected = CtlDropListGetSelection(countries);
        // Some row must be selected, if only that of no country; OnCreate sees to it before the
        // first read.
        ASSERTMSG(selected != CTL_DROPLIST_INDEX_NULL, "selected != CTL_DROPLIST_INDEX_NULL");
        const char* code = CountryCode(CtlDropListGetItemValue(countries, selected));
        // Going through u8 keeps a char with its top bit set from being sign-extended when
        // widened.
        for (u32 i = 0; i < CODE_CHARS && code[i]; ++i)
            record->country[i] = (char16_t)(u8)code[i];
    }

    void Load(const ActAddressRecord& record) {
        // Must be lowered again before the final Check, or later edits by the user would be
        // ignored.
        m_loading = true;
        for (const FieldRow& f : FIELDS) {
            // As large as the largest chars in FIELDS; a longer field needs a larger buffer here.
            char16_t text[32] = {};
            StrCopy(text, FieldOf(record, f), f.chars);  // a field without its end is cut
            CtlEditSetText(Child(f.child), text);
        }
        char16_t code[sizeof(record.country) / sizeof(char16_t)] = {};
        StrCopy(code, record.country, sizeof(code) / sizeof(code[0]));
        CtlDropListSetSelection(Child(ACT_CR_ADDRESS_CHILD_COUNTRY), FindCountry(code));
        m_loading = false;
        Check();
    }

    // Validates what the controls hold now rather than a cached record, so the mark can't lag
    // behind the form.
    void Check() {
        ActAddressRecord record;
        Read(&record);
        const bool valid = ActAddressIsValid(record);
        CtlImageListSetImage(Child(ACT_CR_ADDRESS_CHILD_MARK), UiRuleMarks(),
                             valid ? UI_RULE_MARK_HOLDS : UI_RULE_MARK_FAILS);
        // The parent hears of a valid address only if it was also edited: a complete address just
        // loaded into a new form shows the passing mark but notifies invalid.
        FrameNotifyParent(m_frameId, valid && m_changed ? ACT_CR_ADDRESS_NOTIFY_VALID : ACT_CR_ADDRESS_NOTIFY_INVALID, 0,
                          0);
    }

    bool m_changed = false;
    bool m_loading = false;
};

// Where the main countries stand at the head of the list; the others after them.
u32 CountryRank(const char* code) {
    // The position is the rank: no country gives 0, CA 1, US 7, and a code not listed 8. The
    // comparison is case-sensitive, so the codes must be in capitals to be found.
    static constexpr const char* HEAD[] = {ACT_COUNTRY_NONE, "CA", "FR", "DE", "IT", "ES", "GB", "US"};
    for (u32 i = 0; i < sizeof(HEAD) / sizeof(HEAD[0]); ++i)
        if (!std::strcmp(code, HEAD[i]))
            return i;
    return sizeof(HEAD) / sizeof(HEAD[0]);
}

}  // namespace

bool ActAddressIsValid(const ActAddressRecord& r) {
    // Tests only the first character of each text, so it says that something was entered, not that
    // it is well-formed. A country of two underscores counts as none, just like an empty one.
    return r.firstName[0] && r.lastName[0] && r.city[0] && r.postal[0] && (r.address1[0] || r.address2[0]) &&
           !(r.country[0] == u'_' && r.country[1] == u'_') && r.country[0];
}

// Rank decides first, so DE (3) comes after FR (2) whatever their names are in the current
// language. Equal ranks go by name ignoring case, with null taken as empty.
bool ActCountryAfter(const char* codeA, const char16_t* nameA, const char* codeB, const char16_t* nameB) {
    const u32 rankA = CountryRank(codeA), rankB = CountryRank(codeB);
    if (rankA != rankB)
        return rankA > rankB;
    const int byName = StrCmpI(nameA ? nameA : u"", nameB ? nameB : u"");
    if (byName)
        return byName > 0;
    // Settles equal names so the order stays definite; equal codes give false, as a strict order
    // requires.
    return std::strcmp(codeA, codeB) > 0;
}

i32 ActCrAddressProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Runs ahead of the instance, so the shared marks have seen the create message before OnCreate
    // asks for them.
    UiRuleMarksClassMessage(hdr.msgId);
    const i32 answer = CtlInstanceProc<ActCrAddress>(hdr, wparam, lparam);
    // The panel's class goes on once the frame stands.
    if (hdr.msgId == FRAME_MSG_CREATED)
        FrameAddClass(hdr.frameId, ActArtExplainProc, EXPLAIN_ART);
    // The answer was kept from the instance, so adding the class does not change what the caller
    // gets.
    return answer;
}

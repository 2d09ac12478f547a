// INI-style profiles.
#include "Base/Services/Profile.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/TextFile.h"

namespace {

// One key and its values, indexed by their position between commas. It owns the name and the value
// strings, which is why copying is disabled: a copy would free them twice.
struct ProfKey {
    CHashLink m_link;
    char16_t* m_name;
    TArray<char16_t*> m_values{2};  // heap copies, or null where never set

    explicit ProfKey(const char16_t* name) : m_name(StrDup(name)) {}
    ~ProfKey() {
        for (char16_t* value : m_values)
            MemFree(value);
        MemFree(m_name);
    }
    ProfKey(const ProfKey&) = delete;
    ProfKey& operator=(const ProfKey&) = delete;

    void SetValue(u32 index, const char16_t* value) {
        // Fills the gap with nulls: index 3 on a key with one value adds three entries, 1 to 3,
        // before the last is set.
        while (m_values.Count() <= index)
            m_values.Add(nullptr);
        MemFree(m_values[index]);
        m_values[index] = StrDup(value);
    }
};

struct ProfSection {
    CHashLink m_link;
    char16_t* m_name;
    THashTable<ProfKey> m_keys{LINK_OFFSET(ProfKey, m_link)};  // in creation order

    explicit ProfSection(const char16_t* name) : m_name(StrDup(name)) {}
    ~ProfSection() {
        while (ProfKey* key = m_keys.Head()) {
            m_keys.Unlink(key);
            delete key;
        }
        MemFree(m_name);
    }
    ProfSection(const ProfSection&) = delete;
    ProfSection& operator=(const ProfSection&) = delete;

    // Case is ignored by both the hash and the comparison; if only one of them did so, Find would
    // miss keys.
    ProfKey* FindKey(const char16_t* name) const {
        return m_keys.Find(StrHashI(name),
                           [name](const ProfKey* key) { return !StrCmpI(key->m_name, name); });
    }
    // A repeated name gets the existing key, with its first spelling and its old values. Since
    // Parse starts each line at index 0, "a=1,2" followed by "A=3" leaves key a with 3 and 2.
    ProfKey* GetKey(const char16_t* name) {
        ProfKey* key = FindKey(name);
        if (!key) {
            key = new ProfKey(name);
            m_keys.Add(key, StrHashI(name));
        }
        return key;
    }
};

// The object behind an HProfile. Raw input waits in m_pending until GetProfile next looks the
// handle up. Sections and keys stay until the profile is destroyed, so enumerators can keep plain
// pointers to them.
class CProfile : public CHandleObject {
public:
    ~CProfile() override {
        while (ProfSection* section = m_sections.Head()) {
            m_sections.Unlink(section);
            delete section;
        }
    }

    ProfSection* FindSection(const char16_t* name) const {
        return m_sections.Find(
            StrHashI(name), [name](const ProfSection* section) { return !StrCmpI(section->m_name, name); });
    }
    ProfSection* GetSection(const char16_t* name) {
        ProfSection* section = FindSection(name);
        if (!section) {
            section = new ProfSection(name);
            m_sections.Add(section, StrHashI(name));
        }
        return section;
    }

    void ParsePending();
    void Parse(const u8* data, u32 bytes);

    THashTable<ProfSection> m_sections{LINK_OFFSET(ProfSection, m_link)};  // in creation order
    TArray<TArray<u8>> m_pending;                                          // files not parsed yet
};

// Walks the sections in creation order. Its reference keeps the profile, and so m_next, alive even
// if the caller closes the profile handle first.
class CProfSectionEnum : public CHandleObject {
public:
    explicit CProfSectionEnum(CProfile* profile) : m_profile(profile) {
        m_profile->IncRef();
        m_next = profile->m_sections.Head();
    }
    ~CProfSectionEnum() override { m_profile->DecRef(); }

    CProfile* m_profile;
    ProfSection* m_next;
};

// section is null when the name was not found; m_next is then null too, and the walk ends at once
// without touching m_section.
class CProfKeyEnum : public CHandleObject {
public:
    CProfKeyEnum(CProfile* profile, ProfSection* section) : m_profile(profile), m_section(section) {
        m_profile->IncRef();
        m_next = section ? section->m_keys.Head() : nullptr;
    }
    ~CProfKeyEnum() override { m_profile->DecRef(); }

    CProfile* m_profile;
    ProfSection* m_section;
    ProfKey* m_next;
};

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

bool IsLineEnd(char16_t ch) {
    return ch == u'\r' || ch == u'\n';
}

// The characters of a key or value being read.
struct Buffer {
    // After Text() this also holds the terminator, so Clear() has to run before more characters
    // are added.
    TArray<char16_t> chars;
    u32 keep = 0;  // length without trailing blanks that quoting does not protect

    void Clear() {
        chars.SetCount(0);
        keep = 0;
    }
    void Add(char16_t ch, bool protect) {
        // For "a b  " keep ends at 3: the inner blank is counted when b arrives, the two at the
        // end are not. A quoted blank counts at once.
        chars.Add(ch);
        if (protect || !IsBlank(ch))
            keep = chars.Count();
    }
    // The text without its unprotected trailing blanks.
    const char16_t* Text() {
        chars.SetCount(keep);
        chars.Add(u'\0');
        return chars.Ptr();
    }
    bool Empty() const { return keep == 0; }
};

// A state machine over UTF-16LE text. Keys go to the latest section, and values to the latest key
// at valueIndex, which commas advance. The text merges into what the profile already holds, so
// later input replaces values at the same index.
void CProfile::Parse(const u8* data, u32 bytes) {
    u32 count = bytes / 2;
    // Built from bytes, so the data needs no alignment. An odd last byte is ignored.
    auto unit = [data](u32 i) -> char16_t { return (char16_t)(data[2 * i] | (data[2 * i + 1] << 8)); };
    if (!count || unit(0) != UNICODE_BOM) {
        LogMsg(2, "Profile: Invalid unicode file");
        return;
    }

    enum { LINE, COMMENT, SECTION_NAME, KEY_NAME, VALUE } state = LINE;
    ProfSection* section = nullptr;  // the section "" is made when a key needs it
    ProfKey* key = nullptr;
    u32 valueIndex = 0;
    bool quoted = false;
    bool valueStarted = false;
    Buffer buffer;

    auto current = [&]() -> ProfSection* {
        if (!section)
            section = GetSection(u"");
        return section;
    };
    // Commas pass true so that an empty value keeps its place: "a=1,,3" stores 1, an empty string
    // and 3. Line ends and comments pass false, so "a=1," stores one value and "a=" none.
    auto storeValue = [&](bool always) {
        if (always || !buffer.Empty())
            key->SetValue(valueIndex++, buffer.Text());
        buffer.Clear();
        valueStarted = false;
    };

    char16_t prev = UNICODE_BOM;
    // prev is read before i advances, so when LINE steps back one character, the repeated
    // character still sees its real predecessor.
    for (u32 i = 1; i < count; prev = unit(i), ++i) {
        const char16_t ch = unit(i);
        if (!ch)
            break;  // the text ends at its terminator
        // A semicolon inside a word is plain text: "a=b;c" gives b;c, while "a=b ;c" gives b.
        const bool commentStart = ch == u';' && (IsBlank(prev) || prev == UNICODE_BOM);
        switch (state) {
            case LINE:
                if (commentStart) {
                    state = COMMENT;
                } else if (ch == u'[') {
                    buffer.Clear();
                    state = SECTION_NAME;
                } else if (!IsBlank(ch)) {
                    buffer.Clear();
                    state = KEY_NAME;
                    --i;  // read this character again as part of the name
                }
                break;
            case COMMENT:
                if (IsLineEnd(ch))
                    state = LINE;
                break;
            case SECTION_NAME:
                // A header without ] ends with its line. After ] the state is LINE again, so "[s]
                // a=1" puts key a in section s.
                if (ch == u']' || IsLineEnd(ch)) {
                    section = GetSection(buffer.Text());
                    state = LINE;
                } else {
                    buffer.Add(ch, true);
                }
                break;
            case KEY_NAME:
                if (commentStart || IsLineEnd(ch) || ch == u'=') {
                    // A name with no = still gets a key, though no value is stored. Text() drops
                    // the blanks before the =.
                    key = current()->GetKey(buffer.Text());
                    buffer.Clear();
                    if (ch == u'=') {
                        valueIndex = 0;
                        quoted = false;
                        valueStarted = false;
                        state = VALUE;
                    } else {
                        state = commentStart ? COMMENT : LINE;
                    }
                } else {
                    buffer.Add(ch, false);
                }
                break;
            case VALUE:
                if (ch == u'"') {
                    if (quoted && i + 1 < count && unit(i + 1) == u'"') {
                        buffer.Add(u'"', true);  // a doubled quote inside quotes
                        ++i;
                    } else {
                        // Quotes may open and close anywhere in a value, so x"y z"w reads as xy
                        // zw.
                        quoted = !quoted;
                        valueStarted = true;
                    }
                } else if (quoted) {
                    // Commas, semicolons and line ends are ordinary text here, so a quoted value
                    // can span lines; CR LF becomes LF.
                    if (ch != u'\r')
                        buffer.Add(ch, true);
                } else if (commentStart) {
                    storeValue(false);
                    state = COMMENT;
                } else if (IsLineEnd(ch)) {
                    storeValue(false);
                    state = LINE;
                } else if (ch == u',') {
                    storeValue(true);
                } else if (IsBlank(ch) && !valueStarted && buffer.chars.Count() == 0) {
                    // blanks before a value
                } else {
                    // Unprotected blanks go in too, since they count if more text follows; Text()
                    // cuts those at the end.
                    buffer.Add(ch, false);
                    valueStarted = true;
                }
                break;
        }
    }
    // The text may stop without a line end, so a key or value in progress is stored here.
    if (state == KEY_NAME)
        current()->GetKey(buffer.Text());
    else if (state == VALUE && !buffer.Empty())
        storeValue(false);
}

void CProfile::ParsePending() {
    if (!m_pending.Count())
        return;
    // The move has to leave m_pending empty, or the next lookup would parse the same bytes again.
    TArray<TArray<u8>> pending = static_cast<TArray<TArray<u8>>&&>(m_pending);
    for (TArray<u8>& file : pending)
        Parse(file.Ptr(), file.Count());
}

// The functions that take an HProfile all come through here, directly or by way of another, so
// pending input is parsed before the profile is read or changed. That keeps calls in order: a
// value set after ProfileAddFile replaces the file's value for that key and index, and a file
// added later replaces it in turn.
CProfile* GetProfile(HProfile handle) {
    ASSERTMSG(handle, "profile");
    CProfile* profile = HandleLookupAs<CProfile>(handle, 0);
    ASSERTMSG(profile, "prof");
    profile->ParsePending();
    return profile;
}

const char16_t* FindValue(CProfile* profile, const char16_t* sectionStr, const char16_t* keyStr, u32 index) {
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ProfSection* section = profile->FindSection(sectionStr);
    ProfKey* key = section ? section->FindKey(keyStr) : nullptr;
    if (!key || index >= key->m_values.Count())
        return nullptr;
    const char16_t* value = key->m_values[index];
    // An empty value counts as missing, like null, so for "a=1,,3" index 1 yields the caller's
    // default. The pointer is the profile's own string, which SetValue frees when it replaces that
    // index.
    return value && value[0] ? value : nullptr;
}

bool IsNumberBlank(char16_t ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

// Checks what follows a number; false (and logged) when there was no number at all.
bool CheckNumber(const char16_t* section, const char16_t* key, const char16_t* value, const char16_t* end,
                 const char* typeWord) {
    const char16_t* p = value;
    while (IsNumberBlank(*p))
        ++p;
    // end == value means convert took nothing. The second test catches text of blanks only, where
    // convert may have moved end past them.
    if (end == value || *p == 0) {
        LogMsgW(2, u"The profile string [%s]:%s:'%s' is not a valid %S.", section, key, value, typeWord);
        return false;
    }
    // Text after the number is only logged: if convert stopped after the 12 in "12 kg", the value
    // 12 is still used.
    for (p = end; *p; ++p) {
        if (!IsNumberBlank(*p)) {
            LogMsgW(1, u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
                    section, key, value);
            break;
        }
    }
    return true;
}

// A value read as a number by convert, or the default (logged when the text is no number).
template <typename T, typename Convert>
T GetNumber(HProfile handle, const char16_t* section, const char16_t* key, T defaultValue, u32 index,
            const char* typeWord, Convert convert) {
    const char16_t* value = FindValue(GetProfile(handle), section, key, index);
    if (!value)
        return defaultValue;
    const char16_t* end;
    T number = convert(value, &end);
    return CheckNumber(section, key, value, end, typeWord) ? number : defaultValue;
}

// Whether a value must be quoted to read back as it is.
bool NeedsQuotes(const char16_t* value) {
    // Parse reads a quoted empty value as no text, so quotes would change nothing. Returning here
    // also keeps StrLen(value) - 1 below from wrapping.
    if (!value[0])
        return false;
    if (IsBlank(value[0]) || IsBlank(value[StrLen(value) - 1]))
        return true;
    // Unquoted, a comma would split the value, a quote would vanish, a line end would cut the
    // value off, and a semicolon after a blank would start a comment.
    for (const char16_t* p = value; *p; ++p)
        if (*p == u',' || *p == u'"' || *p == u';' || IsLineEnd(*p))
            return true;
    return false;
}

}  // namespace

HProfile ProfileOpen() {
    return HandleCreateAs<HProfile>(new CProfile, "HProfile", 0);
}

bool ProfileAddFile(HProfile handle, const char16_t* path) {
    ASSERT(path);
    CProfile* profile = GetProfile(handle);
    TArray<u8> bytes;
    // False means only that the read failed. A missing byte order mark shows up later, as a log
    // entry when the bytes are parsed.
    if (!TextFileRead(path, &bytes))
        return false;
    profile->m_pending.Add(static_cast<TArray<u8>&&>(bytes));
    return true;
}

void ProfileAddMemory(HProfile handle, const void* data, u32 bytes) {
    ASSERT(data || !bytes);
    CProfile* profile = GetProfile(handle);
    // The bytes are copied, so the caller's buffer may go after the call. GetProfile has just
    // parsed earlier input, so this is the only entry in the list.
    profile->m_pending.New()->Add(static_cast<const u8*>(data), bytes);
}

const char16_t* ProfileGetString(HProfile handle, const char16_t* section, const char16_t* key,
                                 const char16_t* defaultValue, u32 index) {
    const char16_t* value = FindValue(GetProfile(handle), section, key, index);
    return value ? value : defaultValue;
}

u32 ProfileGetUnsigned(HProfile handle, const char16_t* section, const char16_t* key, u32 defaultValue,
                       u32 index) {
    return GetNumber(handle, section, key, defaultValue, index, "unsigned integer",
                     [](const char16_t* text, const char16_t** end) { return StrToUnsigned(text, end, 0); });
}

i32 ProfileGetInt(HProfile handle, const char16_t* section, const char16_t* key, i32 defaultValue,
                  u32 index) {
    return GetNumber(handle, section, key, defaultValue, index, "integer",
                     [](const char16_t* text, const char16_t** end) { return StrToInt(text, end, 0); });
}

float ProfileGetFloat(HProfile handle, const char16_t* section, const char16_t* key, float defaultValue,
                      u32 index) {
    return GetNumber(handle, section, key, defaultValue, index, "float", StrToFloat);
}

void ProfileSetString(HProfile handle, const char16_t* section, const char16_t* key, const char16_t* value,
                      u32 index) {
    CProfile* profile = GetProfile(handle);
    ASSERTMSG(section, "sectionStr");
    ASSERTMSG(key, "keyStr");
    ASSERTMSG(value, "valuestr");
    // Creates the section and key if needed. An empty value is stored but reads back as missing.
    profile->GetSection(section)->GetKey(key)->SetValue(index, value);
}

void ProfileSetUnsigned(HProfile handle, const char16_t* section, const char16_t* key, u32 value, u32 index) {
    // The longest result, 4294967295, takes 10 digits and a terminator.
    char16_t text[16];
    StrPrintf(text, arrsize(text), u"%u", value);
    ProfileSetString(handle, section, key, text, index);
}

// The result has neither byte order mark nor terminator, so callers go by its count. Keys from
// before the first header come out under "[]", which Parse reads as the section "" again.
void ProfileFormat(HProfile handle, TArray<char16_t>* text) {
    CProfile* profile = GetProfile(handle);
    ASSERT(text);
    text->SetCount(0);
    auto put = [text](const char16_t* s) { text->Add(s, StrLen(s)); };
    for (ProfSection* section = profile->m_sections.Head(); section;
         section = profile->m_sections.Next(section)) {
        put(u"[");
        put(section->m_name);
        put(u"]\r\n");
        for (ProfKey* key = section->m_keys.Head(); key; key = section->m_keys.Next(key)) {
            put(key->m_name);
            put(u"=");
            // Empty values at the end of the list would not be read back: leave them out.
            u32 count = key->m_values.Count();
            while (count && (!key->m_values[count - 1] || !key->m_values[count - 1][0]))
                --count;
            for (u32 i = 0; i < count; ++i) {
                if (i)
                    put(u",");
                // A null in the middle leaves only its comma: 1, null, 3 becomes 1,,3. It reads
                // back as an empty string, which FindValue treats the same.
                const char16_t* value = key->m_values[i];
                if (!value)
                    continue;
                if (!NeedsQuotes(value)) {
                    put(value);
                    continue;
                }
                text->Add(u'"');
                for (const char16_t* p = value; *p; ++p) {
                    if (*p == u'"')
                        text->Add(u'"');  // doubled inside quotes
                    text->Add(*p);
                }
                text->Add(u'"');
            }
            put(u"\r\n");
        }
        put(u"\r\n");
    }
}

bool ProfileSave(HProfile handle, const char16_t* path) {
    ASSERT(path);
    TArray<char16_t> text;
    ProfileFormat(handle, &text);
    TArray<u8> bytes;
    // Two bytes for each character and two for the mark: 3 characters need 8 bytes.
    bytes.SetCount(2 * (text.Count() + 1));
    // FF FE is the mark U+FEFF in little-endian order; Parse refuses text that does not begin with
    // it.
    bytes[0] = 0xFF;
    bytes[1] = 0xFE;
    for (u32 i = 0; i < text.Count(); ++i) {
        bytes[2 + 2 * i] = (u8)(text[i] & 0xFF);
        bytes[3 + 2 * i] = (u8)(text[i] >> 8);
    }
    return TextFileWrite(path, bytes.Ptr(), bytes.Count());
}

HProfSectionEnum ProfileSectionEnumOpen(HProfile handle) {
    // ProfileSectionEnumNext does not go through GetProfile, so input added after this call shows
    // up in the walk only once another call on the profile has parsed it.
    CProfile* profile = GetProfile(handle);
    return HandleCreateAs<HProfSectionEnum>(new CProfSectionEnum(profile), "HProfSectionEnum", 0);
}

const char16_t* ProfileSectionEnumNext(HProfSectionEnum handle) {
    ASSERTMSG(handle, "enumerator");
    CProfSectionEnum* enumerator = HandleLookupAs<CProfSectionEnum>(handle, 0);
    ASSERT(enumerator);
    ProfSection* section = enumerator->m_next;
    if (!section)
        return nullptr;
    // Steps on before returning, so m_next is null after the last section and further calls keep
    // returning null.
    enumerator->m_next = enumerator->m_profile->m_sections.Next(section);
    return section->m_name;
}

HProfKeyEnum ProfileKeyEnumOpen(HProfile handle, const char16_t* section) {
    CProfile* profile = GetProfile(handle);
    ASSERTMSG(section, "sectionStr");
    // FindSection rather than GetSection: asking for an unknown section must not create it.
    return HandleCreateAs<HProfKeyEnum>(new CProfKeyEnum(profile, profile->FindSection(section)),
                                        "HProfKeyEnum", 0);
}

const char16_t* ProfileKeyEnumNext(HProfKeyEnum handle) {
    ASSERTMSG(handle, "enumerator");
    CProfKeyEnum* enumerator = HandleLookupAs<CProfKeyEnum>(handle, 0);
    ASSERT(enumerator);
    ProfKey* key = enumerator->m_next;
    if (!key)
        return nullptr;
    // m_section is not null here, because a non-null m_next can only have come from its key table.
    enumerator->m_next = enumerator->m_section->m_keys.Next(key);
    return key->m_name;
}

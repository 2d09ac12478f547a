/*
 * Translates between the store's text and its sections of typed values, and finds sections by key
 * path. Parsing adds sections through the same index that lookups use, and formatting writes them
 * in their stored order. The index maps a path folded to lower case to a position in the sections
 * vector, so the two must change together, and a section pointer is good only until a section is
 * added or removed. Comments and malformed lines do not enter the store, so text formatted from it
 * lacks them.
 */
#include "Base/Os/Linux/OsRegStore.h"

#include "Base/Rtl/Str.h"

namespace {

// In a key path '\' separates components and stays as it is; in names and texts it is written %5C.
// Escaping line ends keeps a value on one line, and escaping ';' and '[' keeps a name from
// starting a comment or a header. c is unsigned so that UTF-8 bytes from 0x80 up do not count as
// control characters.
bool NeedsEscape(unsigned char c, bool keyPath) {
    return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == ';' ||
           (!keyPath && c == '\\');
}

void Escape(std::string* out, const std::string& text, bool keyPath) {
    static const char s_hex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (NeedsEscape(c, keyPath)) {
            out->push_back('%');
            out->push_back(s_hex[c >> 4]);
            out->push_back(s_hex[c & 15]);
        } else {
            out->push_back((char)c);
        }
    }
}

// A '%' not followed by two hex digits is refused.
bool Unescape(const char* s, size_t n, std::string* out) {
    out->clear();
    for (size_t i = 0; i < n; ++i) {
        if (s[i] != '%') {
            out->push_back(s[i]);
            continue;
        }
        // The bounds tests make a '%' too near the end count as malformed. %5C gives 5 * 16 + 12 =
        // 92, and i then skips the two digits.
        int hi = i + 1 < n ? CharHexValue((u8)s[i + 1]) : -1;
        int lo = i + 2 < n ? CharHexValue((u8)s[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        out->push_back((char)(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// Ten characters are enough for 4294967295 and for 0xFFFFFFFF and cannot overflow the u64; a
// larger value such as 4294967296 is refused by the later range check.
bool ParseDword(const std::string& text, std::string* data) {
    if (text.empty() || text.size() > 10)
        return false;
    u64 value = 0;
    size_t i = 0;
    u32 base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    for (; i < text.size(); ++i) {
        int digit = CharHexValue((u8)text[i]);
        if (digit < 0 || (u32)digit >= base)
            return false;
        value = value * base + (u32)digit;
    }
    if (value > 0xFFFFFFFFull)
        return false;
    data->assign(4, '\0');
    for (int k = 0; k < 4; ++k)
        (*data)[(size_t)k] = (char)(value >> (8 * k));
    return true;
}

bool ParseBinary(const std::string& text, std::string* data) {
    if (text.size() % 2)
        return false;
    data->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = CharHexValue((u8)text[i]), lo = CharHexValue((u8)text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        data->push_back((char)(hi * 16 + lo));
    }
    return true;
}

// One table serves both reading and writing of type names. No entry may use type 0, which the
// parser takes to mean an unknown name.
struct TypeName {
    u32 type;
    const char* name;
};
const TypeName s_types[] = {
    {OS_REG_SZ, "sz"}, {OS_REG_EXPAND_SZ, "expand_sz"}, {OS_REG_BINARY, "binary"}, {OS_REG_DWORD, "dword"}};

std::string Fold(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    return out;
}

}  // namespace

OsRegSection* OsRegFindSection(OsRegStore* store, const std::string& path) {
    auto it = store->index.find(Fold(path));
    return it == store->index.end() ? nullptr : &store->sections[it->second];
}

OsRegSection* OsRegAddSection(OsRegStore* store, const std::string& path) {
    // The position is taken before the push, so it is the new section's own. An existing section
    // keeps its spelling and values, which lets a repeated header in the text continue the first
    // one.
    auto [it, added] = store->index.try_emplace(Fold(path), store->sections.size());
    if (added)
        store->sections.push_back({path, {}});
    return &store->sections[it->second];
}

void OsRegReindex(OsRegStore* store) {
    store->index.clear();
    for (size_t i = 0; i < store->sections.size(); ++i)
        store->index.try_emplace(Fold(store->sections[i].path), i);
}

// Must treat letters just as Fold does, or comparisons and index lookups would disagree on which
// paths are the same.
bool OsRegNameEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = (char)(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = (char)(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

u32 OsRegParse(const char* text, size_t bytes, OsRegStore* store) {
    store->sections.clear();
    store->index.clear();
    u32 skipped = 0;
    OsRegSection* section = nullptr;
    size_t pos = 0;
    while (pos < bytes) {
        size_t end = pos;
        while (end < bytes && text[end] != '\n')
            ++end;
        size_t lineEnd = end;
        if (lineEnd > pos && text[lineEnd - 1] == '\r')
            --lineEnd;
        const char* line = text + pos;
        size_t n = lineEnd - pos;
        pos = end + 1;
        if (n == 0 || line[0] == ';')
            continue;
        if (line[0] == '[') {
            std::string path;
            if (n < 2 || line[n - 1] != ']' || !Unescape(line + 1, n - 2, &path) || path.empty()) {
                ++skipped;
                // Values under a bad header must not land in the section before it; with no
                // section they are skipped and counted.
                section = nullptr;
                continue;
            }
            section = OsRegAddSection(store, path);
            continue;
        }
        size_t eq = 0;
        while (eq < n && line[eq] != '=')
            ++eq;
        // For Territory=dword:2, eq is 9 and colon is 15, giving the type dword and the raw text
        // 2. Only the first ':' after the '=' splits, so a text may contain more of them. Without
        // '=', colon starts past n, which the tests below allow for.
        size_t colon = eq + 1;
        while (colon < n && line[colon] != ':')
            ++colon;
        OsRegValue value;
        std::string typeName(line + eq + (eq < n), line + (colon < n ? colon : n));
        std::string raw(colon < n ? line + colon + 1 : line + n, line + n);
        value.type = 0;
        for (const TypeName& t : s_types)
            if (typeName == t.name)
                value.type = t.type;
        bool ok = section && eq < n && colon < n && value.type && Unescape(line, eq, &value.name);
        if (ok) {
            if (value.type == OS_REG_DWORD)
                ok = ParseDword(raw, &value.data);
            else if (value.type == OS_REG_BINARY)
                ok = ParseBinary(raw, &value.data);
            else
                ok = Unescape(raw.data(), raw.size(), &value.data);
        }
        if (!ok) {
            ++skipped;
            continue;
        }
        bool replaced = false;
        for (OsRegValue& existing : section->values) {
            if (OsRegNameEqual(existing.name, value.name)) {
                // A repeated name keeps its first position and takes the last value.
                existing = value;
                replaced = true;
            }
        }
        if (!replaced)
            section->values.push_back(std::move(value));
    }
    return skipped;
}

std::string OsRegFormat(const OsRegStore& store) {
    static const char s_hex[] = "0123456789abcdef";
    std::string out = "; Thornvale settings store\n";
    for (const OsRegSection& section : store.sections) {
        out += '[';
        Escape(&out, section.path, true);
        out += "]\n";
        for (const OsRegValue& value : section.values) {
            Escape(&out, value.name, false);
            out += '=';
            for (const TypeName& t : s_types)
                if (t.type == value.type)
                    out += t.name;
            out += ':';
            if (value.type == OS_REG_DWORD) {
                u32 v = 0;
                for (size_t k = 0; k < 4 && k < value.data.size(); ++k)
                    v |= (u32)(u8)value.data[k] << (8 * k);
                out += std::to_string(v);
            } else if (value.type == OS_REG_BINARY) {
                for (unsigned char c : value.data) {
                    out += s_hex[c >> 4];
                    out += s_hex[c & 15];
                }
            } else {
                Escape(&out, value.data, false);
            }
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

// The stored forms of the account and character preferences: tagged binary records, built,
// read, and upgraded from older versions.
//
// Record: u16 version, then sections {tag (1 byte), u16 body length, body}. Versions before 4
// of the account record and before 5 of the character record have sections without lengths;
// they are upgraded step by step before reading. Every read is bounded by its section and the
// record; a section that does not fit ends the reading, what was applied before stays.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/BitStream.h"
#include "Kx/Pref/PrefInt.h"
#include "Kx/Pref/PrefModules.h"

namespace {

// Serves both as "no key" and as the result of the PrefFind functions when nothing matches.
constexpr u32 NONE = ~0u;
// A stored string's length byte counts the terminator, so at most 254 characters are kept.
constexpr u32 PREF_RECORD_STRING_CHARS = 254;

// ---- Bounded reading -----------------------------------------------------------------------

struct Reader {
    const u8* p;
    const u8* end;
    // Once false it stays false: later reads give 0 or null and do not advance. Callers can
    // therefore read several fields and check once at the end.
    bool ok = true;

    Reader(const u8* data, u32 bytes) : p(data), end(data + bytes) {}
    u32 Left() const { return (u32)(end - p); }
    bool Need(u32 n) {
        // Compares with the bytes left instead of computing p + n, which could point beyond the
        // buffer.
        if (!ok || Left() < n)
            ok = false;
        return ok;
    }
    u8 U8() { return Need(1) ? *p++ : 0; }
    u16 U16() {
        if (!Need(2))
            return 0;
        const u16 v = LoadLe16(p);
        p += 2;
        return v;
    }
    // Taking 0 bytes succeeds and gives the current position, so an empty bitmap is not mistaken
    // for a truncated one.
    const u8* Take(u32 n) {
        if (!Need(n))
            return nullptr;
        const u8* at = p;
        p += n;
        return at;
    }
};

// ---- Writing -------------------------------------------------------------------------------

void PutU8(TArray<u8>* out, u32 v) {
    out->Add((u8)v);
}

void PutU16(TArray<u8>* out, u32 v) {
    u8 b[2];
    StoreLe16(b, (u16)v);
    out->Add(b, 2);
}

// Opens a section with a length to fill in; gives the offset of that length.
u32 BeginSection(TArray<u8>* out, char tag) {
    PutU8(out, (u8)tag);
    PutU16(out, 0);
    // An offset and not a pointer, because the array may move its storage as the body is added.
    return out->Count() - 2;
}

bool EndSection(TArray<u8>* out, u32 lengthAt) {
    // The body excludes the tag and the two length bytes: with the length at offset 3 and 10 bytes
    // in the array, it is 5.
    const u32 body = out->Count() - lengthAt - 2;
    if (body > 0xFFFF)
        return false;
    StoreLe16(out->At(lengthAt), (u16)body);
    return true;
}

// B for a bitmap reaching maxKey (NONE: an empty bitmap).
u32 BitmapBytes(u32 maxKey) {
    // Rounds up to whole 32-bit groups: key 31 needs 4 bytes, key 32 needs 8. The size is stored
    // in one byte, so keys must stay below 2016, where it would reach 256.
    return maxKey == NONE ? 0 : 4 * (maxKey / 32 + 1);
}

// No key may lie beyond the given size. Bits run from the lowest upward, as BitSet expects: key 10
// is bit 2 of byte 1.
void PutBitmap(TArray<u8>* out, const TArray<u32>& keys, u32 bytes) {
    if (!bytes)
        return;
    const u32 at = out->Count();
    out->SetCount(at + bytes);
    memset(out->At(at), 0, bytes);
    for (u32 key : keys)
        out->Ptr()[at + key / 8] |= (u8)(1u << (key % 8));
}

bool BitSet(const u8* bitmap, u32 bit) {
    return (bitmap[bit / 8] >> (bit % 8)) & 1;
}

u32 MaxKey(const TArray<u32>& keys) {
    u32 max = NONE;
    for (u32 key : keys)
        if (max == NONE || key > max)
            max = key;
    return max;
}

// Writes each axis as a position and an extent that depend on the anchor. With the left anchor, A
// = 20 and C = 220 become e = 20 and f = 200; with neither side anchored f is the sum of the two.
// ReadWindowEntry has to undo exactly the same cases, in the same order of precedence.
void PutWindowEntry(TArray<u8>* out, const PrefWindow& w) {
    const i32 A = MathRound(w.a), B = MathRound(w.b), C = MathRound(w.c), D = MathRound(w.d);
    i32 e, f, g, h;
    if (w.flags & PREF_WINDOW_ANCHOR_LEFT)
        e = A, f = C - A;
    else if (w.flags & PREF_WINDOW_ANCHOR_RIGHT)
        e = C, f = A - C;
    else
        e = A, f = A + C;
    if (w.flags & PREF_WINDOW_ANCHOR_TOP)
        g = B, h = D - B;
    else if (w.flags & PREF_WINDOW_ANCHOR_BOTTOM)
        g = D, h = B - D;
    else
        g = B, h = B + D;
    // An extent that is negative as a 16-bit number is stored as 0, because the reader takes it as
    // unsigned.
    const u16 f16 = (i16)f < 0 ? 0 : (u16)f;
    const u16 h16 = (i16)h < 0 ? 0 : (u16)h;
    const i16 e16 = (i16)e, g16 = (i16)g;
    // Each axis chooses its own form: two bytes when the position lies within -126 to 126 and the
    // extent is at most 254, otherwise four.
    const bool xSmall = f16 <= 254 && e16 >= -126 && e16 <= 126;
    const bool ySmall = h16 <= 254 && g16 >= -126 && g16 <= 126;
    // Window bit 0 stays in place and bits 2 to 5 move to bits 1 to 4. Flags 0x25 become 0x13, or
    // 0x73 when both axes are small. Window bit 1 has no place in the entry and reads back as
    // clear.
    PutU8(out, (w.flags & 1) | (((w.flags >> 2) & 0xF) << 1) | (xSmall ? 0x20 : 0) | (ySmall ? 0x40 : 0));
    if (xSmall) {
        PutU8(out, (u8)(i8)e16);
        PutU8(out, f16);
    } else {
        PutU16(out, (u16)e16);
        PutU16(out, f16);
    }
    if (ySmall) {
        PutU8(out, (u8)(i8)g16);
        PutU8(out, h16);
    } else {
        PutU16(out, (u16)g16);
        PutU16(out, h16);
    }
}

// Reads one window entry; false when it is cut off.
bool ReadWindowEntry(Reader* r, PrefWindow* out) {
    const u8 flags = r->U8();
    i32 e, f, g, h;
    if (flags & 0x20) {
        // The position is sign-extended and the extent is not, matching how PutWindowEntry narrows
        // them.
        e = (i8)r->U8();
        f = r->U8();
    } else {
        e = (i16)r->U16();
        f = r->U16();
    }
    if (flags & 0x40) {
        g = (i8)r->U8();
        h = r->U8();
    } else {
        g = (i16)r->U16();
        h = r->U16();
    }
    // One check covers all the reads above, since a failed read keeps the reader failed. The
    // output is still untouched at this point.
    if (!r->ok)
        return false;
    // Reverses the packing: 0x73 gives back window flags 0x25.
    out->flags = (flags & 1) | (((flags >> 1) & 0xF) << 2);
    if (out->flags & PREF_WINDOW_ANCHOR_LEFT)
        out->a = (f32)e, out->c = (f32)(e + f);
    else if (out->flags & PREF_WINDOW_ANCHOR_RIGHT)
        out->c = (f32)e, out->a = (f32)(e + f);
    else
        out->a = (f32)e, out->c = (f32)(f - e);
    if (out->flags & PREF_WINDOW_ANCHOR_TOP)
        out->b = (f32)g, out->d = (f32)(g + h);
    else if (out->flags & PREF_WINDOW_ANCHOR_BOTTOM)
        out->d = (f32)g, out->b = (f32)(g + h);
    else
        out->b = (f32)g, out->d = (f32)(h - g);
    return true;
}

u32 WidthCode(u32 v) {
    // The code selects 4 << code bits: 15 takes 4 bits, 200 takes 8, 300 takes 16, and values from
    // 32768 upward take 32.
    return v < 16 ? 0 : v < 256 ? 1 : v < 32768 ? 2 : 3;
}

// ---- Upgrades ------------------------------------------------------------------------------

// Copies an old-form key section (u8 count, count pairs of bytes).
bool CopyOldKeys(Reader* r, TArray<u8>* out, bool withLength) {
    const u8 n = r->U8();
    // If the count itself was cut off, the reader has already failed and this gives null too, so
    // the single check suffices.
    const u8* pairs = r->Take(2u * n);
    if (!pairs)
        return false;
    PutU8(out, 'k');
    if (withLength)
        PutU16(out, 1 + 2u * n);
    PutU8(out, n);
    out->Add(pairs, 2u * n);
    return true;
}

// Skips (checks) an old-form window section: B, bitmap, entries. With clearHidden the visible
// bit of the entries of windows 44 to 72 is cleared in the copy appended to out.
bool CopyOldWindows(Reader* r, TArray<u8>* out, bool clearHidden) {
    const u8* start = r->p;
    const u8 bytes = r->U8();
    const u8* bitmap = r->Take(bytes);
    if (!bitmap)
        return false;
    TArray<u32> entryAt;  // offsets (from start) of the entries' flag bytes, with their window
    TArray<u32> entryWindow;
    // Old sections carry no length, and entries vary in size, so the end of the section is found
    // only by decoding each entry.
    for (u32 key = 0; key < 8u * bytes; ++key) {
        if (!BitSet(bitmap, key))
            continue;
        // Remembered relative to start so the same entry can be found again in the copy.
        entryAt.Add((u32)(r->p - start));
        entryWindow.Add(PrefFindWindowAnyLocation(key));
        PrefWindow ignored;
        if (!ReadWindowEntry(r, &ignored))
            return false;
    }
    // With no output the section is only consumed, which is how UpgradeChar4 drops the windows.
    if (!out)
        return true;
    const u32 body = (u32)(r->p - start);
    if (body > 0xFFFF)
        return false;
    PutU8(out, 'w');
    PutU16(out, body);
    const u32 at = out->Count();
    out->Add(start, body);
    if (clearHidden) {
        for (u32 i = 0; i < entryAt.Count(); ++i)
            if (entryWindow[i] != NONE && entryWindow[i] >= 44 && entryWindow[i] <= 72)
                out->Ptr()[at + entryAt[i]] &= (u8)~1u;
    }
    return true;
}

// The steps whose records hold only 'f' and old-form 'k' sections: `flags` rewrites the 'f'
// section, the keys are copied, another tag fails.
using FlagStep = bool (*)(Reader* r, TArray<u8>* out);

// Sections keep their order. Since they have no lengths, an unknown tag cannot be skipped and
// fails the whole upgrade.
bool UpgradeFlagsAndKeys(Reader* r, TArray<u8>* out, FlagStep flags) {
    while (r->ok && r->Left()) {
        const u8 tag = r->U8();
        if (tag == 'f') {
            if (!flags(r, out))
                return false;
        } else if (tag != 'k' || !CopyOldKeys(r, out, false)) {
            return false;
        }
    }
    return r->ok;
}

// Account 1 to 2: one u16 of flags a becomes present 0x0078, on (a & 0x38) | (~a & 0x40).
bool FlagsAcct1(Reader* r, TArray<u8>* out) {
    const u16 a = r->U16();
    if (!r->ok)
        return false;
    PutU8(out, 'f');
    PutU16(out, 0x0078);
    // Bits 0x38 keep their sense and bit 0x40 is inverted: an old value of 0x08 becomes 0x48, and
    // 0x48 becomes 0x08.
    PutU16(out, (a & 0x38) | (~a & 0x40));
    return true;
}

// Account 2 to 3: {u16 present, u16 on} gets its byte count B = 2.
bool FlagsAcct2(Reader* r, TArray<u8>* out) {
    const u8* body = r->Take(4);
    if (!body)
        return false;
    PutU8(out, 'f');
    PutU8(out, 2);
    out->Add(body, 4);
    return true;
}

// Character 3 to 4: {u16 v} becomes {present v, on v}.
bool FlagsChar3(Reader* r, TArray<u8>* out) {
    // Only flags that were on become present. One that was off is missing from the new record, so
    // reading it leaves the preference as it was.
    const u16 v = r->U16();
    if (!r->ok)
        return false;
    PutU8(out, 'f');
    PutU16(out, v);
    PutU16(out, v);
    return true;
}

// Gives each section the length that version 4 requires. The lengths count the leading count byte:
// a flag section with two-byte bitmaps has 1 + 2 * 2 = 5.
bool UpgradeAcct3(Reader* r, TArray<u8>* out) {
    while (r->ok && r->Left()) {
        const u8 tag = r->U8();
        if (tag == 'f') {
            const u8 b = r->U8();
            const u8* body = r->Take(2u * b);
            if (!body)
                return false;
            PutU8(out, 'f');
            PutU16(out, 1 + 2u * b);
            PutU8(out, b);
            out->Add(body, 2u * b);
        } else if (tag == 'k') {
            if (!CopyOldKeys(r, out, true))
                return false;
        } else if (tag == 's') {
            const u8 c = r->U8();
            const u8* body = r->Take(2u * c);
            if (!body)
                return false;
            PutU8(out, 's');
            PutU16(out, 1 + 2u * c);
            PutU8(out, c);
            out->Add(body, 2u * c);
        } else if (tag != 'w' || !CopyOldWindows(r, out, true)) {
            return false;
        }
    }
    return r->ok;
}

// This form has no tags: one byte of flags, then key pairs up to the end of the record, so an odd
// remainder means damage. The output uses version 3's tagged sections.
bool UpgradeChar2(Reader* r, TArray<u8>* out) {
    const u8 flags = r->U8();
    if (!r->ok || r->Left() % 2)
        return false;
    const u32 pairs = r->Left() / 2;
    // The new key section stores its count in one byte.
    if (pairs > 0xFF)
        return false;
    PutU8(out, 'f');
    // The three low bits move up by three: 5 becomes 0x28.
    PutU16(out, ((flags & 1) ? 0x08 : 0) | ((flags & 2) ? 0x10 : 0) | ((flags & 4) ? 0x20 : 0));
    if (pairs) {
        PutU8(out, 'k');
        PutU8(out, pairs);
        out->Add(r->Take(2 * pairs), 2 * pairs);
    }
    return true;
}

// Only the flags survive this step. Key and window sections are still parsed, because without
// lengths that is the only way to reach the next tag.
bool UpgradeChar4(Reader* r, TArray<u8>* out) {
    while (r->ok && r->Left()) {
        const u8 tag = r->U8();
        if (tag == 'f') {
            const u8* body = r->Take(4);
            if (!body)
                return false;
            PutU8(out, 'f');
            PutU16(out, 5);
            PutU8(out, 2);
            out->Add(body, 4);
        } else if (tag == 'k') {
            const u8 n = r->U8();
            if (!r->Take(2u * n))
                return false;
        } else if (tag != 'w' || !CopyOldWindows(r, nullptr, false)) {
            return false;
        }
    }
    return r->ok;
}

// One step from `version` to version + 1; false when there is none or the record fails it.
bool UpgradeStep(u32 location, u32 version, const TArray<u8>& in, TArray<u8>* out) {
    Reader r(in.Ptr() + 2, in.Count() - 2);
    out->Clear();
    PutU16(out, version + 1);
    if (location == PREF_LOCATION_ACCT) {
        switch (version) {
            case 1: return UpgradeFlagsAndKeys(&r, out, FlagsAcct1);
            case 2: return UpgradeFlagsAndKeys(&r, out, FlagsAcct2);
            case 3: return UpgradeAcct3(&r, out);
            // These versions share one layout, so only the version number changes. PrefDataApply
            // makes the window resets that belong to them after reading.
            case 4:
            case 5:
            case 6:
            case 7: out->Add(r.p, r.Left()); return true;
            default: return false;
        }
    }
    switch (version) {
        case 2: return UpgradeChar2(&r, out);
        case 3: return UpgradeFlagsAndKeys(&r, out, FlagsChar3);
        case 4: return UpgradeChar4(&r, out);
        default: return false;
    }
}

// ---- Reading sections ----------------------------------------------------------------------

bool ReadFlags(u32 location, Reader* r) {
    const u8 bytes = r->U8();
    const u8* present = r->Take(bytes);
    const u8* on = r->Take(bytes);
    // Testing only the second bitmap is enough, since a failure on the first makes this one null
    // as well.
    if (!on)
        return false;
    for (u32 key = 0; key < 8u * bytes; ++key) {
        // A flag not marked present keeps its current value, which differs from being present and
        // off.
        if (!BitSet(present, key))
            continue;
        const u32 pref = PrefFindFlag(location, key);
        if (pref != NONE)
            PrefSetFlagNoDirty(pref, BitSet(on, key));
    }
    return true;
}

bool ReadKeys(u32 location, Reader* r, bool wide) {
    const u32 count = wide ? r->U16() : r->U8();
    if (!r->ok)
        return false;
    u32 keys[PREF_KEYS];
    // Starts from the current keys, so those the record does not list keep their values.
    memcpy(keys, PrefGetKeys(), sizeof(keys));
    bool ok = true;
    for (u32 i = 0; i < count; ++i) {
        const u32 index = wide ? r->U16() : r->U8();
        const u32 value = wide ? r->U16() : r->U8();
        // A bad index or a cut-off pair stops the loop. The pairs read before it are still
        // applied, but the false result ends the reading of the record.
        if (!r->ok || index >= PREF_KEYS) {
            ok = false;
            break;
        }
        keys[index] = value;
    }
    // A character record's keys are parsed and checked but not applied.
    if (location == PREF_LOCATION_ACCT)
        PrefSetKeysNoDirty(keys);
    return ok;
}

// Strings carry no keys; they are matched by their order in s_stringInfo. Reordering that table
// for a location changes what existing records mean.
bool ReadStrings(u32 location, Reader* r) {
    for (u32 pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location != location)
            continue;
        const u8 c = r->U8();
        if (!r->ok)
            return false;
        // A count of 0 keeps the present text, while a count of 1 is just the terminator and sets
        // an empty string.
        if (!c)
            continue;
        const u8* units = r->Take(2u * c);
        if (!units)
            return false;
        char16_t text[PREF_STRING_CHARS];
        u32 i = 0;
        // Copies all but the last unit and writes the terminator itself, whatever the record holds
        // there. A count of 255 fills 255 units, so PREF_STRING_CHARS must be no smaller.
        for (; i + 1 < c; ++i)
            text[i] = (char16_t)LoadLe16(units + 2 * i);
        text[i] = 0;
        PrefSetStringNoDirty(pref, text);
    }
    return true;
}

bool ReadValues(u32 location, Reader* r) {
    const u8 bytes = r->U8();
    const u8* present = r->Take(bytes);
    if (!present)
        return false;
    CBitReader bits;
    // The values form one bit stream right after the bitmap, without padding between them. It may
    // look as far as the section's end, as its size is known only after decoding.
    BitReaderInit(&bits, r->p, r->Left());
    for (u32 key = 0; key < 8u * bytes; ++key) {
        if (!BitSet(present, key))
            continue;
        const u32 width = BitReaderRead(&bits, 2);
        const u32 value = BitReaderRead(&bits, 4u << width);
        if (BitReaderOverrun(&bits))
            return false;
        // Looked up after the value has been read, so that an unknown key still uses up its bits
        // and the following values stay aligned.
        const u32 pref = PrefFindValue(location, key);
        if (pref != NONE)
            PrefSetValueFromStored(pref, value, false);
    }
    r->Take(BitReaderBytesRead(&bits));
    return r->ok;
}

bool ReadWindows(u32 location, Reader* r) {
    const u8 bytes = r->U8();
    const u8* present = r->Take(bytes);
    if (!present)
        return false;
    for (u32 key = 0; key < 8u * bytes; ++key) {
        if (!BitSet(present, key))
            continue;
        PrefWindow window;
        if (!ReadWindowEntry(r, &window))
            return false;
        // The entry is decoded before the lookup for the same reason: an unknown window must still
        // be passed over.
        const u32 pref = PrefFindWindow(location, key);
        if (pref != NONE)
            PrefSetWindowNoDirty(pref, &window);
    }
    return true;
}

// Reads the sections; true when the record was read to its exact end.
bool ReadSections(u32 location, const u8* data, u32 bytes) {
    Reader rec(data, bytes);
    while (rec.Left()) {
        const u8 tag = rec.U8();
        const u16 length = rec.U16();
        if (!rec.ok)
            return false;  // a truncated section header
        const u8* body = rec.Take(length);
        if (!body)
            return false;
        // A reader of its own confines the section to its stated length. Bytes a section reader
        // leaves unread are ignored, since the outer reader has already moved past them.
        Reader r(body, length);
        bool ok = true;
        switch (tag) {
            case 'f': ok = ReadFlags(location, &r); break;
            case 'K': ok = ReadKeys(location, &r, true); break;
            case 'k': ok = ReadKeys(location, &r, false); break;
            case 's': ok = ReadStrings(location, &r); break;
            case 'v': ok = ReadValues(location, &r); break;
            case 'w': ok = ReadWindows(location, &r); break;
            default: break;  // unknown: skipped by its length
        }
        if (!ok)
            return false;
    }
    return true;
}

// The numbers are window indices, not record keys. A record stored as version 4 puts windows 18
// and 56 back to their defaults; a version without a list resets nothing.
void ResetWindowsOfVersion(u32 version) {
    static const u32 v4[] = {18, 56};
    static const u32 v5[] = {7};
    static const u32 v6[] = {73};
    static const u32 v7[] = {55};
    const u32* list = nullptr;
    u32 count = 0;
    switch (version) {
        case 4: list = v4, count = arrsize(v4); break;
        case 5: list = v5, count = arrsize(v5); break;
        case 6: list = v6, count = arrsize(v6); break;
        case 7: list = v7, count = arrsize(v7); break;
        default: break;
    }
    for (u32 i = 0; i < count; ++i) {
        PrefWindow window;
        PrefDefaultWindow(list[i], &window);
        PrefSetWindowNoDirty(list[i], &window);
    }
}

}  // namespace

// ---- Interfaces ----------------------------------------------------------------------------

void PrefDataApply(u32 location, u32 bytes, const void* data) {
    u32 current;
    switch (location) {
        case PREF_LOCATION_ACCT: current = PREF_ACCT_VERSION; break;
        case PREF_LOCATION_CHAR: current = PREF_CHAR_VERSION; break;
        default: ASSERT_SWITCH(location); return;
    }
    if (!data || bytes < 2)
        return;
    const u32 stored = LoadLe16(data);
    // A record from a newer version is ignored as a whole, leaving the current preferences alone.
    if (stored > current)
        return;
    TArray<u8> record, next;
    record.Add(static_cast<const u8*>(data), bytes);
    // All upgrades work on copies before any preference is touched, so a failing step leaves the
    // preferences as they were.
    for (u32 version = stored; version < current; ++version) {
        if (!UpgradeStep(location, version, record, &next))
            return;
        record = next;
    }
    ASSERTMSG(LoadLe16(record.Ptr()) == current, "*filteredVersionPtr == version");
    const bool whole = ReadSections(location, record.Ptr() + 2, record.Count() - 2);
    // Uses the version as stored, not the upgraded one, and runs after reading because the
    // record's own windows would otherwise overwrite the defaults.
    if (whole && location == PREF_LOCATION_ACCT)
        ResetWindowsOfVersion(stored);
}

void PrefDataBuild(u32 location, TArray<u8>* out) {
    ASSERTMSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
              "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    out->Clear();
    PutU16(out, location == PREF_LOCATION_ACCT ? PREF_ACCT_VERSION : PREF_CHAR_VERSION);

    TArray<u32> keys, onKeys;
    for (u32 pref = 0; pref < PREF_FLAGS; ++pref) {
        if (s_flagInfo[pref].location != location)
            continue;
        keys.Add(s_flagInfo[pref].key);
        if (PrefGetFlag(pref))
            onKeys.Add(s_flagInfo[pref].key);
    }
    u32 at = BeginSection(out, 'f');
    u32 bitmap = BitmapBytes(MaxKey(keys));
    PutU8(out, bitmap);
    PutBitmap(out, keys, bitmap);
    // Uses the size of the first bitmap, not one of its own, because ReadFlags expects two of
    // equal length.
    PutBitmap(out, onKeys, bitmap);
    EndSection(out, at);

    if (location == PREF_LOCATION_ACCT) {
        const u32* current = PrefGetKeys();
        const u32* defaults = PrefModules().keyDefaults();
        u32 changed = 0;
        // The count comes before the pairs, so the differing keys are counted in a first pass.
        // Keys at their defaults are left out, and ReadKeys then keeps whatever is current for
        // them.
        for (u32 i = 0; i < PREF_KEYS; ++i)
            changed += current[i] != defaults[i];
        at = BeginSection(out, 'K');
        PutU16(out, changed);
        for (u32 i = 0; i < PREF_KEYS; ++i) {
            if (current[i] == defaults[i])
                continue;
            ASSERTMSG(current[i] <= 0xFFFF, "value <= 0xFFFF");
            PutU16(out, i);
            PutU16(out, current[i]);
        }
        EndSection(out, at);
    }

    at = BeginSection(out, 's');
    for (u32 pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location != location)
            continue;
        const char16_t* text = PrefGetString(pref);
        u32 chars = StrLen(text);
        if (chars > PREF_RECORD_STRING_CHARS)
            chars = PREF_RECORD_STRING_CHARS;
        // Written even for an empty string, because ReadStrings relies on position. The clipping
        // keeps the count, terminator included, within one byte.
        PutU8(out, chars + 1);
        for (u32 i = 0; i < chars; ++i)
            PutU16(out, text[i]);
        PutU16(out, 0);
    }
    EndSection(out, at);

    keys.Clear();
    for (u32 pref = 0; pref < PREF_VALUES; ++pref)
        if (s_valueInfo[pref].location == location)
            keys.Add(s_valueInfo[pref].key);
    at = BeginSection(out, 'v');
    bitmap = BitmapBytes(MaxKey(keys));
    PutU8(out, bitmap);
    PutBitmap(out, keys, bitmap);
    {
        CBitWriter bits;
        BitWriterInit(&bits, out);
        // Goes by ascending key and not by preference index, because ReadValues takes the values
        // in bitmap order.
        for (u32 key = 0; key < 8 * bitmap; ++key) {
            const u32 pref = PrefFindValue(location, key);
            if (pref == NONE)
                continue;
            // This is the stored form, which PrefSetValueFromStored turns back into the client
            // value on reading.
            const u32 value = PrefGetValue(pref);
            const u32 width = WidthCode(value);
            BitWriterWrite(&bits, 2, width);
            BitWriterWrite(&bits, 4u << width, value);
        }
        // The last, partly filled byte must be in the array before EndSection measures the body.
        BitWriterFlush(&bits);
    }
    EndSection(out, at);

    keys.Clear();
    for (u32 pref = 0; pref < PREF_WINDOWS; ++pref) {
        if (s_windowInfo[pref].location != location)
            continue;
        PrefWindow window;
        PrefGetWindow(pref, &window);
        // Windows with both low flag bits set are left out, and on reading they keep their current
        // state.
        if ((window.flags & 3) != 3)
            keys.Add(s_windowInfo[pref].key);
    }
    at = BeginSection(out, 'w');
    bitmap = BitmapBytes(MaxKey(keys));
    PutU8(out, bitmap);
    PutBitmap(out, keys, bitmap);
    for (u32 key = 0; key < 8 * bitmap; ++key) {
        const u32 pref = PrefFindWindow(location, key);
        if (pref == NONE)
            continue;
        PrefWindow window;
        PrefGetWindow(pref, &window);
        // Must repeat the test used for the bitmap; an entry without its bit, or a bit without its
        // entry, would shift the ones after it.
        if ((window.flags & 3) != 3)
            PutWindowEntry(out, window);
    }
    EndSection(out, at);
}

// The record lives only for this call, so a hook that needs it later must copy it. A false result
// makes Flush keep the location dirty and try again.
bool PrefDataSend(u32 location) {
    TArray<u8> record;
    PrefDataBuild(location, &record);
    return PrefHandOn(location, record.Count(), record.Ptr());
}

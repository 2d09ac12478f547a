// Shared by the preference module's files: the constant tables, the in-memory state and the
// setters without a dirty mark that loading and record reading use.
#pragma once

#include "Kx/Pref/Pref.h"

using PrefClampProc = u32 (*)(u32 value);
// {client value, stored value} pairs of a mapped numeric preference.
using PrefMappingProc = void (*)(u32 pref, const u32 (**table)[2], u32* count);

struct PrefEnumInfo {
    const char16_t* name;
    u32 valueCount;
    const u32* values;
    u32 key;
    u32 location;
};
struct PrefFlagInfo {
    const char16_t* name;  // local rows only
    u32 key;
    u32 location;
};
struct PrefStringInfo {
    const char16_t* name;
    u32 flags;  // PREF_STRING_CASE_SENSITIVE
    void (*normalize)(const char16_t* in, char16_t* out);
    u32 key;
    u32 location;
};
struct PrefValueInfo {
    const char16_t* name;
    u32 flags;  // PREF_VALUE_STRICT
    u32 key;
    u32 location;
    PrefClampProc clampProc;
    PrefMappingProc getMappingProc;
};
struct PrefWindowInfo {
    u32 key;
    u32 location;
    u32 flags;  // PREF_WINDOW_INFO_VISIBLE
};

constexpr u32 PREF_STRING_CASE_SENSITIVE = 0x1;
constexpr u32 PREF_VALUE_STRICT = 0x1;
constexpr u32 PREF_WINDOW_INFO_VISIBLE = 0x1;

extern const PrefEnumInfo s_enumInfo[PREF_ENUMS];
extern const PrefFlagInfo s_flagInfo[PREF_FLAGS];
extern const PrefStringInfo s_stringInfo[PREF_STRINGS];
extern const PrefValueInfo s_valueInfo[PREF_VALUES];
extern const PrefWindowInfo s_windowInfo[PREF_WINDOWS];

// Default groups (the account and character groups are applied again at each login).
void PrefApplyAcctDefaults();
void PrefApplyCharDefaults();
void PrefApplyLocalDefaults();
void PrefApplyWindowDefaults();
void PrefDefaultWindow(u32 pref, PrefWindow* out);

// The first row of a kind with this key in this location, or ~0u.
u32 PrefFindFlag(u32 location, u32 key);
u32 PrefFindValue(u32 location, u32 key);
u32 PrefFindWindow(u32 location, u32 key);
u32 PrefFindWindowAnyLocation(u32 key);

// Setters without a dirty mark (loading, records).
void PrefSetEnumIndexNoDirty(u32 pref, u32 index);
void PrefSetFlagNoDirty(u32 pref, u32 value);
void PrefSetStringNoDirty(u32 pref, const char16_t* text);
void PrefSetWindowNoDirty(u32 pref, const PrefWindow* window);
void PrefSetKeysNoDirty(const u32* keys);
void PrefStoreValue(u32 pref, u32 value, bool markDirty);
void PrefSetValueFromStored(u32 pref, u32 stored, bool markDirty);
// The client value as stored (no mapping applied).
u32 PrefGetClientValue(u32 pref);

// Window placement rounding compare (as PrefSetWindow compares).
bool PrefWindowEqual(const PrefWindow& x, const PrefWindow& y);

// The key table the frame system gets.
void PrefRemapKeys();

// Hands a built record on: the account's to the upload (its answer), the character's to the
// character client.
bool PrefHandOn(u32 location, u32 bytes, const void* data);

// Reads the local profile (when archive file 3 holds one) through the setters without a mark.
void PrefLoadLocal();

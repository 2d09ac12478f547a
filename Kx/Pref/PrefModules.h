// What the preferences need of modules built apart from them: the game UI's mapping of four
// numeric preferences, the constant tables' default key bindings and the chat module's language
// test, one procedure each. The program fills the table at start (Kx/Main/MainWireClients.cpp); a
// member left null gives the answer written beside it. Tests give their fakes through it.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Pref/Pref.h"

struct PrefModuleProcs {
    // The mapping of the numeric preferences 0, 16, 17 and 18: rows of {value used by the UI,
    // value stored}; another index gives null and 0. Until the game UI fills it: preference 0
    // {1, 0}, {0, 1}; 16 and 18 {2, 2}, {0, 0}, {1, 1}; 17 the identity on 0..7 but for
    // {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}.
    void (*getMapping)(u32 pref, const u32 (**table)[2], u32* count);
    // The default key bindings (PREF_KEYS entries); until the constant tables fill it,
    // the identity.
    const u32* (*keyDefaults)();
    // Whether a chat language is known; until the chat module fills it, every one but 7.
    bool (*chatLanguageIsValid)(u32 lang);
};

// The mapping written above, until the game UI fills its own.
void PrefFixedMapping(u32 pref, const u32 (**table)[2], u32* count);

// Null members take the answer written above; a null table restores every one.
void PrefSetModuleProcs(const PrefModuleProcs* procs);
const PrefModuleProcs& PrefModules();

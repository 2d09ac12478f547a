// What an engine reports besides compositions and commits (the scripted engine of the tests;
// SDL2 reports none of it), and the layer's state for tests. Internal to Platform/Ime, its
// engines and their tests.
#pragma once

#include "Platform/Ime/Ime.h"

// A candidate list shown, each update of its page, its end: the first update after the show is
// posted as an opened list, later ones as changes, and the end of the last list open closes it.
void ImeEngineCandidatesShown();
void ImeEngineCandidatesUpdated(const ImeCandidatePage& page, bool identityKnown);
void ImeEngineCandidatesEnded();
void ImeEngineReading(const char16_t* text, u32 length, bool vertical, i32 errorIndex);
void ImeEngineReadingEnded();
// The language changed: a status record {source 1, open, language}.
void ImeEngineStatus(u32 language);

const ImeComposition& ImeGetComposition();

// Code libraries outside the program, loaded at run time by absolute path, their entry points
// bound by exported name.
#pragma once

#include "Base/Rtl/Types.h"

// Loads the library at an absolute path; null with *error (errno-like, never 0) on failure
// and the loader's text in *text (optional, up to textChars).
void* OsLibraryOpen(const char16_t* path, u32* error, char* text, u32 textChars);
// Binds count entry points by name into slots, in order: count when all were found, else the
// index of the first one missing (the slots are then all cleared).
u32 OsLibraryBind(void* library, const char* const* names, u32 count, void** slots);
// Frees the library; false with *error set when the loader refused.
bool OsLibraryClose(void* library, u32* error);

// Screenshots: the screenshot key saves the next drawn frame as a numbered JPEG file (a bitmap
// with the `bmp` option, or when the JPEG cannot be written) in "Screens" under the user data
// folder, with the renderer's details raised, the cursor hidden and, when asked, the interface
// hidden for that one frame; a chat line tells the file's path or that none was saved. Event
// thread only.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 UI_SCREEN_TEXT_SAVED = 1862, UI_SCREEN_TEXT_FAILED = 1863;
constexpr u32 UI_SCREEN_CHAT_CHANNEL = 10;

// Begins a capture unless one is pending; keepInterface false hides the interface for it.
void UiScreenBegin(bool keepInterface);
// Writes the frame just drawn and restores everything the capture changed, whether or not a
// file was written. Only while a capture is pending.
void UiScreenWrite();
bool UiScreenIsPending();
// The path of the next file ("kx%03u.jpg", 1..999, one past the largest number present, else
// the lowest free one); false when the folder cannot be made or every number is taken.
bool UiScreenGetPath(u32 capacity, char16_t* path);

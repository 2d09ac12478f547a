// Placeholders of the services that the main body calls in subsystems not built yet (user
// interface shell, game text, models, sound, agents, composite models). Each succeeds and does nothing but record its
// call, so that the start and quit orders can be read back; each goes when its owner lands.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct CMainSession;
struct LogQueue;

// User interface shell and pregame screens. The start registers the hardware self-test on
// every rendered frame when the option "stress" asks for it.
bool UiStartup(LogQueue** logQueue, const CMainSession* record);
void UiShutdown();
void UiCreateRoot();
void UiSetFrameRateLimit(u32 fps);
// Game text.
const void* ConstGetTextTable();
void TextSetStringTable(u32 count, const void* table);
// Models.
void ModelSetRetain(u32 flag);
void ModelSuppressImpostors(u32 add);
void ModelForceFullTexDetail(u32 add);
void ModelShutdown();
// Sound.
void SndSetFocus(u32 hasFocus);
void SndSetValue(u32 key, u32 value);
void SndSetDevice(u32 device);
void SndLoadMixerProfile(const char16_t* archivePath);
void SndLoadReverbProfile(const char16_t* archivePath);
void SndStartup(u32 seed);
void SndShutdown();
// Agents and composite models.
void AgClearAll(u32 flag);
void CpsStartup();
void CpsShutdown();

// Every placeholder call so far, as "Name(arguments)", in order (tests read and clear it).
std::vector<std::string>& KxPlaceholderCalls();

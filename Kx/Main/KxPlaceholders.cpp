/*
 * Stands in for several subsystems by turning calls into text. Nearly every function passes its
 * name and arguments to Record, which appends one line to a process-wide list; ConstGetTextTable
 * only returns an address. Pointers are recorded as present or absent, or as an archive file id,
 * so the lines do not depend on memory addresses. UiStartup alone does more: it can hook the
 * self-test into the render event.
 */
#include "Kx/Main/KxPlaceholders.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Base/Os/Linux/Exe/ExeStress.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Event/Evt.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"

namespace {

// Guards the appends in Record. KxPlaceholderCalls returns the list without taking it, so read or
// clear the list only while no other thread records.
std::mutex s_lock;

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    // Text beyond 127 characters is cut, never written past the buffer. Formatting is done before
    // the lock is taken, which keeps the locked part to the append.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(s_lock);
    KxPlaceholderCalls().emplace_back(text);
}


// The interface's part of the hardware self-test: with the option "stress" each rendered frame
// spends that many milliseconds on it, and a wrong result ends the program.
void StressFrame(const EvtHeader*, const void*) {
    // The budget is read from the option again on each frame.
    if (!ExeStressTest(ParamGetValue(PARAM_VALUE_STRESS)))
        ExeHardwareFailure();
}

// The text table stands in for the constant tables' until they land.
const u32 s_textTable = 0;

}  // namespace

std::vector<std::string>& KxPlaceholderCalls() {
    // Built on the first call, so the list is ready whenever the first record arrives, even during
    // static initialization.
    static std::vector<std::string> s_calls;
    return s_calls;
}

bool UiStartup(LogQueue** logQueue, const CMainSession* record) {
    Record("UiStartup(%d,%d)", logQueue != nullptr, record != nullptr);
    // A budget of 0 registers no handler, so normal runs pay nothing per frame.
    if (const u32 budget = ParamGetValue(PARAM_VALUE_STRESS)) {
        LogMsg(1, "Hardware self-test: %u ms of every frame", budget);
        EvtRegisterHandler(EVENT_RENDER, StressFrame, 0);
    }
    return true;
}

void UiShutdown() {
    Record("UiShutdown()");
}

void UiCreateRoot() {
    Record("UiCreateRoot()");
}

void UiSetFrameRateLimit(u32 fps) {
    Record("UiSetFrameRateLimit(%u)", fps);
}

const void* ConstGetTextTable() {
    // The address is never null, so passing it to TextSetStringTable records a 1 for the table.
    return &s_textTable;
}

void TextSetStringTable(u32 count, const void* table) {
    Record("TextSetStringTable(%u,%d)", count, table != nullptr);
}

void ModelSetRetain(u32 flag) {
    Record("ModelSetRetain(%u)", flag);
}

void ModelSuppressImpostors(u32 add) {
    Record("ModelSuppressImpostors(%u)", add);
}

void ModelForceFullTexDetail(u32 add) {
    Record("ModelForceFullTexDetail(%u)", add);
}

void ModelShutdown() {
    Record("ModelShutdown()");
}

void SndSetFocus(u32 hasFocus) {
    Record("SndSetFocus(%u)", hasFocus);
}

void SndSetValue(u32 key, u32 value) {
    // The key is padded to eight hex digits: key 0x1A with value 5 reads
    // "SndSetValue(0x0000001A,5)".
    Record("SndSetValue(0x%08X,%u)", key, value);
}

void SndSetDevice(u32 device) {
    Record("SndSetDevice(%u)", device);
}

void SndLoadMixerProfile(const char16_t* archivePath) {
    // A null path is recorded as file id 0 and is not handed to ExtractArchiveFileId.
    Record("SndLoadMixerProfile(%u)", archivePath ? ExtractArchiveFileId(archivePath) : 0u);
}

void SndLoadReverbProfile(const char16_t* archivePath) {
    Record("SndLoadReverbProfile(%u)", archivePath ? ExtractArchiveFileId(archivePath) : 0u);
}

void SndStartup(u32 seed) {
    Record("SndStartup(%u)", seed);
}

void SndShutdown() {
    Record("SndShutdown()");
}

void AgClearAll(u32 flag) {
    Record("AgClearAll(%u)", flag);
}

void CpsStartup() {
    Record("CpsStartup()");
}

void CpsShutdown() {
    Record("CpsShutdown()");
}


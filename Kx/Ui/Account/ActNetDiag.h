// The network diagnostics of the login dialog. A run goes on the diagnostic tool's own thread
// and writes "NetworkDiag.log" in the user data folder; the dialog polls it from a frame timer,
// so the event thread never waits for a run. One run at a time. Event thread only.
#pragma once

#include <atomic>

#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Types.h"

struct DiagConfig;
struct DiagRun;

// Adjusts the tool's targets and commands after the deployment's defaults; null: the defaults
// as they are. Tests point the run at loopback servers and harmless commands through it.
using ActNetDiagConfigProc = void (*)(DiagConfig* config);
void ActNetDiagSetConfigProc(ActNetDiagConfigProc proc);

class ActNetDiag {
public:
    ActNetDiag() = default;
    ActNetDiag(const ActNetDiag&) = delete;
    ActNetDiag& operator=(const ActNetDiag&) = delete;
    // A run still going is cancelled and waited for.
    ~ActNetDiag();

    // Starts a run writing to the log path; false (logged) when one is going already, anywhere,
    // or the folder cannot be made.
    bool Start(const char16_t* logPath);
    // True once, when the run has ended: the log is written and the run is released.
    bool Poll();
    bool Running() const { return m_run != nullptr; }
    // Cancels a run still going and waits for its end (a cancelled run ends within a second).
    void Stop();

private:
    static void Ended(void* context, bool canceled);

    DiagRun* m_run = nullptr;
    std::atomic<bool> m_ended{false};
    char16_t m_logPath[OS_MAX_PATH] = {};
};

// The log's path: "NetworkDiag.log" in the user data folder (made when missing).
void ActNetDiagLogPath(char16_t* out, u32 chars);

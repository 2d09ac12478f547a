// The network diagnostics of the login dialog. A run goes on the diagnostic tool's own thread
// and writes "NetworkDiag.log" in the user data folder, shown in the tool's own dialog (a plain
// window beside the game's, Net/DiagLib/DiagDlg.h) with its progress, its Cancel and, once
// done, "View results", which opens the log. The login dialog looks in on both from a frame
// timer, so the event thread never waits for a run. One run at a time. Event thread only.
#pragma once

#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Types.h"

struct DiagConfig;
class CDiagDlg;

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

    // Starts a run writing to the log path and opens its dialog (a finished run's dialog still
    // open closes first); false (logged) when one is going already, anywhere, or the folder
    // cannot be made.
    bool Start(const char16_t* logPath);
    // Looks in on the run and its dialog (opening the log when the player asked to view it);
    // true once, when the run has ended: the log is written and the run is released.
    bool Poll();
    bool Running() const;
    // The run goes, or its dialog still stands.
    bool Watching() const;
    // Cancels a run still going, waits for its end (a cancelled run ends within a second) and
    // closes the dialog.
    void Stop();

private:
    CDiagDlg* m_dialog = nullptr;
    bool m_reported = false;
    char16_t m_logPath[OS_MAX_PATH] = {};
};

// The log's path: "NetworkDiag.log" in the user data folder (made when missing).
void ActNetDiagLogPath(char16_t* out, u32 chars);

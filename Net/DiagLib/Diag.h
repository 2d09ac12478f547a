// The network diagnostic tool: six tests run one after the other on the "Diag" thread (system
// commands, the external address over HTTP, TCP connects to the servers, route traces, the
// graphics report), everything they print collected into "NetworkDiag.log". The dialog that
// shows it (DiagDlg.h) hears of the run through a front of callbacks.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 DIAG_TESTS = 6;
constexpr u32 DIAG_WAIT_MS = 10000;           // each lookup and connection phase
constexpr u32 DIAG_MAX_RESPONSE_BYTES = 65536;  // the HTTP answer kept at most

// Button states of the front.
enum : u32 {
    DIAG_STATE_RUNNING = 0,
    DIAG_STATE_CANCELING = 1,
    DIAG_STATE_DONE = 2,
};

// What the dialog is told (on the Diag thread).
struct DiagFront {
    void* context;
    void (*testState)(void* context, u32 test, u32 done);  // "Testing..." / "Complete"
    void (*runState)(void* context, u32 state);            // DIAG_STATE_*
    void (*ended)(void* context, bool canceled);           // the run is over
};

// Writes a graphics report (the program registers one); appends to the text.
using DiagGraphicsProc = void (*)(void (*append)(void* sink, const char* text), void* sink);
void DiagSetGraphicsReport(DiagGraphicsProc proc);

// Targets and commands; the defaults come from the deployment settings.
struct DiagConfig {
    const char16_t* logPath;
    const char* echoHost;     // address-echo web server
    u32 echoPort;             // 80
    const char* serverHosts[4];
    u32 serverPorts[2];       // 6112, 80
    const char* traceHost;
    // Commands as argv vectors (null-terminated); never through a shell.
    const char* const* adapterCommand;  // ip addr
    const char* const* connectionCommand;  // ss -tn
    const char* traceCommand;  // tracepath; run with "-n" and the address
};
void DiagDefaultConfig(DiagConfig* config, const char16_t* logPath);

struct DiagRun;
DiagRun* DiagStart(const DiagConfig& config, const DiagFront& front);
// The Cancel button: in state 0 asks the run to stop.
void DiagCancel(DiagRun* run);
// Waits for the run's end and frees it; true when it was canceled.
bool DiagFinish(DiagRun* run);

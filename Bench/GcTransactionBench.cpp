// A transaction's round trip: a delete-character request through the server client, the
// sandbox's authentication server on loopback TCP and the result back to the game thread's
// application message. No peer library does the same; the figure stands alone.
#include <benchmark/benchmark.h>

#include "Base/Os/Linux/Exe/ExeAddr.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInternal.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Param/Param.h"
#include "Net/Msg/MsgConn.h"
#include "Tools/Sandbox/SbGc.h"

namespace {

u32 s_done;
bool s_started;

void NoIdle(u32 (*)(u32, u32)) {}
void NoExit() {}
void Started(const EvtHeader*, const void*) {
    s_started = true;
}
void Completed(const EvtHeader*, const void* payload) {
    if (((const EvtAppMessage*)payload)->kind == GC_APP_DELETE_CHARACTER)
        ++s_done;
}

class GameThread {
public:
    // Sets up an event thread that the benchmark drives by hand: it pumps passes until Started has
    // fired, at most 1,001 of them, and only then registers the handler that counts replies.
    GameThread() {
        static const EvtDriver driver = {NoIdle, NoIdle, NoExit, NoExit};
        EvtSetDriver(&driver);
        EvtSetMaxFps(0);
        s_started = false;
        m_context = EvtContextCreate(Started, 0, nullptr, nullptr);
        Run();
        for (u32 i = 0; i < 1000 && !s_started; ++i)
            Run();
        EvtRegisterHandler(EVENT_APP_MESSAGE, Completed, 0);
    }
    // The passes here advance a made-up clock by 16 ms each instead of reading the real one, so
    // closing the contexts waits for no real time. The driver is cleared last because these passes
    // still run under it.
    ~GameThread() {
        PropContextSet(nullptr);
        EvtQuit();
        for (u32 i = 0; i < 1000 && EvtContextCount(); ++i)
            EvtThreadRun(m_now += 16, 1);
        EvtSetDriver(nullptr);
    }
    void Run() {
        m_now = TimeGetMsSystem();
        EvtThreadRun(m_now, 1);
        // Set after each pass, so the Gc calls made between passes find this context's property
        // current.
        PropContextSet(m_context->property);
        // Sends what was queued since the last pass, so a request does not sit in the queue while
        // Until spins.
        if (GcGetSendQueue())
            MsgQueueFlush(GcGetSendQueue());
    }
    // Runs until pred holds; false after about 10 s.
    template <class Pred>
    bool Until(Pred pred) {
        const u32 end = TimeGetMsSystem() + 10000;
        while (!pred()) {
            // The signed difference survives the clock's wrap: from 0xFFFFFFF0 the end is 9984,
            // and at 0xFFFFFFF8 the difference is -9992, still before the end.
            if ((i32)(TimeGetMsSystem() - end) > 0)
                return false;
            Run();
        }
        return true;
    }

private:
    EvtContext* m_context;
    u32 m_now = TimeGetMsSystem();
};

void BM_GcTransactionOurs(benchmark::State& state) {
    CSbGcServer sandbox;
    sandbox.Start(0);
    static const ExeAddrTestEntry s_entry = {u"Auth1.thornvale.example", 0, 1, {0x7F000001}};
    ExeAddrSetTestTable(&s_entry, 1);
    {
        GameThread game;
        ParamSetFlag(PARAM_FLAG_NOFQDN, 1);
        GcStart(sandbox.Port());
        if (!game.Until([] { return GcCheckSession() == 0; })) {
            state.SkipWithError("no session");
        } else {
            for (auto _ : state) {
                // Taken before the request, so that its reply must change the count.
                const u32 before = s_done;
                GcDeleteCharacter(u"Aria");
                if (!game.Until([&] { return s_done != before; })) {
                    state.SkipWithError("no reply");
                    break;
                }
            }
        }
        GcShutdown();
        ParamSetFlag(PARAM_FLAG_NOFQDN, 0);
        GcResetSession();
        GcClearCharacters();
    }
    ExeAddrSetTestTable(nullptr, 0);
    sandbox.Stop();
}

}  // namespace

BENCHMARK(BM_GcTransactionOurs)->Name("GcTransaction/ours")->UseRealTime()->Unit(benchmark::kMicrosecond);

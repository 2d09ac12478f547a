// Outside data of the social modules: application messages 38 to 50 of random sizes posted
// through the event loop into the chat log, the edit line and the friend list; and the game
// server's comm and guild messages, laid out as the transport's decoder lays them out from their
// descriptors (one 32-bit cell a number, a block's bytes, texts of their field's units and
// terminated), into the real handlers. The friend table's and the guild client's consistency
// is checked after each message, and a broken one aborts.
//
// Input: repeated {byte: what (below 0x80 an application message of kind 38 + b % 13, with a
// byte of size and that many bytes; else a game message of the comm or guild family and its fields)}.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInternal.h"
#include "Fuzz/FuzzMsgRecord.h"
#include "Kx/Chat/Chat.h"
#include "Kx/Chat/ChatEdit.h"
#include "Kx/Chat/ChatInt.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Comm/CommMsgTables.h"
#include "Kx/Friend/Friend.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Guild/GuildMsgTables.h"
#include "Kx/Pref/Pref.h"

namespace {

using Input = FuzzMsgInput;

struct Family {
    ProtoTable replies;
    const ProtoHandler* handlers;
    u32 handlerCount;
};

void NoIdle(u32 (*)(u32, u32)) {}
void NoExit() {}
bool s_started;
void Started(const EvtHeader*, const void*) {
    s_started = true;
}

struct Loop {
    EvtContext* context = nullptr;
    u32 now = TimeGetMsSystem();
    void Run() {
        EvtThreadRun(now += 16, 1);
        PropContextSet(context->property);
    }
};

Loop* s_loop;

void Teardown() {
    PropContextSet(nullptr);
    EvtQuit();
    for (u32 i = 0; i < 1000 && EvtContextCount(); ++i)
        EvtThreadRun(s_loop->now += 16, 1);
    EvtSetDriver(nullptr);
    delete s_loop;
}

Loop* Setup() {
    if (!s_loop) {
        static const EvtDriver driver = {NoIdle, NoIdle, NoExit, NoExit};
        EvtSetDriver(&driver);
        EvtSetMaxFps(0);
        auto* loop = new Loop;
        loop->context = EvtContextCreate(Started, 0, nullptr, nullptr);
        for (u32 i = 0; i < 1000 && !s_started; ++i)
            loop->Run();
        PrefLoad();
        s_loop = loop;
        atexit(Teardown);
    }
    return s_loop;
}

void Check() {
    std::string fault;
    if (!FriendCheckInvariants(&fault)) {
        fprintf(stderr, "friend table broken: %s\n", fault.c_str());
        abort();
    }
    if (!GuildCliCheckInvariants(&fault)) {
        fprintf(stderr, "guild client broken: %s\n", fault.c_str());
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Loop* loop = Setup();
    loop->Run();
    FriendStart();
    ChatStart();
    ChatEditEnable();
    ChatLogDeliverWhispers();
    u32 count = 0;
    const ProtoHandler* comm = CommCliGetHandlers(&count);
    u32 guildCount = 0;
    const ProtoHandler* guild = GuildCliGetHandlers(&guildCount);
    const Family families[] = {{CommMsgReplies(), comm, count}, {GuildMsgReplies(), guild, guildCount}};
    Input in{{data, data + size}};
    while (in.p < in.end) {
        const u8 what = in.Byte();
        if (what < 0x80) {
            const u32 kind = 38 + what % 13;
            const u32 bytes = in.Byte() * 9u;
            std::vector<u8> block(bytes);
            for (u8& b : block)
                b = in.Byte() & 0x7F;
            EvtPostMessage(loop->context, 0, kind, block.data(), bytes);
            loop->Run();
        } else {
            const Family& f = families[(what - 0x80) % (sizeof(families) / sizeof(families[0]))];
            const MsgSendRow& row = f.replies.rows[in.Byte() % f.replies.count];
            const std::vector<u8> record = FuzzMsgRecord(row, &in);
            for (u32 i = 0; i < f.handlerCount; ++i) {
                if (f.handlers[i].id == row.desc[0])
                    f.handlers[i].handler(record.data(), nullptr);
            }
        }
        Check();
        if (ChatLogHeldCount())
            abort();  // delivery is on: nothing may wait
    }
    ChatEditDisable();
    ChatStop();
    FriendStop();
    CommCliReset();
    GuildCliReset();
    PropContextSet(nullptr);
    return 0;
}

// What an authentication server sends after the handshake, into the client's real handlers:
// a connection made through the server-event dispatch, the fixed key record, then the input
// enciphered with the session's stream, while a pending transaction of every kind waits. The
// archive is a fresh one in a temporary folder.
//
// Input: byte 0 bit 0 puts a greeting before the input (so that the head transaction sends
// its request and waits); bits 1 to 4 choose the head transaction (0: the game connect, else
// an account or store request, which then takes transaction id 1); the rest is the plain
// message stream (u16 id, then the fields).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Engine/Event/EvtInternal.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Kx/Net/Cli/GcStore.h"
#include "Kx/Param/Param.h"
#include "Net/Msg/MsgCipher.h"

namespace {

void NoIdle(u32 (*)(u32, u32)) {}
void NoExit() {}
void NoStart(const EvtHeader*, const void*) {}

const u8 SEED[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const u8 SESSION_KEY[20] = {0x5A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                            0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01, 0x02, 0x03, 0x04};

struct Env {
    EvtContext* context = nullptr;
    u32 now = 0;
    u32 connId = 100;
    u8 keyRecord[MSG_HS_KEY_RECORD_BYTES] = {};

    Env() {
        static const EvtDriver driver = {NoIdle, NoIdle, NoExit, NoExit};
        EvtSetDriver(&driver);
        EvtSetMaxFps(0);
        char dir[] = "/tmp/GcServerMsgFuzzXXXXXX";
        if (!mkdtemp(dir))
            abort();
        const std::string path = std::string(dir) + "/Fuzz.dat";
        std::u16string wide(path.begin(), path.end());
        HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (archive)
            FileSetDefaultArchive(archive);
        now = TimeGetMsSystem();
        context = EvtContextCreate(NoStart, 0, nullptr, nullptr);
        for (u32 i = 0; i < 100; ++i)
            Run();
        // No name resolves: the client never connects on its own.
        ExeAddrSetTestTable(nullptr, 0);
        static const ExeAddrTestEntry s_none = {u"Auth1.thornvale.example", 0, 0, {}};
        ExeAddrSetTestTable(&s_none, 1);
        ParamSetFlag(PARAM_FLAG_NOFQDN, 1);
        GcStart(6112);
        GcSetAccountDataProc(nullptr);
        // The key record that gives the session SESSION_KEY for the seed of every connection.
        u32 paramBytes;
        const u8* params = MsgDhGetParams(&paramBytes);
        TArray<u8> shared, pub;
        MsgDhCompute(paramBytes, params, sizeof(SEED), SEED, &shared, &pub);
        keyRecord[0] = MSG_HS_KEY;
        keyRecord[1] = MSG_HS_KEY_RECORD_BYTES;
        for (u32 i = 0; i < 20; ++i)
            keyRecord[2 + i] = SESSION_KEY[i] ^ (i < shared.Count() ? shared[i] : 0);
    }
    void Run() {
        EvtThreadRun(now, 1);
        now += 1;
        PropContextSet(context->property);
    }
    void Post(u32 kind, const void* data, u32 bytes, u64 source = 0) {
        EvtPostMessage(context, source, kind, data, bytes);
        Run();
    }
};

Env* s_env;

// At exit: the client stops and the context goes, as at the end of a session.
void Teardown() {
    GcShutdown();
    PropContextSet(nullptr);
    EvtQuit();
    for (u32 i = 0; i < 1000 && EvtContextCount(); ++i)
        EvtThreadRun(s_env->now += 16, 1);
    EvtSetDriver(nullptr);
    ExeAddrSetTestTable(nullptr, 0);
    delete s_env;
}

Env& Environment() {
    if (!s_env) {
        s_env = new Env;
        atexit(Teardown);
    }
    return *s_env;
}

// The account and store requests that may head the list.
void CreateHead(u32 choice) {
    static const u32 ids[3] = {1, 2, 3}, counts[3] = {4, 5, 6}, values[5] = {};
    static const char16_t* const texts[GC_STORE_PURCHASE_TEXTS] = {u"4111111111111111", u"123", u"", u"", u"",
                                                                   u"", u"", u"", u"1/25", u"", u"", u"", u"", u""};
    static const char16_t* const orderTexts[GC_STORE_ORDER_TEXTS] = {};
    static const u8 block[700] = {};
    switch (choice) {
        case 1: GcStoreListA(); break;
        case 2: GcStorePurchase(3, ids, counts, values, texts); break;
        case 3: GcStorePriceItems(3, ids, counts); break;
        case 4: GcStoreQuery(1, 2); break;
        case 5: GcRequestAccountStatus(); break;
        case 6: GcStoreSubmitOrder(values, orderTexts); break;
        case 7: GcStorePhoneOrder(1, 2, 3, u"555"); break;
        case 8: GcCreateAccount(u"fuzz@example.com", u"password"); break;
        case 9:
            GcAuthDataSetStatus(0);
            GcUploadAccountData(sizeof(block), block);
            break;
        case 10: GcChangePassword(u"old", u"new"); break;
        case 11: GcChangeEmail(u"new@example.com", u"password"); break;
        case 12: GcStoreSubmitCode(u"text", u"code"); break;
        default: break;
    }
}

void CreateTransactions() {
    const u8 id[16] = {1, 2, 3};
    const NetAddress nowhere{};
    GcConnectGameServer(1, 2, &nowhere, 3, 4, 5);
    GcRequestTravel(3, 1, 2, 3, u"Cato", id, id, 4);
    GcRequestDistrictCounts(1, 2, 3);
    GcDeleteCharacter(u"Aria");
    GcPlayCharacter(u"Brin");
    GcSaveCharacterSummary(u"Cato", id, 3, "abc");
    GcRenameCharacter(u"Old", u"New");
    GcRenameCharacterAlt(u"Old", u"New");
    GcFriendRequestByName(u"Cato", u"Dara", 1);
    GcFriendRequestById(id, u"Eli", 2);
    GcFriendRename(id, u"Fenn");
}

// The login alone (id 1): its replies find it waiting once the greeting has made the session
// current.
void CreateLogin() {
    const u8 id[16] = {4, 5, 6};
    GcCreateLogin(id, id, true, u"");
    GcRunTransactions();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    Env& env = Environment();
    GcSetNextTransactionId(0);
    const u32 connId = ++env.connId;
    GcConnectedRecord rec{};
    rec.protocol = GC_PROTOCOL_AUTH;
    rec.connId = connId;
    rec.address.family = NET_ADDRESS_FAMILY_IPV4;
    memcpy(rec.random, SEED, sizeof(SEED));
    env.Post(GC_APP_CONNECTED, &rec, sizeof(rec));
    // Bit 1 runs a login; otherwise bits 2-5 choose an account or store request beside the
    // transactions.
    const bool login = data[0] & 2;
    if (login) {
        CreateLogin();
    } else {
        CreateHead((data[0] >> 2) & 15);
        CreateTransactions();
    }
    env.Post(GC_APP_DATA, env.keyRecord, sizeof(env.keyRecord), connId);
    MsgCipherState cipher;
    MsgCipherInit(&cipher, sizeof(SESSION_KEY), SESSION_KEY);
    std::string plain;
    if (data[0] & 1) {
        const u8 greeting[] = {1, 0, 0x11, 0, 0, 0, 7, 0, 0, 0};
        plain.assign((const char*)greeting, sizeof(greeting));
    }
    plain.append((const char*)data + 1, size - 1);
    std::string wire(plain.size(), '\0');
    MsgCipherApply(&cipher, (u32)plain.size(), plain.data(), wire.data());
    // With the login, the greeting comes in a chunk of its own: the transactions run after it.
    const size_t first = login && (data[0] & 1) ? 10 : wire.size();
    if (first)
        env.Post(GC_APP_DATA, wire.data(), (u32)first, connId);
    if (wire.size() > first)
        env.Post(GC_APP_DATA, wire.data() + first, (u32)(wire.size() - first), connId);
    env.Post(GC_APP_CLOSED, nullptr, 0, connId);
    env.Run();
    GcCancelMatching(0xDFFFFFFFu);
    GcRunTransactions();
    env.Run();
    GcResetSession();
    GcClearCharacters();
    return 0;
}

#include <gmp.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <random>

#include "Base/Services/Deploy.h"
#include "Tests/Net/Msg/MsgSplitSession.h"
#include "Tests/Net/Msg/MsgTestProto.h"
#include "Tools/Sandbox/SbMsg.h"

using namespace MsgTest;

namespace {

const SbKeys& Keys() {
    return SandboxKeys();
}

// RC4 from OpenSSL's legacy provider.
bool OpenSslRc4(const u8 key[20], const std::string& in, std::string* out) {
    static OSSL_PROVIDER* s_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", "provider=legacy");
    if (!s_legacy || !rc4)
        return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, rc4, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, 20);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, nullptr);
    int outl = 0;
    EVP_EncryptUpdate(ctx, (u8*)out->data(), &outl, (const u8*)in.data(), (int)in.size());
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(rc4);
    return true;
}

void ToMpz(mpz_t out, const u8* le, u32 bytes) {
    mpz_import(out, bytes, -1, 1, 0, 0, le);
}

// One client and one sandbox session wired back to back through their outputs.
struct Pair {
    std::string toServer, toClient;
    CMsgConn* client = nullptr;
    CSbMsgSession* server = nullptr;
    Recorder clientRec, serverRec;
    static u32 Callback(void* userArg, u32 result) {
        ((Recorder*)userArg)->callbacks.push_back(result);
        return 1;
    }

    explicit Pair(SbMsgFault fault, const u8* seed = nullptr) {
        Register();
        clientRec.bufferBytes = MaxBytes(nullptr);
        serverRec.bufferBytes = MaxBytes(ServerOwner());
        SbMsgConfig config;
        config.channelKey = CHANNEL;
        config.owner = ServerOwner();
        config.fault = fault;
        config.deterministic = true;
        for (u32 k = 0; k < 20; ++k)
            config.sessionKey[k] = (u8)(0xA0 + k);
        config.userArg = &serverRec;
        server = new CSbMsgSession(config, &Keys(), [this](const void* d, u32 n) { toClient.append((const char*)d, n); });
        u32 paramBytes;
        const u8* params = MsgDhGetParams(&paramBytes);
        static const u8 defaultSeed[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
        client = MsgConnCreate(nullptr, CHANNEL, Callback, paramBytes, params, 20, seed ? seed : defaultSeed);
        // Without a socket the public-value record goes to the sink; resend it.
        MsgConnSetSink(client, Collect, &toServer);
        TArray<u8> shared, pub;
        MsgDhCompute(paramBytes, params, 20, seed ? seed : defaultSeed, &shared, &pub);
        std::string rec;
        rec += (char)0;
        rec += (char)(2 + pub.Count());
        rec.append((const char*)pub.Ptr(), pub.Count());
        toServer = rec;
    }
    ~Pair() {
        delete server;
        MsgConnDestroy(client, 0, 0);
    }
    // Delivers what each side wrote to the other; returns the client's last receive result.
    u32 Pump() {
        u32 result = 1;
        for (int round = 0; round < 4; ++round) {
            std::string s = std::move(toServer), c = std::move(toClient);
            toServer.clear();
            toClient.clear();
            if (!s.empty())
                server->Feed(s.data(), (u32)s.size());
            if (!c.empty())
                result = MsgConnReceive(client, c.data(), (u32)c.size(), &clientRec);
        }
        return result;
    }
};

}  // namespace

// The deployment's key halves fit together: Y = g^y mod p, n = p q; p is a safe prime with
// its top bit set and p = 7 mod 8.
TEST(MsgHandshake, DeploymentKeys) {
    const SbKeys& keys = Keys();
    u32 bytes;
    mpz_t p, g, y, Y, check, q, n, rp, rq;
    mpz_inits(p, g, y, Y, check, q, n, rp, rq, nullptr);
    const u8* prime = DeployGetBytes(DEPLOY_DH_PRIME_NAME, &bytes);
    ToMpz(p, prime, bytes);
    mpz_set_ui(g, DeployGetU32(DEPLOY_DH_GENERATOR));
    ToMpz(y, keys.dhY.Ptr(), keys.dhY.Count());
    const u8* serverPublic = DeployGetBytes(DEPLOY_DH_SERVER_PUBLIC_NAME, &bytes);
    ToMpz(Y, serverPublic, bytes);
    mpz_powm(check, g, y, p);
    EXPECT_EQ(mpz_cmp(check, Y), 0);
    EXPECT_EQ(mpz_sizeinbase(p, 2), 512u);
    EXPECT_EQ(mpz_fdiv_ui(p, 8), 7u);
    mpz_sub_ui(q, p, 1);
    mpz_fdiv_q_2exp(q, q, 1);
    EXPECT_GT(mpz_probab_prime_p(p, 30), 0);
    EXPECT_GT(mpz_probab_prime_p(q, 30), 0);
    const u8* modulus = DeployGetBytes(DEPLOY_RSA_MODULUS_NAME, &bytes);
    ToMpz(n, modulus, bytes);
    ToMpz(rp, keys.rsaP.Ptr(), keys.rsaP.Count());
    ToMpz(rq, keys.rsaQ.Ptr(), keys.rsaQ.Count());
    mpz_mul(check, rp, rq);
    EXPECT_EQ(mpz_cmp(check, n), 0);
    EXPECT_EQ(mpz_sizeinbase(n, 2), 2048u);
    mpz_clears(p, g, y, Y, check, q, n, rp, rq, nullptr);
}

// Both ends reach the same shared value: the client's K = Y^x equals X^y, checked with GMP.
TEST(MsgHandshake, SharedValueAgainstGmp) {
    u32 paramBytes;
    const u8* params = MsgDhGetParams(&paramBytes);
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        u8 seed[20];
        for (u8& b : seed)
            b = (u8)random();
        TArray<u8> shared, pub;
        MsgDhCompute(paramBytes, params, 20, seed, &shared, &pub);
        ASSERT_LE(pub.Count(), 64u);
        mpz_t p, y, X, K, check;
        mpz_inits(p, y, X, K, check, nullptr);
        ToMpz(p, params + 8, 64);
        ToMpz(y, Keys().dhY.Ptr(), Keys().dhY.Count());
        ToMpz(X, pub.Ptr(), pub.Count());
        ToMpz(K, shared.Ptr(), shared.Count());
        mpz_powm(check, X, y, p);
        EXPECT_EQ(mpz_cmp(check, K), 0);
        mpz_clears(p, y, X, K, check, nullptr);
    }
    // A wrong record computes nothing.
    TArray<u8> shared, pub;
    u8 bad[136];
    memcpy(bad, params, 136);
    bad[0] = 2;
    MsgDhCompute(136, bad, 20, params, &shared, &pub);
    EXPECT_EQ(shared.Count() + pub.Count(), 0u);
    MsgDhCompute(135, params, 20, params, &shared, &pub);
    EXPECT_EQ(shared.Count() + pub.Count(), 0u);
}

// The whitening step by its formula (documented vectors), and the session stream against
// OpenSSL's RC4 keyed with the whitened block; a stream cut anywhere enciphers the same.
TEST(MsgHandshake, WhitenedKeystreamAgainstOpenSsl) {
    auto rotl = [](u32 v, u32 r) { return r ? (v << r) | (v >> (32 - r)) : v; };
    const u32 A[5] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au, 0x510E527Fu};
    const u32 R[5] = {0, 5, 11, 17, 23};
    const u32 M[5] = {0, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u, 0xCBBB9D5Du};
    struct Vector {
        u8 key[20];
        u32 whitened[5];
    };
    // Zero key and the key 00 01 02 .. 13.
    Vector vectors[2] = {};
    for (u32 k = 0; k < 20; ++k)
        vectors[1].key[k] = (u8)k;
    for (Vector& v : vectors) {
        u32 w[5];
        memcpy(w, v.key, 20);
        w[0] += A[0];
        for (u32 k = 1; k < 5; ++k)
            w[k] = (w[k] + A[k]) ^ rotl(w[k - 1], R[k]) ^ (~w[k - 1] & M[k]);
        memcpy(v.whitened, w, 20);
        u8 block[20];
        memcpy(block, v.key, 20);
        MsgCipherWhiten(block);
        EXPECT_EQ(memcmp(block, w, 20), 0);
    }
    // The vectors on the page.
    EXPECT_EQ(vectors[0].whitened[0], 0x6A09E667u);

    std::string text(1000, '\0');
    for (size_t k = 0; k < text.size(); ++k)
        text[k] = (char)(k * 7);
    for (const Vector& v : vectors) {
        std::string expected(text.size(), '\0');
        ASSERT_TRUE(OpenSslRc4((const u8*)v.whitened, text, &expected));
        MsgCipherState state;
        MsgCipherInit(&state, 20, v.key);
        std::string out(text.size(), '\0');
        MsgCipherApply(&state, 3, text.data(), out.data());
        MsgCipherApply(&state, 7, text.data() + 3, out.data() + 3);
        MsgCipherApply(&state, (u32)text.size() - 10, text.data() + 10, out.data() + 10);
        EXPECT_EQ(out, expected);
    }
}

// A keyed session both ways, the key record and the first message in one read.
TEST(MsgHandshake, KeyExchangeAndFirstMessage) {
    Pair pair(SB_MSG_FAULT_NONE);
    pair.server->Feed(pair.toServer.data(), (u32)pair.toServer.size());
    pair.toServer.clear();
    ASSERT_TRUE(pair.server->Keyed());
    std::string record = AllRecord(3, 1);
    pair.server->Send((u32)record.size(), record.data());
    std::string both = std::move(pair.toClient);
    pair.toClient.clear();
    EXPECT_EQ(both[0], 1);
    EXPECT_EQ(both[1], 22);
    ASSERT_EQ(MsgConnReceive(pair.client, both.data(), (u32)both.size(), &pair.clientRec), 1u);
    EXPECT_EQ(MsgConnGetMode(pair.client), (u32)MSGCONN_MODE_ENCRYPTED);
    EXPECT_EQ(pair.clientRec.callbacks, std::vector<u32>{0});
    ASSERT_EQ(pair.clientRec.calls.size(), 1u);
    EXPECT_EQ(pair.clientRec.calls[0].substr(0, record.size()), record);
    // And back.
    MsgConnSend(pair.client, (u32)record.size(), record.data());
    MsgConnFlush(pair.client);
    EXPECT_EQ(pair.Pump(), 1u);
    ASSERT_EQ(pair.serverRec.calls.size(), 1u);
    EXPECT_EQ(pair.serverRec.calls[0].substr(0, record.size()), record);
}

// Handshake refusals: the receive returns 0, the connection stays in its handshake, and only
// an error record of 6 bytes or more reaches the callback.
TEST(MsgHandshake, RefusedRecords) {
    struct Case {
        SbMsgFault fault;
        std::vector<u32> callbacks;
    };
    const Case cases[] = {
        {SB_MSG_FAULT_TYPE0, {}},
        {SB_MSG_FAULT_KEY21, {}},
        {SB_MSG_FAULT_KEY23, {}},
        {SB_MSG_FAULT_ERROR5, {}},
        {SB_MSG_FAULT_ERROR6, {SB_MSG_ERROR_CODE}},
    };
    for (const Case& c : cases) {
        Pair pair(c.fault);
        EXPECT_EQ(pair.Pump(), 0u) << c.fault;
        EXPECT_EQ(MsgConnGetMode(pair.client), (u32)MSGCONN_MODE_HANDSHAKE) << c.fault;
        EXPECT_EQ(pair.clientRec.callbacks, c.callbacks) << c.fault;
    }
    // Garbage after the key record is deciphered and refused by the parser.
    Pair garbage(SB_MSG_FAULT_GARBAGE);
    EXPECT_EQ(garbage.Pump(), 0u);
    EXPECT_EQ(MsgConnGetMode(garbage.client), (u32)MSGCONN_MODE_ENCRYPTED);
    EXPECT_NE(MsgConnGetLastError(garbage.client), 0u);
    // Hand-made records: a zero length and an unknown type.
    for (std::string bad : {std::string("\x01\x00", 2), std::string("\x03\x02", 2), std::string("\x01\x01", 2)}) {
        Pair pair(SB_MSG_FAULT_NONE);
        EXPECT_EQ(MsgConnReceive(pair.client, bad.data(), (u32)bad.size(), &pair.clientRec), 0u);
    }
}

// A key record cut by the reads is kept until it is whole.
TEST(MsgHandshake, KeyRecordCutByReads) {
    Pair pair(SB_MSG_FAULT_NONE);
    pair.server->Feed(pair.toServer.data(), (u32)pair.toServer.size());
    std::string keyRecord = pair.toClient;
    ASSERT_EQ(keyRecord.size(), 22u);
    for (size_t cut = 1; cut < 22; ++cut) {
        Pair p(SB_MSG_FAULT_NONE);
        EXPECT_EQ(MsgConnReceive(p.client, keyRecord.data(), (u32)cut, &p.clientRec), 1u) << cut;
        EXPECT_EQ(MsgConnGetMode(p.client), (u32)MSGCONN_MODE_HANDSHAKE);
        EXPECT_EQ(MsgConnReceive(p.client, keyRecord.data() + cut, (u32)(22 - cut), &p.clientRec), 1u) << cut;
        EXPECT_EQ(MsgConnGetMode(p.client), (u32)MSGCONN_MODE_ENCRYPTED) << cut;
    }
}

/*
 * Computes Diffie-Hellman values and RC4 streams for message connections, and keeps an entropy
 * pool for the process. A 136-byte record built once from the deployment settings supplies the
 * prime, generator and server value; a seed becomes the private exponent that yields the shared
 * and public values. Session key bytes are zero-padded to 20, whitened with further settings and
 * used to key RC4. The pool is shared by all threads behind one lock, and each draw also changes
 * it.
 */
#include "Net/Msg/MsgCipher.h"

#include <sys/random.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "Base/Crypt/CryptApi.h"
#include "Base/Os/Linux/Exe/ExeIo.h"
#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Services/BigNum.h"
#include "Base/Services/Deploy.h"

namespace {

// A count of 0 returns the value as it is, because a right shift by 32 would be undefined; 33 acts
// as 1.
u32 Rotl(u32 value, u32 bits) {
    bits &= 31;
    return bits ? (value << bits) | (value >> (32 - bits)) : value;
}

void BytesOf(const CBigNum* num, TArray<u8>* out) {
    u32 bytes = 0;
    const void* data = BigNumGetBytes(num, &bytes);
    out->Set((const u8*)data, bytes);
}

std::mutex s_poolLock;
u32 s_pool[5];
std::atomic<bool> s_systemStir{true};

}  // namespace

void MsgDhBuildParams(u8 out[MSG_DH_PARAMS_BYTES], u32 version, u32 generator, const u8* prime64,
                      const u8* serverPublic64) {
    StoreLe32(out, version);
    StoreLe32(out + 4, generator);
    memcpy(out + 8, prime64, MSG_DH_VALUE_BYTES);
    memcpy(out + 72, serverPublic64, MSG_DH_VALUE_BYTES);
}

const u8* MsgDhGetParams(u32* bytes) {
    static u8 s_params[MSG_DH_PARAMS_BYTES];
    static std::once_flag s_once;
    // Runs once even when several threads arrive together, so later changes to the settings don't
    // reach the record.
    std::call_once(s_once, [] {
        u32 n = 0;
        const u8* prime = DeployGetBytes(DEPLOY_DH_PRIME_NAME, &n);
        const u8* y = DeployGetBytes(DEPLOY_DH_SERVER_PUBLIC_NAME, &n);
        MsgDhBuildParams(s_params, DeployGetU32(DEPLOY_DH_VERSION), DeployGetU32(DEPLOY_DH_GENERATOR), prime, y);
    });
    *bytes = MSG_DH_PARAMS_BYTES;
    return s_params;
}

void MsgDhCompute(u32 paramBytes, const void* params, u32 seedBytes, const void* seed, TArray<u8>* shared,
                  TArray<u8>* pub) {
    shared->Clear();
    pub->Clear();
    const u8* rec = (const u8*)params;
    if (paramBytes != MSG_DH_PARAMS_BYTES || !rec || LoadLe32(rec) != MSG_DH_VERSION)
        return;
    CBigNum p, y, g, seedNum, x, k, bigX;
    BigNumInitBytes(&p, MSG_DH_VALUE_BYTES, rec + 8);
    BigNumInitBytes(&y, MSG_DH_VALUE_BYTES, rec + 72);
    BigNumInitU32(&g, LoadLe32(rec + 4));
    BigNumInitBytes(&seedNum, seedBytes, seed);
    BigNumRandomFromSeed(&x, 512, &seedNum);
    // The server raises X to its own y and reaches the same K, since (g^y)^x = (g^x)^y mod p.
    BigNumModExp(&k, &y, &x, &p);
    BigNumModExp(&bigX, &g, &x, &p);
    BytesOf(&k, shared);
    BytesOf(&bigX, pub);
}

void MsgDhServerShared(const void* params, const u8* privateY, u32 privateBytes, const u8* clientX, u32 xBytes,
                       TArray<u8>* shared) {
    const u8* rec = (const u8*)params;
    CBigNum p, y, x, k;
    BigNumInitBytes(&p, MSG_DH_VALUE_BYTES, rec + 8);
    BigNumInitBytes(&y, privateBytes, privateY);
    BigNumInitBytes(&x, xBytes, clientX);
    BigNumModExp(&k, &x, &y, &p);
    BytesOf(&k, shared);
}

void MsgCipherWhiten(u8 block[MSG_KEY_BYTES]) {
    // Word 0 is only added to, so it has no rotation or mask. With add 1, rotation 4 and mask 0,
    // an already changed word 2 followed by 5 turns the 5 into (5 + 1) ^ 0x20 = 0x26.
    static const char* const ADD[5] = {"whiten.add0", "whiten.add1", "whiten.add2", "whiten.add3", "whiten.add4"};
    static const char* const ROT[5] = {nullptr, "whiten.rot1", "whiten.rot2", "whiten.rot3", "whiten.rot4"};
    static const char* const MASK[5] = {nullptr, "whiten.mask1", "whiten.mask2", "whiten.mask3", "whiten.mask4"};
    u32 w[5];
    for (u32 k = 0; k < 5; ++k)
        w[k] = LoadLe32(block + 4 * k);
    // Each word depends on the one changed before it; every step can be undone, so no key
    // bits are lost.
    w[0] += DeployGetU32(ADD[0]);
    for (u32 k = 1; k < 5; ++k)
        w[k] = (w[k] + DeployGetU32(ADD[k])) ^ Rotl(w[k - 1], DeployGetU32(ROT[k])) ^
               (~w[k - 1] & DeployGetU32(MASK[k]));
    for (u32 k = 0; k < 5; ++k)
        StoreLe32(block + 4 * k, w[k]);
}

void MsgCipherInit(MsgCipherState* state, u32 keyBytes, const void* key) {
    ASSERTMSG(keyBytes <= MSG_KEY_BYTES, "init");
    u8 block[MSG_KEY_BYTES] = {};
    for (u32 k = 0; k < keyBytes; ++k)
        block[k] ^= ((const u8*)key)[k];
    MsgCipherWhiten(block);
    CryptRc4Init(state, MSG_KEY_BYTES, block);
}

// RC4 XORs a key stream, so the same call enciphers and deciphers. The state moves on with the
// bytes, which must therefore pass in stream order.
void MsgCipherApply(MsgCipherState* state, u32 bytes, const void* in, void* out) {
    CryptRc4Apply(state, out, bytes, in);
}

void EntropyPoolGet(u32 n, void* buffer) {
    u8* buf = (u8*)buffer;
    if (!n)
        return;
    // At least 20 steps, so a short buffer is repeated over the whole pool and a long one is
    // folded into it: 4 bytes go round five times, while 50 put three bytes on pool[0..9] and two
    // on the rest.
    u32 m = n > 20 ? n : 20;
    u8 sys[20] = {};
    if (s_systemStir.load()) {
        // The clocks below are guessable; the system's random bytes are not.
        ssize_t got = getrandom(sys, sizeof(sys), 0);
        (void)got;
    }
    // Taken after getrandom, which may block, and held until the pool is written back, so that two
    // callers can't draw from the same pool state.
    std::lock_guard<std::mutex> lock(s_poolLock);
    u8 pool[20];
    for (u32 k = 0; k < 5; ++k)
        StoreLe32(pool + 4 * k, s_pool[k]);
    for (u32 k = 0; k < m; ++k)
        pool[k % 20] ^= buf[k % n];
    for (u32 k = 0; k < 20; ++k)
        pool[k] ^= sys[k];
    u32 w[5];
    for (u32 k = 0; k < 5; ++k)
        w[k] = LoadLe32(pool + 4 * k);
    w[0] ^= ExeTimeGetMs();
    w[1] ^= Rotl(w[0], 1);
    w[2] ^= (u32)ExeTimeGetFileTime();
    w[3] ^= Rotl(w[0], 1);
    w[0] ^= (u32)ExeIoGetCounter(5);
    w[1] ^= Rotl(w[0], 1);
    w[2] ^= (u32)ExeIoGetCounter(4);
    w[3] ^= Rotl(w[0], 1);
    for (u32 k = 0; k < 5; ++k)
        StoreLe32(pool + 4 * k, w[k]);
    u8 digest[20];
    CryptHash(CRYPT_ALG_SHA1, digest, 20, pool);
    // The same m steps fold the digest into the buffer: with n = 4, byte 0 takes digest bytes 0,
    // 4, 8, 12 and 16.
    for (u32 k = 0; k < m; ++k)
        buf[k % n] ^= digest[k % 20];
    for (u32 k = 0; k < 5; ++k)
        s_pool[k] = w[k] ^ LoadLe32(digest + 4 * k);
}

void EntropyPoolGet32(void* buf) {
    EntropyPoolGet(4, buf);
}

void EntropyPoolSetSystemStir(bool enable) {
    s_systemStir.store(enable);
}

void EntropyPoolReset() {
    std::lock_guard<std::mutex> lock(s_poolLock);
    memset(s_pool, 0, sizeof(s_pool));
}

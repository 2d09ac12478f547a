// Hashes, RC4 and modular exponentiation against OpenSSL and GMP.
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <random>
#include <vector>

#include "Base/Crypt/CryptApi.h"
#include "Base/Services/BigNum.h"

namespace {

// Times hashing, RC4 and modular exponentiation for our code and its peers. The benchmarks of one
// operation build their input through this generator with the same seeds and sizes, so they work
// on identical bytes. Keys, contexts and big-number operands are prepared before the timed loop,
// which leaves the operation itself to be measured. The hash and RC4 runs report bytes per second,
// the exponentiations plain time.
std::vector<u8> RandomBytes(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> b(n);
    for (u8& x : b)
        x = u8(rng());
    return b;
}

// Loading any provider by name stops the default one from loading on its own (the RC4 peer
// loads the legacy one), so the peers load it themselves, once for the whole run.
void LoadDefaultProvider() {
    // A function-local static is initialised on the first call only, so later benchmarks can call
    // this freely. The null context is OpenSSL's default one, where the EVP calls below look up
    // their algorithms.
    static OSSL_PROVIDER* const s_default = OSSL_PROVIDER_load(nullptr, "default");
    (void)s_default;
}

void BM_HashOurs(benchmark::State& state, u32 algorithm) {
    std::vector<u8> data = RandomBytes(size_t(state.range(0)), 1);
    // Room for the longer of the two digests registered below: SHA-256 writes 32 bytes, SHA-1 20.
    u8 digest[32];
    for (auto _ : state) {
        CryptHash(algorithm, digest, u32(data.size()), data.data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_HashOpenSsl(benchmark::State& state, const EVP_MD* md) {
    LoadDefaultProvider();
    std::vector<u8> data = RandomBytes(size_t(state.range(0)), 1);
    u8 digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    for (auto _ : state) {
        // The one-shot call sets up, feeds and finishes a digest, so each iteration is a whole
        // hash, as on our side.
        if (!EVP_Digest(data.data(), data.size(), digest, &len, md, nullptr)) {
            state.SkipWithError("EVP_Digest failed");
            break;
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Rc4Ours(benchmark::State& state) {
    std::vector<u8> data = RandomBytes(size_t(state.range(0)), 2), key = RandomBytes(16, 3);
    CryptRc4 rc4;
    // The key schedule runs once, outside the timing. The cipher state then carries over, so each
    // iteration continues the key stream where the last one stopped.
    CryptRc4Init(&rc4, u32(key.size()), key.data());
    for (auto _ : state) {
        // Encrypts in place, so each pass takes the previous pass's output as input. RC4 does the
        // same work whatever the data, so this does not skew the time.
        CryptRc4Apply(&rc4, data.data(), u32(data.size()), data.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Rc4OpenSsl(benchmark::State& state) {
    LoadDefaultProvider();
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // RC4 belongs to the legacy provider, so the fetch gives null where that provider cannot be
    // loaded, and the benchmark is then skipped.
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    if (!rc4) {
        state.SkipWithError("RC4 not available");
        if (legacy)
            OSSL_PROVIDER_unload(legacy);
        return;
    }
    std::vector<u8> data = RandomBytes(size_t(state.range(0)), 2), key = RandomBytes(16, 3);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // No key length is set because the 16 bytes made above are RC4's default in OpenSSL. There is
    // no IV, as RC4 takes none.
    EVP_EncryptInit_ex(ctx, rc4, nullptr, key.data(), nullptr);
    int outl = 0;
    for (auto _ : state) {
        EVP_EncryptUpdate(ctx, data.data(), &outl, data.data(), int(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    // The context goes first, then the cipher it uses, and last the provider that implements the
    // cipher.
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(rc4);
    if (legacy)
        OSSL_PROVIDER_unload(legacy);
}

// Operands of `bits` bits: an odd modulus with its top bit set, a base below it and a full
// exponent, as in the key exchange.
struct ModExpOperands {
    // Byte arrays with the least significant byte first, the order in which the GMP and OpenSSL
    // benchmarks import them.
    std::vector<u8> base, exponent, modulus;
    explicit ModExpOperands(u32 bits) {
        u32 bytes = bits / 8;
        base = RandomBytes(bytes, 10);
        exponent = RandomBytes(bytes, 11);
        modulus = RandomBytes(bytes, 12);
        modulus[0] |= 1;
        // For 512 bits the arrays hold 64 bytes and this sets bit 7 of byte 63, so the modulus is
        // at least 2^511. Clearing the same bit in the base keeps it under 2^511, hence below the
        // modulus whatever the random bytes are.
        modulus[bytes - 1] |= 0x80;
        base[bytes - 1] &= 0x7F;
    }
};

void BM_ModExpOurs(benchmark::State& state) {
    ModExpOperands ops(u32(state.range(0)));
    CBigNum b, e, m, r;
    BigNumInitBytes(&b, u32(ops.base.size()), ops.base.data());
    BigNumInitBytes(&e, u32(ops.exponent.size()), ops.exponent.data());
    BigNumInitBytes(&m, u32(ops.modulus.size()), ops.modulus.data());
    for (auto _ : state)
        BigNumModExp(&r, &b, &e, &m);
}

void BM_ModExpGmp(benchmark::State& state) {
    ModExpOperands ops(u32(state.range(0)));
    mpz_t b, e, m, r;
    mpz_inits(b, e, m, r, nullptr);
    // The -1 means least significant word first, with words of one byte, so the native-endian 0
    // that follows has no effect. The last 0 says that no bits of a word are skipped.
    mpz_import(b, ops.base.size(), -1, 1, 0, 0, ops.base.data());
    mpz_import(e, ops.exponent.size(), -1, 1, 0, 0, ops.exponent.data());
    mpz_import(m, ops.modulus.size(), -1, 1, 0, 0, ops.modulus.data());
    for (auto _ : state)
        mpz_powm(r, b, e, m);
    mpz_clears(b, e, m, r, nullptr);
}

void BM_ModExpOpenSsl(benchmark::State& state) {
    ModExpOperands ops(u32(state.range(0)));
    BIGNUM* b = BN_lebin2bn(ops.base.data(), int(ops.base.size()), nullptr);
    BIGNUM* e = BN_lebin2bn(ops.exponent.data(), int(ops.exponent.size()), nullptr);
    BIGNUM* m = BN_lebin2bn(ops.modulus.data(), int(ops.modulus.size()), nullptr);
    BIGNUM* r = BN_new();
    // Scratch space shared by all iterations, so temporaries are not set up afresh for each
    // exponentiation.
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state)
        BN_mod_exp(r, b, e, m, ctx);
    BN_CTX_free(ctx);
    BN_free(b);
    BN_free(e);
    BN_free(m);
    BN_free(r);
}

}  // namespace

BENCHMARK_CAPTURE(BM_HashOurs, sha1, CRYPT_ALG_SHA1)->Name("Sha1/ours")->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_HashOpenSsl, sha1, EVP_sha1())->Name("Sha1/openssl")->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_HashOurs, sha256, CRYPT_ALG_SHA256)->Name("Sha256/ours")->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_HashOpenSsl, sha256, EVP_sha256())->Name("Sha256/openssl")->Arg(1 << 20);
BENCHMARK(BM_Rc4Ours)->Name("Rc4/ours")->Arg(1 << 20);
BENCHMARK(BM_Rc4OpenSsl)->Name("Rc4/openssl")->Arg(1 << 20);
// Here the argument is the operand size in bits; for the hashes and RC4 above it is a byte count.
BENCHMARK(BM_ModExpOurs)->Name("ModExp512/ours")->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExpGmp)->Name("ModExp512/gmp")->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExpOpenSsl)->Name("ModExp512/openssl")->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExpOurs)->Name("ModExp2048/ours")->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModExpGmp)->Name("ModExp2048/gmp")->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModExpOpenSsl)->Name("ModExp2048/openssl")->Arg(2048)->Unit(benchmark::kMillisecond);

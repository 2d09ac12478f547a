// Key exchange and session cipher of the message transport: the Diffie-Hellman parameter
// record, the shared-key computation, the whitened RC4 session streams and the process's
// entropy pool.
#pragma once

#include "Base/Crypt/CryptRc4.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// Parameter record: u32 version (1), u32 generator, 64-byte prime, 64-byte server value Y,
// all little-endian.
constexpr u32 MSG_DH_PARAMS_BYTES = 136;
constexpr u32 MSG_DH_VERSION = 1;
constexpr u32 MSG_DH_VALUE_BYTES = 64;
constexpr u32 MSG_KEY_BYTES = 20;

// Handshake record types.
enum : u8 {
    MSG_HS_PUBLIC = 0,  // client -> server: the client's public value X
    MSG_HS_KEY = 1,     // server -> client: 22 bytes, 20 key bytes
    MSG_HS_ERROR = 2,   // server -> client: u32 error code when at least 6 bytes
};
constexpr u32 MSG_HS_KEY_RECORD_BYTES = 22;

using MsgCipherState = CryptRc4;

// The program's parameter record (from the deployment settings); *bytes = 136.
const u8* MsgDhGetParams(u32* bytes);
// Builds a parameter record from its parts.
void MsgDhBuildParams(u8 out[MSG_DH_PARAMS_BYTES], u32 version, u32 generator, const u8* prime64,
                      const u8* serverPublic64);
// shared = Y^x mod p and pub = g^x mod p, x a 512-bit number drawn from the seed; both as
// little-endian bytes (four per digit). Nothing when the record's length or version is wrong.
void MsgDhCompute(u32 paramBytes, const void* params, u32 seedBytes, const void* seed, TArray<u8>* shared,
                  TArray<u8>* pub);
// The server's side (sandbox): K = X^y mod p from the client's public value.
void MsgDhServerShared(const void* params, const u8* privateY, u32 privateBytes, const u8* clientX, u32 xBytes,
                       TArray<u8>* shared);

// RC4 keyed with the whitened 20-byte block of the key bytes (at most 20).
void MsgCipherInit(MsgCipherState* state, u32 keyBytes, const void* key);
// The whitening step alone (five little-endian words in place).
void MsgCipherWhiten(u8 block[MSG_KEY_BYTES]);
void MsgCipherApply(MsgCipherState* state, u32 bytes, const void* in, void* out);

// Stirs the caller's bytes into the pool and XORs fresh pool output into them.
void EntropyPoolGet(u32 bytes, void* buf);
void EntropyPoolGet32(void* buf);
// Test hook: false leaves out the system's random bytes, so that runs can be reproduced.
void EntropyPoolSetSystemStir(bool enable);
// Test hook: clears the pool.
void EntropyPoolReset();

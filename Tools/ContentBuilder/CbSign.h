// The publisher's signing of downloaded code: program images and code libraries that the
// sandbox serves carry the trailer of Base/Crypt/CryptSign.h, made with the private key in
// CbPublisherKey.txt (whose public half is the deployment's "sign.modulus").
#pragma once

#include <functional>
#include <string>

#include "Base/Rtl/Array.h"

struct CbPublisherKey {
    TArray<u8> modulus;          // little-endian
    TArray<u8> privateExponent;  // little-endian
};

// Hex digits (big-endian, as key files write them) to little-endian bytes; false when empty or
// not hex.
bool CbHexToLe(const std::string& hex, TArray<u8>* out);

// A path in the source tree (THV_SOURCE_DIR, else the tree this was built from).
std::string CbSourcePath(const char* relative);

// Reads a key file of "name = hex" lines ('#' starts a comment) into the arrays that field
// gives for the names it knows (null for others); false, logged, when the file cannot be read
// or a known value is not hex.
bool CbReadKeyFile(const char* path, const std::function<TArray<u8>*(const char* name)>& field);

// The publisher's key file of the source tree.
std::string CbPublisherKeyDefaultPath();
bool CbPublisherKeyLoad(const char* path, CbPublisherKey* key);

// Reads a whole file to be published (a program image, a code library) into *out; false when
// it cannot be read or is empty.
bool CbReadImage(const char* path, TArray<u8>* out);

// Appends the trailer that signs *file as published under fileId, with the given key or (null)
// the default key file's. False, logged, when the key cannot be read.
bool CbSignFile(TArray<u8>* file, u32 fileId, const CbPublisherKey* key = nullptr);

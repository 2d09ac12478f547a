/*
 * Loads a signing key from a text file and uses it to append a signature trailer to a file held in
 * memory. CbReadKeyFile asks a callback where a named value goes and CbHexToLe fills that array.
 * CbSignFile keeps the default key in function statics: once loaded it is reused, while a failed
 * load is tried again on the next call.
 */
#include "Tools/ContentBuilder/CbSign.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "Base/Crypt/CryptSign.h"
#include "Base/Rtl/Log.h"

bool CbHexToLe(const std::string& hex, TArray<u8>* out) {
    out->Clear();
    std::string h = hex.size() % 2 ? "0" + hex : hex;
    // Taking digit pairs from the end yields the lowest byte first: "abc" is padded to "0abc" and
    // gives BC, then 0A.
    for (size_t k = h.size(); k >= 2; k -= 2) {
        unsigned value;
        // The digit test is needed because sscanf's %x also takes leading blanks and signs, so "
        // a" would otherwise pass.
        if (!isxdigit((unsigned char)h[k - 2]) || !isxdigit((unsigned char)h[k - 1]) ||
            sscanf(h.c_str() + k - 2, "%2x", &value) != 1)
            return false;
        out->Add((u8)value);
    }
    return out->Count() != 0;
}

std::string CbSourcePath(const char* relative) {
    const char* dir = getenv("THV_SOURCE_DIR");
    return std::string(dir && dir[0] ? dir : THV_CB_SOURCE_ROOT) + "/" + relative;
}

bool CbReadImage(const char* path, TArray<u8>* out) {
    out->Clear();
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    // Programs run to tens of megabytes: take the whole size at once rather than growing by
    // steps, each of which copies what was read so far.
    struct stat st;
    // The size is only a hint for reserving; if fstat fails, the read loop still works.
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0 && (u64)st.st_size < 0xFFFFFFFFu)
        out->Reserve((u32)st.st_size);
    u8 chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;)
        out->Add(chunk, (u32)n);
    // fread returns 0 both at the end and on an error, so ferror decides, and it must be asked
    // before fclose.
    const bool ok = !ferror(f);
    fclose(f);
    return ok && out->Count();
}

bool CbReadKeyFile(const char* path, const std::function<TArray<u8>*(const char* name)>& field) {
    FILE* file = fopen(path, "r");
    if (!file) {
        LogMsg(1, "Key file %s: cannot open", path);
        return false;
    }
    char line[2048];
    bool ok = true;
    while (fgets(line, sizeof(line), file)) {
        char name[32], value[1600];
        if (line[0] == '#' || sscanf(line, "%31s = %1599s", name, value) != 2)
            continue;
        TArray<u8>* dst = field(name);
        // A bad value does not stop the loop; a repeated name replaces the earlier value, since
        // CbHexToLe clears first.
        if (dst && !CbHexToLe(value, dst))
            ok = false;
    }
    fclose(file);
    if (!ok)
        LogMsg(1, "Key file %s: a value is not hex", path);
    return ok;
}

std::string CbPublisherKeyDefaultPath() {
    return CbSourcePath("Tools/ContentBuilder/CbPublisherKey.txt");
}

bool CbPublisherKeyLoad(const char* path, CbPublisherKey* key) {
    bool ok = CbReadKeyFile(path, [key](const char* name) {
        return !strcmp(name, "sign.n")   ? &key->modulus
               : !strcmp(name, "sign.d") ? &key->privateExponent
                                         : nullptr;
    });
    // A name absent from the file is no error to CbReadKeyFile; it shows here as an empty array.
    if (ok && (key->modulus.Count() != CRYPT_SIGN_KEY_BYTES || !key->privateExponent.Count())) {
        LogMsg(1, "Publisher key %s: malformed", path);
        ok = false;
    }
    return ok;
}

bool CbSignFile(TArray<u8>* file, u32 fileId, const CbPublisherKey* key) {
    static CbPublisherKey s_default;
    static bool s_loaded = false;
    if (!key) {
        if (!s_loaded)
            s_loaded = CbPublisherKeyLoad(CbPublisherKeyDefaultPath().c_str(), &s_default);
        if (!s_loaded)
            return false;
        key = &s_default;
    }
    return CryptSignAppend(file, fileId, key->modulus.Ptr(), key->privateExponent.Ptr(),
                           key->privateExponent.Count());
}

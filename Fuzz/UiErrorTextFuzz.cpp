// Result records of failed requests into the error boxes' texts: any request kind, code,
// sub-code and record size, with and without a redirect address. The text must always come
// back as a whole coded string, and no read may leave the record.
//
// Input: byte 0 picks the request kind (below 16: one of the kinds with texts of their own,
// else the byte itself), byte 1 bit 0 sets a redirect address (bytes 2-9: its host and port),
// bytes 10-11 the record's size (little-endian, cut to the rest of the input); the record
// follows, copied into a buffer of exactly its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 KINDS[] = {13, 14, 16, 18, 22, 29, 30, 35, 37, 55, 59, 60, 203, 0, 31, 1};

bool s_redirect = false;
NetAddress s_redirectAddr{};

bool Redirect(NetAddress* out) {
    *out = s_redirectAddr;
    return s_redirect;
}

void Check(const char16_t* text) {
    if (!text || !TextValidateCoded(text))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader r{data, size};
    const u8 pick = r.Get<u8>();
    const u32 kind = pick < 16 ? KINDS[pick] : pick;
    s_redirect = r.Get<u8>() & 1;
    s_redirectAddr = NetAddress{};
    s_redirectAddr.family = 2;
    s_redirectAddr.addr = r.Get<u32>();
    s_redirectAddr.port = (u16)r.Get<u32>();
    u32 bytes = r.Get<u16>();
    const size_t rest = r.pos < size ? size - r.pos : 0;
    if (bytes > rest)
        bytes = (u32)rest;
    // A buffer of exactly the record's size, so that the sanitizer sees any read past it.
    std::vector<u8> record(data + r.pos, data + r.pos + bytes);

    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    UiModuleProcs procs{};
    procs.missionGetRedirectAddress = Redirect;
    UiSetModuleProcs(&procs);

    u32 code = 0;
    const void* at = bytes ? record.data() : nullptr;
    Check(UiErrorGetResultText(kind, at, bytes, &code));
    Check(UiErrorGetText(code));
    NetAddress address{};
    if (bytes >= sizeof(address))
        memcpy(&address, record.data(), sizeof(address));
    Check(UiErrorAddAddresses(code, &address, UiErrorGetText(code)));
    Check(UiErrorAddAddresses(7, bytes >= sizeof(address) ? &address : nullptr, UiErrorGetText(7)));
    if (bytes >= 8) {
        u32 minutes, reason;
        memcpy(&minutes, record.data(), 4);
        memcpy(&reason, record.data() + 4, 4);
        Check(UiErrorGetBanText(minutes, reason));
        Check(UiErrorGetRegionText((i32)minutes, (reason & 1) ? &address : nullptr, nullptr));
    }

    UiSetModuleProcs(nullptr);
    TextBufferRecycle();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}

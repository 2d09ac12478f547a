// What the client holds about the logged-in account that both the login and the account
// requests read and write: the account data block with its status, the e-mail and its status.
// (Until the login's session state lands: its owner defines the same names.)
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Kx/Net/Cli/GcAccount.h"
#include "Kx/Net/Cli/GcInternal.h"

namespace {

u8 s_authData[GC_AUTH_DATA_MAX];
u32 s_authDataBytes;
i32 s_authDataError = GC_PENDING;
char16_t s_email[GC_EMAIL_UNITS];
u32 s_emailStatus;

}  // namespace

const u8* GcAuthDataGet(u32* bytes) {
    *bytes = s_authDataBytes;
    return s_authData;
}

void GcAuthDataSet(const void* data, u32 bytes) {
    ASSERTMSG(bytes <= sizeof(s_authData), "bytes <= sizeof(trans->m_authData)");
    if (bytes)
        memcpy(s_authData, data, bytes);
    s_authDataBytes = bytes;
}

i32 GcAuthDataStatus() {
    return s_authDataError;
}

void GcAuthDataSetStatus(i32 status) {
    s_authDataError = status;
}

void GcGetAccountEmail(char16_t* buffer, u32 units) {
    ASSERTMSG(buffer, "buffer");
    GcCopyText(buffer, s_email, units);
}

void GcSetAccountEmail(const char16_t* email) {
    GcCopyText(s_email, email, GC_EMAIL_UNITS);
}

u32 GcGetEmailStatus() {
    return s_emailStatus;
}

void GcSetEmailStatus(u32 status) {
    s_emailStatus = status;
}

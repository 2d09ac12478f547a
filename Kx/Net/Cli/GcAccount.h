// Account requests of the server client: create the account, change its e-mail or password,
// ask for a password reset or another validation e-mail, upload the account's data block and
// send an account code. Each request is a transaction; its completion message starts with the
// result (0 success, else the client's or the server's code).
//
// No password is kept: the requests keep the credential digests that stand for it and make the
// proof from the session's challenge when they send.
#pragma once

#include "Base/Rtl/Array.h"
#include "Kx/Net/Cli/GcCli.h"

// Completion messages.
enum : u32 {
    GC_APP_CREATE_ACCOUNT = 13,
    GC_APP_CHANGE_EMAIL = 16,
    GC_APP_RESEND_VALIDATION = 17,
    GC_APP_PASSWORD_RESET = 18,
    GC_APP_CHANGE_PASSWORD = 19,
    GC_APP_UPLOAD_ACCOUNT_DATA = 21,
    GC_APP_ACCOUNT_CODE = 191,
};

// Transaction kinds.
constexpr u32 GC_KIND_CHANGE_EMAIL = 2;
constexpr u32 GC_KIND_RESEND_VALIDATION = 3;
constexpr u32 GC_KIND_PASSWORD_RESET = 4;
constexpr u32 GC_KIND_CHANGE_PASSWORD = 5;
constexpr u32 GC_KIND_UPLOAD_ACCOUNT_DATA = 7;
constexpr u32 GC_KIND_ACCOUNT_CODE = 38;

constexpr u32 GC_AUTH_DATA_PIECE = 512;     // bytes of one upload message
constexpr u32 GC_ACCOUNT_CODE_UNITS = 10;
constexpr u32 GC_TEXT_REPLY_UNITS = 2048;

// ---- Completion records ----

struct GcCreateAccountRecord {  // 13
    u32 result;
    char16_t email[GC_EMAIL_UNITS];  // the e-mail, or the server's text
    u64 unlockA;
    u64 unlockB;
    NetAddress address;
    u32 addressValue;
};
struct GcChangeEmailRecord {  // 16
    u32 result;
    char16_t newEmail[GC_EMAIL_UNITS];
    char16_t oldEmail[GC_EMAIL_UNITS];
};
struct GcPasswordResetRecord {  // 18
    u32 result;
    char16_t email[GC_EMAIL_UNITS];
};
// 17, 19, 21 and 191 carry the result alone (one u32).

// ---- Requests ----

void GcCreateAccount(const char16_t* email, const char16_t* password);
void GcChangeEmail(const char16_t* newEmail, const char16_t* password);
void GcResendValidationEmail();
void GcRequestPasswordReset(const char16_t* email);
void GcChangePassword(const char16_t* oldPassword, const char16_t* newPassword);
// The preferences' upload procedure: true when sent, or when the block equals the one stored
// and acknowledged; false while an upload (or the login) is outstanding.
bool GcUploadAccountData(u32 bytes, const void* data);
// Copies the stored block (up to GC_AUTH_DATA_MAX bytes); never while it is pending.
void GcGetAccountData(TArray<u8>* data);
void GcSendAccountCode(const char16_t* code);
// The player accepted the licence agreement of this version (message 38; no answer).
void GcAcceptEula(u32 version);

/*
 * Holds at most one password in a static buffer behind one mutex, which each function keeps for
 * its whole body. The text comes in from the parsed options and leaves through a single take.
 */
#include "Kx/Main/MainCredential.h"

#include <mutex>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Str.h"
#include "Kx/Main/Main.h"
#include "Kx/Param/Param.h"

namespace {

std::mutex s_lock;
char16_t s_password[MAIN_PASSWORD_CHARS];
bool s_held = false;

}  // namespace

void MainCredentialTakeFromOptions() {
    std::lock_guard<std::mutex> lock(s_lock);
    CryptWipe(s_password);
    const char16_t* option = ParamGetString(PARAM_STRING_PASSWORD);
    s_held = option && *option;
    if (s_held)
        StrCopy(s_password, option, MAIN_PASSWORD_CHARS);
    // Comes after the copy: the credential was wiped on entry, so until then the options hold the
    // only text.
    ParamWipeString(PARAM_STRING_PASSWORD);
}

bool MainCredentialHeld() {
    std::lock_guard<std::mutex> lock(s_lock);
    return s_held;
}

bool MainCredentialTake(char16_t* out, u32 chars) {
    std::lock_guard<std::mutex> lock(s_lock);
    if (chars)
        out[0] = 0;
    // With zero chars nothing is copied or wiped, so the password stays held for a later take.
    if (!s_held || !chars)
        return false;
    StrCopy(out, s_password, chars);
    CryptWipe(s_password);
    s_held = false;
    return true;
}

void MainCredentialWipe() {
    std::lock_guard<std::mutex> lock(s_lock);
    CryptWipe(s_password);
    s_held = false;
}

// The vendor pages' protocol: the service records the character client broadcasts, the table of
// pages by service, the answers to a page's request (done or refused with an error code), the
// error box and texts, and the merchants' prices. Records and answers carry what the servers
// sent: a record too short or of a service without a page is refused, logged.
#include <cmath>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/Vendor/VnInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// One service's page and its caption text. A null proc means the service has a caption but no page
// to open.
struct VnServicePageRow {
    FrameProc proc;
    u32 caption;
};
constexpr u32 TEXT_EMPTY = 100298;
// By service. Services whose pages the game does not build yet have their captions and no page.
const VnServicePageRow s_vnServicePages[VN_SERVICES] = {
    {nullptr, 58765},       {VnBuyProc, 964},       {nullptr, 968},  {nullptr, 972}, {nullptr, 977},
    {nullptr, 980},         {nullptr, 1008},        {nullptr, TEXT_EMPTY},           {nullptr, 1023},
    {nullptr, 1036},        {nullptr, 1038},        {VnSellProc, 1045},              {VnTradeBuyProc, 1049},
    {VnTradeSellProc, 1056}, {nullptr, 36206},       {nullptr, 1071},                 {nullptr, 1077},
};

constexpr u32 TEXT_FAILED = 1084;

}  // namespace

// Checks the pointer and the length before any word is read, and leaves out untouched on failure.
// The result keeps pointing at the caller's words, so they must live as long as VnServiceWord is
// used on it.
bool VnServiceRead(const uintptr_t* words, uintptr_t count, VnServiceDesc* out) {
    if (!words || count < VN_SERVICE_COMMON_WORDS) {
        LogMsg(2, "Vendor: a service record of %u words, fewer than %u; ignored", (u32)count, VN_SERVICE_COMMON_WORDS);
        return false;
    }
    // Tested at full width, before the cast to u32 could turn a large number into a valid service.
    // A service whose table row has a null proc still passes here.
    if (words[0] >= VN_SERVICES || words[0] == VN_SERVICE_NONE) {
        LogMsg(2, "Vendor: a service record of service %llu, which has no page; ignored", (unsigned long long)words[0]);
        return false;
    }
    *out = {(u32)words[0], (u32)words[1], (u32)words[2], words[3] != 0, words, (u32)count};
    return true;
}

// Words past the record's end read as 0, so a page can ask for optional words without checking the
// count.
uintptr_t VnServiceWord(const VnServiceDesc& desc, u32 n) {
    return n < desc.wordCount ? desc.words[n] : 0;
}

bool VnServiceIsBig(u32 service) {
    return service == VN_SERVICE_GUILD_REGISTER || service == VN_SERVICE_GUILD_TABARD;
}

// Null covers both a service out of range and one whose row has no page, so callers need a single
// test.
FrameProc VnServicePage(u32 service) {
    return service < VN_SERVICES ? s_vnServicePages[service].proc : nullptr;
}

u32 VnServiceCaption(u32 service) {
    return service < VN_SERVICES ? s_vnServicePages[service].caption : TEXT_EMPTY;
}

// Lets a page check that it was opened for its own service. Null tells it to stay empty; the log
// shows -1 when no descriptor was given at all.
const VnServiceDesc* VnPageDesc(uintptr_t createParam, u32 service, const char* page) {
    const auto* desc = (const VnServiceDesc*)createParam;
    if (!desc || desc->service != service) {
        LogMsg(2, "Vendor: the %s page was given service %d, not %u; it stays empty", page, desc ? (int)desc->service : -1,
               service);
        return nullptr;
    }
    return desc;
}

// Error 2 depends on the service: 58770 for the account name, 1033 for guild registration, the
// general failure text for others. Codes without a case, such as 4 or 13, get that general text
// too.
u32 VnTransactionErrorText(u32 service, u32 error) {
    switch (error) {
        case 1: return 58771;
        case 2: return service == VN_SERVICE_ACCT_NAME_SET ? 58770 : service == VN_SERVICE_GUILD_REGISTER ? 1033 : TEXT_FAILED;
        case 3: return 1083;
        case 5: return 1085;
        case 6: return 1086;
        case 7: return 1088;
        case 8: return 1089;
        case 9: return 1087;
        case 10: return 1055;
        case 11: return 1064;
        case 12: return 1035;
        case 14: return 1034;
        case 15: return 1091;
        case 17: return 1090;
        case 18: return 1092;
        case 19: return 1093;
        default: return TEXT_FAILED;
    }
}

bool VnAnswerRead(u32 msg, uintptr_t wparam, uintptr_t lparam, u32* service, u32* error) {
    // UI_MSG_INTERACT_VALUE carries the service and an error, so it needs two words. Other answers
    // need the service alone and report error 0.
    const u32 need = msg == UI_MSG_INTERACT_VALUE ? 2 : 1;
    if (!wparam || lparam < need) {
        LogMsg(2, "Vendor: answer 0x%x of %u words, not %u; ignored", msg, (u32)lparam, need);
        return false;
    }
    const auto* w = (const uintptr_t*)wparam;
    *service = (u32)w[0];
    *error = need == 2 ? (u32)w[1] : 0;
    return true;
}

void VnShowError(FrameId page, u32 childId, u32 service, u32 error) {
    // The old box goes first because the new one uses the same child id, so repeated errors
    // replace each other instead of piling up.
    if (const FrameId old = FrameGetChild(page, childId))
        FrameDestroy(old);
    UiDialogCreateError(page, childId, TextEncodeId(VnTransactionErrorText(service, error)), false, false);
}

// A request that could not be sent shows its error at once and does not become pending, so no
// answer is waited for.
void CVnRequest::Sent(FrameId page, bool sent) {
    if (sent)
        m_pending = true;
    else
        VnShowError(page, m_errorChild, m_service, VN_ERROR_NOT_SENT);
}

// Returns true only for the answer this request waits for. Pending is tested first, so an idle
// page neither reads nor logs answers meant for others, and an answer for another service leaves
// the request pending.
bool CVnRequest::OnAnswer(FrameId page, u32 msg, uintptr_t wparam, uintptr_t lparam) {
    u32 service = 0, error = 0;
    if (!m_pending || !VnAnswerRead(msg, wparam, lparam, &service, &error) || service != m_service)
        return false;
    m_pending = false;
    // UI_MSG_SERVER_BYTE means done and plays the sound if a sound proc is set. Other messages are
    // taken as a refusal and show the error box.
    if (msg == UI_MSG_SERVER_BYTE) {
        if (GmProcs().uiSoundPlay)
            GmProcs().uiSoundPlay(m_sound);
    } else {
        VnShowError(page, m_errorChild, m_service, error);
    }
    return true;
}

namespace {

u32 RoundPrice(float price, const char* what, u32 value) {
    // Written as a negated comparison so that NaN, which fails every comparison, is caught along
    // with negative prices. The limit is checked before rounding, so MathRoundU never gets a
    // number past it.
    if (!(price >= 0.0f) || price > (float)VN_PRICE_MAX) {
        LogMsg(2, "Vendor: the %s of an item of value %u is past any price; shown as %u", what, value, VN_PRICE_MAX);
        return VN_PRICE_MAX;
    }
    return MathRoundU(price);
}

}  // namespace

u32 VnBuyUnitPrice(u32 value, float factor) {
    const float doubled = 2.0f * (float)value;
    const float price = doubled * factor;
    return RoundPrice(price, "price", value);
}

// No factor applies here. The value goes through RoundPrice for the same upper limit as buying
// prices.
u32 VnSellUnitValue(u32 value) {
    return RoundPrice((float)value, "value", value);
}

/*
 * Keeps a chosen and an alternate language for text and for audio, and tells the other modules
 * when one changes. A request passes the Allowed rules first, then ApplyText or ApplyAudio stores
 * the choice and hands it on. An alternate hides the chosen language without replacing it, so
 * ending it goes back to s_current. The two arrays are the whole state, with UI_LANGUAGE_NONE as
 * the empty mark, and UiLanguageStart fills them from the preferences before it registers the
 * string files.
 */
#include "Kx/Ui/Shell/UiLanguage.h"

#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Services/Url.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

// LAST_CHOSEN ends the fallback scans and is the highest language the store accepts; HIGHEST is
// the highest that IsValid accepts for text.
constexpr i32 ENGLISH = 0, CHT = 6, CHS = 7, LAST_CHOSEN = 10, HIGHEST = 17;
constexpr u32 SEND_TEXT_LANGUAGE = 93, SEND_AUDIO_LANGUAGE = 94;
// The order the string files are handed to the text module.
constexpr u32 FILE_ORDER[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};
// How the frame system is told: a language change, or an alternate shown (3 for English).
constexpr u32 FRAME_LANGUAGE_SET = 0, FRAME_LANGUAGE_ALTERNATE = 2, FRAME_LANGUAGE_ALTERNATE_EN = 3;

// The chosen language of each use, indexed by UI_LANGUAGE_TEXT or UI_LANGUAGE_AUDIO.
i32 s_current[LANGUAGE_USES] = {UI_LANGUAGE_NONE, UI_LANGUAGE_NONE};
// While an entry is not UI_LANGUAGE_NONE it takes precedence over s_current in
// UiLanguageGetEffective.
i32 s_alternate[LANGUAGE_USES] = {UI_LANGUAGE_NONE, UI_LANGUAGE_NONE};

bool InChina(i32 territory) {
    return territory == 5 || territory == 6;
}

bool IsValid(i32 language, u32 use) {
    // UI_LANGUAGE_NONE is -1, so an unset language is turned away here too.
    if (language < 0 || language > HIGHEST)
        return false;
    // Text takes 0 to 17 except 7; audio takes 0 to 5 and 7. So 6 is valid for text alone and 7
    // for audio alone.
    return use == UI_LANGUAGE_TEXT ? language != CHS : language < 6 || language == CHS;
}

// The tests run in order and the first that applies decides. The reason means something only when
// the result is false: some branches write it before they work out their answer, so an accepted
// language can leave one behind.
bool Allowed(i32 language, u32 use, u32* reason) {
    u32 unused = 0;
    u32& why = reason ? *reason : unused;
    if (!IsValid(language, use)) {
        why = UI_LANGUAGE_REFUSED_INVALID;
        return false;
    }
    const u32 state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_NONE) {
        // At login the installation's territory counts, not the session's. In territory 5 or 6 a
        // text change is refused here, while audio may still be 7 or 0.
        if (!InChina(UiModules().installTerritory()))
            return true;
        why = UI_LANGUAGE_REFUSED_LOGIN;
        return use == UI_LANGUAGE_AUDIO && (language == CHS || language == ENGLISH);
    }
    // A game master skips the store and territory rules below, but not the validity and login
    // tests above.
    if (MissionCliIsGameMaster())
        return true;
    // Passing the store test is not yet acceptance: the language still has to meet the territory
    // rules that follow.
    if (state == UI_STATE_STORE && (language > LAST_CHOSEN || language == CHT)) {
        why = UI_LANGUAGE_REFUSED_STORE;
        return false;
    }
    if (InChina((i32)GcGetLoginTerritory())) {
        why = UI_LANGUAGE_REFUSED_TERRITORY;
        return language == CHS || (use == UI_LANGUAGE_AUDIO && language == ENGLISH);
    }
    why = UI_LANGUAGE_REFUSED_CHS;
    // IsValid has already refused 7 for text, so this last test makes a difference to audio alone.
    return language != CHS;
}

// Checks no permission; that is the caller's part. The arrays change before any module is told, so
// one that asks back during these calls gets the new language. Clearing the alternate makes the
// new choice visible at once.
void ApplyText(i32 language) {
    s_current[UI_LANGUAGE_TEXT] = language;
    s_alternate[UI_LANGUAGE_TEXT] = UI_LANGUAGE_NONE;
    PrefSetValue(PREF_VALUE_LANGUAGE, (u32)language);
    TextSetLanguage((u32)language);
    GcSetLanguage((u32)language);
    UrlSetLanguage(language);
    UiModules().missionSendValue(SEND_TEXT_LANGUAGE, (u32)language);
    FrameSetLanguage((u32)language, FRAME_LANGUAGE_SET);
}

// Audio goes to the server and the preferences; the text module and the frames are not told.
void ApplyAudio(i32 language) {
    s_current[UI_LANGUAGE_AUDIO] = language;
    s_alternate[UI_LANGUAGE_AUDIO] = UI_LANGUAGE_NONE;
    UiModules().missionSendValue(SEND_AUDIO_LANGUAGE, (u32)language);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, (u32)language);
}

// Leaves s_current, the preference and the server as they are, so UiLanguageEndAlternate has just
// the text module and the frames to switch back.
void ShowTextAlternate(i32 language) {
    s_alternate[UI_LANGUAGE_TEXT] = language;
    TextSetLanguage((u32)language);
    FrameSetLanguage((u32)language, language == ENGLISH ? FRAME_LANGUAGE_ALTERNATE_EN : FRAME_LANGUAGE_ALTERNATE);
}

// Falls back to the first accepted language, which is then saved as the preference. With audio 8
// saved, IsValid refuses it, the scan accepts 0, and 0 replaces the 8. If the scan finds nothing,
// the use keeps the value it had.
void StartUse(i32 wanted, u32 use) {
    if (UiLanguageSet(wanted, use, nullptr))
        return;
    for (i32 l = 0; l <= LAST_CHOSEN; ++l)
        if (UiLanguageSet(l, use, nullptr))
            return;
}

}  // namespace

i32 UiLanguageGet(u32 use) {
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return s_current[use];
}

i32 UiLanguageGetEffective(u32 use) {
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return s_alternate[use] != UI_LANGUAGE_NONE ? s_alternate[use] : s_current[use];
}

bool UiLanguageIsChs(i32 language) {
    return language == CHS;
}

bool UiLanguageCheck(i32 language, u32 use, u32* reason) {
    return Allowed(language, use, reason);
}

// Also returns true when the language is already the chosen one; UiLanguageApply then does
// nothing.
bool UiLanguageSet(i32 language, u32 use, u32* reason) {
    if (!UiLanguageCheck(language, use, reason))
        return false;
    UiLanguageApply(language, use);
    return true;
}

// Applies without asking Allowed. A language equal to the chosen one returns early, so an
// alternate being shown stays and no module is told.
void UiLanguageApply(i32 language, u32 use) {
    ASSERTMSG(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    if (language == s_current[use])
        return;
    if (use == UI_LANGUAGE_AUDIO)
        ApplyAudio(language);
    else
        ApplyText(language);
}

// Prefers the system's language, then the first allowed of 0 to 10. When none is allowed it
// returns the system's language anyway, so a caller that needs an allowed one must check again, as
// the alternate functions do.
i32 UiLanguageGetDefault() {
    const i32 system = (i32)OsGetDefaultLanguage();
    if (Allowed(system, UI_LANGUAGE_TEXT, nullptr))
        return system;
    for (i32 l = 0; l <= LAST_CHOSEN; ++l)
        if (Allowed(l, UI_LANGUAGE_TEXT, nullptr))
            return l;
    return system;
}

void UiLanguageReset() {
    const i32 text = UiLanguageGetDefault();
    if (text != s_current[UI_LANGUAGE_TEXT])
        ApplyText(text);
    const i32 system = (i32)OsGetDefaultLanguage();
    i32 audio = ENGLISH;
    // Must follow ApplyText, since audio copies the text language just set where audio has it.
    // With system and text both 10, neither is valid for audio and it becomes 0.
    if (IsValid(s_current[UI_LANGUAGE_TEXT], UI_LANGUAGE_AUDIO))
        audio = s_current[UI_LANGUAGE_TEXT];
    else if (IsValid(system, UI_LANGUAGE_AUDIO))
        audio = system;
    if (audio != s_current[UI_LANGUAGE_AUDIO])
        ApplyAudio(audio);
}

void UiLanguageSetAlternate(i32 primary, i32 alternate, u32 use) {
    const i32 effective = UiLanguageGetEffective(use);
    // Makes repeated calls toggle. With 0 in effect, primary 2 and alternate 0, the first call
    // shows 2 and the second shows 0 again.
    const i32 target = primary != effective ? primary : alternate;
    if (target == effective || !Allowed(target, use, nullptr))
        return;
    if (use == UI_LANGUAGE_TEXT)
        ShowTextAlternate(target);
    else
        s_alternate[use] = target;
}

void UiLanguageResetAlternate() {
    const i32 d = UiLanguageGetDefault();
    // Passing the default twice switches off the toggle: if it is already in effect, the target
    // equals it and nothing happens.
    UiLanguageSetAlternate(d, d, UI_LANGUAGE_TEXT);
}

void UiLanguageBeginAlternate() {
    const i32 effective = UiLanguageGetEffective(UI_LANGUAGE_TEXT);
    const i32 d = UiLanguageGetDefault();
    if (effective == ENGLISH && d == ENGLISH)
        return;
    // Swaps between 0 and the default. With default 2, a player on 2 is shown 0, and one on 0 is
    // shown 2.
    const i32 alternate = effective != ENGLISH ? ENGLISH : d;
    if (Allowed(alternate, UI_LANGUAGE_TEXT, nullptr))
        ShowTextAlternate(alternate);
}

void UiLanguageEndAlternate() {
    const i32 text = s_current[UI_LANGUAGE_TEXT];
    // The chosen language is checked again; if it is unset or no longer allowed, the alternate
    // stays.
    if (s_alternate[UI_LANGUAGE_TEXT] != UI_LANGUAGE_NONE && Allowed(text, UI_LANGUAGE_TEXT, nullptr)) {
        s_alternate[UI_LANGUAGE_TEXT] = UI_LANGUAGE_NONE;
        TextSetLanguage((u32)text);
        FrameSetLanguage((u32)text, FRAME_LANGUAGE_ALTERNATE);
    }
    // An audio alternate was never announced to a module, so clearing the entry is enough.
    if (s_alternate[UI_LANGUAGE_AUDIO] != UI_LANGUAGE_NONE &&
        Allowed(s_current[UI_LANGUAGE_AUDIO], UI_LANGUAGE_AUDIO, nullptr))
        s_alternate[UI_LANGUAGE_AUDIO] = UI_LANGUAGE_NONE;
}

void UiLanguageStart() {
    StartUse((i32)PrefGetValue(PREF_VALUE_LANGUAGE), UI_LANGUAGE_TEXT);
    // Read after the text start, which may have replaced a refused text preference; matching audio
    // then follows the replacement.
    const u32 audio = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT) ? PrefGetValue(PREF_VALUE_LANGUAGE)
                                                                       : PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    StartUse((i32)audio, UI_LANGUAGE_AUDIO);
    UiLanguageRegisterFiles();
}

// Registers each listed language whether or not it may be chosen: 7 is in the list although
// Allowed refuses it as text.
void UiLanguageRegisterFiles() {
    for (u32 language : FILE_ORDER) {
        // Once per text context: a start after a stop finds them given.
        if (TextGetLanguageFileCount(language))
            continue;
        u32 count = 0;
        const char16_t* const* names = ConstTextGetFileIds(language, &count);
        TextSetLanguageFiles(language, count, names);
    }
}

void UiLanguageFetchFile(u32 fileId) {
    // The parameter itself serves as the list of one, so the pointer is good just for the duration
    // of this call.
    UiModules().downloadRequestFiles(1, &fileId, 0);
}

void UiLanguageShutdown() {
    // With both entries empty, the next start does not take its first language for an unchanged
    // one and skip the announcements.
    for (u32 use = 0; use < LANGUAGE_USES; ++use)
        s_current[use] = s_alternate[use] = UI_LANGUAGE_NONE;
}

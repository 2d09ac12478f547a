// Compiled-in texts of the installation, start-up, crash and alert windows.
#include "Kx/Const/ConstTxtEmb.h"
#include "Kx/Const/ConstTxtEmbInt.h"

#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Assert.h"

namespace {

// English texts by id; the other languages are in ConstTxtEmbWords.cpp.
const char* const s_english[TEXTEMBS] = {
    /* 0 */ "Thornvale is currently installed at this location:",
    /* 1 */ "What would you like to do?",
    /* 2 */ "> Play Thornvale",
    /* 3 */ "> Run Thornvale from its current location",
    /* 4 */ "> Reinstall Thornvale to its current location",
    /* 5 */ "> Uninstall Thornvale",
    /* 6 */ "Please choose where to install Thornvale:",
    /* 7 */ "Repairing game data, please wait...",
    /* 8 */ "Unable To Connect\n\nThornvale is unable to connect to the Halverd network. Please verify that your "
             "Internet connection is working, or try again in a few minutes.",
    /* 9 */ "Unable To Install\n\nThe installer could not write Thornvale to the specified directory. Please check "
             "that you have administrative access, that you have permission to install programs in the specified "
             "directory, and that there is sufficient space available on the drive.",
    /* 10 */ "Unable to open the game data file \"%S\". Please make sure the disk is not full and that no other "
             "program is using the file.",
    /* 11 */ "Another copy of Thornvale is already running.",
    /* 12 */ "Change...",
    /* 13 */ "OK",
    /* 14 */ "Connecting to Halverd",
    /* 15 */ "Connecting to Halverd...",
    /* 16 */ "Downloading...",
    /* 17 */ "Downloading %u.%uMB (%uKB/sec)",
    /* 18 */ "Downloading %uKB (%uKB/sec)",
    /* 19 */ "Decompressing",
    /* 20 */ "Loading",
    /* 21 */ "Download failed!",
    /* 22 */ "%u file remaining",
    /* 23 */ "%u files remaining",
    /* 24 */ "Updating game data from the disc...",
    /* 25 */ "Please insert Thornvale disc %u and press OK.",
    /* 26 */ "Installing from disc can take a while. You may play as soon as it is finished; anything not "
             "copied will be downloaded as you need it.",
    /* 27 */ "Thornvale",
    /* 28 */ "&Location",
    /* 29 */ "&Folders",
    /* 30 */ "Select installation folder",
    /* 31 */ "Invalid folder name",
    /* 32 */ "Error: unable to create folder.",
    /* 33 */ "OK",
    /* 34 */ "Cancel",
    /* 35 */ "C:\\Program Files",
    /* 36 */ "Thornvale Web Site",
    /* 37 */ "Thornvale Support Web Site",
    /* 38 */ "https://www.thornvale.com/",
    /* 39 */ "https://support.thornvale.com/",
    /* 40 */ "The location you've chosen to install Thornvale is on a disk that doesn't have enough free space.\n"
             "    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or free additional "
             "disk space to proceed with installation.",
    /* 41 */ "Uninstall Successful",
    /* 42 */ "&Send report to Halverd",
    /* 43 */ "Don't send",
    /* 44 */ "A serious error has occurred that prevents the program from continuing to run; however, your help "
             "can help prevent this error from occurring in the future by reporting the error to Halverd. Please "
             "press the send button to report this error.",
    /* 45 */ "Your assistance in tracking this error is greatly appreciated, and your email address will not be "
             "used for any purpose other than in relation to this error report.",
    /* 46 */ "&Please enter any notes you think might be helpful to solving this problem.",
    /* 47 */ "&Include email reply address",
    /* 48 */ "Your error log has been sent to Halverd. Your help is appreciated!",
    /* 49 */ "An error prevented your email from being sent to Halverd!",
    /* 50 */ "Cancel send:%u",
    /* 51 */ "Sho&w details >>",
    /* 52 */ "Thornvale",
    /* 53 */ "Yes",
    /* 54 */ "No",
    /* 55 */ "OK",
    /* 56 */ "Do you want to continue?",
    /* 57 */ "Your video card is not supported by Thornvale. The game may not display correctly or may stop "
             "responding.",
    /* 58 */ "Thornvale was unable to start the video driver. Please install the latest driver for your video "
             "card; the page below explains how.",
    /* 59 */ "Thornvale was unable to start 3-D output. Please check that your video card supports 3-D "
             "acceleration and that its driver is installed.",
    /* 60 */ "Thornvale was unable to restore your video settings. The game will now close; please start it "
             "again.",
    /* 61 */ "Checking for updates...",
    /* 62 */ "Thornvale is up to date.",
    /* 63 */ "Installing Thornvale...",
    /* 64 */ "Thornvale has been installed.",
    /* 65 */ "Play",
    /* 66 */ "Exit",
    /* 67 */ "Retry",
    /* 68 */ "Thornvale needs administrator rights to install to this location.",
    /* 69 */ "The game data file is damaged and will be repaired.",
    /* 70 */ "Please close other copies of Thornvale and try again.",
    /* 71 */ "Thornvale Support",
};

}  // namespace

// The result is either the language itself or 0 for English, so a language is used only when the
// code page can hold its letters. Class 2 with language 1 gives 1, while class 2 with language 3
// gives 0.
u32 ConstTxtEmbVariant(u32 codePageClass, u32 language) {
    switch (codePageClass) {
        // This is the one class shared by several languages, so it passes a range, 2 to 5, through
        // unchanged.
        case 1: return language >= 2 && language <= 5 ? language : 0;
        // From here to class 7 each class admits a single language; any other language falls back
        // to English even though it may have a variant of its own.
        case 2: return language == 1 ? 1 : 0;
        case 3: return language == 6 ? 6 : 0;
        case 4: return language == 7 ? 7 : 0;
        case 5: return language == 8 ? 8 : 0;
        case 6: return language == 9 ? 9 : 0;
        case 7: return language == 10 ? 10 : 0;
        // Class 0 ends here as well, which is why ConstTxtEmbGet sends it to
        // ConstTxtEmbVariantUtf8 instead: going through this switch would turn every language into
        // English.
        default: return 0;
    }
}

// Here the limit is the font and not the code page, so the answers differ from ConstTxtEmbVariant:
// language 6 gives 6 there under class 3, but 0 here.
u32 ConstTxtEmbVariantUtf8(u32 language) {
    // The plain windows' font covers Latin and Cyrillic letters, not Hangul, Kana or Han.
    switch (language) {
        // A language added to the variants table must also be listed here, or it is shown in
        // English under a UTF-8 code page.
        case 2: case 3: case 4: case 5: case 9: case 10: return language;
        // Languages 1, 6, 7 and 8 have variants but end here, together with 0 and any index out of
        // range.
        default: return 0;
    }
}

// The string is static and returned as stored, with its placeholders unfilled: text 25 still holds
// the %u for the disc number, which the caller has to format in.
const char* ConstTxtEmbGetVariant(u32 textEmb, u32 variant) {
    ASSERTMSG(textEmb < TEXTEMBS, "textEmb < TEXTEMBS");
    // Entry 0 of the variants table is null, so variant 0 must not be looked up there. A variant
    // of 11 or more would lie past the table's end; both cases take the English text.
    if (variant && variant < TEXTEMB_LANGUAGES)
        return g_txtEmbVariants[variant][textEmb];
    return s_english[textEmb];
}

// Both system settings are asked for on each call and nothing is cached, so the choice follows
// whatever the two functions report at that time.
const char* ConstTxtEmbGet(u32 textEmb) {
    ASSERTMSG(textEmb < TEXTEMBS, "textEmb < TEXTEMBS");
    // The narrow code page is UTF-8 (class 0), which holds every variant.
    const u32 codePageClass = OsGetLanguageFromCodePage();
    const u32 language = OsGetDefaultLanguage();
    // Language 7 shows the three outcomes: class 4 gives variant 7, class 1 gives English because
    // the code page lacks the language, and class 0 gives English because of the font. Language 4
    // keeps its own text under both class 0 and class 1.
    const u32 variant = codePageClass ? ConstTxtEmbVariant(codePageClass, language) : ConstTxtEmbVariantUtf8(language);
    return ConstTxtEmbGetVariant(textEmb, variant);
}

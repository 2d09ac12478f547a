#include "Tools/ContentBuilder/CbStartFiles.h"

#include "Tools/ContentBuilder/CbSound.h"

namespace {

constexpr u32 UI_FORM_FILE = 96337;

// The forms in their design size of 1,024 by 768 units. Each row is x, y, width, height and the
// edges it keeps (L, R, T, B; none: centred); "Game" follows the whole screen, the title-bar
// buttons the top right corner, the rating notice sits top right and the options window in the
// middle.
constexpr char16_t UI_FORMS[] =
    u"[SCREEN]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"Game = 0, 0, 1024, 768, LRTB\r\n"
    u"\r\n"
    u"[UiRoot]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"BtnMin = 954, 2, 22, 20, RT\r\n"
    u"BtnRestore = 978, 2, 22, 20, RT\r\n"
    u"BtnExit = 1002, 2, 20, 20, RT\r\n"
    u"RatingKorea = 758, 24, 256, 128, RT\r\n"
    u"\r\n"
    u"[UiOptions]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"Options = 262, 159, 500, 450\r\n";

std::string Utf16Le(const char16_t* text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t* p = text; *p; ++p) {
        bytes += (char)(*p & 0xFF);
        bytes += (char)(*p >> 8);
    }
    return bytes;
}

}  // namespace

std::string CbUiFormFile() {
    return Utf16Le(UI_FORMS);
}

std::map<u32, std::string> CbStartFiles() {
    return {
        {UI_FORM_FILE, CbUiFormFile()},
        {CB_SOUND_CATEGORY_FILE, CbSoundCategoryFile()},
        {CB_SOUND_ENVIRONMENT_FILE, CbSoundEnvironmentFile()},
    };
}

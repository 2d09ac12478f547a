// The web link's addresses of guild names from other players: any UTF-16 units (lone surrogates,
// spaces, characters beyond ASCII, names far past the limit) become an encyclopedia address of
// at most 256 characters whose escapes are whole, or none; the tooltip's text of it never reads
// past it. Nothing may assert.
//
// Input: pairs of bytes, each a UTF-16 unit of the name (a 0 unit ends it).
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Kx/Ui/Controls/UiCtlWebLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string name;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = (char16_t)(data[i] | data[i + 1] << 8);
        if (!unit)
            break;
        name += unit;
    }
    if (name.empty())
        return 0;
    const std::string address = UiCtlWebLinkAddress({UI_CTL_WEB_LINK_GUILD, 0, name, 0});
    if (address.size() > UI_CTL_WEB_LINK_ADDRESS_CHARS)
        std::abort();
    const size_t page = address.find("/wiki/Guild:");
    if (!address.empty() && page == std::string::npos)
        std::abort();
    for (size_t i = address.empty() ? 0 : page; i < address.size(); ++i) {
        const unsigned char c = (unsigned char)address[i];
        if (c == ' ' || c >= 0x80)
            std::abort();
        if (c == '%' && (i + 2 >= address.size() || !std::isxdigit((unsigned char)address[i + 1]) ||
                         !std::isxdigit((unsigned char)address[i + 2])))
            std::abort();
    }
    (void)UiCtlWebLinkTipText(address);
    return 0;
}

// The chat log's rewriting of decoded lines: random comm types, sender names and messages in the
// line format the decoder hands over (names and messages quoted where they hold "<"), and random
// decoded texts as they stand, through the paragraph and template-link rewriting into the real
// markup parser. Nothing may assert or read out of bounds; every link the parser finds is the
// sender's or one of the rewriting's records; the sender's name shows exactly as sent (after the
// filter); the message never opens a link of its own.
//
// Input: a comm-type byte, then the name up to a 0 byte, the message up to the next, and the rest
// as a decoded text; bytes of 0x80 and above stand for characters beyond ASCII, a few of them for
// the markup characters.
#include <cstdlib>
#include <string>
#include <vector>

#include "Kx/Ui/Social/GmChatLine.h"
#include "Tests/Support/MarkupRuns.h"

namespace {

char16_t Unit(unsigned char b) {
    static constexpr char16_t MARKUP[] = u"<>=[];p/";
    if (b >= 0xF8)
        return MARKUP[b - 0xF8];
    return b < 0x80 ? (char16_t)(b ? b : u' ') : (char16_t)(0x00C0 + (b & 0x3F) * 7);
}

std::u16string Take(const uint8_t** data, const uint8_t* end) {
    std::u16string s;
    while (*data < end && **data)
        s += Unit(*(*data)++);
    if (*data < end)
        ++*data;
    return s;
}

// Codes starting with 'S' are skill templates, 'E' equipment; the rest none.
u32 FuzzTemplateType(const char16_t* code) {
    return code[0] == u'S' ? 0 : code[0] == u'E' ? 1 : 2;
}

// Censors every 'x'; suppresses a text holding "zz".
void FuzzFilter(std::u16string* text) {
    if (text->find(u"zz") != std::u16string::npos) {
        text->clear();
        return;
    }
    for (char16_t& c : *text)
        if (c == u'x')
            c = u'-';
}

std::u16string Quoted(const std::u16string& s) {
    if (s.find(u'<') == std::u16string::npos)
        return s;
    const std::string n = std::to_string(s.size());
    return u"<quote=" + std::u16string(n.begin(), n.end()) + u">" + s;
}

// A line in the decoder's format (name given) holds no markup but ours; a raw decoded text is
// the content's own and may hold any link, so only the rewriting's consistency is checked.
void Check(const std::u16string& decoded, u32 commType, bool formatted, const std::u16string* name) {
    GmChatRewriteParams params{};
    params.commType = commType;
    params.messageColor = 0xFFE0E0E0;
    params.disclaimers[0] = u"<b>skills";
    params.disclaimers[1] = u"gear";
    params.templateType = FuzzTemplateType;
    params.filter = FuzzFilter;
    std::u16string out;
    std::vector<GmChatLink> links;
    const bool shown = GmChatLineRewrite(decoded.c_str(), params, &out, &links);
    if (!shown && (!out.empty() || !links.empty()))
        abort();
    const std::vector<TestSupport::MarkupRun> runs = TestSupport::MarkupRunsOf(out.c_str());
    if (!formatted)
        return;
    const u32 none = CtlTextMlDefaultStyle().linkId;
    std::u16string sender;
    for (const TestSupport::MarkupRun& run : runs) {
        if (run.linkId == none)
            continue;
        if (run.linkId == GM_CHAT_LINK_NAME) {
            sender += run.text;
            continue;
        }
        bool known = false;
        for (const GmChatLink& link : links)
            known |= link.id == run.linkId && link.type < GM_CHAT_TEMPLATE_LINK_TYPES;
        if (!known)
            abort();
    }
    if (name && shown) {
        std::u16string expected = *name;
        FuzzFilter(&expected);
        if (!expected.empty() && expected.find(u"zz") == std::u16string::npos && sender.find(expected) != 0)
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t* end = data + size;
    const u32 commType = *data++ % 16;
    const std::u16string name = Take(&data, end);
    const std::u16string message = Take(&data, end);
    std::u16string raw;
    while (data < end)
        raw += Unit(*data++);
    // The whole-line filter may censor parts of the name in context; only names it leaves alone
    // are compared.
    const std::u16string formatted = u"<a=1>" + Quoted(name) + u"</a>: <quote>" + Quoted(message);
    std::u16string visible = name + u": " + message;
    FuzzFilter(&visible);
    Check(formatted, commType, true, visible.compare(0, name.size(), name) == 0 ? &name : nullptr);
    Check(raw, commType, false, nullptr);
    return 0;
}

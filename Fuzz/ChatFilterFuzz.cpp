// The chat filter's lists from random profile text, and random lines through them: the result
// must equal a plain reference of the rules (every occurrence looked at, ASCII case ignored,
// whole words between the delimiters, a suppress hit empties the line and skips the censor
// list), the indexed lists must give the same, and no entry may hold an empty word.
//
// Input: the profile's text (bytes as characters, section "ChatFilter" expected) up to a 0 byte,
// then lines separated by 0 bytes; bytes of 0x80 and above stand for characters beyond ASCII.
#include <cstdlib>
#include <string>

#include "Kx/Chat/ChatFilter.h"
#include "Kx/Chat/ChatFilterIndex.h"

namespace {

char16_t Unit(unsigned char b) {
    return b < 0x80 ? (char16_t)b : (char16_t)(0x00C0 + (b & 0x3F) * 7);
}

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool Delimiter(char16_t c) {
    return std::u16string_view(u" \",-.:;<>").find(c) != std::u16string_view::npos || c == 0;
}

// The rules, stated plainly over a copy of the line.
bool Reference(std::u16string* line, const ChatFilterList& list, bool censor) {
    for (const ChatFilterEntry& e : list) {
        const size_t n = e.word.size();
        size_t i = 0;
        while (i + n <= line->size()) {
            bool same = true;
            for (size_t k = 0; k < n && same; ++k)
                same = Lower((*line)[i + k]) == Lower(e.word[k]);
            const char16_t before = i ? (*line)[i - 1] : 0;
            const char16_t after = i + n < line->size() ? (*line)[i + n] : 0;
            if (same && (e.kind != CHAT_FILTER_WHOLE_WORD || (Delimiter(before) && Delimiter(after)))) {
                if (!censor) {
                    line->clear();
                    return true;
                }
                for (size_t k = 0; k < n; ++k)
                    (*line)[i + k] = u'-';
                i += n;
            } else {
                ++i;
            }
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    std::string profile = "\xFF\xFE";
    for (; at < size && data[at]; ++at) {
        const char16_t c = Unit(data[at]);
        profile += (char)(c & 0xFF);
        profile += (char)(c >> 8);
    }
    ChatFilterList censor, suppress;
    ChatFilterLoadMemory(profile.data(), (unsigned)profile.size(), &censor, &suppress);
    for (const ChatFilterList* list : {&censor, &suppress}) {
        for (const ChatFilterEntry& e : *list) {
            if (e.word.empty() || (e.kind != CHAT_FILTER_WHOLE_WORD && e.kind != CHAT_FILTER_ANYWHERE))
                abort();
        }
    }
    ChatFilterIndex censorIndex, suppressIndex;
    ChatFilterIndexBuild(&censorIndex, censor);
    ChatFilterIndexBuild(&suppressIndex, suppress);
    while (at < size) {
        ++at;  // the separator
        std::u16string line;
        for (; at < size && data[at]; ++at)
            line += Unit(data[at]);
        std::u16string ours = line, indexed = line, expected = line;
        const bool suppressed = ChatFilterMatch(ours.data(), suppress, false);
        if (!suppressed)
            ChatFilterMatch(ours.data(), censor, true);
        if (ChatFilterIndexMatch(indexed.data(), suppressIndex, false) != suppressed)
            abort();
        if (!suppressed)
            ChatFilterIndexMatch(indexed.data(), censorIndex, true);
        if (std::u16string(indexed.c_str()) != std::u16string(ours.c_str()))
            abort();
        if (!Reference(&expected, suppress, false))
            Reference(&expected, censor, true);
        if (suppressed != expected.empty() && !line.empty())
            abort();
        if (std::u16string(ours.c_str()) != expected)
            abort();
    }
    return 0;
}

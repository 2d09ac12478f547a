/*
 * Turns script text into bytes: one leading byte that says whether statements carry a group, then
 * the statements back to back, little-endian and without padding. Each line is split into tokens
 * and taken as the groups switch, as raw bytes, or as a statement checked against its kind's
 * layout. All lines append to one byte vector, whose first byte also tells later statements
 * whether to expect a group. The first fault ends the run, and the caller's output is replaced
 * only on success.
 */
#include "Tools/ContentBuilder/CbCineScript.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Base/Rtl/Str.h"
#include "Tools/ContentBuilder/CbScriptText.h"

namespace {

// The arguments of each kind after the header: 1, 2 and 4 bytes, t a text ending with 0. The
// kinds not listed are outside the format.
struct KindLayout {
    u8 kind;
    const char* args;
};
constexpr KindLayout LAYOUTS[] = {
    {1, "4"},    {8, "1444"}, {9, "144"},   {10, "2"},   {11, "2"},   {12, "21"},  {13, "112"},
    {14, "41"},  {15, "441"}, {16, "41"},   {17, "441"}, {18, "41"},  {19, "441"}, {20, "222"},
    {21, "14"},  {22, "114"}, {23, "2211"}, {24, "1"},   {25, "11"},  {26, "1"},   {27, "4"},
    {28, ""},    {29, "11"},  {30, "11"},   {31, "111"}, {32, "1"},   {33, "1"},   {34, "t1"},
    {37, "412"}, {40, "4t"},  {41, "4tt"},  {44, "41"},  {50, "44"},  {51, "44"},  {52, "444"},
    {53, "444"}, {54, "4"},   {55, "44"},   {56, "44"},  {57, "441"}, {58, "44"},  {76, "tt2"},
    {82, "2"},   {83, "1"},   {84, "11"},   {85, "2"},   {86, "111"}, {89, "1"},   {90, "1"},
};

// Null means an unlisted kind; the empty layout of kind 28 is valid and means no arguments.
const char* Layout(u32 kind) {
    for (const KindLayout& l : LAYOUTS) {
        if (l.kind == kind)
            return l.args;
    }
    return nullptr;
}

using Token = CbToken;

// Takes the signed and the unsigned range of the field together: one byte accepts -128 to 255, and
// -1 ends up as 0xFF once Put keeps the low byte.
bool Number(const Token& t, u32 bytes, u32* value) {
    if (t.kind != Token::WORD)
        return false;
    // strtoll reports overflow through errno but does not reset it on success, so an older error
    // would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = strtoll(t.text.c_str(), &end, 0);
    const long long top = bytes >= 4 ? 0xFFFFFFFFll : (1ll << (8 * bytes)) - 1;
    if (t.text.empty() || *end || errno || v > top || v < -(top / 2) - 1)
        return false;
    *value = (u32)v;
    return true;
}

void Put(std::vector<u8>* out, u32 v, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i)
        out->push_back((u8)(v >> (8 * i)));
}

// Needs at least one token. Without groups, "8 2 500 1 10 20 30" follows layout "1444" and becomes
// 08 02 F4 01 00 00 01, then 10, 20 and 30 in four bytes each, 19 bytes in all.
bool Statement(const std::vector<Token>& tokens, bool groups, std::vector<u8>* out, std::string* fault) {
    u32 kind = 0, group = 0, track = 0, ms = 0;
    size_t at = 0;
    if (!Number(tokens[at++], 1, &kind))
        return *fault = "a statement starts with its kind (0 to 255)", false;
    const char* layout = Layout(kind);
    if (!layout)
        return *fault = "kind " + std::to_string(kind) + " has no layout (use raw)", false;
    if (groups) {
        if (at >= tokens.size() || tokens[at].kind != Token::WORD || tokens[at].text.size() < 2 ||
            tokens[at].text[0] != 'g' || !Number({Token::WORD, tokens[at].text.substr(1)}, 1, &group))
            return *fault = "with groups, the kind is followed by g<group>", false;
        ++at;
    }
    if (at + 2 > tokens.size() || !Number(tokens[at], 1, &track) || !Number(tokens[at + 1], 4, &ms))
        return *fault = "the track (0 to 255) and the time in ms follow", false;
    at += 2;
    // This exact count is what lets the argument loop index the tokens without a bounds check.
    if (tokens.size() - at != strlen(layout))
        return *fault =
                   "kind " + std::to_string(kind) + " takes " + std::to_string(strlen(layout)) + " arguments",
               false;
    // Collected apart from the output, so a statement that fails at a later argument appends
    // nothing.
    std::vector<u8> bytes;
    Put(&bytes, kind, 1);
    if (groups)
        Put(&bytes, group, 1);
    Put(&bytes, track, 1);
    Put(&bytes, ms, 4);
    for (const char* f = layout; *f; ++f, ++at) {
        if (*f == 't') {
            if (tokens[at].kind != Token::TEXT)
                return *fault = "argument " + std::to_string(f - layout + 1) + " is a text", false;
            // UTF-8 never yields more UTF-16 units than it has bytes, so the byte count plus one
            // for the terminator is room enough.
            std::u16string units(tokens[at].text.size() + 1, u'\0');
            units.resize(StrFromUtf8(units.data(), tokens[at].text.c_str(), (u32)units.size()));
            for (char16_t c : units)
                Put(&bytes, c, 2);
            Put(&bytes, 0, 2);
            continue;
        }
        u32 v = 0;
        if (!Number(tokens[at], (u32)(*f - '0'), &v))
            return *fault = "argument " + std::to_string(f - layout + 1) + " is a number of " + *f + " bytes",
                   false;
        Put(&bytes, v, (u32)(*f - '0'));
    }
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}

}  // namespace

bool CbCineScriptCompile(const std::string& text, std::vector<u8>* out, std::string* error) {
    std::vector<u8> bytes = {0};
    std::istringstream in(text);
    std::string line;
    bool started = false;
    for (u32 number = 1; std::getline(in, line); ++number) {
        std::vector<Token> tokens;
        std::string fault;
        bool ok = CbTokenizeLine(line, false, &tokens, &fault);
        if (ok && !tokens.empty()) {
            if (tokens[0].kind == Token::WORD && tokens[0].text == "groups") {
                // Refused after any line that held tokens, a raw line or another groups included,
                // since bytes already written could not gain a group afterwards.
                ok = !started && tokens.size() == 1;
                fault = "groups stands alone before the first statement";
                bytes[0] = 1;
            } else if (tokens[0].kind == Token::WORD && tokens[0].text == "raw") {
                // Raw bytes bypass the layouts and get no header, so with groups on they must
                // include the group byte themselves.
                for (size_t i = 1; ok && i < tokens.size(); ++i) {
                    u32 v = 0;
                    ok = Number(tokens[i], 1, &v);
                    fault = "raw takes bytes";
                    bytes.push_back((u8)v);
                }
            } else {
                ok = Statement(tokens, bytes[0] != 0, &bytes, &fault);
            }
            started = true;
        }
        if (!ok) {
            *error = "line " + std::to_string(number) + ": " + fault;
            return false;
        }
    }
    *out = std::move(bytes);
    return true;
}

bool CbCineScriptLoad(const char* path, std::vector<u8>* out, std::string* error) {
    std::string text;
    return CbReadTextFile(path, &text, error) && CbCineScriptCompile(text, out, error);
}

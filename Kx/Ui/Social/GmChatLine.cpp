#include "Kx/Ui/Social/GmChatLine.h"

#include <cstdio>

namespace {

constexpr char16_t MESSAGE_MARK[] = u"<quote>";
constexpr u32 MESSAGE_MARK_CHARS = 7;
constexpr char16_t QUOTE_TAG[] = u"<quote=";
constexpr u32 QUOTE_TAG_CHARS = 7;
constexpr char16_t PARAGRAPH_TAG[] = u"<p>";
constexpr u32 COMM_TYPE_PARAGRAPHS = 11;         // agent speech and its paragraphs
constexpr u32 COMM_TYPE_NO_LINKS[] = {3, 12};    // lines that show template codes as typed

// A piece of the rebuilt line: our own markup, or text shown as written.
struct Piece {
    bool markup;
    std::u16string text;
};
using Pieces = std::vector<Piece>;

void AddLiteral(Pieces* pieces, const char16_t* text, u32 length) {
    if (!length)
        return;
    if (!pieces->empty() && !pieces->back().markup)
        pieces->back().text.append(text, length);
    else
        pieces->push_back({false, std::u16string(text, length)});
}

void AddMarkup(Pieces* pieces, std::u16string text) {
    pieces->push_back({true, std::move(text)});
}

bool StartsWith(const char16_t* text, u32 length, const char16_t* prefix, u32 prefixLength) {
    if (length < prefixLength)
        return false;
    for (u32 i = 0; i < prefixLength; ++i)
        if (text[i] != prefix[i])
            return false;
    return true;
}

// A token of a decoded text: a quoted literal ("<quote=N>" and the characters it covers), a tag
// ("<" to ">"), or a run of plain characters up to the next "<".
struct Token {
    enum Kind { LITERAL, TAG, TEXT } kind;
    const char16_t* text;
    u32 length;  // characters of the token's content (a quoted literal's characters)
    u32 taken;   // characters of the input it covers
};

Token NextToken(const char16_t* text, u32 length) {
    if (text[0] != u'<') {
        u32 n = 0;
        while (n < length && text[n] != u'<')
            ++n;
        return {Token::TEXT, text, n, n};
    }
    if (StartsWith(text, length, QUOTE_TAG, QUOTE_TAG_CHARS)) {
        u32 i = QUOTE_TAG_CHARS;
        u64 count = 0;
        while (i < length && text[i] >= u'0' && text[i] <= u'9' && count <= length)
            count = count * 10 + (text[i++] - u'0');
        if (i > QUOTE_TAG_CHARS && i < length && text[i] == u'>') {
            ++i;
            const u32 covered = (u32)std::min<u64>(count, length - i);
            return {Token::LITERAL, text + i, covered, i + covered};
        }
    }
    u32 close = 1;
    while (close < length && text[close] != u'>')
        ++close;
    if (close == length)  // an unclosed "<": plain characters
        return {Token::TEXT, text, length, length};
    return {Token::TAG, text, close + 1, close + 1};
}

// The part before the message mark keeps the line format's markup; its quoted literals and
// plain characters are text. Answers where the message begins (*marked false, length, when the
// line has no mark).
u32 ReadFormat(const char16_t* text, u32 length, Pieces* pieces, bool* marked) {
    *marked = true;
    u32 at = 0;
    while (at < length) {
        const Token t = NextToken(text + at, length - at);
        if (t.kind == Token::TAG && StartsWith(t.text, t.length, MESSAGE_MARK, MESSAGE_MARK_CHARS) &&
            t.length == MESSAGE_MARK_CHARS)
            return at + t.taken;
        if (t.kind == Token::TAG)
            AddMarkup(pieces, std::u16string(t.text, t.length));
        else
            AddLiteral(pieces, t.text, t.length);
        at += t.taken;
    }
    *marked = false;
    return length;
}

// The message as the characters it shows, split at the content's paragraph tags when the comm
// type keeps them; every other tag in it shows as written.
std::vector<std::u16string> ReadMessage(const char16_t* text, u32 length, bool paragraphs) {
    std::vector<std::u16string> parts(1);
    u32 at = 0;
    while (at < length) {
        const Token t = NextToken(text + at, length - at);
        if (paragraphs && t.kind == Token::TAG && t.length == 3 && StartsWith(t.text, 3, PARAGRAPH_TAG, 3))
            parts.emplace_back();
        else
            parts.back().append(t.text, t.length);
        at += t.taken;
    }
    return parts;
}

std::u16string Number(u32 value) {
    char narrow[16];
    const int n = std::snprintf(narrow, sizeof narrow, "%u", value);
    return std::u16string(narrow, narrow + (n > 0 ? n : 0));
}

// One message part with its templates turned into links.
void AddMessagePart(const std::u16string& part, bool links, const GmChatRewriteParams& params, Pieces* pieces,
                    std::vector<GmChatLink>* records) {
    const u32 length = (u32)part.size();
    u32 at = 0;
    GmChatTemplateMatch m;
    while (links && GmChatTemplateFind(part.data(), length, at, &m)) {
        const std::u16string code = part.substr(m.code, m.codeLength);
        const u32 type = params.templateType(code.c_str());
        if (type >= GM_CHAT_TEMPLATE_LINK_TYPES) {
            AddLiteral(pieces, part.data() + at, m.end - at);
            at = m.end;
            continue;
        }
        std::u16string name = part.substr(m.name, m.nameLength);
        params.filter(&name);
        const u32 id = GM_CHAT_LINK_FIRST_TEMPLATE + (u32)records->size();
        AddLiteral(pieces, part.data() + at, m.open - at);
        AddMarkup(pieces, u"<a=" + Number(id) + u" color=@Quest>[");
        const char16_t* disclaimer = params.disclaimers[type] ? params.disclaimers[type] : u"";
        AddLiteral(pieces, disclaimer, (u32)std::char_traits<char16_t>::length(disclaimer));
        AddMarkup(pieces, u"</a>");
        AddMarkup(pieces, u"<a=" + Number(id) + u" color=" + Number(params.messageColor) + u">");
        AddLiteral(pieces, name.data(), (u32)name.size());
        AddMarkup(pieces, u"</a>");
        AddMarkup(pieces, u"<a=" + Number(id) + u" color=@Quest>]</a>");
        records->push_back({id, type, code, std::move(name)});
        at = m.end;
    }
    AddLiteral(pieces, part.data() + at, length - at);
}

}  // namespace

bool GmChatTemplateFind(const char16_t* text, u32 length, u32 from, GmChatTemplateMatch* match) {
    for (u32 open = from; open < length; ++open) {
        if (text[open] != u'[')
            continue;
        u32 i = open + 1;
        while (i < length && text[i] != u';' && text[i] != u']')
            ++i;
        if (i == open + 1 || i == length || text[i] != u';')
            continue;
        const u32 semicolon = i++;
        while (i < length && text[i] != u']')
            ++i;
        if (i == semicolon + 1 || i == length)
            continue;
        *match = {open, open + 1, semicolon - open - 1, semicolon + 1, i - semicolon - 1, i + 1};
        return true;
    }
    return false;
}

bool GmChatLineRewrite(const char16_t* decoded, const GmChatRewriteParams& params, std::u16string* out,
                       std::vector<GmChatLink>* links) {
    out->clear();
    links->clear();
    const u32 length = decoded ? (u32)std::char_traits<char16_t>::length(decoded) : 0;
    Pieces pieces;
    bool marked;
    const u32 message = ReadFormat(decoded, length, &pieces, &marked);
    if (marked) {
        const bool templates = params.commType != COMM_TYPE_NO_LINKS[0] && params.commType != COMM_TYPE_NO_LINKS[1];
        const std::vector<std::u16string> parts =
            ReadMessage(decoded + message, length - message, params.commType == COMM_TYPE_PARAGRAPHS);
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i)
                AddMarkup(&pieces, PARAGRAPH_TAG);
            AddMessagePart(parts[i], templates, params, &pieces, links);
        }
    }

    // The filter sees what the player would read; censoring keeps each character's place.
    std::u16string visible;
    for (const Piece& p : pieces)
        if (!p.markup)
            visible += p.text;
    const size_t shown = visible.size();
    params.filter(&visible);
    if (visible.empty()) {
        links->clear();
        return false;
    }
    if (visible.size() != shown) {  // a filter that changed the length: the text alone
        links->clear();
        pieces.assign(1, Piece{false, visible});
    } else {
        size_t at = 0;
        for (Piece& p : pieces)
            if (!p.markup) {
                p.text = visible.substr(at, p.text.size());
                at += p.text.size();
            }
    }
    for (const Piece& p : pieces) {
        if (!p.markup)
            *out += u"<quote=" + Number((u32)p.text.size()) + u">";
        *out += p.text;
    }
    return true;
}

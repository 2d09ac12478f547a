// The chat log's rewriting of a decoded line before it is shown: the message part (what follows
// the line format's "<quote>" mark) is other players' text, so it is shown as written, never as
// markup; shared build templates written in it as "[name;code]" become links; on comm type 11
// the paragraph tags of the content's own texts still break lines. Every piece of text that is
// not our own markup goes in as a quoted literal ("<quote=N>" and its N characters, N counted on
// the characters actually inserted), so a name or message holding "<", ">", "=" or a "[;]" pair
// never opens a tag or a link of its own. The chat filter runs over the visible text; a line it
// suppresses (or that shows nothing) comes out empty.
//
// No frames, no state: the chat log, its fuzzer and its benchmark call it alike.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

constexpr u32 GM_CHAT_LINK_NAME = 1;           // the sender's name in the line formats
constexpr u32 GM_CHAT_LINK_FIRST_TEMPLATE = 2;  // template links count up from here
constexpr u32 GM_CHAT_TEMPLATE_LINK_TYPES = 2;  // skill and equipment templates get links

// One "[name;code]" found in a text: offsets of the bracket, the name and the code, and the
// offset just past the closing bracket.
struct GmChatTemplateMatch {
    u32 open, name, nameLength, code, codeLength, end;
};

// The first "[name;code]" at or after from in text[0, length): a name of characters other than
// ";" and "]" and a code of characters other than "]", neither empty. False when none.
bool GmChatTemplateFind(const char16_t* text, u32 length, u32 from, GmChatTemplateMatch* match);

struct GmChatLink {
    u32 id;
    u32 type;  // below GM_CHAT_TEMPLATE_LINK_TYPES
    std::u16string code, name;
};

struct GmChatRewriteParams {
    u32 commType;
    u32 messageColor;  // ARGB, the name link's colour
    // The decoded disclaimers of template types 0 and 1 (empty until decoded).
    const char16_t* disclaimers[GM_CHAT_TEMPLATE_LINK_TYPES];
    // The template type of a code (0 skills, 1 equipment, 2 or more: no link).
    u32 (*templateType)(const char16_t* code);
    // The chat filter over a visible text, in place: characters become '-' or the whole text
    // becomes empty (suppressed).
    void (*filter)(std::u16string* text);
};

// Rewrites the decoded line into out (the text the marked-up control shows) and the template
// links into links (ids from GM_CHAT_LINK_FIRST_TEMPLATE up). False, with out empty, when
// nothing visible remains.
bool GmChatLineRewrite(const char16_t* decoded, const GmChatRewriteParams& params, std::u16string* out,
                       std::vector<GmChatLink>* links);

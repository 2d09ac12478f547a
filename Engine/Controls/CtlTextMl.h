// The marked-up text control: a multi-line coded text whose decoded form carries markup (see
// CtlTextMlMarkup.h) laid out in the client rectangle, with images as image-control children and
// links as text-button children (or, with CTLTEXTML_STYLE_LINK_LIST, as a list given to the
// parent). Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrDraw.h"

enum : u32 {
    CTLTEXTML_STYLE_SINGLE_LINE = 0x2000,   // the text is laid out as single lines
    CTLTEXTML_STYLE_LINK_LIST = 0x4000,     // links are neither drawn nor buttons; the parent gets them
    CTLTEXTML_STYLE_LINK_ON_PRESS = 0x8000, // link buttons click on the press
};

enum : u32 {
    CTLTEXTML_MSG_REFRESH = FRAME_MSG_EX,    // with the decode filter on: decodes the text again
    CTLTEXTML_MSG_GET_LINK_TEXT = 71,        // wparam: const CtlTextMlLinkQuery*; lparam: char16_t* buffer
    CTLTEXTML_MSG_GET_LINK_PARAM = 72,       // wparam: const CtlTextMlLinkQuery*; lparam: char16_t* buffer
    CTLTEXTML_MSG_GET_DECODED = 73,          // lparam: TArray<char16_t>*, the decoded text with its NUL
    CTLTEXTML_MSG_GET_CODED = 74,            // lparam: TArray<char16_t>*, the coded text with its NUL
    CTLTEXTML_MSG_SET_LINK_COLOR = 75,       // wparam: const u32*
    CTLTEXTML_MSG_SET_LINK_FLAGS = 76,       // wparam: text flags of the link buttons
    CTLTEXTML_MSG_SET_HOVER_COLOR = 77,      // wparam: const u32*
    CTLTEXTML_MSG_SET_COLOR = 78,            // wparam: const u32*
    CTLTEXTML_MSG_SET_FILTER = 79,           // wparam: decode filter on (nonzero) or off
    CTLTEXTML_MSG_SET_FLAGS = 80,            // wparam: text flags
    CTLTEXTML_MSG_SET_TEXT = 82,             // wparam: coded string
    CTLTEXTML_MSG_SET_TEXT_IMAGES = 83,      // wparam: const CtlTextMlTextImages*
};

enum : u32 {
    CTLTEXTML_NOTIFY_LINKS = FRAME_NOTIFY_EX,  // data: const CtlTextMlLinks*
    CTLTEXTML_NOTIFY_LINK_CLICK = 7,           // data: the link id; result: the clicked child's result
    CTLTEXTML_NOTIFY_FILTER = 8,               // result: TArray<char16_t>*, the decoded text the parent may rewrite
    CTLTEXTML_NOTIFY_DECODED = 9,              // data: the decode value
};

struct CtlTextMlLinkQuery {
    u32 linkId;
    u32 capacity;  // characters of the buffer, the NUL included
};

struct CtlTextMlLink {
    u32 linkId;
    char16_t* text;
};

struct CtlTextMlLinks {
    const CtlTextMlLink* links;  // null when there are none
    u32 count;
};

struct CtlTextMlTextImages {
    const char16_t* codedText;
    u32 imageCount;
    const char16_t* const* imageFilenames;  // image indexes 0, 1, 2...
};

// Create parameter: a coded string or null.
i32 CtlTextMlProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
void CtlTextMlSetText(FrameId frameId, const char16_t* codedText);
void CtlTextMlRefresh(FrameId frameId);
void CtlTextMlGetLinkText(FrameId frameId, u32 linkId, char16_t* buffer, u32 capacity);
void CtlTextMlGetLinkParam(FrameId frameId, u32 linkId, char16_t* buffer, u32 capacity);
void CtlTextMlGetDecodedText(FrameId frameId, TArray<char16_t>* decodedText);
void CtlTextMlGetCodedText(FrameId frameId, TArray<char16_t>* codedText);

// The bullet of every "<li" item: a texture file drawn at size (or the item's "size="), its
// right edge half a line left of the item's text, moved by offset (y up). Null removes it.
void CtlTextMlSetBullet(const char16_t* fileName, FrameVec2 artSize, FrameVec2 viewPos, FrameVec2 size,
                        FrameVec2 offset);

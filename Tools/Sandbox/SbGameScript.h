// A game session's script: server messages that the sandbox's game server plays, and its
// answers to requests. One message a line:
//   # a comment (also after a message)
//   <id> <field> ...                         a server message, fields in descriptor order
//   on <request id> send <id> <field> ...    sent each time the client sends that request
//   cinematic <file>                         a cinematic script in the content builder's text
//                                            form (Tools/ContentBuilder/CbCineScript.h), sent as
//                                            0x103 chunks and the empty one; a relative path is
//                                            taken from the game script's folder
// Fields: numbers (decimal or 0x hex; a negative one stands for its two's complement in the
// field's width), floats for f32 fields ("1.5", "nan", "inf") and for each word of a vector,
// "text" for text fields (UTF-8, with \" and \\), literal "text" for a coded text field that
// reads those characters as they stand (an item's name), [e e ...] for an array's elements and
// [b b ...] for a block's bytes (zeros after the last given); a
// repeated group (the struct array that ends a descriptor) is written as its repetitions to the
// end of the line, every field of the group in turn. Ids and fields are checked against the game
// channel's descriptors (the connection's own, every family of Kx/Net/Cli/GcRows.h and the
// agent engine's): a script with a fault is refused whole, with the line and the fault.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct SbGameField {
    enum Kind : u8 { NUMBER, TEXT, ARRAY, BLOCK };
    Kind kind = NUMBER;
    u32 value = 0;              // a number, a float's bits, or an element count
    std::u16string text;        // a text field
    std::vector<u8> bytes;      // an array's elements as on the wire, or a block's bytes
};

struct SbGameMsg {
    u32 line = 0;
    u32 id = 0;
    std::vector<SbGameField> fields;  // in descriptor order; a group's count, then its fields
    // The slots MsgConnSendFields takes; they point into this message.
    std::vector<uintptr_t> Slots() const;
};

struct SbGameAnswer {
    u32 request = 0;
    SbGameMsg msg;
};

struct SbGameScript {
    std::vector<SbGameMsg> messages;    // played in order
    std::vector<SbGameAnswer> answers;  // in order, every one whose request matches
};

// False with "line N: <fault>" in *error.
bool SbGameScriptParse(const std::string& text, SbGameScript* out, std::string* error);
bool SbGameScriptLoad(const char* path, SbGameScript* out, std::string* error);

// A manifest's id stream as the game server writes it: the count (u16, at most 0xFFFF), the
// first id (u32), then each further id as its step from the one before: a step of 1 to 254 as
// one byte (step - 1), of 255 to 65,790 as 0xFE and a u16 (step - 255), any other as 0xFF and a
// u32. No ids give an empty stream.
std::string SbManifest(const std::vector<u32>& ids);

/*
 * Turns the text of a game script into messages ready to send, and a list of ids into a packed
 * manifest. ParseIn takes the text line by line: a plain line becomes a message, an "on" line an
 * answer to a request, and a "cinematic" line a run of chunk messages read from another file. The
 * fields are checked against the same descriptors the game channel uses, found by FindRow, so a
 * line that does not fit its message is refused here with its line number. SbGameMsg::Slots then
 * lays a parsed message out as the words and pointers of its fields.
 */
#include "Tools/Sandbox/SbGameScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "Base/Rtl/Utf.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"
#include "Kx/Cinematic/CineMsgTables.h"
#include "Kx/Net/Cli/GcRows.h"
#include "Net/Proto/Proto.h"
#include "Tools/ContentBuilder/CbCineScript.h"
#include "Tools/ContentBuilder/CbScriptText.h"

namespace {

// The descriptor of an id among the game channel's tables of one direction.
const MsgSendRow* FindRow(u32 id, bool replies) {
    // The tables are searched in a fixed order, the core first, then the row families, then the
    // agent engine's, and the first match wins.
    const ProtoTable core = replies ? ProtoGameReplies() : ProtoGameRequests();
    if (const MsgSendRow* row = ProtoFind(core, id))
        return row;
    const GcRowFamilyTables* families = GcRowsList();
    for (u32 f = 0; f < GC_ROW_FAMILIES; ++f) {
        const ProtoTable table = replies ? families[f].replies() : families[f].requests();
        if (const MsgSendRow* row = ProtoFind(table, id))
            return row;
    }
    // The agent engine's family: its world messages out, its clock messages in.
    static const std::vector<MsgSendRow> s_agentReplies = [] {
        // Built once, on the first search that gets this far, and static because the returned row
        // points into it.
        const AgentMsgTables agents = AgentMsgGetTables();
        std::vector<MsgSendRow> rows;
        for (u32 i = 0; i < agents.recvCount; ++i)
            rows.push_back({agents.recvRows[i].desc, agents.recvRows[i].count});
        return rows;
    }();
    const AgentMsgTables agents = AgentMsgGetTables();
    const ProtoTable table = replies ? ProtoTable{s_agentReplies.data(), (u32)s_agentReplies.size()}
                                     : ProtoTable{agents.sendRows, agents.sendCount};
    return ProtoFind(table, id);
}

using Token = CbToken;

bool Tokenize(const std::string& line, std::vector<Token>* out, std::string* fault) {
    return CbTokenizeLine(line, true, out, fault);
}

bool Number(const std::string& word, u32 bytes, u32* value) {
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the word choose its notation: 16 and 0x10 are the same number, while 010 is
    // octal and reads as 8. A value too long for strtoll is caught through errno, hence the reset
    // before the call.
    const long long v = strtoll(word.c_str(), &end, 0);
    if (word.empty() || *end || errno)
        return false;
    // Both the signed and the unsigned range of the width are accepted. For one byte that is -128
    // to 255, so -1 and 255 both give 0xFF; -129 and 256 are refused.
    const long long top = bytes >= 4 ? 0xFFFFFFFFll : (1ll << (8 * bytes)) - 1;
    const long long bottom = -(top / 2 + 1);
    if (v < bottom || v > top)
        return false;
    *value = (u32)((unsigned long long)v & (unsigned long long)top);
    return true;
}

bool Float(const std::string& word, u32* bits) {
    char* end = nullptr;
    const float f = strtof(word.c_str(), &end);
    if (word.empty() || *end)
        return false;
    // The field carries the float's bit pattern, not its rounded value: "1" gives 0x3F800000.
    memcpy(bits, &f, 4);
    return true;
}

std::u16string Widen(const std::string& text) {
    std::u16string out;
    const u8* p = (const u8*)text.c_str();
    // Goes by code point, so a character beyond 0xFFFF takes two units, and lengths checked later
    // are in units, not characters. The walk stops at the first zero byte.
    while (*p) {
        char16_t units[2];
        const u32 n = UtfEncode16(UtfDecode8(&p), units);
        out.append(units, n);
    }
    return out;
}

// A coded text that reads the characters as they stand: text 8 of the string files ("%str1%")
// with the characters as its literal parameter (the reference's word, the parameter's type
// word, the characters, the parameter's end). A server's coded text starts with a reference.
constexpr u32 TEXT_LITERAL_ONLY = 8;
std::u16string Literal(const std::u16string& characters) {
    // The wrapping costs three units: "Hi" becomes five.
    std::u16string out = {(char16_t)(WORD_VALUE_BASE + TEXT_LITERAL_ONLY), (char16_t)(WORD_VALUE_BASE + TEXT_PARAM_LITERAL1)};
    out += characters;
    out += TERM_INTERMEDIATE;
    return out;
}

// Reads the fields of a message of the descriptor from the tokens.
bool ReadFields(const MsgSendRow& row, const std::vector<Token>& tokens, size_t at, SbGameMsg* msg,
                std::string* fault) {
    // The first descriptor is passed over, since ParseLine has already read the message id. From
    // here cmd walks the descriptors and at walks the tokens; one field can use several of either.
    const MsgDesc* cmd = row.desc + 1;
    const MsgDesc* end = row.desc + row.count;
    const MsgDesc* groupStart = nullptr;
    size_t groupCountField = 0;
    u32 groupMax = 0;
    for (;;) {
        if (cmd == end) {
            // A repeating group runs to the end of the descriptors and starts over as long as
            // tokens are left. With two fields in the group, the tokens 5 6 7 8 make two
            // repetitions and a count of 2; a further 9 starts a third, which fails as cut short.
            if (!groupStart || at == tokens.size())
                break;
            SbGameField& count = msg->fields[groupCountField];
            if (++count.value > groupMax)
                return *fault = "more than " + std::to_string(groupMax) + " repetitions", false;
            cmd = groupStart;
        }
        const u32 type = MSG_FIELD_TYPE_GET(*cmd);
        const u32 count = MSG_FIELD_COUNT_GET(*cmd);
        // Numbered by the fields stored so far, not by descriptor: a vector counts once for each
        // of its words, and a group's fields count again in each repetition.
        const std::string field = "field " + std::to_string(msg->fields.size() + 1);
        if (type == MSG_FIELD_STRUCT_ARRAY) {
            SbGameField f;
            f.value = 0;
            msg->fields.push_back(f);
            // Kept as an index, not a pointer, because later push_backs may move the fields.
            groupCountField = msg->fields.size() - 1;
            groupMax = count;
            groupStart = cmd + 1;
            // With no tokens left the group is empty: its count stays 0 and none of its fields are
            // stored.
            if (at == tokens.size())
                break;
            msg->fields[groupCountField].value = 1;
            ++cmd;
            continue;
        }
        if (at == tokens.size())
            return *fault = (groupStart ? "a repetition cut short" : "too few fields"), false;
        const Token& t = tokens[at++];
        SbGameField f;
        switch (type) {
            case MSG_FIELD_UINT:
            case MSG_FIELD_UINT_ALT:
            case MSG_FIELD_DWORD:
                if (t.kind != Token::WORD || !Number(t.text, type == MSG_FIELD_DWORD ? 4 : count, &f.value))
                    return *fault = field + ": not a number of its width", false;
                break;
            case MSG_FIELD_FLOAT:
                if (t.kind != Token::WORD || !Float(t.text, &f.value))
                    return *fault = field + ": not a float", false;
                break;
            case MSG_FIELD_DWORD2:
            case MSG_FIELD_DWORD3: {
                // A vector: its words in turn, each a float (or a number, as its bits).
                const u32 words = type;
                for (u32 k = 0; k < words; ++k) {
                    const Token& w = k ? tokens[at++] : t;
                    if (w.kind != Token::WORD || (!Float(w.text, &f.value) && !Number(w.text, 4, &f.value)))
                        return *fault = field + ": not a vector of " + std::to_string(words) + " words", false;
                    // The words before the last are stored here and the last by the push after the
                    // switch, so a vector takes as many number fields as it has words.
                    if (k + 1 < words) {
                        msg->fields.push_back(f);
                        if (at == tokens.size())
                            return *fault = field + ": a vector cut short", false;
                    }
                }
                break;
            }
            case MSG_FIELD_WSTRING: {
                // literal "text": the coded text that reads the characters as they stand.
                const bool literal = t.kind == Token::WORD && t.text == "literal";
                const Token& text = literal && at < tokens.size() ? tokens[at++] : t;
                if (text.kind != Token::TEXT)
                    return *fault = field + (literal ? ": not a literal text" : ": not a text"), false;
                f.kind = SbGameField::TEXT;
                f.text = Widen(text.text);
                if (literal) {
                    // Done before the wrapping, so that the script's own characters are judged and
                    // not the codes Literal adds.
                    for (char16_t ch : f.text)
                        if (ch < STRING_CHAR_FIRST)
                            return *fault = field + ": a control character in a literal", false;
                    f.text = Literal(f.text);
                }
                // One unit is kept for the terminator. A field of 20 units holds a plain text of
                // 19, or a literal of 16 because of its three extra units.
                if (f.text.size() >= count || f.text.find(u'\0') != std::u16string::npos)
                    return *fault = field + ": text longer than the field", false;
                break;
            }
            case MSG_FIELD_BLOCK: {
                if (t.kind != Token::OPEN)
                    return *fault = field + ": not a block", false;
                f.kind = SbGameField::BLOCK;
                while (at < tokens.size() && tokens[at].kind == Token::WORD) {
                    u32 v;
                    if (!Number(tokens[at++].text, 1, &v))
                        return *fault = field + ": a block's byte wider than 8 bits", false;
                    f.bytes.push_back((u8)v);
                }
                if (at == tokens.size() || tokens[at++].kind != Token::CLOSE)
                    return *fault = field + ": block not closed", false;
                if (f.bytes.size() > count)
                    return *fault = field + ": more than " + std::to_string(count) + " bytes", false;
                // A short block is filled up with zeros, since its size on the wire is fixed: the
                // bytes 1 2 in a block of 4 become 1 2 0 0.
                f.bytes.resize(count);
                break;
            }
            case MSG_FIELD_ARRAY_COUNT: {
                if (t.kind != Token::OPEN)
                    return *fault = field + ": not an array", false;
                // The descriptor holds the width as a power of two: 0, 1 and 2 stand for elements
                // of 1, 2 and 4 bytes.
                const u32 width = 1u << MSG_FIELD_INDEX_GET(*cmd);
                f.kind = SbGameField::ARRAY;
                while (at < tokens.size() && tokens[at].kind == Token::WORD) {
                    u32 v;
                    if (!Number(tokens[at++].text, width, &v))
                        return *fault = field + ": an element wider than its width", false;
                    // Elements are stored low byte first whatever the host's order: 0x1234 at
                    // width 2 becomes 34 12. The field's value counts elements, not bytes.
                    for (u32 b = 0; b < width; ++b)
                        f.bytes.push_back((u8)(v >> (8 * b)));
                    ++f.value;
                }
                if (at == tokens.size() || tokens[at++].kind != Token::CLOSE)
                    return *fault = field + ": array not closed", false;
                if (f.value > count)
                    return *fault = field + ": more than " + std::to_string(count) + " elements", false;
                // An array takes two descriptors, its count and its block; this step and the one
                // after the switch pass both.
                ++cmd;  // the block that carries the elements
                break;
            }
            default:
                return *fault = field + ": a kind of field scripts do not write", false;
        }
        msg->fields.push_back(f);
        ++cmd;
    }
    // Reached with tokens left when the message has no repeating group to take them.
    if (at != tokens.size())
        return *fault = "too many fields", false;
    return true;
}

bool ParseLine(const std::vector<Token>& tokens, size_t at, bool reply, SbGameMsg* msg, std::string* fault) {
    // The position is that of the message id: 0 on a plain line, 3 after "on <request id> send".
    if (at >= tokens.size() || tokens[at].kind != Token::WORD || !Number(tokens[at].text, 4, &msg->id))
        return *fault = "no message id", false;
    const MsgSendRow* row = FindRow(msg->id, reply);
    if (!row)
        return *fault = "no server message has that id", false;
    return ReadFields(*row, tokens, at + 1, msg, fault);
}

}  // namespace

std::vector<uintptr_t> SbGameMsg::Slots() const {
    static const u8 s_none = 0;
    // The text and byte slots point into this message's own fields, so they hold only while the
    // message lives unchanged and in place; a short text may even be stored inside the string
    // object. An array takes two slots, so a number 7 and an array of 3 elements give the id, 7, 3
    // and a pointer.
    std::vector<uintptr_t> slots = {id};
    for (const SbGameField& f : fields) {
        switch (f.kind) {
            case SbGameField::NUMBER:
                slots.push_back(f.value);
                break;
            case SbGameField::TEXT:
                slots.push_back((uintptr_t)f.text.c_str());
                break;
            case SbGameField::BLOCK:
                slots.push_back((uintptr_t)f.bytes.data());
                break;
            case SbGameField::ARRAY:
                slots.push_back(f.value);
                // An empty vector may return a null data pointer, so an array without elements
                // points at a static byte instead.
                slots.push_back((uintptr_t)(f.bytes.empty() ? &s_none : f.bytes.data()));
                break;
        }
    }
    return slots;
}

namespace {

// A cinematic script in the content builder's text form, sent as its chunks and the empty one
// that ends them. A relative path is taken from the folder of the game script (the working
// folder for a script given as text).
bool CinematicLines(const std::string& path, const std::string& folder, u32 line, SbGameScript* script,
                    std::string* fault) {
    const std::string file = path.empty() || path[0] == '/' || folder.empty() ? path : folder + "/" + path;
    std::vector<u8> bytes;
    if (!CbCineScriptLoad(file.c_str(), &bytes, fault))
        return false;
    // The loop ends with the message that carries nothing, so the end mark is sent whatever the
    // length: two and a half chunks give four messages, exactly two give three, and an empty
    // script gives the end mark alone.
    for (size_t at = 0;; at += CINE_MSG_CHUNK_BYTES) {
        const size_t n = at < bytes.size() ? std::min<size_t>(CINE_MSG_CHUNK_BYTES, bytes.size() - at) : 0;
        SbGameMsg msg;
        msg.line = line;
        msg.id = 0x103;
        SbGameField chunk;
        chunk.kind = SbGameField::ARRAY;
        chunk.value = (u32)n;
        // Both ends are held to the size, because after a partial last chunk the position lies
        // beyond the end of the bytes.
        chunk.bytes.assign(bytes.begin() + (std::ptrdiff_t)std::min(at, bytes.size()),
                           bytes.begin() + (std::ptrdiff_t)std::min(at + n, bytes.size()));
        msg.fields.push_back(chunk);
        script->messages.push_back(msg);
        if (!n)
            return true;
    }
}

bool ParseIn(const std::string& text, const std::string& folder, SbGameScript* out, std::string* error) {
    // Filled apart and moved to the caller's script at the very end, so a failed parse leaves that
    // one as it was.
    SbGameScript script;
    std::istringstream in(text);
    std::string line;
    for (u32 number = 1; std::getline(in, line); ++number) {
        std::vector<Token> tokens;
        std::string fault;
        bool ok = Tokenize(line, &tokens, &fault);
        // Lines without tokens are skipped but still counted, so that the numbers in errors match
        // the text.
        if (ok && !tokens.empty()) {
            SbGameMsg msg;
            msg.line = number;
            if (tokens[0].kind == Token::WORD && tokens[0].text == "cinematic") {
                ok = tokens.size() == 2 && (tokens[1].kind == Token::WORD || tokens[1].kind == Token::TEXT);
                if (!ok)
                    fault = "a cinematic reads: cinematic <file>";
                else
                    ok = CinematicLines(tokens[1].text, folder, number, &script, &fault);
            } else if (tokens[0].kind == Token::WORD && tokens[0].text == "on") {
                SbGameAnswer answer;
                // Having at least three tokens makes the reads of the second and third valid; a
                // missing message after "send" is left to ParseLine, which reports that there is
                // no id.
                if (tokens.size() < 3 || tokens[1].kind != Token::WORD || !Number(tokens[1].text, 4, &answer.request) ||
                    tokens[2].kind != Token::WORD || tokens[2].text != "send") {
                    ok = false;
                    fault = "an answer reads: on <request id> send <message>";
                } else if (!FindRow(answer.request, false)) {
                    // Looked up among the requests, since this id is what the client sends; the
                    // message after "send" is looked up among the replies.
                    ok = false;
                    fault = "no request has that id";
                } else if ((ok = ParseLine(tokens, 3, true, &msg, &fault))) {
                    answer.msg = msg;
                    script.answers.push_back(answer);
                }
            } else if ((ok = ParseLine(tokens, 0, true, &msg, &fault))) {
                script.messages.push_back(msg);
            }
        }
        if (!ok) {
            *error = "line " + std::to_string(number) + ": " + fault;
            return false;
        }
    }
    *out = std::move(script);
    return true;
}

}  // namespace

bool SbGameScriptParse(const std::string& text, SbGameScript* out, std::string* error) {
    return ParseIn(text, "", out, error);
}

bool SbGameScriptLoad(const char* path, SbGameScript* out, std::string* error) {
    std::string text;
    if (!CbReadTextFile(path, &text, error))
        return false;
    const std::string whole = path;
    const size_t slash = whole.rfind('/');
    // The folder is what stands before the last slash: "Road/Create.txt" gives "Road". A path
    // without a slash gives none, and cinematic paths are then used as written.
    return ParseIn(text, slash == std::string::npos ? "" : whole.substr(0, slash), out, error);
}

std::string SbManifest(const std::vector<u32>& ids) {
    std::string out;
    // No ids give an empty string, not a count of zero.
    if (ids.empty())
        return out;
    auto put = [&out](u32 v, u32 bytes) {
        for (u32 i = 0; i < bytes; ++i)
            out += (char)(u8)(v >> (8 * i));
    };
    put(ids.size() > 0xFFFF ? 0xFFFF : (u32)ids.size(), 2);
    put(ids[0], 4);
    for (size_t i = 1; i < ids.size(); ++i) {
        // Ids after the first are written as steps from the one before, low byte first. Steps of 1
        // to 254 take one byte, 0 to 0xFD, which leaves 0xFE to mark a 16-bit step and 0xFF a
        // 32-bit one. After 10, the id 11 is written 00, then 300 (a step of 289) as FE 22 00. The
        // subtraction wraps, so a smaller id also fits: 5 after 300 is FF D9 FE FF FF. A repeated
        // id, a step of 0, takes the long form too.
        const u32 step = ids[i] - ids[i - 1];
        if (step >= 1 && step <= 254) {
            put(step - 1, 1);
        } else if (step >= 255 && step - 255 <= 0xFFFF) {
            put(0xFE, 1);
            put(step - 255, 2);
        } else {
            put(0xFF, 1);
            put(step, 4);
        }
    }
    return out;
}

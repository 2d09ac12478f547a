// Sound scripts as chunk files of type 8: an assembler of the script machine's instructions
// with named jump labels and the names of the sound files a script plays.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

class CbSndScript {
public:
    // The index of a sound file name (added once).
    i32 Name(const std::u16string& name);
    // An instruction without an operand.
    CbSndScript& Op(u8 op);
    CbSndScript& Push(i32 value);
    CbSndScript& Load(u8 var);
    CbSndScript& Store(u8 var);
    // A jump (7 if zero, 8 if not zero, 9 always) to a label placed before or after it.
    CbSndScript& Jump(u8 op, const std::string& label);
    CbSndScript& Label(const std::string& label);
    // Bytes as they are (cut instructions, invalid opcodes).
    CbSndScript& Raw(const std::vector<u8>& bytes);
    // Pushes the operands in the order the instruction pops them last to first, then the op.
    CbSndScript& Call(u8 op, std::initializer_list<i32> popped);

    // The program's bytes, labels resolved; the chunk file (chunk 1 the names, chunk 2 the
    // program). A label never placed is a fault of the caller (asserted).
    std::vector<u8> Program() const;
    std::string File() const;

private:
    std::vector<u8> m_code;
    std::map<std::string, u32> m_labels;
    std::vector<std::pair<u32, std::string>> m_fixups;
    std::vector<std::u16string> m_names;
};

// The content set's scripts: an area's ambience (the file `loop` looping quietly, asking for
// environment `environment` of the environments file), and a music script that starts music
// with parameters (a, b, c), the file `file` when the generated music offers none.
std::string CbSndAreaScript(i32 environment, const std::u16string& loop);
std::string CbSndMusicScript(const std::u16string& file, i32 a, i32 b, i32 c);

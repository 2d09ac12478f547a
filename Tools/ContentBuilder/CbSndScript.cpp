/*
 * Assembles byte code for sound scripts and packs it into a RIFF chunk file. The builder calls
 * append to one code buffer and return the object, so they chain. A jump leaves two zero bytes and
 * a fixup, which Program fills in once the labels are known. File then writes the name table, if
 * there is one, and the patched program.
 */
#include "Tools/ContentBuilder/CbSndScript.h"

#include "Base/Rtl/Assert.h"
#include "Base/Services/Riff.h"
#include "Engine/Sound/SndScript.h"

// The index is the name's position in the names chunk, so names may only be added at the end once
// an index has been pushed.
i32 CbSndScript::Name(const std::u16string& name) {
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return (i32)i;
    m_names.push_back(name);
    return (i32)m_names.size() - 1;
}

CbSndScript& CbSndScript::Op(u8 op) {
    m_code.push_back(op);
    return *this;
}

// The operand is four bytes, lowest first: 30 is stored as 1E 00 00 00 after the opcode, -1 as FF
// FF FF FF.
CbSndScript& CbSndScript::Push(i32 value) {
    m_code.push_back(SND_OP_PUSH);
    for (u32 i = 0; i < 4; ++i)
        m_code.push_back((u8)((u32)value >> (8 * i)));
    return *this;
}

CbSndScript& CbSndScript::Load(u8 var) {
    m_code.push_back(SND_OP_LOAD);
    m_code.push_back(var);
    return *this;
}

CbSndScript& CbSndScript::Store(u8 var) {
    m_code.push_back(SND_OP_STORE);
    m_code.push_back(var);
    return *this;
}

CbSndScript& CbSndScript::Jump(u8 op, const std::string& label) {
    ASSERT(op == SND_OP_JZ || op == SND_OP_JNZ || op == SND_OP_JMP);
    m_code.push_back(op);
    // Taken after the opcode is added, so the offset is that of the operand: a jump at 10 records
    // 11.
    m_fixups.emplace_back((u32)m_code.size(), label);
    m_code.push_back(0);
    m_code.push_back(0);
    return *this;
}

// Offsets count from the start of the program. Placing a label again moves it for every jump to
// it, earlier ones included.
CbSndScript& CbSndScript::Label(const std::string& label) {
    m_labels[label] = (u32)m_code.size();
    return *this;
}

CbSndScript& CbSndScript::Raw(const std::vector<u8>& bytes) {
    m_code.insert(m_code.end(), bytes.begin(), bytes.end());
    return *this;
}

CbSndScript& CbSndScript::Call(u8 op, std::initializer_list<i32> popped) {
    // The first value popped is pushed last.
    for (auto it = popped.end(); it != popped.begin();)
        Push(*--it);
    return Op(op);
}

// Patches a copy, so more code can be added afterwards and the program built again.
std::vector<u8> CbSndScript::Program() const {
    std::vector<u8> code = m_code;
    for (const auto& fixup : m_fixups) {
        auto it = m_labels.find(fixup.second);
        ASSERTMSG(it != m_labels.end(), "label placed");
        // Targets are 16 bits, low byte first (0x0123 becomes 23 01), so labels must lie below
        // 65,536.
        code[fixup.first] = (u8)it->second;
        code[fixup.first + 1] = (u8)(it->second >> 8);
    }
    return code;
}

std::string CbSndScript::File() const {
    HRiff riff = RiffCreate(SND_RIFF_TYPE_SCRIPT);
    if (!m_names.empty()) {
        TArray<u8>* names = RiffChunkLockWrite(riff, SND_SCRIPT_CHUNK_NAMES);
        for (size_t i = 0; i < m_names.size(); ++i) {
            // One zero UTF-16 unit stands between names, none after the last.
            if (i)
                names->Add(0), names->Add(0);
            for (char16_t c : m_names[i])
                names->Add((u8)c), names->Add((u8)(c >> 8));
        }
        RiffChunkUnlockWrite(riff, SND_SCRIPT_CHUNK_NAMES);
    }
    const std::vector<u8> program = Program();
    TArray<u8>* code = RiffChunkLockWrite(riff, SND_SCRIPT_CHUNK_PROGRAM);
    for (u8 b : program)
        code->Add(b);
    RiffChunkUnlockWrite(riff, SND_SCRIPT_CHUNK_PROGRAM);
    TArray<u8> out;
    RiffSave(riff, &out);
    RiffClose(riff);
    return std::string((const char*)out.Ptr(), out.Count());
}

std::string CbSndAreaScript(i32 environment, const std::u16string& loop) {
    CbSndScript s;
    const i32 name = s.Name(loop);
    // A quiet loop: 30% volume, looping, and the area's environment.
    s.Call(SND_OP_ENVIRONMENT, {environment});
    s.Call(SND_OP_VOLUME, {30});
    s.Call(SND_OP_DURATION, {0});
    s.Call(SND_OP_PLAY, {name});
    s.Op(SND_OP_WAIT_CHILDREN);
    return s.File();
}

std::string CbSndMusicScript(const std::u16string& file, i32 a, i32 b, i32 c) {
    CbSndScript s;
    const i32 name = s.Name(file);
    // Pushed as c, b, a, name, which leaves the name on top of the stack.
    s.Call(SND_OP_PLAY_MUSIC, {name, a, b, c});
    s.Op(SND_OP_WAIT_CHILDREN);
    return s.File();
}

/*
 * Gives each constant name a stable id and keeps its register count. A map finds known names, and
 * a new name is appended to a list whose index is the id, so the way back from id to name is a
 * plain index. The map points into objects the list owns, and no entry is ever removed.
 */
#include "Engine/Gr/GrMatConst.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Log.h"

namespace {

struct MatConst {
    std::string name;
    u32 id;
    u32 registers;
};

struct MatConstTable {
    std::unordered_map<std::string, MatConst*> byName;
    std::vector<std::unique_ptr<MatConst>> all;  // in the order of creation: by id
};

MatConstTable& Table() {
    static MatConstTable t;
    return t;
}

}  // namespace

u32 GrMatConstGetEx(const char* name, u32 registers) {
    MatConstTable& t = Table();
    auto found = t.byName.find(name);
    if (found != t.byName.end()) {
        MatConst* c = found->second;
        if (c->registers != registers) {
            LogMsg(2, "Constant %s already specified as %u registers not %u.", name, c->registers, registers);
            if (registers < c->registers)
                c->registers = registers;
        }
        return c->id;
    }
    // The id is the list size before the push, so it equals the index GrMatConstGetName uses.
    auto c = std::make_unique<MatConst>(MatConst{name, (u32)t.all.size(), registers});
    t.byName.emplace(c->name, c.get());
    t.all.push_back(std::move(c));
    return t.all.back()->id;
}

u32 GrMatConstGet(const char* name) {
    return GrMatConstGetEx(name, 1);
}

const char* GrMatConstGetName(u32 id) {
    const MatConstTable& t = Table();
    return id < t.all.size() ? t.all[id]->name.c_str() : "";
}

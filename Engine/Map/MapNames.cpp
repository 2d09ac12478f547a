/*
 * Interns names under a key with a to z raised to capitals. The first spelling is stored and
 * handed to later callers; map nodes don't move on a rehash, so the pointer holds until the last
 * Release.
 */
#include "Engine/Map/MapNames.h"

#include "Base/Rtl/Assert.h"

namespace {

std::u16string Folded(const char16_t* name) {
    std::u16string key(name);
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z')
            c = (char16_t)(c - u'a' + u'A');
    return key;
}

}  // namespace

const char16_t* MapNameTable::Intern(const char16_t* name) {
    if (!name)
        return nullptr;
    Entry& e = m_names[Folded(name)];
    if (!e.count)
        e.name = name;
    ++e.count;
    return e.name.c_str();
}

void MapNameTable::Release(const char16_t* name) {
    if (!name)
        return;
    auto it = m_names.find(Folded(name));
    ASSERTMSG(it != m_names.end() && it->second.count, "prevCount");
    if (!--it->second.count)
        m_names.erase(it);
}

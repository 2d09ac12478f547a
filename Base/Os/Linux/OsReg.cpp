/*
 * Keeps a registry of typed values on Linux, where each root is one text store that is read afresh
 * when a key is opened, read or changed. A handle holds a root number and a key path and caches no
 * values, so the next call sees what another process has saved. Readers take the process lock,
 * load the store and look the value up. Writers take the process lock first and a file lock
 * second, change the loaded store and write it back whole; a store that fails to load is not
 * saved.
 */
#include "Base/Os/Linux/OsReg.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/Os/Linux/OsFd.h"
#include "Base/Os/Linux/OsLock.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsRegStore.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

// What a handle points to. The path is relative to the root, with '\' between components, and is
// empty for the root itself; predefined marks the static roots, which OsRegCloseKey must not
// delete.
struct OsRegKey {
    u32 root;  // 0 machine, 1 user
    u32 access;
    bool predefined;
    std::string path;
};

namespace {

constexpr u32 ROOT_MACHINE = 0;
constexpr u32 ROOT_USER = 1;
constexpr u32 MAX_STORE_BYTES = 16 << 20;

OsRegKey s_machineRoot{ROOT_MACHINE, OS_REG_ACCESS_READ | OS_REG_ACCESS_WRITE, true, ""};
OsRegKey s_userRoot{ROOT_USER, OS_REG_ACCESS_READ | OS_REG_ACCESS_WRITE, true, ""};
CCritSect s_regLock;

// The text must be non-null. One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair
// needs four for its two units), so len * 3 plus the terminator is enough, and the resize trims
// the buffer to the bytes written.
std::string Narrow(const char16_t* text) {
    size_t len = 0;
    while (text[len])
        ++len;
    std::string out(len * 3 + 1, '\0');
    out.resize(OsStrToNarrow(out.data(), text, (u32)out.size()));
    return out;
}

// The folder of a root's store; empty when there is none.
std::string RootFolder(u32 root) {
    if (root == ROOT_MACHINE) {
        char prefix[OS_ANSI_PATH_BYTES];
        OsRegGetInstallPrefix(prefix, sizeof(prefix));
        return prefix[0] ? std::string(prefix) + "/etc/thornvale" : std::string();
    }
    char16_t config[OS_MAX_PATH];
    OsGetUserConfigDir(config, OS_MAX_PATH);
    char sys[OS_ANSI_PATH_BYTES];
    if (!config[0] || !OsPathToNarrow(sys, sizeof(sys), config))
        return std::string();
    return std::string(sys) + "/thornvale";
}

// Reads a root's store; a missing store is empty. False when it cannot be read whole (an
// error, or a store over the size limit), so that it is never written back cut short.
bool Load(u32 root, OsRegStore* store) {
    store->sections.clear();
    store->index.clear();
    std::string folder = RootFolder(root);
    if (folder.empty())
        return false;
    std::string path = folder + "/Registry.ini";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Before the first write there is no file, which counts as an empty store so that keys can
        // be created. Other failures must keep the caller from saving over a store it could not
        // read.
        if (errno == ENOENT)
            return true;
        LogMsg(2, "Registry store %s cannot be opened: %s", path.c_str(), strerror(errno));
        return false;
    }
    // The size is checked first so that an oversized store is not read at all; the read
    // below stops at the limit as well, for a store that grows meanwhile.
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > (off_t)MAX_STORE_BYTES) {
        close(fd);
        LogMsg(2, "Registry store %s is refused: larger than %u bytes", path.c_str(), MAX_STORE_BYTES);
        return false;
    }
    std::string text;
    char buffer[8192];
    ssize_t got;
    // The limit is tested before each read, so text can pass it by at most one buffer, and that
    // overshoot is what the check after the loop detects.
    while (text.size() <= MAX_STORE_BYTES && (got = read(fd, buffer, sizeof(buffer))) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            LogMsg(2, "Registry store %s cannot be read: %s", path.c_str(), strerror(errno));
            close(fd);
            return false;
        }
        text.append(buffer, (size_t)got);
    }
    close(fd);
    if (text.size() > MAX_STORE_BYTES) {
        LogMsg(2, "Registry store %s is refused: larger than %u bytes", path.c_str(), MAX_STORE_BYTES);
        return false;
    }
    if (u32 skipped = OsRegParse(text.data(), text.size(), store))
        LogMsg(2, "Registry store %s: %u malformed lines skipped", path.c_str(), skipped);
    return true;
}

// Replaces a root's store as a whole (a new file renamed over the old one).
bool Save(u32 root, const OsRegStore& store) {
    std::string folder = RootFolder(root);
    if (folder.empty())
        return false;
    char16_t wide[OS_MAX_PATH];
    if (!OsPathFromSystem(wide, folder.c_str(), OS_MAX_PATH) ||
        PathCreateDirectory(wide, PATH_CREATE_CHAIN) != 0)
        return false;
    std::string path = folder + "/Registry.ini";
    // The new text goes to a second file in the same folder, because rename replaces a file in one
    // step only within one file system. A reader then opens either the old store or the new one.
    std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::string text = OsRegFormat(store);
    // The data is flushed before the rename, so that the store's name does not come to point at
    // contents still unwritten.
    bool ok = OsFdWriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Whether this process may change a root's store.
bool Writable(u32 root) {
    std::string folder = RootFolder(root);
    if (folder.empty())
        return false;
    std::string probe = folder;
    // The folder may not exist yet, so its nearest existing ancestor decides, as that is where it
    // would be created. For /opt/app/etc/thornvale with only /opt/app present, two steps up lead
    // to /opt/app, whose write permission is tested.
    while (!probe.empty() && access(probe.c_str(), F_OK) != 0) {
        size_t slash = probe.rfind('/');
        probe = slash == std::string::npos ? std::string() : probe.substr(0, slash);
    }
    return !probe.empty() && access(probe.c_str(), W_OK) == 0;
}

// Held across the read, change and write of a store, so that processes changing the same
// store do not lose each other's changes.
class CStoreLock {
public:
    // Waits while another process holds the lock. The lock has a file of its own because Save
    // replaces the store by a rename: a lock on the old store file would not keep out a process
    // that opens the new one.
    explicit CStoreLock(u32 root) {
        std::string folder = RootFolder(root);
        char16_t wide[OS_MAX_PATH];
        if (folder.empty() || !OsPathFromSystem(wide, folder.c_str(), OS_MAX_PATH) ||
            PathCreateDirectory(wide, PATH_CREATE_CHAIN) != 0)
            return;
        m_fd = open((folder + "/Registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_fd >= 0)
            flock(m_fd, LOCK_EX);
    }
    ~CStoreLock() {
        if (m_fd >= 0)
            close(m_fd);  // releases the lock
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

private:
    int m_fd = -1;
};

// A key is present when it has a section or when a deeper one implies it: with only
// [Software\Maker\Program] stored, Software\Maker exists too. The prefix ends in a separator so
// that Software\Mak does not match.
bool Exists(OsRegStore* store, const std::string& path) {
    if (OsRegFindSection(store, path))
        return true;
    std::string prefix = path + "\\";
    for (OsRegSection& section : store->sections)
        if (section.path.size() > prefix.size() &&
            OsRegNameEqual(section.path.substr(0, prefix.size()), prefix))
            return true;
    return false;
}

// Builds the path from the root: '/' becomes '\' and separators at both ends of the name are
// dropped, so Software joined with /Maker/Program/ gives Software\Maker\Program. An empty name
// gives the parent's own path.
std::string Join(const OsRegKey* parent, const char16_t* name) {
    std::string sub = Narrow(name);
    for (char& c : sub)
        if (c == '/')
            c = '\\';
    while (!sub.empty() && sub.back() == '\\')
        sub.pop_back();
    size_t start = 0;
    while (start < sub.size() && sub[start] == '\\')
        ++start;
    sub = sub.substr(start);
    if (parent->path.empty())
        return sub;
    return sub.empty() ? parent->path : parent->path + "\\" + sub;
}

// The result points into *store, so the caller must keep that store alive and unchanged while
// using it. Null covers an unreadable store, a missing section and a missing value alike.
const OsRegValue* FindValue(u32 root, const std::string& path, const std::string& name, OsRegStore* store) {
    if (!Load(root, store))
        return nullptr;
    OsRegSection* section = OsRegFindSection(store, path);
    if (!section)
        return nullptr;
    for (const OsRegValue& value : section->values)
        if (OsRegNameEqual(value.name, name))
            return &value;
    return nullptr;
}

}  // namespace

HOsRegKey OsRegMachineRoot() {
    return &s_machineRoot;
}

HOsRegKey OsRegUserRoot() {
    return &s_userRoot;
}

void OsRegGetInstallPrefix(char* dest, u32 bytes) {
    ASSERT(dest && bytes);
    dest[0] = 0;
    const char* prefix = getenv("THV_INSTALL_PREFIX");
    if (prefix && prefix[0] == '/') {
        snprintf(dest, bytes, "%s", prefix);
        return;
    }
    char16_t program[OS_MAX_PATH];
    OsGetProgramPath(program, OS_MAX_PATH);
    char sys[OS_ANSI_PATH_BYTES];
    if (!program[0] || !OsPathToNarrow(sys, sizeof(sys), program))
        return;
    std::string path = sys;
    // Drops the program's name, then its folder: /opt/app/bin/tool gives /opt/app. For /bin/tool
    // nothing remains, which is written as "/" below.
    for (int i = 0; i < 2; ++i) {
        size_t slash = path.rfind('/');
        path = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    snprintf(dest, bytes, "%s", path.empty() ? "/" : path.c_str());
}

// Null is accepted. Handles from OsRegOpenKey and OsRegCreateKey are heap objects that the caller
// must close, while the roots are static and must not be deleted.
void OsRegCloseKey(HOsRegKey key) {
    if (key && !key->predefined)
        delete key;
}

HOsRegKey OsRegOpenKey(HOsRegKey parent, const char16_t* keyName, u32 access) {
    ASSERTMSG(parent, "key");
    ASSERT(keyName);
    std::string path = Join(parent, keyName);
    CCritSectScope lock(&s_regLock);
    OsRegStore store;
    if (!Load(parent->root, &store) || !Exists(&store, path))
        return nullptr;
    if ((access & OS_REG_ACCESS_WRITE) && !Writable(parent->root))
        return nullptr;
    return new OsRegKey{parent->root, access, false, path};
}

HOsRegKey OsRegCreateKey(HOsRegKey parent, const char16_t* keyName, u32 access) {
    ASSERTMSG(parent, "key");
    ASSERT(keyName);
    std::string path = Join(parent, keyName);
    if (path.empty())
        return nullptr;
    CCritSectScope lock(&s_regLock);
    CStoreLock storeLock(parent->root);
    OsRegStore store;
    if (!Load(parent->root, &store))
        return nullptr;
    // Asks for the key's own section and not Exists, so a key so far only implied by deeper
    // sections gets one. Saving a new section already proves write access; for an existing section
    // nothing is saved, so Writable is asked instead.
    if (!OsRegFindSection(&store, path)) {
        OsRegAddSection(&store, path);
        if (!Save(parent->root, store))
            return nullptr;
    } else if ((access & OS_REG_ACCESS_WRITE) && !Writable(parent->root)) {
        return nullptr;
    }
    return new OsRegKey{parent->root, access, false, path};
}

// Loads the root's store under both locks, lets edit change it, and saves it when edit says
// that it did.
template <typename Edit>
void EditStore(u32 root, Edit edit) {
    // The file lock spans load, edit and save. edit must not call a function that locks the same
    // root's store again: flock treats a second open of the lock file as another holder, so the
    // call would wait for itself.
    CCritSectScope lock(&s_regLock);
    CStoreLock storeLock(root);
    OsRegStore store;
    if (Load(root, &store) && edit(&store))
        Save(root, store);
}

void OsRegDeleteKey(HOsRegKey parent, const char16_t* keyName) {
    ASSERT(keyName);
    if (!parent)
        return;
    std::string path = Join(parent, keyName);
    if (path.empty())
        return;
    const std::string prefix = path + "\\";
    EditStore(parent->root, [&](OsRegStore* store) {
        bool erased = std::erase_if(store->sections, [&](const OsRegSection& section) {
                          return OsRegNameEqual(section.path, path) ||
                                 (section.path.size() > prefix.size() &&
                                  OsRegNameEqual(section.path.substr(0, prefix.size()), prefix));
                      }) != 0;
        // Erasing moves later sections down, so the index is stale until it is rebuilt: once
        // section 1 is removed, the former section 2 is at position 1.
        OsRegReindex(store);
        return erased;
    });
}

bool OsRegDeleteLeafKey(HOsRegKey parent, const char16_t* keyName) {
    ASSERT(keyName);
    if (!parent)
        return false;
    const std::string path = Join(parent, keyName);
    if (path.empty())
        return false;
    const std::string prefix = path + "\\";
    bool gone = false;
    EditStore(parent->root, [&](OsRegStore* store) {
        // Subkeys are looked for under the same locks as the removal, so that no other edit adds
        // one in between. Returning false here leaves gone false and saves nothing.
        for (const OsRegSection& section : store->sections)
            if (section.path.size() > prefix.size() && OsRegNameEqual(section.path.substr(0, prefix.size()), prefix))
                return false;
        gone = true;
        const bool erased = std::erase_if(store->sections, [&](const OsRegSection& section) {
                                return OsRegNameEqual(section.path, path);
                            }) != 0;
        OsRegReindex(store);
        return erased;
    });
    return gone;
}

void OsRegRemoveEmptyStore(HOsRegKey root) {
    if (!root)
        return;
    CCritSectScope lock(&s_regLock);
    const std::string folder = RootFolder(root->root);
    if (folder.empty())
        return;
    {
        CStoreLock storeLock(root->root);
        OsRegStore store;
        if (!Load(root->root, &store) || !store.sections.empty())
            return;
        unlink((folder + "/Registry.ini").c_str());
        unlink((folder + "/Registry.lock").c_str());
    }
    // The store's folder, and for the machine's store the "etc" above it, when left empty.
    rmdir(folder.c_str());
    // rmdir fails on a folder that still has entries, so other files beside the store or in "etc"
    // keep their folder.
    if (root->root == ROOT_MACHINE)
        rmdir(folder.substr(0, folder.rfind('/')).c_str());
}

void OsRegDeleteValue(HOsRegKey key, const char16_t* value) {
    ASSERT(value);
    if (!key)
        return;
    const std::string name = Narrow(value);
    EditStore(key->root, [&](OsRegStore* store) {
        OsRegSection* section = OsRegFindSection(store, key->path);
        return section && std::erase_if(section->values, [&](const OsRegValue& v) {
                              return OsRegNameEqual(v.name, name);
                          }) != 0;
    });
}

void OsRegGetString(HOsRegKey key, const char16_t* value, u32 chars, char16_t* string) {
    ASSERT(value);
    ASSERT(chars);
    ASSERT(string);
    string[0] = 0;
    if (!key)
        return;
    CCritSectScope lock(&s_regLock);
    OsRegStore store;
    const OsRegValue* found = FindValue(key->root, key->path, Narrow(value), &store);
    if (!found || found->type != OS_REG_SZ)
        return;
    // A text that does not fit is refused as a whole.
    std::u16string wide(found->data.size() + 1, u'\0');
    u32 len = OsStrToWide(wide.data(), found->data.c_str(), (u32)wide.size());
    // len leaves out the terminator: a text of 3 units needs chars of at least 4, and with 3 the
    // string stays empty.
    if (len + 1 > chars)
        return;
    for (u32 i = 0; i <= len; ++i)
        string[i] = wide[i];
    string[chars - 1] = 0;
}

bool OsRegGetU32(HOsRegKey key, const char16_t* value, u32* result) {
    ASSERT(value);
    ASSERT(result);
    *result = 0;
    if (!key)
        return false;
    CCritSectScope lock(&s_regLock);
    OsRegStore store;
    const OsRegValue* found = FindValue(key->root, key->path, Narrow(value), &store);
    if (!found || found->type != OS_REG_DWORD || found->data.size() != 4)
        return false;
    // The data is little-endian: bytes 02 01 00 00 give 2 + (1 << 8) = 258. The cast to u8 keeps a
    // byte of 0x80 or more from being sign-extended over the higher bits.
    for (u32 k = 0; k < 4; ++k)
        *result |= (u32)(u8)found->data[k] << (8 * k);
    return true;
}

void OsRegSetRaw(HOsRegKey key, const char16_t* value, u32 type, const void* data, u32 bytes) {
    ASSERT(value);
    if (!key)
        return;
    const OsRegValue entry{Narrow(value), type, std::string((const char*)data, bytes)};
    EditStore(key->root, [&](OsRegStore* store) {
        // Adds the section when it is missing, so writing through a handle whose key was deleted
        // meanwhile brings the key back.
        OsRegSection* section = OsRegAddSection(store, key->path);
        bool replaced = false;
        for (OsRegValue& existing : section->values) {
            if (OsRegNameEqual(existing.name, entry.name)) {
                existing = entry;
                replaced = true;
            }
        }
        if (!replaced)
            section->values.push_back(entry);
        return true;
    });
}

void OsRegSetString(HOsRegKey key, const char16_t* value, const char16_t* string) {
    ASSERT(value);
    ASSERT(string);
    std::string text = Narrow(string);
    OsRegSetRaw(key, value, OS_REG_SZ, text.data(), (u32)text.size());
}

void OsRegSetU32(HOsRegKey key, const char16_t* value, u32 data) {
    ASSERT(value);
    u8 bytes[4] = {(u8)data, (u8)(data >> 8), (u8)(data >> 16), (u8)(data >> 24)};
    OsRegSetRaw(key, value, OS_REG_DWORD, bytes, 4);
}

void OsRegReadProgramString(const char16_t* programName, const char16_t* valueName, char16_t* dest,
                            u32 chars) {
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    dest[0] = 0;
    std::u16string path = u"Software\\";
    path += programName;
    // The user's root is tried only when the machine's key cannot be opened. When that key opens
    // but lacks the value, dest stays empty and the user's value is not looked at.
    HOsRegKey key = OsRegOpenKey(OsRegMachineRoot(), path.c_str(), OS_REG_ACCESS_READ);
    if (!key)
        key = OsRegOpenKey(OsRegUserRoot(), path.c_str(), OS_REG_ACCESS_READ);
    if (!key)
        return;
    OsRegGetString(key, valueName, chars, dest);
    OsRegCloseKey(key);
}

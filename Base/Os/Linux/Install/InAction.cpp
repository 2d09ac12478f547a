// Install actions.
#include "Base/Os/Linux/Install/InAction.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Base/Os/Linux/Install/OsPatch.h"
#include "Base/Os/Linux/OsFd.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsRegStore.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

namespace {

// The factory functions near the end each append one reversible action object to a list.
// InRunActions calls Do on them in order, and both it and InUndoActions call Undo from the last to
// the first. The scope bits in an action's flags are weighed against the mode built up during the
// run to decide which actions are passed over, so a later undo needs that same mode. Actions keep
// state between Do and Undo: a cleared path or a null key handle tells Undo that there is no file
// or value of theirs to delete.
std::u16string Wide(const std::string& text) {
    std::u16string out(text.size() + 1, u'\0');
    out.resize(OsStrToWide(out.data(), text.c_str(), (u32)out.size()));
    return out;
}

// Whether a folder lies below the user's home, where what we make is the user's alone.
bool BelowHome(const std::string& path) {
    const char* home = getenv("HOME");
    // Without an absolute HOME nothing counts as below it, and CreateChain then gives every folder
    // the shared mode.
    if (!home || home[0] != '/')
        return false;
    std::string prefix = home;
    // Trailing slashes would break the test of the next character below; a lone "/" is kept.
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    // The character after the prefix must be a slash: with home "/home/u", "/home/u/x" passes,
    // while "/home/u2" and "/home/u" itself do not.
    return path.size() > prefix.size() && !path.compare(0, prefix.size(), prefix) && path[prefix.size()] == '/';
}

// The folder and every missing parent: owner-only below the user's home, else readable by all.
bool CreateChain(const std::string& path) {
    std::string partial;
    size_t at = 0;
    while (at != std::string::npos) {
        // Searching from at + 1 skips the leading slash: "/opt/a/b" yields "/opt", "/opt/a" and,
        // once find returns npos, the whole path, which ends the loop.
        at = path.find('/', at + 1);
        partial = path.substr(0, at);
        if (partial.empty())
            continue;
        // A level that is already there is accepted and keeps its mode; the mode given here is for
        // new folders and is still cut by the umask.
        if (mkdir(partial.c_str(), BelowHome(partial) ? 0700 : 0755) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST also comes back when a plain file has the name, so only this check proves that the
    // result is a folder.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes a small file whole; false (and nothing left) when it cannot.
bool WriteFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = OsFdWriteAll(fd, text.data(), text.size());
    // close comes first in the condition so that the descriptor is released even after a failed
    // write; it can also report a write error that showed up late.
    if (close(fd) != 0 || !ok) {
        unlink(path.c_str());
        return false;
    }
    return true;
}

class CFolderAction : public CInAction {
public:
    CFolderAction(u32 flags, std::string path, bool undo, std::string stopAt)
        : CInAction(flags), m_path(std::move(path)), m_undo(undo), m_stopAt(std::move(stopAt)) {}
    bool Do() override { return CreateChain(m_path); }
    void Undo() override {
        if (!m_undo)
            return;
        // The folder, then each parent left empty below the stop.
        std::string path = m_path;
        // rmdir refuses a folder that still has entries, which ends the climb. With path
        // "/home/u/a/b" and stop "/home/u", b goes, then a, and the loop ends at the stop.
        while (!path.empty() && path != "/" && path != m_stopAt && rmdir(path.c_str()) == 0) {
            // Without a stop only the folder itself is removed, never a parent.
            if (m_stopAt.empty())
                break;
            const size_t slash = path.rfind('/');
            path = slash == std::string::npos ? std::string() : path.substr(0, slash);
            // Catches a stop that the climb cannot equal: for "/home/u/" with its trailing slash,
            // the shorter "/home/u" ends the loop here.
            if (path.size() < m_stopAt.size())
                break;
        }
    }

private:
    std::string m_path;
    bool m_undo;
    std::string m_stopAt;
};

// Holds only a pointer to the program's bytes, so the caller must keep them alive until Do has
// run.
class CExeAction : public CInAction {
public:
    CExeAction(u32 flags, std::string path, const void* bytes, u32 size)
        : CInAction(flags), m_path(std::move(path)), m_bytes(bytes), m_size(size) {}
    bool Do() override {
        const std::u16string wide = Wide(m_path);
        if (!OsPatch(wide.c_str(), m_bytes, m_size)) {
            // InRunActions also calls Undo on the action that failed; the empty path keeps it from
            // deleting a file this action did not write.
            m_path.clear();
            return false;
        }
        return true;
    }
    void Undo() override {
        // A file that is already gone counts as deleted; other errors are logged and the undo goes
        // on.
        if (!m_path.empty() && unlink(m_path.c_str()) != 0 && errno != ENOENT)
            LogMsg(2, "Unable to delete %s [%u]", m_path.c_str(), (u32)errno);
    }

private:
    std::string m_path;
    const void* m_bytes;
    u32 m_size;
};

// A file written at install and deleted at undo.
class CFileAction : public CInAction {
public:
    CFileAction(u32 flags, std::string path, std::string text)
        : CInAction(flags), m_path(std::move(path)), m_text(std::move(text)) {}
    bool Do() override {
        if (!WriteFile(m_path, m_text)) {
            // As in CExeAction, an empty path tells Undo that there is nothing to delete.
            m_path.clear();
            return false;
        }
        if (m_flags & INSTALL_FLAG_NOTIFY) {
            // Menus watch their folders; a new time on the folder tells the others.
            const std::string folder = m_path.substr(0, m_path.rfind('/'));
            // A null time pointer means the current time. The result is ignored, so a folder that
            // cannot be touched does not fail the action.
            utimensat(AT_FDCWD, folder.c_str(), nullptr, 0);
        }
        return true;
    }
    void Undo() override {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }

private:
    std::string m_path;
    std::string m_text;
};

// Serves three cases: the key alone when the value name is empty, a number, or a string. The key
// handle stays open after a successful Do, because Undo deletes the value through it; the
// destructor closes it.
class CRegAction : public CInAction {
public:
    CRegAction(u32 flags, HOsRegKey root, std::u16string key, std::u16string value, u32 type,
               std::u16string text, u32 number)
        : CInAction(flags),
          m_root(root),
          m_keyName(std::move(key)),
          m_value(std::move(value)),
          m_type(type),
          m_text(std::move(text)),
          m_number(number) {}
    ~CRegAction() override { OsRegCloseKey(m_key); }
    bool Do() override {
        m_key = OsRegCreateKey(m_root, m_keyName.c_str(), OS_REG_ACCESS_READ | OS_REG_ACCESS_WRITE);
        if (!m_key)
            return false;
        if (m_value.empty())
            return true;
        // The store says nothing of a failed write: the value is read back.
        bool ok;
        if (m_type == OS_REG_DWORD) {
            OsRegSetU32(m_key, m_value.c_str(), m_number);
            u32 back = 0;
            // Both tests are needed: when m_number is 0, a failed read could leave back at 0 and
            // pass for a match.
            ok = OsRegGetU32(m_key, m_value.c_str(), &back) && back == m_number;
        } else {
            OsRegSetString(m_key, m_value.c_str(), m_text.c_str());
            // One extra unit is for the terminator and one shows up a longer stored text: for "ab"
            // the buffer holds 4 units, so "abc" fits and compares unequal instead of being cut to
            // "ab".
            std::u16string back(m_text.size() + 2, u'\0');
            OsRegGetString(m_key, m_value.c_str(), (u32)back.size(), back.data());
            // Comparing through c_str() stops at the first null, so the padding of the buffer does
            // not count.
            ok = back.c_str() == m_text;
        }
        if (!ok) {
            // Nulling the handle keeps the destructor from closing it twice and makes Undo skip
            // the value.
            OsRegCloseKey(m_key);
            m_key = nullptr;
        }
        return ok;
    }
    void Undo() override {
        if (!m_value.empty() && m_key)
            OsRegDeleteValue(m_key, m_value.c_str());
        // A store left without keys goes, so that an undone installation leaves nothing.
        if (OsRegDeleteLeafKey(m_root, m_keyName.c_str()))
            OsRegRemoveEmptyStore(m_root);
    }

private:
    HOsRegKey m_root;
    HOsRegKey m_key = nullptr;
    std::u16string m_keyName, m_value;
    u32 m_type;
    std::u16string m_text;
    u32 m_number;
};

class CDeleteFilesAction : public CInAction {
public:
    CDeleteFilesAction(u32 flags, std::string pattern) : CInAction(flags), m_pattern(std::move(pattern)) {}
    // Success without work still counts in InRunActions: if this action has scope bits, it can be
    // the one that fixes the scope.
    bool Do() override { return true; }
    void Undo() override {
        const size_t slash = m_pattern.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : m_pattern.substr(0, slash);
        const std::string name = m_pattern.substr(slash == std::string::npos ? 0 : slash + 1);
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return;
        // The names are collected before anything is deleted, so that the folder does not change
        // while readdir walks it.
        std::vector<std::string> found;
        // With FNM_PERIOD a leading dot must be written in the pattern, so "*" passes over hidden
        // files as well as "." and "..".
        while (const dirent* entry = readdir(dir))
            if (!fnmatch(name.c_str(), entry->d_name, FNM_PERIOD))
                found.push_back(folder + "/" + entry->d_name);
        closedir(dir);
        for (const std::string& path : found) {
            struct stat st;
            // lstat looks at a symbolic link itself: a link to a folder is unlinked and its target
            // stays. Real folders are skipped.
            if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                unlink(path.c_str());
        }
    }

private:
    std::string m_pattern;
};

// Whether the action is passed over in the scope mode.
bool Skipped(u32 mode, u32 flags) {
    // Mode 0 passes over nothing, and an action without scope bits is never passed over.
    return ((mode & INSTALL_SCOPE_MACHINE) && (flags & INSTALL_SCOPE_USER)) ||
           ((mode & INSTALL_SCOPE_USER) && (flags & INSTALL_SCOPE_MACHINE));
}

// Quotes one argument of an Exec value.
std::string QuoteArgument(const std::string& arg) {
    std::string out = "\"";
    // The text a$b% becomes "a\$b%%": the backslash is for the quoted string, the doubled percent
    // sign keeps it from being read as a field code.
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    return out + "\"";
}

}  // namespace

std::string InDesktopString(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string InDesktopExec(const std::string& program, const std::vector<std::string>& args) {
    std::string exec = QuoteArgument(program);
    for (const std::string& arg : args) {
        // A plain option needs no quotes.
        bool plain = !arg.empty();
        // The cast matters because isalnum is undefined for negative values, which the bytes of
        // UTF-8 text can have as plain char. An empty argument is not plain and is written as "".
        for (char c : arg)
            plain = plain && (isalnum((unsigned char)c) || c == '-' || c == '_' || c == '.' || c == '/');
        exec += " " + (plain ? arg : QuoteArgument(arg));
    }
    // The string escapes must come after the quoting: one backslash in a path becomes two in
    // QuoteArgument and four here, and a reader undoes the two layers in reverse.
    return InDesktopString(exec);
}

void InAddFolder(InActionList* list, u32 flags, const std::string& path, bool undo, const std::string& stopAt) {
    list->push_back(std::make_unique<CFolderAction>(flags, path, undo, stopAt));
}

void InAddExe(InActionList* list, u32 flags, const std::string& path, const void* bytes, u32 size) {
    list->push_back(std::make_unique<CExeAction>(flags, path, bytes, size));
}

void InAddLink(InActionList* list, u32 flags, const std::string& folder, const std::string& name,
               const std::string& program) {
    // Only the name is escaped here; InDesktopExec already ends with the same escaping, and a
    // second pass would double its backslashes.
    const std::string title = InDesktopString(name);
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Version=1.0\n"
                       "Name=" + title + "\n"
                       "Exec=" + InDesktopExec(program, {}) + "\n"
                       "Terminal=false\n"
                       "Actions=Uninstall;\n"
                       "\n"
                       "[Desktop Action Uninstall]\n"
                       "Name=Uninstall\n"
                       "Exec=" + InDesktopExec(program, {"-uninstall"}) + "\n";
    list->push_back(std::make_unique<CFileAction>(flags, folder + "/" + name + ".desktop", std::move(text)));
}

void InAddUrl(InActionList* list, u32 flags, const std::string& folder, const std::string& name,
              const std::string& address) {
    std::string text = "[Desktop Entry]\n"
                       "Type=Link\n"
                       "Version=1.0\n"
                       "Name=" + InDesktopString(name) + "\n"
                       "URL=" + InDesktopString(address) + "\n";
    list->push_back(std::make_unique<CFileAction>(flags, folder + "/" + name + ".desktop", std::move(text)));
}

void InAddRegString(InActionList* list, u32 flags, HOsRegKey root, const std::u16string& key,
                    const std::u16string& value, const std::u16string& text) {
    list->push_back(std::make_unique<CRegAction>(flags, root, key, value, OS_REG_SZ, text, 0));
}

void InAddRegDword(InActionList* list, u32 flags, HOsRegKey root, const std::u16string& key,
                   const std::u16string& value, u32 number) {
    list->push_back(std::make_unique<CRegAction>(flags, root, key, value, OS_REG_DWORD, std::u16string(), number));
}

void InAddDeleteFiles(InActionList* list, u32 flags, const std::string& pattern) {
    list->push_back(std::make_unique<CDeleteFilesAction>(flags, pattern));
}

// Example: a machine folder fails first, so mode becomes user; later machine actions are skipped
// and the user ones run. If a required user action then fails, mode is already set, no second
// switch happens, and the undo begins.
bool InRunActions(InActionList* list, u32* mode) {
    *mode = 0;
    for (size_t i = 0; i < list->size(); ++i) {
        CInAction* action = (*list)[i].get();
        if (Skipped(*mode, action->m_flags))
            continue;
        const u32 scope = action->m_flags & INSTALL_SCOPE_MASK;
        if (action->Do()) {
            *mode |= scope;
            continue;
        }
        // This comes before the optional test, so an optional scoped action that fails first
        // switches the scope too.
        if (scope && !(*mode & INSTALL_SCOPE_MASK)) {
            // The first scoped action failed: the other scope is used from here on.
            *mode |= (scope & INSTALL_SCOPE_MACHINE) ? INSTALL_SCOPE_USER : INSTALL_SCOPE_MACHINE;
            continue;
        }
        if (action->m_flags & INSTALL_FLAG_OPTIONAL)
            continue;
        LogMsg(2, "Install action %u failed; undoing the installation", (u32)i);
        // Starts at i itself, since a failed step may have done part of its work, such as some of
        // a folder chain. Optional actions that failed earlier are undone too, so each Undo must
        // cope with a Do that failed.
        for (size_t j = i + 1; j-- > 0;)
            if (!Skipped(*mode, (*list)[j]->m_flags))
                (*list)[j]->Undo();
        return false;
    }
    return true;
}

void InUndoActions(InActionList* list, u32 mode) {
    // The decrement inside the condition lets the unsigned index reach 0 without wrapping; an
    // empty list runs no step.
    for (size_t j = list->size(); j-- > 0;)
        if (!Skipped(mode, (*list)[j]->m_flags))
            (*list)[j]->Undo();
}

// Install actions: reversible steps (a folder, the program file, a desktop entry, a web link,
// a registry value, files to delete at uninstall) run in order and undone in reverse.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsReg.h"
#include "Base/Rtl/Types.h"

enum : u32 {
    INSTALL_SCOPE_MACHINE = 1,
    INSTALL_SCOPE_USER = 2,
    INSTALL_SCOPE_MASK = 3,
    INSTALL_FLAG_OPTIONAL = 4,  // a failure does not stop the installation
    INSTALL_FLAG_NOTIFY = 8,    // a desktop entry whose menu folder the desktop rereads
};

class CInAction {
public:
    explicit CInAction(u32 flags) : m_flags(flags) {}
    virtual ~CInAction() = default;
    CInAction(const CInAction&) = delete;
    CInAction& operator=(const CInAction&) = delete;
    virtual bool Do() = 0;
    virtual void Undo() = 0;
    u32 m_flags;
};

using InActionList = std::vector<std::unique_ptr<CInAction>>;

// Paths are system paths (UTF-8).
// A folder with its missing parents. Undo: with removeEmpty, the folder and then each parent
// up to (not including) stopAt that is left empty; else nothing.
void InAddFolder(InActionList* list, u32 flags, const std::string& path, bool undo,
                 const std::string& stopAt = std::string());
// The program file written whole (mode 0755). Undo deletes it (a running program may be
// deleted: it goes on from its open image).
void InAddExe(InActionList* list, u32 flags, const std::string& path, const void* bytes, u32 size);
// A desktop entry "<folder>/<name>.desktop" that starts the program, with an "Uninstall"
// action running it with -uninstall.
void InAddLink(InActionList* list, u32 flags, const std::string& folder, const std::string& name,
               const std::string& program);
// A desktop entry of type Link to a web address.
void InAddUrl(InActionList* list, u32 flags, const std::string& folder, const std::string& name,
              const std::string& address);
// A registry key (value name empty) or a value in it. Undo deletes the value and then the
// key when it has no subkeys.
void InAddRegString(InActionList* list, u32 flags, HOsRegKey root, const std::u16string& key,
                    const std::u16string& value, const std::u16string& text);
void InAddRegDword(InActionList* list, u32 flags, HOsRegKey root, const std::u16string& key,
                   const std::u16string& value, u32 number);
// Nothing at install; undo deletes every file matching the pattern ('*' and '?' in the name).
void InAddDeleteFiles(InActionList* list, u32 flags, const std::string& pattern);

// Runs the actions in order. A scope is chosen by the first scoped action that succeeds;
// a machine action that fails before that switches to the user's scope (and the reverse),
// and actions of the other scope are then passed over. A failing required action undoes it
// and everything before it, in reverse; false then. *mode gets the scope bits used.
bool InRunActions(InActionList* list, u32* mode);
// Undoes every action from the last to the first, passing over those of the scope not in
// mode (mode 0: all).
void InUndoActions(InActionList* list, u32 mode);

// The Exec value of a desktop entry for a program and its arguments: each quoted and escaped
// by the Desktop Entry rules ('%' doubled, '"', '`', '$' and '\' escaped in quotes, then the
// string value's own escapes).
std::string InDesktopExec(const std::string& program, const std::vector<std::string>& args);
// A desktop entry's string value: '\', line breaks, tabs and carriage returns escaped.
std::string InDesktopString(const std::string& text);

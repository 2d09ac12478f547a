// The template catalogue: the skill and equipment templates below the user data folder, each
// a file "<folder of its type>\<name>.txt" holding its code in the narrow code page, with the
// folders between them. Types load on request; files are read on first use.
#include <cstring>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Kx/Account/AccountInt.h"

using namespace AccountClient;

namespace {

const char16_t* const TYPE_FOLDER[ACCOUNT_TEMPLATE_TYPES] = {u"Templates\\Skills", u"Templates\\Equipment"};
constexpr char16_t EXTENSION[] = u".txt";
constexpr char16_t SEPARATOR = '\\';

Catalogue& Cat() {
    return Ctx()->templates;
}

// The map key of a template or folder: the name in lower case, then one unit for the store and one
// for the type. "PvE\Fire" in store 0 as type 1 becomes "pve\fire" followed by U+E000 and U+E001.
// Names that differ only in case meet in one record, while the same name in both types stays
// apart.
std::u16string Key(const char16_t* name, u32 store, u32 type) {
    std::u16string key(name);
    StrLower(key.data(), (u32)key.size() + 1);  // the count takes the terminator
    key.push_back((char16_t)(0xE000 + store));
    key.push_back((char16_t)(0xE000 + type));
    return key;
}

TemplateRecord* Template(u32 id) {
    TemplateRecord* t = Cat().templates.Get(id);
    ASSERTMSG(t, "m_templateIdManager.Validate(templateId)");
    return t;
}

TemplateRecord* FindTemplate(const char16_t* name, u32 store, u32 type) {
    const auto& byKey = Cat().templates.byKey;
    const auto it = byKey.find(Key(name, store, type));
    return it == byKey.end() ? nullptr : Cat().templates.Get(it->second);
}

// The caller must have checked that the key is free; a second record under it would take over the
// map entry of the first. The data stay zero, which makes Load read the file later.
TemplateRecord* AddTemplate(const char16_t* name, u32 store, u32 type) {
    auto* t = new TemplateRecord;
    StrCopy(t->name, name, PATH_MAX_CHARS);
    t->store = store;
    t->type = type;
    t->id = Cat().templates.ids.Add(t);
    Cat().templates.byKey[Key(t->name, store, type)] = t->id;
    return t;
}

void FreeTemplate(TemplateRecord* t) {
    Catalogue& c = Cat();
    // The key is built from the record's name, so it goes before the delete. The broadcast comes
    // last and with a saved id: the receivers already find the template gone.
    c.templates.byKey.erase(Key(t->name, t->store, t->type));
    c.templates.ids.Remove(t->id);
    const u32 id = t->id;
    delete t;
    Broadcast(UI_MSG_TEMPLATES_CHANGED, id);
}

// The file of a name of the type: the user data folder, the type's folder, the name and ".txt".
void FilePath(u32 type, const char16_t* name, char16_t* path) {
    char16_t folder[PATH_MAX_CHARS];
    AccountCliTemplateGetFolderOfType(type, folder, PATH_MAX_CHARS);
    PathCombine(path, folder, name, PATH_MAX_CHARS);
    // The extension is appended at the end of the joined path, within the room left in the buffer;
    // a cleaned name holds no dot, so this is the file name's only one.
    const u32 length = StrLen(path);
    StrCopy(path + length, EXTENSION, PATH_MAX_CHARS - length);
}

// Whether the text starts with the folder path and a separator (an empty folder path: always)
// and holds no separator after them.
bool DirectlyIn(const char16_t* text, const char16_t* folderPath) {
    const u32 n = StrLen(folderPath);
    if (n) {
        // The separator check keeps a mere prefix out: folder "PvE" does not hold "PvEold\Fire",
        // whose unit 3 is 'o'. Reading text[n] is fine because the n units before it matched.
        if (StrCmpI(text, folderPath, n) || text[n] != SEPARATOR)
            return false;
        text += n + 1;
    }
    for (; *text; ++text) {
        if (*text == SEPARATOR)
            return false;
    }
    return true;
}

// The found path relative to the type's folder, its separators '\', cleaned; false when
// nothing is left. The extension is cut first when asked.
bool ScannedName(const char16_t* found, u32 folderLength, bool cutExtension, char16_t* name) {
    char16_t relative[PATH_MAX_CHARS];
    StrCopy(relative, found + folderLength, PATH_MAX_CHARS);
    for (char16_t* p = relative; *p; ++p) {
        if (PathIsSlash(*p))
            *p = SEPARATOR;
    }
    // This must come before the cleaning, which drops dots: "Fire.txt" would otherwise become
    // "Firetxt". The compare ignores case, so ".TXT" is cut too.
    if (cutExtension) {
        const u32 length = StrLen(relative);
        const u32 ext = StrLen(EXTENSION);
        if (length >= ext && !StrCmpI(relative + length - ext, EXTENSION))
            relative[length - ext] = 0;
    }
    return AccountCliTemplateCleanName(name, relative, PATH_MAX_CHARS);
}

// Records the folders, then the template files, of the whole tree below the type's folder by name
// alone; no file is opened here.
void Scan(u32 type) {
    char16_t folder[PATH_MAX_CHARS], pattern[PATH_MAX_CHARS];
    AccountCliTemplateGetFolderOfType(type, folder, PATH_MAX_CHARS);
    PathCombine(pattern, folder, u"*", PATH_MAX_CHARS);
    const u32 folderLength = StrLen(folder) + 1;  // and its separator
    std::vector<PathFoundFile> found;
    PathFindFiles(&found, pattern, PATH_FOUND_DIR | PATH_FIND_RECURSE);
    Catalogue& c = Cat();
    for (const PathFoundFile& f : found) {
        char16_t path[PATH_MAX_CHARS];
        if (!ScannedName(f.path, folderLength, false, path))
            continue;
        const std::u16string key = Key(path, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
        // Different paths can clean to one name, as "a.b" and "ab" do; the first one found keeps
        // the record.
        if (c.folders.byKey.count(key))
            continue;
        auto* d = new FolderRecord;
        d->type = type;
        StrCopy(d->path, path, PATH_MAX_CHARS);
        d->id = c.folders.ids.Add(d);
        c.folders.byKey[key] = d->id;
    }
    found.clear();
    PathCombine(pattern, folder, u"*.txt", PATH_MAX_CHARS);
    PathFindFiles(&found, pattern, PATH_FOUND_FILE | PATH_FIND_RECURSE);
    for (const PathFoundFile& f : found) {
        char16_t name[PATH_MAX_CHARS];
        // A template saved before its type was loaded already has a record, and the lookup keeps
        // the scan from adding a second one for its file.
        if (ScannedName(f.path, folderLength, true, name) && !FindTemplate(name, ACCOUNT_TEMPLATE_STORE_LOCAL, type))
            AddTemplate(name, ACCOUNT_TEMPLATE_STORE_LOCAL, type);
    }
}

// The code of a template's file: false with result 2 when it cannot be read, 0 when it is too
// long to be a code.
bool ReadCode(const TemplateRecord& t, std::u16string* code, u32* result) {
    ASSERT(t.store == ACCOUNT_TEMPLATE_STORE_LOCAL);
    char16_t path[PATH_MAX_CHARS];
    FilePath(t.type, t.name, path);
    // The file is opened a first time just for its size, so one above the limit is turned away
    // before its content is locked. 4096 bytes pass, 4097 do not.
    HFile probe = FileOpen(path, FILE_OPEN_SHARE_READ);
    if (!probe) {
        *result = TEMPLATE_RESULT_FILE;
        return false;
    }
    const u64 size = FileGetSize(probe);
    HandleClose(probe);
    if (size > ACCOUNT_TEMPLATE_MAX_FILE_BYTES) {
        LogMsgW(2, u"Template file %s: %u bytes is no code", path, (u32)size);
        *result = TEMPLATE_RESULT_INVALID;
        return false;
    }
    HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_SHARE_READ);
    u32 bytes = 0;
    const void* content = file ? FileLock(file, &bytes) : nullptr;
    if (!content) {
        if (file)
            HandleClose(file);
        *result = TEMPLATE_RESULT_FILE;
        return false;
    }
    // The bytes are copied so that the lock can be released at once, and the length is capped
    // again because the file may have grown since the size was taken.
    const std::string narrow((const char*)content, bytes < ACCOUNT_TEMPLATE_MAX_FILE_BYTES ? bytes : ACCOUNT_TEMPLATE_MAX_FILE_BYTES);
    FileUnlock(file, content);
    HandleClose(file);
    code->assign(OsStrWideLength(narrow.c_str()) + 1, 0);
    OsStrToWide(code->data(), narrow.c_str(), (u32)code->size());
    code->resize(StrLen(code->c_str()));
    return true;
}

// Reads the record's data when it has none yet.
bool Load(TemplateRecord* t, u32 type, u32* result) {
    *result = TEMPLATE_RESULT_OK;
    ASSERT(t->type == type);
    // A non-zero first word marks data already read, for both types since the union shares it.
    // Data whose first word is zero are read from the file again on the next call.
    if (t->data.words[0])
        return true;
    std::u16string code;
    if (!ReadCode(*t, &code, result))
        return false;
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill skill;
        // Decoding goes into a local, so a bad code leaves the record's data as they were and a
        // later call tries the file again.
        if (!TemplateSkillDecode(code.c_str(), &skill, result))
            return false;
        for (u32& s : skill.skill) {
            if (!TemplateSkillIsUsable(s))
                s = 0;
        }
        t->data.skill = skill;
    } else {
        AccountTemplateDataEquip equip;
        if (!TemplateEquipDecode(code.c_str(), &equip, result))
            return false;
        t->data.equip = equip;
    }
    return true;
}

// Writes the code as the file of the name and records it; result 1 for a name that cleans to
// nothing, 2 for a file that exists (without overwrite) or cannot be written.
bool Save(u32 store, u32 type, const char16_t* name, const std::u16string& code, const void* data, u32 dataBytes,
          bool overwrite, u32* result) {
    ASSERT(store == ACCOUNT_TEMPLATE_STORE_LOCAL);
    *result = TEMPLATE_RESULT_OK;
    char16_t clean[PATH_MAX_CHARS];
    if (!AccountCliTemplateCleanName(clean, name, PATH_MAX_CHARS)) {
        *result = TEMPLATE_RESULT_NAME;
        return false;
    }
    // A template whose name differs only in case is that template: its own file is written,
    // never a twin beside it.
    if (const TemplateRecord* existing = FindTemplate(clean, store, type))
        StrCopy(clean, existing->name, PATH_MAX_CHARS);
    char16_t path[PATH_MAX_CHARS];
    FilePath(type, clean, path);
    // Asks the disk and not the catalogue, so a file the catalogue does not know also counts. A
    // rename that changes only the case ends here: "fire" was replaced by the existing "Fire",
    // whose own file is then found.
    if (!overwrite && PathIsFile(path)) {
        *result = TEMPLATE_RESULT_FILE;
        return false;
    }
    std::string narrow(OsStrNarrowLength(code.c_str()) + 1, 0);
    OsStrToNarrow(narrow.data(), code.c_str(), (u32)narrow.size());
    narrow.resize(strlen(narrow.c_str()));
    // The name may hold folders: for "PvE\Fire" the folder has to exist before the file can be
    // opened for writing.
    PathCreateDirectory(path, PATH_CREATE_CHAIN | PATH_IS_FILE);
    HFile file = FileOpen(path, FILE_OPEN_WRITE);
    const bool written = file && FileWriteWait(file, narrow.data(), (u32)narrow.size());
    if (file)
        HandleClose(file);
    // The catalogue changes only after a successful write, so a failure leaves the record's data
    // as they were and sends no message.
    if (!written) {
        LogMsgW(2, u"Template file %s cannot be written", path);
        *result = TEMPLATE_RESULT_FILE;
        return false;
    }
    TemplateRecord* t = FindTemplate(clean, store, type);
    const bool existed = t != nullptr;
    if (!t)
        t = AddTemplate(clean, store, type);
    // The caller's struct goes over the union's words as raw bytes, so dataBytes must not exceed
    // the union. With a non-zero first word, Load then answers from memory.
    memcpy(t->data.words, data, dataBytes);
    Broadcast(existed ? UI_MSG_TEMPLATE_UPDATED : UI_MSG_TEMPLATE_ADDED, t->id);
    return true;
}

bool SaveSkill(u32 store, const char16_t* name, const AccountTemplateDataSkill& data, bool overwrite, u32* result) {
    std::u16string code;
    TemplateSkillEncode(data, &code);
    return Save(store, ACCOUNT_TEMPLATE_TYPE_SKILL, name, code, &data, sizeof(data), overwrite, result);
}

bool SaveEquip(u32 store, const char16_t* name, const AccountTemplateDataEquip& data, bool overwrite, u32* result) {
    std::u16string code;
    TemplateEquipEncode(data, &code);
    return Save(store, ACCOUNT_TEMPLATE_TYPE_EQUIP, name, code, &data, sizeof(data), overwrite, result);
}

// The separator '\' is not listed because the cleaning loop treats it by its position. Dropping
// every dot also means that no ".." part survives in a name.
bool IsForbidden(char16_t c) {
    return c < 0x20 || c == '.' || c == '*' || c == ':' || c == '/' || c == '<' || c == '>' || c == '|' ||
           c == '"' || c == '?';
}

}  // namespace

bool AccountCliTemplateCleanName(char16_t* dest, const char16_t* name, u32 destChars) {
    ASSERT(destChars);
    while (*name && *name <= 0x20)
        ++name;
    while (*name == '.')
        ++name;
    u32 n = 0;
    for (; *name && n + 1 < destChars; ++name) {
        const char16_t c = *name;
        if (IsForbidden(c))
            continue;
        // A separator never starts the name, follows another or ends it: every part of the
        // name is a real folder below the type's own.
        if (c == SEPARATOR && (!n || dest[n - 1] == SEPARATOR))
            continue;
        dest[n++] = c;
    }
    // Trimming waits until after the loop because a dropped character or the cut at destChars can
    // leave a blank or separator at the end. "PvE\\Fire. " loses its second '\' and its dot in the
    // loop and the blank here, giving "PvE\Fire".
    while (n && (dest[n - 1] <= 0x20 || dest[n - 1] == SEPARATOR))
        --n;
    dest[n] = 0;
    return n != 0;
}

void AccountCliTemplateLoad(u32 type) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    Catalogue& c = Cat();
    if (c.state[type])
        return;
    // Set before the scan, so a nested call for the type returns at once. State 2 comes before the
    // broadcast, so a receiver that asks AccountCliTemplateIsReady gets true.
    c.state[type] = 1;
    Scan(type);
    c.state[type] = 2;
    Broadcast(UI_MSG_TEMPLATES_READY, type);
}

bool AccountCliTemplateIsReady(u32 type) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    return Cat().state[type] == 2;
}

// Drops only the records; the files stay on disk for the next load to find.
void AccountCliTemplateUnload(u32 type) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    Catalogue& c = Cat();
    for (u32 id = 1; id < c.folders.ids.Count(); ++id) {
        FolderRecord* d = c.folders.Get(id);
        if (!d || d->type != type)
            continue;
        c.folders.byKey.erase(Key(d->path, ACCOUNT_TEMPLATE_STORE_LOCAL, type));
        c.folders.ids.Remove(id);
        delete d;
    }
    for (u32 id = 1; id < c.templates.ids.Count(); ++id) {
        TemplateRecord* t = c.templates.Get(id);
        if (t && t->type == type)
            FreeTemplate(t);
    }
    // Cleared last: while the templates' messages go out, a loaded type still counts as loaded, so
    // a receiver's AccountCliTemplateLoad does nothing.
    c.state[type] = 0;
}

bool AccountCliTemplateNext(u32 type, u32 store, u32* id) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    const auto& templates = Cat().templates;
    // A walk starts with *id 0, since ids begin at 1, and follows the ids, not the names. Only the
    // number is kept between calls, so deleting the template just returned does not break the
    // walk.
    for (u32 i = *id + 1; i < templates.ids.Count(); ++i) {
        const TemplateRecord* t = templates.Get(i);
        if (t && t->type == type && t->store == store) {
            *id = i;
            return true;
        }
    }
    *id = 0;
    return false;
}

bool AccountCliTemplateNextInFolder(u32 type, const char16_t* folderPath, u32* id) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    const auto& templates = Cat().templates;
    for (u32 i = *id + 1; i < templates.ids.Count(); ++i) {
        const TemplateRecord* t = templates.Get(i);
        if (t && t->type == type && DirectlyIn(t->name, folderPath)) {
            *id = i;
            return true;
        }
    }
    *id = 0;
    return false;
}

bool AccountCliTemplateFolderNext(u32 type, const char16_t* folderPath, u32* folderId) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    const auto& folders = Cat().folders;
    for (u32 i = *folderId + 1; i < folders.ids.Count(); ++i) {
        const FolderRecord* d = folders.Get(i);
        if (d && d->type == type && DirectlyIn(d->path, folderPath)) {
            *folderId = i;
            return true;
        }
    }
    *folderId = 0;
    return false;
}

const char16_t* AccountCliTemplateFolderGetPath(u32 folderId) {
    const FolderRecord* d = Cat().folders.Get(folderId);
    ASSERTMSG(d, "m_templateDirIdManager.Validate(dirId)");
    return d->path;
}

// Returns a pointer into the record, valid until the template is deleted or its type unloaded. The
// part is not empty, as a cleaned name does not end in '\'.
const char16_t* AccountCliTemplateGetName(u32 id) {
    const TemplateRecord* t = Template(id);
    const char16_t* name = t->name;
    for (const char16_t* p = t->name; *p; ++p) {
        if (*p == SEPARATOR)
            name = p + 1;
    }
    return name;
}

u32 AccountCliTemplateGetStore(u32 id) {
    return Template(id)->store;
}

u32 AccountCliTemplateGetType(u32 id) {
    return Template(id)->type;
}

void AccountCliTemplateGetFolderOfType(u32 type, char16_t* path, u32 chars) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    char16_t user[PATH_MAX_CHARS];
    InGetUserDataPath(user, PATH_MAX_CHARS);
    PathCombine(path, user, TYPE_FOLDER[type], chars);
}

// The caller gets a copy, so changing it leaves the cached data alone; on failure *data is not
// written. An id of the other type trips the assertion in Load.
bool AccountCliTemplateGetSkill(u32 id, AccountTemplateDataSkill* data, u32* result) {
    TemplateRecord* t = Template(id);
    if (!Load(t, ACCOUNT_TEMPLATE_TYPE_SKILL, result))
        return false;
    *data = t->data.skill;
    return true;
}

bool AccountCliTemplateGetEquip(u32 id, AccountTemplateDataEquip* data, u32* result) {
    TemplateRecord* t = Template(id);
    if (!Load(t, ACCOUNT_TEMPLATE_TYPE_EQUIP, result))
        return false;
    *data = t->data.equip;
    return true;
}

bool AccountCliTemplateSaveSkill(u32 store, const char16_t* name, const AccountTemplateDataSkill& data, u32* result) {
    return SaveSkill(store, name, data, true, result);
}

bool AccountCliTemplateSaveEquip(u32 store, const char16_t* name, const AccountTemplateDataEquip& data, u32* result) {
    return SaveEquip(store, name, data, true, result);
}

// The template's data are read first: a template never read would otherwise move as an empty
// code and lose its build.
bool AccountCliTemplateRename(u32 id, const char16_t* newName, u32* result) {
    TemplateRecord* t = Template(id);
    bool saved;
    if (t->type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill data;
        // A failed read or save ends the chain with its own code in *result, before the old
        // template is touched.
        saved = AccountCliTemplateGetSkill(id, &data, result) && SaveSkill(t->store, newName, data, false, result);
    } else {
        AccountTemplateDataEquip data;
        saved = AccountCliTemplateGetEquip(id, &data, result) && SaveEquip(t->store, newName, data, false, result);
    }
    // The new template has an id of its own, and the old id ends with the old record. If the old
    // file cannot be deleted, both templates remain and the call returns false.
    return saved && AccountCliTemplateDelete(id, result);
}

bool AccountCliTemplateDelete(u32 id, u32* result) {
    TemplateRecord* t = Template(id);
    *result = TEMPLATE_RESULT_OK;
    if (t->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
        char16_t path[PATH_MAX_CHARS];
        FilePath(t->type, t->name, path);
        if (!PathDeleteFile(path)) {
            LogMsgW(2, u"Template file %s cannot be deleted", path);
            *result = TEMPLATE_RESULT_FILE;
            return false;
        }
    }
    FreeTemplate(t);
    return true;
}

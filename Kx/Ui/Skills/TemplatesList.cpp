// The template list's folders and order: the items directly inside a current folder of a
// type's store, moving into folders and back up, the order the list keeps and what a name typed
// into the save box selects. The list's current folder starts and ends with a backslash; the
// store names folders relative to the type's folder without them.
#include <algorithm>
#include <string>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Kx/Account/Account.h"
#include "Kx/Ui/Skills/Templates.h"

namespace {

// The store's name of the current folder: the path without its outer backslashes.
std::u16string StoreFolder(const char16_t* path) {
    std::u16string folder = path ? path : u"";
    while (!folder.empty() && folder.front() == u'\\')
        folder.erase(folder.begin());
    while (!folder.empty() && folder.back() == u'\\')
        folder.pop_back();
    return folder;
}

bool AtTop(const char16_t* path) {
    return StoreFolder(path).empty();
}

// The last part of a folder's path.
const char16_t* LastPart(const char16_t* folderPath) {
    const char16_t* slash = StrChrRev(folderPath, u'\\');
    return slash ? slash + 1 : folderPath;
}

bool CannotApply(u32 templateId, u32 targetAgent) {
    if (!targetAgent || AccountCliTemplateGetType(templateId) != ACCOUNT_TEMPLATE_TYPE_SKILL)
        return false;
    AccountTemplateDataSkill data{};
    u32 result = TEMPLATE_RESULT_OK;
    return !AccountCliTemplateGetSkill(templateId, &data, &result) || !TemplatesSkillsCanApply(targetAgent, data, nullptr);
}

}  // namespace

bool TemplatesListSortsAfter(const TemplatesListEntry& a, const TemplatesListEntry& b) {
    const bool aFolder = a.kind != TEMPLATES_ENTRY_TEMPLATE, bFolder = b.kind != TEMPLATES_ENTRY_TEMPLATE;
    if (aFolder != bFolder)
        return !aFolder;
    if (aFolder) {
        if ((a.kind == TEMPLATES_ENTRY_UP) != (b.kind == TEMPLATES_ENTRY_UP))
            return b.kind == TEMPLATES_ENTRY_UP;
    } else if (a.cannotApply != b.cannotApply) {
        return a.cannotApply;
    }
    return TextCompareNumeric(a.text.c_str(), b.text.c_str()) > 0;
}

void TemplatesListEntries(u32 type, const char16_t* path, u32 targetAgent, std::vector<TemplatesListEntry>* out) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    out->clear();
    if (!AccountCliTemplateIsReady(type))
        return;
    const std::u16string folder = StoreFolder(path);
    if (!folder.empty())
        out->push_back({TEMPLATES_ENTRY_UP, 0, false, u".."});
    for (u32 id = 0; AccountCliTemplateFolderNext(type, folder.c_str(), &id);)
        out->push_back({TEMPLATES_ENTRY_FOLDER, id, false, AccountCliTemplateFolderGetPath(id)});
    for (u32 id = 0; AccountCliTemplateNextInFolder(type, folder.c_str(), &id);) {
        if (AccountCliTemplateGetStore(id) == ACCOUNT_TEMPLATE_STORE_LOCAL)
            out->push_back({TEMPLATES_ENTRY_TEMPLATE, id, CannotApply(id, targetAgent), AccountCliTemplateGetName(id)});
    }
    // The list's rule tells whether an item sorts after another; sorting wants "before".
    std::stable_sort(out->begin(), out->end(),
                     [](const TemplatesListEntry& a, const TemplatesListEntry& b) { return TemplatesListSortsAfter(b, a); });
}

bool TemplatesListHolds(const char16_t* path, u32 templateId) {
    const u32 type = AccountCliTemplateGetType(templateId);
    const std::u16string folder = StoreFolder(path);
    for (u32 id = 0; AccountCliTemplateNextInFolder(type, folder.c_str(), &id);) {
        if (id == templateId)
            return true;
    }
    return false;
}

bool TemplatesListChangeFolder(std::u16string* path, const TemplatesListEntry& entry) {
    std::u16string next;
    if (entry.kind == TEMPLATES_ENTRY_FOLDER) {
        next = u"\\" + std::u16string(AccountCliTemplateFolderGetPath(entry.id)) + u"\\";
    } else if (entry.kind == TEMPLATES_ENTRY_UP) {
        if (AtTop(path->c_str()))
            return false;
        const std::u16string folder = StoreFolder(path->c_str());
        const size_t slash = folder.rfind(u'\\');
        next = slash == std::u16string::npos ? u"\\" : u"\\" + folder.substr(0, slash) + u"\\";
    } else {
        return false;
    }
    if (next.size() >= TEMPLATES_PATH_CHARS)
        return false;
    *path = next;
    return true;
}

bool TemplatesSaveNameSelects(u32 type, const char16_t* path, const char16_t* typedName, TemplatesListEntry* out) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    const std::u16string folder = StoreFolder(path);
    std::u16string name = typedName ? typedName : u"";
    if (!name.empty() && name.back() == u'\\') {
        name.pop_back();
        for (u32 id = 0; AccountCliTemplateFolderNext(type, folder.c_str(), &id);) {
            if (!StrCmpI(LastPart(AccountCliTemplateFolderGetPath(id)), name.c_str())) {
                *out = {TEMPLATES_ENTRY_FOLDER, id, false, AccountCliTemplateFolderGetPath(id)};
                return true;
            }
        }
        if (name == u".." && !folder.empty()) {
            *out = {TEMPLATES_ENTRY_UP, 0, false, u".."};
            return true;
        }
        return false;
    }
    if (name.empty())
        return false;
    for (u32 id = 0; AccountCliTemplateNextInFolder(type, folder.c_str(), &id);) {
        if (!StrCmpI(AccountCliTemplateGetName(id), name.c_str())) {
            *out = {TEMPLATES_ENTRY_TEMPLATE, id, false, AccountCliTemplateGetName(id)};
            return true;
        }
    }
    return false;
}

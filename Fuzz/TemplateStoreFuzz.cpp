// The template store and the template list from random folder trees: files and folders named
// with backslashes, dots, case twins and long names, holding random codes, are scanned, listed,
// entered and left; typed names select in the save box; builds are saved, renamed and deleted
// under typed names; random pasted codes are decoded and encoded again. Listed templates and
// decoded codes are shown in a template summary and a template tooltip, drawn on the fake device,
// while their files come and go. Nothing may assert, and
// no file may appear outside the type folders: after each input the user data folder outside
// "Templates" holds what it held before.
//
// Input: a series of steps, each a byte of kind and its bytes (names are short byte strings
// drawn from an alphabet of letters, digits, backslashes, dots, blanks and forbidden marks).
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Fuzz/FuzzDrawnUi.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Account/Account.h"
#include "Kx/Ui/Skills/Templates.h"

namespace fs = std::filesystem;

namespace {

const char ALPHABET[] = "abAB12\\\\..  <>|:/*?\"";
const char CODE_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

std::string UserData() {
    char16_t folder[OS_MAX_PATH];
    InGetUserDataPath(folder, OS_MAX_PATH);
    std::string out(OS_MAX_PATH * 3, 0);
    out.resize(StrToUtf8(out.data(), folder, (u32)out.size()));
    return out;
}

// A name: mostly short, sometimes long enough to pass the path buffer.
std::string Name(FuzzBytes& in) {
    const uint8_t head = in.Byte();
    const u32 count = head >= 250 ? 200 + in.Byte() : head % 12;
    std::string out;
    for (u32 i = 0; i < count; ++i)
        out += ALPHABET[in.Byte() % (sizeof(ALPHABET) - 1)];
    return out;
}

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

std::string Code(FuzzBytes& in) {
    std::string out;
    for (u32 count = in.Byte() % 40; count; --count)
        out += CODE_CHARS[in.Byte() % (sizeof(CODE_CHARS) - 1)];
    return out;
}

// The files below the user data folder, outside "Templates".
std::set<std::string> FilesOutside(const std::string& root) {
    std::set<std::string> out;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string relative = fs::relative(it->path(), root, error).string();
        if (relative.rfind("Templates", 0) == 0) {
            if (it->is_directory(error) && relative == "Templates")
                it.disable_recursion_pending();
            continue;
        }
        out.insert(relative);
    }
    return out;
}

// A file of the tree, written directly (the names as the disk takes them, slashes making folders).
void PutFile(const std::string& typeFolder, const std::string& name, const std::string& bytes) {
    std::string path;
    for (char c : name)
        path += c == '\\' ? '/' : c;
    if (path.empty() || path.find("..") != std::string::npos || path.front() == '/')
        return;  // the tree itself stays inside its folder
    std::error_code error;
    const fs::path file = fs::path(typeFolder) / path;
    fs::create_directories(file.parent_path(), error);
    FILE* f = fopen(file.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

std::vector<TemplatesListEntry> Listed(u32 type, const std::u16string& path) {
    std::vector<TemplatesListEntry> entries;
    TemplatesListEntries(type, path.c_str(), 0, &entries);
    for (size_t i = 1; i < entries.size(); ++i)
        ASSERT(!TemplatesListSortsAfter(entries[i - 1], entries[i]));
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 12)
        return 0;
    // The account client keeps its catalogue in the property context of the event thread, which
    // the drawn windows' scope makes.
    const FuzzDrawnUi ui;
    const FrameId frames = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    const FrameId summary =
        FrameCreate(frames, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, 1, TemplatesSummaryProc, 0, nullptr);
    FrameSetRect(summary, {0, 0}, {400, 300});
    const std::string root = UserData();
    std::error_code error;
    fs::remove_all(root + "/Templates", error);
    const std::set<std::string> before = FilesOutside(root);
    const std::string typeFolders[ACCOUNT_TEMPLATE_TYPES] = {root + "/Templates/Skills", root + "/Templates/Equipment"};

    FuzzBytes in{data, data + size};
    std::u16string path[ACCOUNT_TEMPLATE_TYPES] = {u"\\", u"\\"};
    for (u32 step = 0; in.p < in.end && step < 64; ++step) {
        const uint8_t kind = in.Byte();
        const u32 type = kind & 1;
        switch ((kind >> 1) % 8) {
        case 0:
            PutFile(typeFolders[type], Name(in) + ".txt", Code(in));
            break;
        case 1:
            AccountCliTemplateUnload(type);
            AccountCliTemplateLoad(type);
            break;
        case 2: {
            if (!AccountCliTemplateIsReady(type))
                break;
            const std::vector<TemplatesListEntry> entries = Listed(type, path[type]);
            if (!entries.empty()) {
                const TemplatesListEntry& pick = entries[in.Byte() % entries.size()];
                if (pick.kind == TEMPLATES_ENTRY_TEMPLATE) {
                    ASSERT(TemplatesListHolds(path[type].c_str(), pick.id));
                    // Shown in the summary, judged against an agent or none, and as a tooltip.
                    const u32 target = in.Byte() % 2 ? 7 : 0;
                    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TARGET, target, 0);
                    FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE, pick.id, 0);
                    const TemplatesTipCreateParam tip{pick.id, target};
                    const FrameId tipFrame = FrameCreate(frames, 0, 2, TemplatesTipProc, (uintptr_t)&tip, nullptr);
                    ui.Frame();
                    FrameDestroy(tipFrame);
                } else if (TemplatesListChangeFolder(&path[type], pick)) {
                    ASSERT(path[type].size() < TEMPLATES_PATH_CHARS && path[type].front() == u'\\' &&
                           path[type].back() == u'\\');
                }
            }
            break;
        }
        case 3: {
            if (!AccountCliTemplateIsReady(type))
                break;
            TemplatesListEntry selected;
            TemplatesSaveNameSelects(type, path[type].c_str(), Wide(Name(in)).c_str(), &selected);
            break;
        }
        case 4: {
            if (!AccountCliTemplateIsReady(type))
                break;
            const std::u16string name = Wide(Name(in)), code = Wide(Code(in));
            u32 result = 0;
            if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                AccountTemplateDataSkill skill{};
                if (!AccountCliTemplateSkillDecode(code.c_str(), &skill, &result))
                    skill = {};  // the windows save decoded builds only
                TemplatesSaveSkill(path[type].c_str(), name.c_str(), skill);
            } else {
                AccountTemplateDataEquip equip{};
                if (!AccountCliTemplateEquipDecode(code.c_str(), &equip, &result))
                    equip = {};
                TemplatesSaveEquip(path[type].c_str(), name.c_str(), equip);
            }
            break;
        }
        case 5:
        case 6: {
            if (!AccountCliTemplateIsReady(type))
                break;
            const std::vector<TemplatesListEntry> entries = Listed(type, path[type]);
            std::vector<u32> templates;
            for (const TemplatesListEntry& e : entries) {
                if (e.kind == TEMPLATES_ENTRY_TEMPLATE)
                    templates.push_back(e.id);
            }
            if (templates.empty())
                break;
            const u32 id = templates[in.Byte() % templates.size()];
            if ((kind >> 1) % 8 == 5)
                TemplatesDelete(id);
            else
                TemplatesRename(id, path[type].c_str(), Wide(Name(in)).c_str());
            break;
        }
        default: {
            // A pasted code, decoded and, when it decodes, encoded and decoded again alike.
            const std::u16string code = Wide(Code(in));
            u32 result = 0;
            AccountTemplateDataSkill skill{}, again{};
            if (AccountCliTemplateSkillDecode(code.c_str(), &skill, &result)) {
                std::u16string encoded;
                TemplatesSkillEncodeStored(skill, &encoded);
                ASSERT(AccountCliTemplateSkillDecode(encoded.c_str(), &again, &result));
                FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_SKILL, (uintptr_t)&skill, 0);
                ui.Frame();
            }
            AccountTemplateDataEquip equip{};
            if (AccountCliTemplateEquipDecode(code.c_str(), &equip, &result)) {
                std::u16string encoded;
                AccountCliTemplateEquipEncode(equip, &encoded);
                ASSERT(AccountCliTemplateEquipDecode(encoded.c_str(), &equip, &result));
                FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_EQUIP, (uintptr_t)&equip, 0);
                ui.Frame();
            }
            break;
        }
        }
    }
    for (u32 type = 0; type < ACCOUNT_TEMPLATE_TYPES; ++type)
        AccountCliTemplateUnload(type);
    ASSERT(FilesOutside(root) == before);
    fs::remove_all(root + "/Templates", error);
    FuzzDrawnUi::EndFrames(frames);
    return 0;
}

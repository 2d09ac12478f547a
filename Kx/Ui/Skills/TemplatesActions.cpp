// The template store's actions of the template windows: loading a skill template onto an
// agent, saving a build, deleting and renaming a template, each reporting its result in the
// chat. A path is the list's current folder joined with a typed name; one that does not fit
// the path buffer is refused as an invalid name, before the store sees it.
#include <string>

#include "Base/Rtl/Assert.h"
#include "Engine/Text/Text.h"
#include "Kx/Account/Account.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/Templates.h"

namespace {

// Every action ends in one chat line, and these ids are its possible wordings. The success flag
// and the store's result code pick between them.
constexpr TextId TEXT_LOADED = 50524, TEXT_LOAD_CODE = 54096, TEXT_LOAD_FILE = 54097, TEXT_LOAD_FAILED = 54098;
constexpr TextId TEXT_SAVED = 50529, TEXT_SAVE_FILE = 54103, TEXT_SAVE_NAME = 54104;
constexpr TextId TEXT_DELETED = 54102, TEXT_DELETE_FILE = 54100, TEXT_DELETE_FAILED = 54101;
constexpr TextId TEXT_RENAMED = 63269, TEXT_RENAME_FAILED = 63270;
constexpr TextId TEXT_NONE = 3;

// The segment slots change meaning with the action. Saving, deleting and renaming put the type
// name in the first one, while loading puts the agent's name there and moves the type name to the
// second.
constexpr u32 PARAM_NAME = TEXT_PARAM_LITERAL1 + 1, PARAM_OTHER_NAME = TEXT_PARAM_LITERAL1 + 2;
constexpr u32 PARAM_TYPE_OR_AGENT = TEXT_PARAM_SEGMENT1, PARAM_TYPE_AFTER_AGENT = TEXT_PARAM_SEGMENT1 + 1;

void Post(const char16_t* coded) {
    GmProcs().commPostText(TEMPLATES_CHAT_CHANNEL, coded);
}

std::u16string TypeName(u32 type) {
    return TemplatesGetTypeName(ACCOUNT_TEMPLATE_STORE_LOCAL, type);
}

// The folder path joined with the name; false when the two do not fit the path buffer.
bool JoinPath(const char16_t* path, const char16_t* name, std::u16string* joined) {
    *joined = std::u16string(path ? path : u"") + (name ? name : u"");
    // The strict comparison leaves room for the terminating null: a buffer of N characters takes a
    // path of at most N - 1. No separator is added between the two parts, so the folder has to end
    // in its own. The joined text is filled in even on refusal, because Save still shows it in its
    // message.
    return joined->size() < TEMPLATES_PATH_CHARS;
}

// The type only chooses the type name in the message, while the save function decides what is
// stored, so a caller must pass a matching pair.
template <typename Data, typename SaveProc>
bool Save(u32 type, const char16_t* path, const char16_t* name, const Data& data, SaveProc save) {
    std::u16string joined;
    // When JoinPath refuses the path, the && skips the store and nothing else writes the result,
    // so this starting value is what makes the message blame the name.
    u32 result = TEMPLATE_RESULT_NAME;
    const bool saved = JoinPath(path, name, &joined) && save(ACCOUNT_TEMPLATE_STORE_LOCAL, joined.c_str(), data, &result);
    // Only a file error has its own text; every other failure is reported as a name problem.
    const TextId text = saved ? TEXT_SAVED : result == TEMPLATE_RESULT_FILE ? TEXT_SAVE_FILE : TEXT_SAVE_NAME;
    const std::u16string typeName = TypeName(type);
    Post(TextEncode(text, PARAM_TYPE_OR_AGENT, typeName.c_str(), PARAM_NAME, joined.c_str(), 0u));
    return saved;
}

// The chat text of a load: success, or why it failed.
void PostLoaded(u32 templateId, u32 targetAgent, u32 type, bool loaded, u32 result) {
    const std::u16string name = AccountCliTemplateGetName(templateId);
    // The result counts only when the load failed. A template of the wrong type arrives here with
    // TEMPLATE_RESULT_OK and a build that does not fit the agent with TEMPLATE_RESULT_NAME; both
    // fall through to the general failure text.
    const TextId text = loaded                                 ? TEXT_LOADED
                        : result == TEMPLATE_RESULT_INVALID ? TEXT_LOAD_CODE
                        : result == TEMPLATE_RESULT_FILE    ? TEXT_LOAD_FILE
                                                            : TEXT_LOAD_FAILED;
    // An agent may have no name to give, and a coded placeholder then takes its place in the
    // sentence.
    const char16_t* agentName = GmProcs().charAgentGetName(targetAgent);
    const std::u16string agent = agentName ? agentName : TextEncodeId(TEXT_NONE);
    const std::u16string typeName = TypeName(type);
    Post(TextEncode(text, PARAM_TYPE_OR_AGENT, agent.c_str(), PARAM_TYPE_AFTER_AGENT, typeName.c_str(),
                    PARAM_OTHER_NAME, name.c_str(), 0u));
}

}  // namespace

bool TemplatesLoadSkill(u32 templateId, u32 targetAgent) {
    ASSERT(templateId && targetAgent);
    AccountTemplateDataSkill data{};
    u32 result = TEMPLATE_RESULT_OK;
    // The type is checked first, so an equipment template's id is never read as a skill build.
    bool loaded = AccountCliTemplateGetType(templateId) == ACCOUNT_TEMPLATE_TYPE_SKILL &&
                  AccountCliTemplateGetSkill(templateId, &data, &result);
    // A readable template can still hold a build this agent cannot take. That turns the load into
    // a failure before anything is applied.
    if (loaded && !TemplatesSkillsCanApply(targetAgent, data, nullptr)) {
        loaded = false;
        // Any code other than the invalid and file ones would do here: it leads PostLoaded to the
        // general failure text.
        result = TEMPLATE_RESULT_NAME;
    }
    if (loaded)
        TemplatesSkillsApply(targetAgent, data);
    PostLoaded(templateId, targetAgent, ACCOUNT_TEMPLATE_TYPE_SKILL, loaded, result);
    return loaded;
}

bool TemplatesLoadEquip(u32 templateId, u32 targetAgent) {
    ASSERT(templateId && targetAgent);
    AccountTemplateDataEquip data{};
    u32 result = TEMPLATE_RESULT_OK;
    bool loaded = AccountCliTemplateGetType(templateId) == ACCOUNT_TEMPLATE_TYPE_EQUIP &&
                  AccountCliTemplateGetEquip(templateId, &data, &result);
    // Same order as for skills: read, check the fit, and only then apply, so a refused build
    // leaves the agent's equipment alone.
    if (loaded && !TemplatesEquipmentCanApply(targetAgent, data, nullptr, nullptr)) {
        loaded = false;
        result = TEMPLATE_RESULT_NAME;
    }
    if (loaded)
        TemplatesEquipmentApply(targetAgent, data);
    PostLoaded(templateId, targetAgent, ACCOUNT_TEMPLATE_TYPE_EQUIP, loaded, result);
    return loaded;
}

bool TemplatesSaveSkill(const char16_t* path, const char16_t* name, const AccountTemplateDataSkill& data) {
    return Save(ACCOUNT_TEMPLATE_TYPE_SKILL, path, name, data, AccountCliTemplateSaveSkill);
}

bool TemplatesSaveEquip(const char16_t* path, const char16_t* name, const AccountTemplateDataEquip& data) {
    return Save(ACCOUNT_TEMPLATE_TYPE_EQUIP, path, name, data, AccountCliTemplateSaveEquip);
}

bool TemplatesDelete(u32 templateId) {
    ASSERT(templateId);
    // The name and type are fetched before the deletion, since the message needs them after the
    // template is gone.
    const std::u16string name = AccountCliTemplateGetName(templateId);
    const std::u16string typeName = TypeName(AccountCliTemplateGetType(templateId));
    u32 result = TEMPLATE_RESULT_OK;
    const bool deleted = AccountCliTemplateDelete(templateId, &result);
    const TextId text = deleted ? TEXT_DELETED : result == TEMPLATE_RESULT_FILE ? TEXT_DELETE_FILE : TEXT_DELETE_FAILED;
    Post(TextEncode(text, PARAM_TYPE_OR_AGENT, typeName.c_str(), PARAM_NAME, name.c_str(), 0u));
    return deleted;
}

bool TemplatesRename(u32 templateId, const char16_t* path, const char16_t* name) {
    ASSERT(templateId);
    // The old name has to be read before the store renames the template, because the success
    // message shows both the old and the new one.
    const std::u16string oldName = AccountCliTemplateGetName(templateId);
    const std::u16string typeName = TypeName(AccountCliTemplateGetType(templateId));
    std::u16string joined;
    u32 result = TEMPLATE_RESULT_NAME;
    // The folder is part of the new path, so a different folder moves the template as well. An
    // overlong path and a refusal by the store end in the same failure text, which mentions only
    // the old name.
    const bool renamed = JoinPath(path, name, &joined) && AccountCliTemplateRename(templateId, joined.c_str(), &result);
    if (renamed)
        Post(TextEncode(TEXT_RENAMED, PARAM_TYPE_OR_AGENT, typeName.c_str(), PARAM_NAME, oldName.c_str(),
                        PARAM_OTHER_NAME, joined.c_str(), 0u));
    else
        Post(TextEncode(TEXT_RENAME_FAILED, PARAM_TYPE_OR_AGENT, typeName.c_str(), PARAM_NAME, oldName.c_str(), 0u));
    return renamed;
}

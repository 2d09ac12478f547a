// The guild window's context and the transaction manager it owns.
#include "Kx/Ui/Social/Guild/GuildContext.h"

#include "Base/Rtl/Assert.h"
#include "Kx/Ui/Social/Guild/GuildTransaction.h"

namespace {

GuildContext* s_context = nullptr;

}  // namespace

void GuildContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new GuildContext{};
    GuildTransactionMgrCreate();
}

// The window's memories go; transactions in flight still get their answers shown.
void GuildContextReset() {
    ASSERTMSG(s_context, "s_context");
    *s_context = GuildContext{};
}

void GuildContextDestroy() {
    GuildTransactionMgrDestroy();
    delete s_context;
    s_context = nullptr;
}

GuildContext* GuildContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}

// Loading Direct3D: made on first use, kept while any context holds a reference, and the
// adapter list built once per load.
#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

namespace {

struct Dx9Binding {
    IDirect3D9* direct3d = nullptr;
    u32 refCount = 0;
    TArray<Dx9AdapterInfo> adapters;
    Dx9CreateProc create = nullptr;

    // At exit every context has dropped its reference.
    ~Dx9Binding() {
        ASSERTMSG(!refCount, "!m_refCount");
        Unload();
    }

    IDirect3D9* Create() const { return create ? create() : Direct3DCreate9(D3D_SDK_VERSION); }

    bool Load() {
        if (!direct3d) {
            direct3d = Create();
            if (!direct3d)
                return false;
        }
        Dx9EnumAdapters(direct3d, &adapters);
        return true;
    }

    void Unload() {
        adapters.Clear();
        if (direct3d)
            direct3d->Release();
        direct3d = nullptr;
    }
};

Dx9Binding& B() {
    static Dx9Binding s_binding;
    return s_binding;
}

}  // namespace

IDirect3D9* Dx9GetDirect3D() {
    Dx9Binding& b = B();
    if (!b.direct3d)
        b.Load();
    return b.direct3d;
}

u32 Dx9BindAddRef() {
    // The reference counts even when nothing loads: the destroy command drops it.
    ++B().refCount;
    return Dx9GetDirect3D() ? 1 : 0;
}

void Dx9BindRelease() {
    Dx9Binding& b = B();
    ASSERTMSG(b.refCount, "m_refCount");
    if (!--b.refCount)
        b.Unload();
}

u32 Dx9BindRefCount() {
    return B().refCount;
}

void Dx9BindSetCreate(Dx9CreateProc create) {
    Dx9Binding& b = B();
    ASSERTMSG(!b.refCount, "!m_refCount");
    b.Unload();
    b.create = create;
}

IDirect3D9* Dx9BindPeek() {
    return B().direct3d;
}

u32 Dx9GetAdapterInfo(u32 adapter, Dx9AdapterInfo* out) {
    const TArray<Dx9AdapterInfo>& list = B().adapters;
    if (adapter >= list.Count())
        return 0;
    *out = list[adapter];
    return 1;
}

u32 Dx9AdapterCount() {
    return B().adapters.Count();
}

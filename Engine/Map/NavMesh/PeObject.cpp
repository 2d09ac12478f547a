// The adapter's object: the kit's library and root interface, the error handler, the agent
// shape and the loaded mesh.
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Services/Deploy.h"
#include "Engine/Map/NavMesh/PeInt.h"

namespace {

// The agent shape, in mesh units.
constexpr i32 PE_SHAPE[] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};

// Passes the kit's errors on to the log. HandleError puts an empty text in place of a null one,
// because %s needs a string.
class CPeErrorHandler final : public INavKitErrorHandler {
public:
    i32 HandleError(const char* type, const char* description, const char* const*) override {
        LogMsg(2, "Path error (%s): %s", type ? type : "", description ? description : "");
        return 0;
    }
};

}  // namespace

// Returns an object on every path. One without a root stands for a missing library, and PeLoadMesh
// accepts it without loading a mesh.
CPeObject* PeCreate() {
    CPeObject* object = new CPeObject{};
    const char* path = DeployGetText(DEPLOY_MAP_NAVKIT);
    if (!path || !path[0])
        return object;
    object->library = NavKitLibOpen(path);
    if (!object->library)
        return object;
    object->entry = NavKitLibEntry(object->library);
    if (!object->entry) {
        LogMsg(2, "NavKit library '%s' has no entry point", path);
        NavKitLibClose(object->library);
        // Cleared so that PeDestroy does not close the library a second time.
        object->library = nullptr;
        return object;
    }
    object->handler = new CPeErrorHandler;
    object->root = object->entry(object->handler);
    // The table's 12 numbers are x, y pairs, so the count passed is 12 / 2 = 6.
    if (object->root)
        object->shape = object->root->NewShape(sizeof(PE_SHAPE) / sizeof(PE_SHAPE[0]) / 2, PE_SHAPE);
    return object;
}

CPeObject* PeLoad(const void* data, u32 bytes) {
    CPeObject* object = PeCreate();
    if (!PeLoadMesh(object, data, bytes)) {
        PeDestroy(object);
        return nullptr;
    }
    return object;
}

bool PeLoadMesh(CPeObject* object, const void* data, u32 bytes) {
    if (object->mesh) {
        // This takes the shape along with the mesh, so the shape is made anew before the next load
        // uses it.
        object->root->DeleteAllObjects();
        object->mesh = nullptr;
        object->shape = object->root->NewShape(sizeof(PE_SHAPE) / sizeof(PE_SHAPE[0]) / 2, PE_SHAPE);
    }
    if (!data || !bytes || !object->root)
        return true;
    object->mesh = object->root->LoadMesh("tok", (const char*)data, bytes, nullptr);
    if (!object->mesh)
        return false;
    // Both preparations are tied to this shape, the one the queries pass; a changed shape needs
    // them again.
    object->mesh->GenerateCollisionPreprocessFor(object->shape, nullptr);
    object->mesh->GeneratePathfindPreprocessFor(object->shape, nullptr);
    return true;
}

// Unwinds in reverse order: the kit's objects go while the handler and the library code still
// exist, and the library closes after them. Null is accepted.
void PeDestroy(CPeObject* object) {
    if (!object)
        return;
    if (object->root)
        object->root->DeleteAllObjects();
    delete object->handler;
    if (object->library)
        NavKitLibClose(object->library);
    delete object;
}

bool PeHasMesh(const CPeObject* object) {
    return object && object->mesh;
}

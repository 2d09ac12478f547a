// The navigation kit: a code library outside this program that finds paths on navigation
// meshes. The client loads it by absolute path (the deployment row map.navKit; empty: no kit)
// and takes one entry point by name, NAVKIT_ENTRY_NAME, which hands out the kit's root
// interface for an error handler of ours. Everything else is reached through the abstract
// classes below, whose virtual functions the kit implements in this order.
//
// Positions are integer mesh units; a cell of -1 is a point off the mesh.
#pragma once

#include "Base/Rtl/Types.h"

constexpr const char* NAVKIT_ENTRY_NAME = "NavKitCreateRoot";

struct NavKitPosition {
    i32 x, y;
    i32 cell;
};

// Receives the kit's errors; answers 0 to let the kit go on.
class INavKitErrorHandler {
public:
    virtual ~INavKitErrorHandler() = default;
    virtual i32 HandleError(const char* type, const char* description, const char* const* attributes) = 0;
};

// The shape of an agent: a convex polygon.
class INavKitShape {
public:
    virtual ~INavKitShape() = default;
};

// A path the mesh found; the caller releases it.
class INavKitPath {
public:
    virtual u32 Size() const = 0;
    virtual NavKitPosition Position(u32 index) const = 0;
    virtual void Release() = 0;

protected:
    ~INavKitPath() = default;
};

// The first contact of a moving shape: the blocking edge; the caller releases it.
class INavKitCollision {
public:
    virtual void GetCollidingLine(i32 coords[4]) const = 0;
    virtual void Release() = 0;

protected:
    ~INavKitCollision() = default;
};

class INavKitMesh {
public:
    virtual void GenerateCollisionPreprocessFor(INavKitShape* shape, const char* const* options) = 0;
    virtual void GeneratePathfindPreprocessFor(INavKitShape* shape, const char* const* options) = 0;
    virtual NavKitPosition PositionFor3DPoint(i32 x, i32 y, i32 z) const = 0;
    virtual f32 HeightAtPosition(const NavKitPosition& position) const = 0;
    // Null when there is no path.
    virtual INavKitPath* FindShortestPath(INavKitShape* shape, void* context, const NavKitPosition& start,
                                          const NavKitPosition& goal) = 0;
    // A smoothed copy of a path, or null.
    virtual INavKitPath* GenerateSmoothedPath(INavKitShape* shape, void* context, const INavKitPath* path,
                                              i32 a, i32 b, i32 c, i32 d, f32 e, f32 f) = 0;
    // Null when the shape moves from `from` to (toX, toY) without a contact.
    virtual INavKitCollision* FirstCollision(INavKitShape* shape, void* context, const NavKitPosition& from, i32 toX,
                                             i32 toY) = 0;

protected:
    ~INavKitMesh() = default;
};

class INavKitRoot {
public:
    virtual INavKitShape* NewShape(u32 vertexCount, const i32* coords) = 0;
    // Null when the data is refused (the error handler hears why).
    virtual INavKitMesh* LoadMesh(const char* format, const char* data, u32 bytes, const char* const* options) = 0;
    // Releases every mesh, shape, path and collision the kit handed out.
    virtual void DeleteAllObjects() = 0;

protected:
    ~INavKitRoot() = default;
};

extern "C" {
using NavKitEntryFn = INavKitRoot* (*)(INavKitErrorHandler* handler);
}

// Loads the library at an absolute path; null (logged) when the path is not absolute or the
// library cannot be loaded.
void* NavKitLibOpen(const char* path);
// The entry point, or null when the library lacks it.
NavKitEntryFn NavKitLibEntry(void* library);
void NavKitLibClose(void* library);

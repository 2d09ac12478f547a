/*
 * Checks that a cloth mesh hangs from its locked vertices, which are the first lockCount ones. The
 * index list is checked first, then turned into distinct edges linked into one list per vertex. A
 * flood from the locked vertices follows those lists and marks the edges it meets, and the first
 * unmarked edge in insertion order fails the mesh. An unlocked vertex that no triangle uses does
 * not.
 */
#include <cstring>
#include <unordered_map>
#include <utility>

#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlCloth.h"

bool MdlClothValidate(u32 vertexCount, u32 indexCount, const u16* indexes, u32 lockCount) {
    if (!indexCount || indexCount % 3 || !lockCount || lockCount > vertexCount)
        return false;
    TArray<u8> used;
    used.SetCount(vertexCount);
    if (vertexCount)
        memset(used.Ptr(), 0, vertexCount);
    for (u32 i = 0; i < indexCount; ++i) {
        if (indexes[i] >= vertexCount)
            return false;
        used[indexes[i]] = 1;
    }
    for (u32 v = 0; v < lockCount; ++v)
        if (!used[v])
            return false;

    // Edge table: one list of edges per vertex, newest first; edges in insertion order.
    struct Edge {
        u16 a, b;
        i32 nextA, nextB;
    };
    TArray<Edge> edges;
    TArray<i32> head;
    head.SetCount(vertexCount);
    for (i32& h : head)
        h = -1;
    std::unordered_map<u32, u32> known;
    for (u32 t = 0; t < indexCount; t += 3) {
        for (u32 k = 0; k < 3; ++k) {
            u16 a = indexes[t + k], b = indexes[t + (k + 1) % 3];
            if (a > b)
                std::swap(a, b);
            // The smaller vertex fills the high 16 bits, so an edge met as (5, 2) and as (2, 5)
            // has the one key 0x00020005.
            if (!known.emplace(((u32)a << 16) | b, edges.Count()).second)
                continue;
            // The old heads must go into the edge before the next line makes it the head of both
            // lists.
            edges.Add({a, b, head[a], head[b]});
            head[a] = head[b] = (i32)edges.Count() - 1;
        }
    }
    // Everything reachable from a locked vertex is connected.
    TArray<u8> visited, connected;
    visited.SetCount(vertexCount);
    if (vertexCount)
        memset(visited.Ptr(), 0, vertexCount);
    connected.SetCount(edges.Count());
    if (connected.Count())
        memset(connected.Ptr(), 0, connected.Count());
    TArray<u16> stack;
    for (u32 v = 0; v < lockCount; ++v) {
        if (visited[v])
            continue;
        visited[v] = 1;
        stack.Add((u16)v);
        while (stack.Count()) {
            u16 at = stack.Pop();
            for (i32 e = head[at]; e >= 0;) {
                Edge& edge = edges[(u32)e];
                u16 other = edge.a == at ? edge.b : edge.a;
                connected[(u32)e] = 1;
                if (!visited[other]) {
                    visited[other] = 1;
                    stack.Add(other);
                }
                // An edge sits in two lists, so the link to follow is the one of the end being
                // visited.
                e = edge.a == at ? edge.nextA : edge.nextB;
            }
        }
    }
    for (u32 e = 0; e < edges.Count(); ++e) {
        if (!connected[e]) {
            LogMsg(2, "Cloth edge (%u, %u) is not connected to a locked vertex.", edges[e].a, edges[e].b);
            return false;
        }
    }
    return true;
}

// The folders the install-folder dialog offers: the home folder and the root, with their
// subfolders, leaving out hidden folders and network or optical mounts.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

struct InFolderItem {
    std::string path;  // UTF-8 system path
    std::string name;
    u32 depth;
    bool expanded;
    bool hasChildren;
};

// The subfolders of a folder, sorted by name; mountTable is the text of a mount table
// ("/proc/self/mounts" form) whose network and optical mount points are left out.
std::vector<InFolderItem> InFolderChildren(const std::string& path, u32 depth, const std::string& mountTable);
bool InIsSkippedMountType(const std::string& type);
std::string InReadMountTable();

// The visible rows of the tree: the roots, and the children of every expanded row.
class CInFolderTree {
public:
    explicit CInFolderTree(std::string mountTable);
    void AddRoot(const std::string& path, const std::string& name);
    // Expands or collapses a row (loading its children the first time).
    void Toggle(u32 row);
    const std::vector<InFolderItem>& Rows() const { return m_rows; }

private:
    std::vector<InFolderItem> m_rows;
    std::string m_mounts;
};

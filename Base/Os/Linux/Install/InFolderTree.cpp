// The folder tree of the install-folder dialog.
#include "Base/Os/Linux/Install/InFolderTree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Mount points of the table whose file-system type is left out.
std::vector<std::string> SkippedMounts(const std::string& table) {
    std::vector<std::string> out;
    std::istringstream in(table);
    std::string line;
    // A mount line holds the device, the mount point, the type and then options: "srv:/pub
    // /mnt/pub nfs rw 0 0" gives the point "/mnt/pub" and the type "nfs". A line with fewer than
    // three fields is passed over.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        if (!(fields >> device >> point >> type))
            continue;
        if (InIsSkippedMountType(type))
            out.push_back(point);
    }
    return out;
}

// Stops at the first visible subfolder, so a row gets its marker without a full listing. The mount
// table is not consulted here: a folder that holds nothing but skipped mounts is marked too, until
// Toggle finds no children and clears it.
bool HasSubfolder(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st;
        const std::string child = (path == "/" ? "" : path) + "/" + e->d_name;
        if (stat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

bool InIsSkippedMountType(const std::string& type) {
    static const char* const s_types[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p",
                                          "fuse.sshfs", "sshfs", "davfs", "iso9660", "udf", "proc", "sysfs",
                                          "devtmpfs", "devpts", "cgroup", "cgroup2", "autofs", "fuse.gvfsd-fuse"};
    for (const char* t : s_types)
        if (type == t)
            return true;
    return false;
}

std::string InReadMountTable() {
    std::ifstream in("/proc/self/mounts");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<InFolderItem> InFolderChildren(const std::string& path, u32 depth, const std::string& mountTable) {
    std::vector<InFolderItem> out;
    const std::vector<std::string> skipped = SkippedMounts(mountTable);
    DIR* d = opendir(path.c_str());
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;  // hidden, and the folder itself and its parent
        // The root adds no slash of its own: "/" and "mnt" give "/mnt", not "//mnt", which the
        // whole-string search among the mount points would miss.
        const std::string child = (path == "/" ? "" : path) + "/" + e->d_name;
        struct stat st;
        // stat follows links, so a link to a folder is listed, and a dangling link fails and is
        // left out.
        if (stat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (std::find(skipped.begin(), skipped.end(), child) != skipped.end())
            continue;
        out.push_back({child, e->d_name, depth, false, HasSubfolder(child)});
    }
    closedir(d);
    // Compares bytes, so upper-case ASCII names come before lower-case ones.
    std::sort(out.begin(), out.end(), [](const InFolderItem& a, const InFolderItem& b) { return a.name < b.name; });
    return out;
}

CInFolderTree::CInFolderTree(std::string mountTable) : m_mounts(std::move(mountTable)) {}

void CInFolderTree::AddRoot(const std::string& path, const std::string& name) {
    m_rows.push_back({path, name, 0, false, HasSubfolder(path)});
}

void CInFolderTree::Toggle(u32 row) {
    if (row >= m_rows.size() || !m_rows[row].hasChildren)
        return;
    InFolderItem& item = m_rows[row];
    if (item.expanded) {
        // The rows are one flat list in which a folder's descendants follow it at greater depths.
        // With depths 0 1 2 1 0, collapsing row 0 stops end at 4 and erases rows 1 to 3.
        size_t end = row + 1;
        while (end < m_rows.size() && m_rows[end].depth > item.depth)
            ++end;
        m_rows.erase(m_rows.begin() + (long)row + 1, m_rows.begin() + (long)end);
        item.expanded = false;
        return;
    }
    std::vector<InFolderItem> children = InFolderChildren(item.path, item.depth + 1, m_mounts);
    // item refers into m_rows, and the insert below may move the rows, so the flags are settled
    // before it.
    item.expanded = true;
    if (children.empty()) {
        item.hasChildren = false;  // nothing found: the marker goes
        item.expanded = false;
        return;
    }
    m_rows.insert(m_rows.begin() + (long)row + 1, children.begin(), children.end());
}

// The folder tree: hidden folders and network or optical mounts stay out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Base/Os/Linux/Install/InFolderTree.h"
#include "Tests/Support/TestSupport.h"

namespace {

// Builds a small real folder tree with a made-up mount table and checks which folders are listed,
// in what order and with which child marker. The mount table is passed in as text, so nothing has
// to be mounted. The same tree is then opened and closed through the row list, where each toggle
// takes an index into the rows as they stand at that moment.
TEST(InFolderTree, FiltersAndMarkers) {
    TestSupport::TempDir dir;
    const std::string root = dir.Path();
    for (const char* sub : {"/b", "/a", "/.hidden", "/cdrom", "/share", "/a/inner", "/b/.only-hidden"})
        mkdir((root + sub).c_str(), 0755);
    TestSupport::WriteFile(root + "/file.txt", "x");
    const std::string mounts = "/dev/sr0 " + root + "/cdrom iso9660 ro 0 0\n" + "server:/x " + root +
                               "/share nfs4 rw 0 0\n" + "/dev/sda1 " + root + "/a ext4 rw 0 0\n";
    const std::vector<InFolderItem> children = InFolderChildren(root, 1, mounts);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].name, "a");
    EXPECT_TRUE(children[0].hasChildren);
    EXPECT_EQ(children[1].name, "b");
    EXPECT_FALSE(children[1].hasChildren);  // only a hidden folder inside
    EXPECT_EQ(children[0].depth, 1u);

    CInFolderTree tree(mounts);
    tree.AddRoot(root, "root");
    tree.Toggle(0);
    ASSERT_EQ(tree.Rows().size(), 3u);
    // The rows are now root, a and b, so index 1 is a; opening it puts inner at index 2, ahead of
    // b.
    tree.Toggle(1);  // a -> inner
    ASSERT_EQ(tree.Rows().size(), 4u);
    EXPECT_EQ(tree.Rows()[2].name, "inner");
    tree.Toggle(0);  // collapse all
    EXPECT_EQ(tree.Rows().size(), 1u);
    for (const char* type : {"nfs", "cifs", "iso9660", "udf", "fuse.sshfs"})
        EXPECT_TRUE(InIsSkippedMountType(type)) << type;
    for (const char* type : {"ext4", "btrfs", "xfs", "tmpfs"})
        EXPECT_FALSE(InIsSkippedMountType(type)) << type;
}

}  // namespace

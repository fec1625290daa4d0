// The tree's helpers without widgets: the way to a path, the mount table, the subfolder listing that
// never opens a share, and the rename and delete the folder operations use.

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/Mounts.h"
#include "base/Subfolders.h"
#include "gui/tree/TreeRoute.h"

namespace fs = std::filesystem;

namespace {

// Reduces a mount table to its mount points in table order, so a whole expected list can be
// checked in one EXPECT_EQ and a failure prints every path.
std::vector<std::string> MountPoints(const std::vector<MountEntry>& v)
{
    std::vector<std::string> out;
    for (const MountEntry& m : v)
        out.push_back(m.mountPoint);
    return out;
}

// Where the walk to a path starts and the names it goes through: a share
// before everything, the Desktop and the home folder before the volumes,
// and the longest volume that holds the path.
struct RouteCase {
    // Used by PrintTo and as the suffix of each generated test name, so it must be a valid
    // identifier and unique across the table.
    const char* name;
    const char* path;
    TreeStart start;
    QStringList names;
    // Whether RouteTo must call the volume callback; only routes that fall through to Computer may
    // ask for the volume list.
    bool asksForVolumes;
};
// Without this overload gtest would print a failing case as raw bytes; here it prints only the
// case name.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class Route : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Route, StartsAtTheRightNodeAndNamesEachStep)
{
    const RouteCase& c = GetParam();
    // A single share at /mnt/nas, so only the "share" case can start at the Network node.
    const std::vector<MountEntry> shares = {{"/mnt/nas", "nas:/music", "nfs4"}};
    bool asked = false;
    // The lambda stands in for the volume list and records whether it was called; it offers both
    // "/media/me/USB" and "/media/me", so the "longest_volume" case shows that the deeper mount
    // point wins.
    const TreeRoute r = RouteTo(TreePathOf(QString::fromUtf8(c.path)), shares, "/home/me/Desktop", "/home/me", [&] {
        asked = true;
        return QStringList{"/", "/media/me/USB", "/media/me"};
    });
    EXPECT_EQ(int(r.start), int(c.start));
    EXPECT_EQ(r.names, c.names);
    EXPECT_EQ(asked, c.asksForVolumes);
}

// Worked cases: "/home/me//Music/./Old/../Rock" normalises to /home/me/Music/Rock, which lies
// below the home folder, so it starts at Profile with the names Music and Rock. "/home/meg/Music"
// starts with the text "/home/me" but not with its whole name, so it falls through to "/" under
// Computer. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, Route,
    ::testing::Values(
        RouteCase{"share", "/mnt/nas/Jazz/", TreeStart::Network, {"/mnt/nas", "Jazz"}, false},
        RouteCase{"desktop_itself", "/home/me/Desktop", TreeStart::Desktop, {}, false},
        RouteCase{"below_the_desktop", "/home/me/Desktop/new", TreeStart::Desktop, {"new"}, false},
        RouteCase{"home", "/home/me//Music/./Old/../Rock", TreeStart::Profile, {"Music", "Rock"}, false},
        RouteCase{"not_a_home_by_its_prefix", "/home/meg/Music", TreeStart::Computer, {"/", "home", "meg", "Music"},
                  true},
        RouteCase{"longest_volume", "/media/me/USB/a b", TreeStart::Computer, {"/media/me/USB", "a b"}, true},
        RouteCase{"root", "/", TreeStart::Computer, {"/"}, true},
        RouteCase{"relative_path", " music ", TreeStart::Computer, {"music"}, true}),
    [](const ::testing::TestParamInfo<RouteCase>& i) { return std::string(i.param.name); });

TEST(MountTable, ReadsMountinfoLinesWithTheirEscapes)
{
    // The second line carries the optional fields "shared:1 master:2" before the " - " separator,
    // "\040" is an octal-escaped space, and "broken line" has too few fields.
    const std::string text = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                             "28 1 254:0 / / rw,relatime shared:1 master:2 - ext4 /dev/vda rw\n"
                             "40 28 8:17 / /media/me/MY\\040USB rw - vfat /dev/sdb1 rw\n"
                             "broken line\n"
                             "41 28 0:50 / /mnt/music rw - cifs //nas/music rw,vers=3.0\n";
    const std::vector<MountEntry> table = ParseMountInfo(text);
    // Five lines yield four entries because the broken line is dropped; the ASSERT keeps the
    // indexing below in range.
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[1].mountPoint, "/");
    EXPECT_EQ(table[1].fsType, "ext4");
    EXPECT_EQ(table[1].source, "/dev/vda");
    EXPECT_EQ(table[2].mountPoint, "/media/me/MY USB");
    EXPECT_EQ(table[3].source, "//nas/music");
}

TEST(MountTable, VolumesAndSharesAUserBrowses)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    fs::create_directories(d + "/usb");
    fs::create_directories(d + "/data");
    // A plain file used as a mount point; the expected volume list leaves it out, while the real
    // folders usb and data stay in.
    std::ofstream(d + "/hosts") << "x";
    const std::vector<MountEntry> table = {
        {"/proc", "proc", "proc"},
        {d + "/usb", "/dev/sdb1", "vfat"},
        {"/", "/dev/vda", "ext4"},
        {"/run/user/1000", "tmpfs", "tmpfs"},
        {"/run/user/1000/gvfs", "gvfsd-fuse", "fuse.gvfsd-fuse"},
        {d + "/hosts", "/dev/vda", "ext4"}, // a file bound into a container
        {d + "/share", "nas:/export", "nfs4"},
        {d + "/ssh", "me@host:", "fuse.sshfs"},
        {d + "/data", "/dev/sdc1", "ext4"},
        {d + "/data", "/dev/sdd1", "xfs"}, // mounted over: the last one counts
        {"/snap/core/1", "/dev/loop0", "squashfs"},
    };
    const std::vector<MountEntry> volumes = LocalVolumes(table);
    // proc, tmpfs, the gvfs fuse mount, squashfs, the hosts file and both network mounts are
    // absent; "/" comes first and data precedes usb even though usb is earlier in the table.
    EXPECT_EQ(MountPoints(volumes), (std::vector<std::string>{"/", d + "/data", d + "/usb"}));
    // data appears only once, with the source of its later entry.
    EXPECT_EQ(volumes[1].source, "/dev/sdd1");
    EXPECT_EQ(MountPoints(NetworkMounts(table)), (std::vector<std::string>{d + "/share", d + "/ssh"}));

    EXPECT_TRUE(MayHang(table[4]));                        // fuse
    EXPECT_FALSE(MayHang({"/x", "/dev/sdb1", "fuseblk"})); // ntfs-3g on a local disk
    EXPECT_EQ(MountOf(table, d + "/share/a/b")->fsType, "nfs4");
    // d + "/sharex" only shares a text prefix with d + "/share", so the lookup falls back to "/".
    EXPECT_EQ(MountOf(table, d + "/sharex")->mountPoint, "/");
    EXPECT_EQ(MountOf(table, d + "/data/x")->fsType, "xfs");
    // A trailing slash still matches the mount point, but a folder inside it does not.
    EXPECT_TRUE(IsMountPoint(table, d + "/usb/"));
    EXPECT_FALSE(IsMountPoint(table, d + "/usb/inner"));
}

TEST(MountTable, RemovableFlagIsTheDisks)
{
    QTemporaryDir sys;
    const std::string s = sys.path().toStdString();
    // sysfs: /sys/class/block/<name> links to the device; a partition sits in its disk's folder.
    fs::create_directories(s + "/devices/sdb/sdb1");
    std::ofstream(s + "/devices/sdb/removable") << "1\n";
    std::ofstream(s + "/devices/sdb/sdb1/partition") << "1\n";
    fs::create_directories(s + "/devices/sda/sda1");
    std::ofstream(s + "/devices/sda/removable") << "0\n";
    std::ofstream(s + "/devices/sda/sda1/partition") << "1\n";
    fs::create_directories(s + "/class/block");
    // Each symlink puts /class/block/<partition> next to the device folder, and IsRemovableDevice
    // is handed s as its sysfs root. sdb1 reports removable from its disk's removable file (1),
    // and sda1 does not (0).
    for (const char* p : {"sdb/sdb1", "sda/sda1"})
        fs::create_directory_symlink(s + "/devices/" + p, s + "/class/block/" + fs::path(p).filename().string());
    EXPECT_TRUE(IsRemovableDevice("/dev/sdb1", s));
    EXPECT_FALSE(IsRemovableDevice("/dev/sda1", s));
    // A source outside /dev, such as an NFS export, is never removable.
    EXPECT_FALSE(IsRemovableDevice("nas:/export", s));
}

TEST(PathAtOrBelow, WholeNamesOnly)
{
    EXPECT_TRUE(IsPathAtOrBelow("/a/b", "/a/b"));
    EXPECT_TRUE(IsPathAtOrBelow("/a/b/c", "/a/b/"));
    EXPECT_FALSE(IsPathAtOrBelow("/a/bc", "/a/b"));
    EXPECT_TRUE(IsPathAtOrBelow("/x", "/"));
    // "/a//b/./../c/" collapses the double slash, drops ".", lets ".." cancel "b", and loses the
    // trailing slash, which leaves "/a/c".
    EXPECT_EQ(LexicallyNormal("/a//b/./../c/"), "/a/c");
}

TEST(Subfolders, SharesAndLinksIntoThemAreNeverOpened)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    fs::create_directories(d + "/share/inner"); // stands for a mounted share
    fs::create_directories(d + "/plain/sub");
    fs::create_directories(d + "/empty/.hidden");
    // A link whose target lies inside the share; it must be reported without being followed.
    fs::create_directory_symlink(d + "/share/inner", d + "/toShare");
    std::ofstream(d + "/file") << "x";

    std::vector<SubfolderEntry> out;
    // The third argument lists the folders that must not be opened.
    ASSERT_TRUE(ListSubfolders(d, out, {d + "/share"}));
    std::map<std::string, SubfolderEntry> byName;
    for (const SubfolderEntry& e : out)
        byName[e.name] = e;
    // share, plain, empty and toShare; the regular file is not a subfolder.
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_TRUE(byName["plain"].hasChildren);
    // The only thing inside empty is the hidden folder, which does not count as a child.
    EXPECT_FALSE(byName["empty"].hasChildren);
    // "inner" has nothing below it; only a look inside could tell.
    EXPECT_TRUE(byName["share"].hasChildren);
    EXPECT_TRUE(byName["toShare"].hasChildren);
    EXPECT_TRUE(byName["toShare"].isLink);

    // Inside the share the listing looks as usual.
    ASSERT_TRUE(ListSubfolders(d + "/share", out, {d + "/share"}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].hasChildren);

    // A missing folder makes the call return false and leaves ENOENT in errno.
    EXPECT_FALSE(ListSubfolders(d + "/missing", out));
    EXPECT_EQ(errno, ENOENT);
}

TEST(FolderChanges, RenameNeverReplaces)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    fs::create_directories(d + "/a/keep");
    fs::create_directories(d + "/b");
    // The result is an errno value rather than a bool. b is empty, yet the rename still refuses
    // with EEXIST instead of replacing it.
    EXPECT_EQ(RenameNoReplace(d + "/a", d + "/b"), EEXIST);
    EXPECT_TRUE(fs::exists(d + "/a/keep"));
    EXPECT_EQ(RenameNoReplace(d + "/a", d + "/c"), 0);
    EXPECT_TRUE(fs::exists(d + "/c/keep"));
}

TEST(FolderChanges, RemoveTreeDeletesLinksNotWhatTheyLeadTo)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    fs::create_directories(d + "/outside/precious");
    fs::create_directories(d + "/victim/deep/deeper");
    std::ofstream(d + "/victim/deep/file") << "x";
    fs::create_directory_symlink(d + "/outside", d + "/victim/link");
    // The link inside victim is removed as a link, so outside/precious survives; a second call on
    // the removed path returns ENOENT.
    EXPECT_EQ(RemoveTree(d + "/victim"), 0);
    EXPECT_FALSE(fs::exists(d + "/victim"));
    EXPECT_TRUE(fs::exists(d + "/outside/precious"));
    EXPECT_EQ(RemoveTree(d + "/victim"), ENOENT);
}

} // namespace

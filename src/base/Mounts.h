#pragma once
// The mount table, read without touching any mounted file system: which
// volumes the folder tree offers, which mounts are network shares, and which
// paths must not be probed because a dead share or an absent medium could
// hang or wake them.

#include <string>
#include <vector>

struct MountEntry {
    std::string mountPoint; // where it is mounted ("/", "/media/me/USB")
    std::string source;     // the device or remote ("/dev/sda1", "nas:/export", "//nas/music")
    std::string fsType;     // "ext4", "nfs4", "fuse.sshfs", ...
};

// The entries of a /proc/self/mountinfo text, in mount order, with the octal
// escapes of names undone. Malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& text);
// The mount table of this process (empty when it cannot be read).
std::vector<MountEntry> ReadMountTable(const std::string& file = "/proc/self/mountinfo");

// The network file systems the Network node shows.
bool IsNetworkFileSystem(const std::string& fsType);
// Network file systems, user-space (FUSE) file systems and automount points:
// any access may wait on something outside this machine.
bool MayHang(const MountEntry& mount);

// The volumes a user browses: the root "/" first, then every other mount of
// a block device in mount-point order; pseudo file systems, network shares
// and mounts of single files are left out. When a mount point is mounted
// over, the last mount counts.
std::vector<MountEntry> LocalVolumes(const std::vector<MountEntry>& table);
// The mounted network shares, in mount-point order.
std::vector<MountEntry> NetworkMounts(const std::vector<MountEntry>& table);

// Whether `path` is `folder` or lies below it (whole names only: "/a/bc" is
// not below "/a/b").
bool IsPathAtOrBelow(const std::string& path, const std::string& folder);
// The visible mount that holds `path` (longest mount point at or above it),
// or null.
const MountEntry* MountOf(const std::vector<MountEntry>& table, const std::string& path);
// Whether `path` is the mount point of any entry.
bool IsMountPoint(const std::vector<MountEntry>& table, const std::string& path);

// Whether the block device behind `source` ("/dev/sdb1") has removable media
// (its disk's "removable" flag under `sysRoot`/class/block).
bool IsRemovableDevice(const std::string& source, const std::string& sysRoot = "/sys");
// The file-system label of a block device from /dev/disk/by-label ("" when
// it has none).
std::string VolumeLabel(const std::string& source, const std::string& byLabelDir = "/dev/disk/by-label");

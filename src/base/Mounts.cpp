/*
 * Turns the text of /proc/self/mountinfo into MountEntry records and answers questions about them
 * without opening the mounted file systems themselves. ParseMountInfo does the parsing, and
 * ReadMountTable only feeds it a file. Visible keeps the last of several mounts on one point, and
 * LocalVolumes and NetworkMounts filter and sort that list. IsRemovableDevice and VolumeLabel look
 * a device up under /sys and the by-label folder, and they compare device paths only after
 * realpath has resolved their links.
 */
#include "base/Mounts.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// mountinfo writes space, tab, newline and backslash as "\ooo".
std::string Unescape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape is a backslash and three octal digits whose first digit is at most 3, so the
        // value fits in a byte. For example, "\040" gives 0*64+4*8+0 = 32, a space. A backslash
        // without such digits is copied unchanged.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    // compare with a count reaches only as far as s, so an s shorter than the prefix is simply
    // unequal rather than out of range.
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Kernel and service file systems nobody browses for music.
bool IsPseudoType(const std::string& type)
{
    static const char* const kPseudo[] = {
        "proc",       "sysfs",    "devtmpfs", "devpts",  "tmpfs",       "ramfs",      "cgroup",   "cgroup2",
        "securityfs", "pstore",   "bpf",      "debugfs", "tracefs",     "configfs",   "fusectl",  "mqueue",
        "hugetlbfs",  "autofs",   "rootfs",   "nsfs",    "binfmt_misc", "rpc_pipefs", "efivarfs", "selinuxfs",
        "nfsd",       "squashfs", "overlay",  "aufs",    "devfs",       "usbfs",      "sockfs",   "pipefs",
    };
    return std::find_if(std::begin(kPseudo), std::end(kPseudo), [&](const char* p) { return type == p; }) !=
           std::end(kPseudo);
}

bool InSystemFolder(const std::string& mountPoint)
{
    // Each folder counts together with everything below it, so "/dev/shm" is caught by "/dev".
    for (const char* f : {"/proc", "/sys", "/dev", "/snap", "/var/run", "/var/lock"})
        if (IsPathAtOrBelow(mountPoint, f))
            return true;
    // /run holds services' mounts, but also the removable media of some desktops.
    return IsPathAtOrBelow(mountPoint, "/run") && !IsPathAtOrBelow(mountPoint, "/run/media");
}

// The visible entries: of several mounts on one mount point, the last.
std::vector<MountEntry> Visible(const std::vector<MountEntry>& table)
{
    std::vector<MountEntry> out;
    for (const MountEntry& m : table) {
        // The earlier entry is erased and the later one appended, so each point takes the position
        // of its latest mount. For example, A on /x, B on /y, C on /x gives B, C.
        auto same =
            std::find_if(out.begin(), out.end(), [&](const MountEntry& o) { return o.mountPoint == m.mountPoint; });
        if (same != out.end())
            out.erase(same);
        out.push_back(m);
    }
    return out;
}

void SortByMountPoint(std::vector<MountEntry>& v)
{
    std::stable_sort(v.begin(), v.end(),
                     [](const MountEntry& a, const MountEntry& b) { return a.mountPoint < b.mountPoint; });
}

std::string RealPath(const std::string& path)
{
    char buf[PATH_MAX];
    // A path that does not resolve, such as a missing file, gives "", which callers treat as "no
    // device".
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string ReadFirstLine(const std::string& file)
{
    // A missing or unreadable file gives an empty line.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// "\x20" escapes of udev's link names.
std::string UnescapeUdev(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            // The two hex digits make one byte, so "\x20" gives 32, a space.
            out += char(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text)
{
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::vector<MountEntry> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        // Splitting on white space is sound because the escapes keep spaces out of every field.
        for (std::string w; fields >> w;)
            f.push_back(w);
        const auto dash = std::find(f.begin(), f.end(), "-");
        // The line needs six fixed fields before "-" (id through options) and at least type and
        // source after it. For example, "25 1 8:1 / /media/me/My\040Disk rw - vfat /dev/sdb1 rw"
        // has "-" at index 6 and yields "/media/me/My Disk", vfat, /dev/sdb1.
        if (f.size() < 6 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3)
            continue;
        MountEntry m;
        m.mountPoint = Unescape(f[4]);
        m.fsType = Unescape(*(dash + 1));
        m.source = Unescape(*(dash + 2));
        // Entries whose mount point is not absolute are dropped.
        if (m.mountPoint.empty() || m.mountPoint[0] != '/')
            continue;
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<MountEntry> ReadMountTable(const std::string& file)
{
    std::ifstream in(file);
    // A file that cannot be opened gives an empty table, not an error.
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMountInfo(text.str());
}

bool IsNetworkFileSystem(const std::string& fsType)
{
    for (const char* t : {"cifs", "smb3", "smbfs", "nfs", "nfs4", "sshfs", "fuse.sshfs", "davfs", "fuse.davfs"})
        if (fsType == t)
            return true;
    return false;
}

bool MayHang(const MountEntry& mount)
{
    // Every "fuse..." type counts except fuseblk, a FUSE file system on a local block device.
    return IsNetworkFileSystem(mount.fsType) || mount.fsType == "autofs" ||
           (StartsWith(mount.fsType, "fuse") && mount.fsType != "fuseblk");
}

std::vector<MountEntry> LocalVolumes(const std::vector<MountEntry>& table)
{
    std::vector<MountEntry> root, others;
    // Each point is judged by its top mount only, because Visible runs first.
    for (const MountEntry& m : Visible(table)) {
        if (m.mountPoint == "/") {
            root.push_back(m);
            continue;
        }
        // The text checks come first, so the lstat below only reaches mounts that cannot hang. The
        // source must be an absolute path, which leaves out "nas:/export".
        if (MayHang(m) || IsPseudoType(m.fsType) || InSystemFolder(m.mountPoint) || !StartsWith(m.source, "/"))
            continue;
        // Containers bind single files (/etc/hosts) from the host's disk.
        struct stat st {};
        // A mount point that is a file, or that cannot be examined, is skipped.
        if (::lstat(m.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        others.push_back(m);
    }
    // A table without "/" still lists the root, with an empty source and type.
    if (root.empty())
        root.push_back({"/", "", ""});
    SortByMountPoint(others);
    root.insert(root.end(), others.begin(), others.end());
    return root;
}

std::vector<MountEntry> NetworkMounts(const std::vector<MountEntry>& table)
{
    std::vector<MountEntry> out;
    for (const MountEntry& m : Visible(table))
        if (IsNetworkFileSystem(m.fsType) && m.mountPoint != "/")
            out.push_back(m);
    SortByMountPoint(out);
    return out;
}

bool IsPathAtOrBelow(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    // Without this case "/" would stay "/" after trimming, and "/a" would fail the check at
    // path[1].
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    std::string f = folder;
    // Trailing slashes are trimmed, so "/mnt/" tests like "/mnt".
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    // "/a/bc" against "/a/b" matches the prefix, but path[4] is 'c', so the answer is false.
    return path.compare(0, f.size(), f) == 0 && (path.size() == f.size() || path[f.size()] == '/');
}

const MountEntry* MountOf(const std::vector<MountEntry>& table, const std::string& path)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& m : table)
        // ">=": of two mounts on one point the later one is visible.
        if (IsPathAtOrBelow(path, m.mountPoint) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    return best;
}

bool IsMountPoint(const std::vector<MountEntry>& table, const std::string& path)
{
    std::string p = path;
    // Trailing slashes are stripped, stopping at one character so "/" stays "/".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return std::any_of(table.begin(), table.end(), [&](const MountEntry& m) { return m.mountPoint == p; });
}

bool IsRemovableDevice(const std::string& source, const std::string& sysRoot)
{
    if (!StartsWith(source, "/dev/"))
        return false;
    // Links such as /dev/disk/by-uuid entries resolve to the device node. If that fails, the name
    // given is used as it is.
    std::string dev = RealPath(source);
    if (dev.empty())
        dev = source;
    const std::string name = dev.substr(dev.rfind('/') + 1);
    std::string node = RealPath(sysRoot + "/class/block/" + name);
    if (node.empty())
        return false;
    // A partition's flag is its disk's, one folder up.
    struct stat st {};
    // /dev/sdb1 gives name sdb1, whose /sys node ends in .../sdb/sdb1. Since that node has a
    // "partition" file, the flag is read from .../sdb instead.
    if (::stat((node + "/partition").c_str(), &st) == 0)
        node = node.substr(0, node.rfind('/'));
    // A missing flag file reads as "", so the device counts as not removable.
    return ReadFirstLine(node + "/removable") == "1";
}

std::string VolumeLabel(const std::string& source, const std::string& byLabelDir)
{
    if (!StartsWith(source, "/dev/"))
        return "";
    const std::string dev = RealPath(source);
    if (dev.empty())
        return "";
    DIR* d = ::opendir(byLabelDir.c_str());
    if (!d)
        return "";
    std::string label;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        // Each label link is resolved and compared with the resolved device, and the first match
        // wins.
        if (RealPath(byLabelDir + "/" + name) == dev) {
            label = UnescapeUdev(name);
            break;
        }
    }
    ::closedir(d);
    return label;
}

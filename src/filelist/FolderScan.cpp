/*
 * Walks folders for files with chosen extensions: ReadFolder lists a folder's entries sorted by
 * name, Scan reports matches one extension at a time and then recurses into subfolders, and
 * ScanFolder seeds the set of visited device and inode pairs shared by the whole walk, so each
 * folder is entered once.
 */
#include "filelist/FolderScan.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <set>
#include <sys/stat.h>

#include "base/Strings.h"
#include "base/Types.h"
#include "engine/Formats.h"

std::vector<std::string> ScanExtensionsFromFilter(unsigned filter)
{
    std::vector<std::string> out;
    // Formats come in SourceFormats order, and each set filter bit adds all of that format's
    // extensions.
    for (const SourceFormat* f : SourceFormats())
        if (filter & FilterBit(f->Format()))
            for (const std::string& e : f->Extensions())
                out.push_back(e);
    return out;
}

std::string UpperExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // Example: "Song.live.flac" gives "FLAC"; "README" gives "README".
    return UpperAscii(dot == std::string::npos ? name : name.substr(dot + 1));
}

namespace {

struct Entry {
    std::string name;
    bool isDir;
    bool isFile; // a regular file: FIFOs, devices and sockets are never audio
};

std::vector<Entry> ReadFolder(const std::string& folder)
{
    std::vector<Entry> entries;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return entries;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // Entries whose stat fails, such as broken links, are left out; stat follows links, so a
        // link to a folder counts as a folder.
        if (::stat((folder + "/" + name).c_str(), &st) != 0)
            continue;
        entries.push_back({name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode)});
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

using Visited = std::set<std::pair<dev_t, ino_t>>;

void Scan(const std::string& folder, bool withSubfolders, const std::vector<std::string>& extensions,
          const FoundFile& found, const KeepGoing& keepGoing, const EnteringFolder& entering, Visited& visited)
{
    struct stat st {};
    // A folder that cannot be stat'ed, or whose device and inode were already seen, is left before
    // entering is called.
    if (::stat(folder.c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second)
        return;
    // With no keepGoing callback the scan always goes on.
    const auto going = [&] { return !keepGoing || keepGoing(); };
    if (entering)
        entering(folder);
    const std::vector<Entry> entries = ReadFolder(folder);
    // Example: "/music" gives "/music/", and "/music/" stays as it is.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& ext : extensions) {
        if (!going())
            return;
        for (const Entry& e : entries) {
            if (!going())
                return;
            // The dot check keeps a file named just "mp3" from matching, since UpperExtension
            // returns the whole dotless name.
            if (e.isFile && e.name.find('.') != std::string::npos && UpperExtension(e.name) == ext)
                found(prefix + e.name);
        }
    }
    if (!withSubfolders)
        return;
    for (const Entry& e : entries) {
        if (!going())
            return;
        if (e.isDir)
            Scan(prefix + e.name, true, extensions, found, keepGoing, entering, visited);
    }
}

} // namespace

void ScanFolder(const std::string& folder, bool withSubfolders, const std::vector<std::string>& extensions,
                const FoundFile& found, const KeepGoing& keepGoing, const EnteringFolder& entering,
                const std::string& outputFolder)
{
    // With no extensions nothing is reported, not even the entering callback.
    if (extensions.empty())
        return;
    Visited visited;
    // The output folder counts as seen, so the scan never descends into it
    // (unless it is the folder scanned itself).
    struct stat root {}, out {};
    if (!outputFolder.empty() && ::stat(outputFolder.c_str(), &out) == 0 && ::stat(folder.c_str(), &root) == 0 &&
        (out.st_dev != root.st_dev || out.st_ino != root.st_ino))
        visited.insert({out.st_dev, out.st_ino});
    Scan(folder, withSubfolders, extensions, found, keepGoing, entering, visited);
}

std::string ScanRootOf(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

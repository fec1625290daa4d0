/*
 * Keeps an INI file as its list of text lines and edits those lines in place, so comments, blank
 * lines and unknown entries survive a save. The constructor loads the lines. FindSection and
 * FindKey scan them from the top on each call, GetString and GetInt read the value of the line
 * found, and SetString rewrites or inserts one line. Save joins the lines with newlines and
 * replaces the file through a temporary file and a rename, refusing when the load failed.
 */
#include "settings/IniFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"
#include "base/Numbers.h"
#include "base/Strings.h"

namespace {

// The section name of a header line "[name]", or false.
bool SectionName(const std::string& line, std::string& name)
{
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    const size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    // Text after the first ']' is ignored: "[Main] x" names Main, and "[]" names the empty
    // section.
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyValue(const std::string& line, std::string& key, std::string& value)
{
    const std::string t = Trim(line);
    // Lines starting with ';' and section headers are never key lines; a line "=x" gives an empty
    // key.
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

} // namespace

IniFile::IniFile(std::string path) : m_path(std::move(path))
{
    if (!PathExists(m_path))
        return;
    std::ifstream in(m_path, std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
        // Lines from CRLF files lose their CR, and Save writes them back with LF only.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_lines.push_back(line);
    }
    // A folder, a file without permission, a read error: what it holds is unknown.
    if (!in.is_open() || in.bad() || IsDirectory(m_path)) {
        m_unreadable = true;
        m_lines.clear();
    }
}

int IniFile::FindSection(const std::string& section) const
{
    std::string name;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (SectionName(m_lines[i], name) && EqualNoCase(name, section))
            return int(i);
    return -1;
}

int IniFile::FindKey(const std::string& section, const std::string& key) const
{
    const int start = FindSection(section);
    if (start < 0)
        return -1;
    std::string name, k, v;
    for (size_t i = size_t(start) + 1; i < m_lines.size(); ++i) {
        // The scan stops at the next header, so a key is looked up only in its own section.
        if (SectionName(m_lines[i], name))
            break;
        if (KeyValue(m_lines[i], k, v) && EqualNoCase(k, key))
            return int(i);
    }
    return -1;
}

std::string IniFile::GetString(const std::string& section, const std::string& key, const std::string& def) const
{
    const int i = FindKey(section, key);
    // A key that is present but empty returns "", not def.
    if (i < 0)
        return def;
    std::string k, v;
    KeyValue(m_lines[size_t(i)], k, v);
    return v;
}

long long IniFile::GetInt(const std::string& section, const std::string& key, long long def) const
{
    const int i = FindKey(section, key);
    if (i < 0)
        return def;
    std::string k, v;
    KeyValue(m_lines[size_t(i)], k, v);
    // A present key never gives def, whatever its value parses to.
    return ParseLeadingInt(v);
}

bool IniFile::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    // Checked before any change, so a refused call leaves the lines as they were.
    for (const std::string* text : {&section, &key, &value})
        if (text->find_first_of("\r\n") != std::string::npos)
            return false;
    const std::string line = key + "=" + value;
    const int at = FindKey(section, key);
    if (at >= 0) {
        // The whole line is rewritten, so the key's stored spelling and spacing become those
        // passed in.
        m_lines[size_t(at)] = line;
        return true;
    }
    const int start = FindSection(section);
    if (start < 0) {
        m_lines.push_back("[" + section + "]");
        m_lines.push_back(line);
        return true;
    }
    // After the section's last key line, before any trailing blank lines.
    size_t end = size_t(start) + 1;
    size_t insertAt = end;
    std::string name;
    // Example: lines "[A]", "x=1", "", "[B]" with A at 0 leave insertAt at 2, because the blank
    // line does not advance it; y=2 then lands between x=1 and the blank line.
    for (; end < m_lines.size() && !SectionName(m_lines[end], name); ++end)
        if (!Trim(m_lines[end]).empty())
            insertAt = end + 1;
    m_lines.insert(m_lines.begin() + long(insertAt), line);
    return true;
}

std::string IniFile::TempPathFor(const std::string& path) { return path + ".tmp"; }

namespace {

// Where the file really is: a link is followed to its target, which may not
// exist yet.
std::string Target(const std::string& path)
{
    std::string at = path;
    // The 40-hop cap ends a loop of links. readlink fails on a path that is not a link or does not
    // exist, which ends the walk there.
    for (int hops = 0; hops < 40; ++hops) {
        char buf[4096];
        const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf - 1);
        if (n < 0)
            return at;
        std::string next(buf, size_t(n));
        // A relative link is resolved from the folder of the link itself.
        at = next.front() == '/' ? next : FolderOf(at) + next;
    }
    return at;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried, and a short write continues from where it stopped.
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes also counts as failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

bool IniFile::Save() const
{
    if (m_unreadable)
        return false;
    std::string text;
    for (const auto& l : m_lines)
        text += l + '\n';

    const std::string target = Target(m_path);
    const std::string tmp = TempPathFor(target);
    struct stat st {};
    // A new file gets 0666, and an existing one keeps its permission bits.
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0666;
    // A leftover of a killed save goes; a link in its place is never followed.
    ::unlink(tmp.c_str());
    // O_EXCL fails if anything appeared at tmp after the unlink. The file stays at 0600 until
    // fchmod gives it the final mode after the text is written.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close runs even when an earlier step failed, so the descriptor is always released; a failed
    // close also fails the save.
    ok = ::close(fd) == 0 && ok;
    // Replace in one step so a failed write never leaves half a file.
    if (!ok || std::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

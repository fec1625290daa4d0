#include "settings/IniFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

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
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyValue(const std::string& line, std::string& key, std::string& value)
{
    const std::string t = Trim(line);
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
    std::ifstream in(m_path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_lines.push_back(line);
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
    return ParseLeadingInt(v);
}

void IniFile::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string line = key + "=" + value;
    const int at = FindKey(section, key);
    if (at >= 0) {
        m_lines[size_t(at)] = line;
        return;
    }
    const int start = FindSection(section);
    if (start < 0) {
        m_lines.push_back("[" + section + "]");
        m_lines.push_back(line);
        return;
    }
    // After the section's last key line, before any trailing blank lines.
    size_t end = size_t(start) + 1;
    size_t insertAt = end;
    std::string name;
    for (; end < m_lines.size() && !SectionName(m_lines[end], name); ++end)
        if (!Trim(m_lines[end]).empty())
            insertAt = end + 1;
    m_lines.insert(m_lines.begin() + long(insertAt), line);
}

bool IniFile::Save() const
{
    std::ostringstream out;
    for (const auto& l : m_lines)
        out << l << '\n';
    const std::string tmp = m_path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f)
            return false;
        f << out.str();
        f.flush();
        if (!f)
            return false;
    }
    // Replace in one step so a failed write never leaves half a file.
    if (std::rename(tmp.c_str(), m_path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

#pragma once
// A small INI store with the semantics of the classic private-profile
// functions: section and key names match without regard to case, values are
// stored as written (no quoting or escaping), a missing key gives the
// caller's default, and lines the program does not own are kept as they are.

#include <string>
#include <vector>

class IniFile {
public:
    // Reads the file if it exists; a missing or unreadable file is empty.
    explicit IniFile(std::string path);

    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    // The leading-digits rule of ParseLeadingInt; a missing key gives `def`.
    long long GetInt(const std::string& section, const std::string& key, long long def) const;

    // Changes the in-memory copy; Save() writes it.
    void SetString(const std::string& section, const std::string& key, const std::string& value);
    bool Save() const;

    const std::string& Path() const { return m_path; }

private:
    // Index of the value line, or -1.
    int FindKey(const std::string& section, const std::string& key) const;
    // Index of the section header line, or -1.
    int FindSection(const std::string& section) const;

    std::string m_path;
    std::vector<std::string> m_lines;
};

#pragma once
// A small INI store with the semantics of the classic private-profile
// functions: section and key names match without regard to case, values are
// stored as written (no quoting or escaping), a missing key gives the
// caller's default, and lines the program does not own are kept as they are.

#include <string>
#include <vector>

class IniFile {
public:
    // Reads the file if it exists; a missing file is empty. A file that
    // exists but cannot be read is empty too, and is never replaced.
    explicit IniFile(std::string path);

    // The file exists but could not be read.
    bool Unreadable() const { return m_unreadable; }

    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    // The leading-digits rule of ParseLeadingInt; a missing key gives `def`.
    long long GetInt(const std::string& section, const std::string& key, long long def) const;

    // Changes the in-memory copy; Save() writes it. A value (or name) that
    // holds a line break cannot be written as it stands without making lines
    // of its own: it is refused (false) and the file keeps what it had.
    bool SetString(const std::string& section, const std::string& key, const std::string& value);
    // Replaces the file in one step: through a link to its target, keeping
    // its permissions, flushed to disk before the old one goes; false (and
    // no change) when that fails or the file could not be read.
    bool Save() const;

    // The temporary file a save writes beside `path` (a save killed midway
    // leaves it behind).
    static std::string TempPathFor(const std::string& path);

    const std::string& Path() const { return m_path; }

private:
    // Index of the value line, or -1.
    int FindKey(const std::string& section, const std::string& key) const;
    // Index of the section header line, or -1.
    int FindSection(const std::string& section) const;

    std::string m_path;
    std::vector<std::string> m_lines;
    bool m_unreadable = false;
};

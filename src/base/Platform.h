#pragma once
// What the core asks of the desktop: showing a message and opening things.
// The front end hands one in; the core never reaches for a global.

#include <string>
#include <utility>

enum class MsgIcon { None, Error };

class Platform {
public:
    virtual ~Platform() = default;
    // A message box (or whatever stands for one) with the program's title.
    virtual void Message(const std::string& text, MsgIcon icon) = 0;
    // Opens a URL or a local folder with the desktop's handler; false when
    // nothing took it.
    virtual bool OpenUrl(const std::string& url) = 0;
    virtual bool OpenFolder(const std::string& path) = 0;
};

// For programs without a desktop: messages go to standard error, nothing opens.
class ConsolePlatform : public Platform {
public:
    // Each message line starts with `prefix` ("wavorin-cli: ").
    explicit ConsolePlatform(std::string prefix = {}) : m_prefix(std::move(prefix)) {}
    void Message(const std::string& text, MsgIcon icon) override;
    bool OpenUrl(const std::string&) override { return false; }
    bool OpenFolder(const std::string&) override { return false; }

private:
    std::string m_prefix;
};

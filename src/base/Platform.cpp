#include "base/Platform.h"

#include <cstdio>

// Writes each message to standard error after the prefix, ignoring the icon.
void ConsolePlatform::Message(const std::string& text, MsgIcon)
{
    std::fprintf(stderr, "%s%s\n", m_prefix.c_str(), text.c_str());
}

/*
 * Keeps one message handler in a function-local static and sends each message box to it, or to
 * standard error when none is set.
 */
#include "engine/Notify.h"

#include <cstdio>

namespace {
MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

void ShowMessageBox(const std::string& text, MsgIcon icon)
{
    if (Handler())
        Handler()(text, icon);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

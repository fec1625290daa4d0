#pragma once
// Message boxes raised by the core (settings failures, unreadable MP3s while
// listing). The GUI installs a handler that shows a real box; without one the
// text goes to standard error.

#include <functional>
#include <string>

enum class MsgIcon { None, Error };

using MessageBoxHandler = std::function<void(const std::string& text, MsgIcon icon)>;

// Install once at start-up, before any worker runs.
void SetMessageBoxHandler(MessageBoxHandler handler);
void ShowMessageBox(const std::string& text, MsgIcon icon);

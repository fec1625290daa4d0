#pragma once
// What the desktop does with files and folders: open them, show them in the
// file manager, show their properties. Nothing here ever waits on the file
// manager: the window stays responsive whatever it does.

#include <QString>

// Opens a file or folder with the desktop's handler; false when nothing took it.
bool OpenWithDesktop(const QString& path);
// Shows the file selected in its folder (the file manager's ShowItems),
// falling back to opening the folder when no file manager answers.
void ShowInFolder(const QString& filePath);
// Asks the file manager to show the file's properties; nothing happens
// without one.
void ShowProperties(const QString& filePath);

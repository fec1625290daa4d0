#pragma once
// The program's icon, drawn at every size it is asked for, and its title.

#include <QIcon>
#include <QString>

QIcon AppIcon();

// Title of the program's message boxes.
inline QString AppTitle() { return QStringLiteral("Wavorin"); }

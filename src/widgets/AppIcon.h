#pragma once
// The program's icon, drawn at every size it is asked for.

#include <QIcon>

QIcon AppIcon();

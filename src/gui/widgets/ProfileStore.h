#pragma once
// The per-user profile store that keeps window state (placements, splitter
// position, list layout), apart from the user's Config.ini.

#include <QSettings>
#include <QString>

class CProfileStore : public QSettings {
public:
    CProfileStore()
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvane Corporation"),
                    QStringLiteral("Wavorin"))
    {
    }
};

// A group's unnamed value (the registry key's default value).
inline QString ProfileDefaultEntry() { return QStringLiteral("Default"); }

#pragma once
// One running copy per user: the first copy holds a lock file and listens on
// a local socket; a later copy asks it to come to the front and exits.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` is the executable's name; the lock and the socket add the user's.
    explicit CSingleInstance(const QString& name, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this is the first copy (it now listens). Otherwise asks the
    // first copy to raise its window and returns false.
    bool Claim();
    QString ServerName() const { return m_serverName; }

signals:
    // A later copy asked for the window.
    void raiseRequested();

private:
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

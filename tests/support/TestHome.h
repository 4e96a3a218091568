#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace qs::test {

// A private home for one test: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME, XDG_RUNTIME_DIR (mode 0700) and TMPDIR point into a fresh
// temporary folder, the keychain is a fresh in-memory store, reachability
// probes have no public fallback sites and the standard user defaults start
// empty. The destructor restores the environment and
// removes the folder (the standard user defaults keep pointing there until
// the next TestHome). Create one per test function, or per test case in
// init()/cleanup(); tests of one program run one after another.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString home() const { return path() + QStringLiteral("/home"); }
    QString dataHome() const { return path() + QStringLiteral("/data"); }
    QString configHome() const { return path() + QStringLiteral("/config"); }
    QString cacheHome() const { return path() + QStringLiteral("/cache"); }
    QString runtimeDir() const { return path() + QStringLiteral("/runtime"); }
    QString tmpDir() const { return path() + QStringLiteral("/tmp"); }

private:
    struct SavedVariable {
        QByteArray name;
        bool wasSet = false;
        QByteArray value;
    };

    void point(const char *name, const QString &folder, bool privateFolder = false);

    QTemporaryDir m_dir;
    QList<SavedVariable> m_saved;
};

} // namespace qs::test

#include "support/TestHome.h"

#include "core/SyncManager.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>

namespace qs::test {

TestHome::TestHome()
{
    if (!m_dir.isValid())
        qFatal("TestHome: could not create a temporary folder: %s", qPrintable(m_dir.errorString()));
    point("HOME", home());
    point("XDG_DATA_HOME", dataHome());
    point("XDG_CONFIG_HOME", configHome());
    point("XDG_CACHE_HOME", cacheHome());
    point("XDG_RUNTIME_DIR", runtimeDir(), true);
    point("TMPDIR", tmpDir());
    // Secrets stay in this process: a test never reaches the user's keyring.
    Keychain::useMemoryBackendForTesting();
    // Reachability probes stay on 127.0.0.1 unless a test names its own
    // fallback sites.
    SyncManager::setDefaultFallbackProbeURLsForTesting(QStringList());
    // The standard settings follow XDG_CONFIG_HOME, now an empty folder.
    UserDefaults::standard().reload(UserDefaults::standardFilePath());
}

TestHome::~TestHome()
{
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->wasSet)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
    Keychain::useMemoryBackendForTesting();
}

void TestHome::point(const char *name, const QString &folder, bool privateFolder)
{
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name), qgetenv(name)});
    QDir().mkpath(folder);
    if (privateFolder)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(name, QFile::encodeName(folder));
}

} // namespace qs::test

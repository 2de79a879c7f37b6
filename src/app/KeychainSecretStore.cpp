/*
 * Keeps named secrets in the system keyring under one service name, running each asynchronous
 * keychain job to its end through a local event loop bounded by a timeout. Whether the keyring
 * answers is probed once and cached in m_available; read, write and remove all check it first and
 * give nullopt or false when it is absent. Every job has insecure fallback turned off.
 */
#include "app/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace knt {

namespace {

const QString kService = QStringLiteral("Kinetrope");
// A keyring that has not answered by then counts as absent.
constexpr int kTimeoutMs = 5000;

// Runs a job to its end; false when it did not finish in time.
bool runToEnd(QKeychain::Job& job)
{
    // Whichever comes first, the job's finished signal or the timer, quits the loop. The done
    // check after start covers a job that finished during start, whose quit would come before exec
    // and leave the loop waiting out the whole timeout.
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!done)
        loop.exec();
    return done;
}

} // namespace

bool KeychainSecretStore::isAvailable() const
{
    if (!m_available) {
        QKeychain::ReadPasswordJob probe(kService);
        // Auto-delete is off because the job lives on the stack and must not delete itself when it
        // finishes.
        probe.setAutoDelete(false);
        probe.setInsecureFallback(false);
        probe.setKey(QStringLiteral("availability-probe"));
        const bool finished = runToEnd(probe);
        // EntryNotFound still counts as available: the probe key need not exist, only a keyring
        // that answers. The result is cached even when false, so the probe runs once.
        m_available = finished && (probe.error() == QKeychain::NoError || probe.error() == QKeychain::EntryNotFound);
    }
    return *m_available;
}

std::optional<QString> KeychainSecretStore::read(const QString& name) const
{
    if (!isAvailable())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(kService);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(name);
    if (!runToEnd(job) || job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

bool KeychainSecretStore::writeSecret(const QString& name, const QString& value)
{
    if (!isAvailable())
        return false;
    // An empty value removes the entry rather than storing an empty secret.
    if (value.isEmpty())
        return removeSecret(name);
    // Waits for the keyring, so a key typed just before quitting is not lost.
    QKeychain::WritePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(name);
    job.setTextData(value);
    return runToEnd(job) && job.error() == QKeychain::NoError;
}

bool KeychainSecretStore::removeSecret(const QString& name)
{
    if (!isAvailable())
        return false;
    QKeychain::DeletePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(name);
    // Removing an entry that is not there counts as success.
    return runToEnd(job) && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
}

} // namespace knt

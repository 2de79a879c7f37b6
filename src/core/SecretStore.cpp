/*
 * Holds the process-wide secret store, the change notifications common to every store, and the two
 * concrete stores. The public write and remove call the subclass's writeSecret or removeSecret and
 * notify listeners only when that succeeds. MemorySecretStore refuses every call while
 * unavailable; SessionSecretStore sends each call to the keyring when it answers, else to its own
 * in-memory store.
 */
#include "core/SecretStore.h"

namespace knt {

namespace {

SecretStore* s_shared = nullptr;

} // namespace

SecretStore::~SecretStore() = default;

SecretStore& SecretStore::shared()
{
    if (s_shared)
        return *s_shared;
    // Made on first use and never available, so until a store is installed reads give nullopt and
    // writes fail.
    static MemorySecretStore unavailable(false);
    return unavailable;
}

SecretStore* SecretStore::setShared(SecretStore* store)
{
    SecretStore* previous = s_shared;
    s_shared = store;
    return previous;
}

bool SecretStore::write(const QString& name, const QString& value)
{
    if (!writeSecret(name, value))
        return false;
    notifyChanged(name);
    return true;
}

bool SecretStore::remove(const QString& name)
{
    if (!removeSecret(name))
        return false;
    notifyChanged(name);
    return true;
}

int SecretStore::addChangeListener(std::function<void(const QString& name)> listener)
{
    // Tokens start at 1 and only grow, so a removed token is not handed out again.
    const int token = ++m_nextListener;
    m_listeners.emplace(token, std::move(listener));
    return token;
}

void SecretStore::removeChangeListener(int token)
{
    m_listeners.erase(token);
}

void SecretStore::notifyChanged(const QString& name)
{
    // A listener may remove itself (or another) while being called.
    const auto listeners = m_listeners;
    for (const auto& [token, listener] : listeners) {
        // The loop walks a copy, so a listener removed during the loop is skipped by checking the
        // live map.
        if (m_listeners.count(token))
            listener(name);
    }
}

std::optional<QString> MemorySecretStore::read(const QString& name) const
{
    if (!m_available)
        return std::nullopt;
    const auto it = m_values.find(name);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

bool MemorySecretStore::writeSecret(const QString& name, const QString& value)
{
    if (!m_available)
        return false;
    // An empty value erases the entry, so a later read gives nullopt.
    if (value.isEmpty())
        m_values.erase(name);
    else
        m_values[name] = value;
    return true;
}

bool MemorySecretStore::removeSecret(const QString& name)
{
    if (!m_available)
        return false;
    m_values.erase(name);
    return true;
}

std::optional<QString> SessionSecretStore::read(const QString& name) const
{
    // Availability is checked on every call, so a keyring that starts answering takes over;
    // secrets already held in m_thisRun stay there.
    return m_keyring.isAvailable() ? m_keyring.read(name) : m_thisRun.read(name);
}

bool SessionSecretStore::writeSecret(const QString& name, const QString& value)
{
    return m_keyring.isAvailable() ? m_keyring.write(name, value) : m_thisRun.write(name, value);
}

bool SessionSecretStore::removeSecret(const QString& name)
{
    return m_keyring.isAvailable() ? m_keyring.remove(name) : m_thisRun.remove(name);
}

} // namespace knt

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
    static MemorySecretStore unavailable(false);
    return unavailable;
}

SecretStore* SecretStore::setShared(SecretStore* store)
{
    SecretStore* previous = s_shared;
    s_shared = store;
    return previous;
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

bool MemorySecretStore::write(const QString& name, const QString& value)
{
    if (!m_available)
        return false;
    if (value.isEmpty())
        m_values.erase(name);
    else
        m_values[name] = value;
    return true;
}

bool MemorySecretStore::remove(const QString& name)
{
    if (!m_available)
        return false;
    m_values.erase(name);
    return true;
}

std::optional<QString> SessionSecretStore::read(const QString& name) const
{
    return m_keyring.isAvailable() ? m_keyring.read(name) : m_thisRun.read(name);
}

bool SessionSecretStore::write(const QString& name, const QString& value)
{
    return m_keyring.isAvailable() ? m_keyring.write(name, value) : m_thisRun.write(name, value);
}

bool SessionSecretStore::remove(const QString& name)
{
    return m_keyring.isAvailable() ? m_keyring.remove(name) : m_thisRun.remove(name);
}

} // namespace knt

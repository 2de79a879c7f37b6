#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace knt {

// Where secrets (the assistant's API key) are kept: the desktop keyring in the application, memory
// in tests. Never the settings file, a log or a window title.
class SecretStore {
public:
    virtual ~SecretStore();

    // False when no keyring service answers: nothing can be stored or read.
    virtual bool isAvailable() const = 0;
    // The secret stored under `name`; nullopt when there is none or the store is unavailable.
    virtual std::optional<QString> read(const QString& name) const = 0;
    // Stores `value` under `name` (an empty value removes it). False when it could not be stored.
    bool write(const QString& name, const QString& value);
    bool remove(const QString& name);
    // True for a store that, having no keyring, holds what is written in memory for as long as the
    // program runs: readable until the program quits, written to no file, gone at quit.
    virtual bool holdsForThisRunOnly() const { return false; }

    // Calls `listener` with the secret's name after each write or removal that succeeded, so what
    // depends on a secret (the assistant panel on its key) follows at once. Returns a token for
    // removeChangeListener.
    int addChangeListener(std::function<void(const QString& name)> listener);
    void removeChangeListener(int token);

    // The process-wide store: the one installed with setShared(), else one that is unavailable.
    static SecretStore& shared();
    // Installs `store` (nullptr: back to the unavailable one) and returns the one before. The caller
    // keeps ownership.
    static SecretStore* setShared(SecretStore* store);

protected:
    virtual bool writeSecret(const QString& name, const QString& value) = 0;
    virtual bool removeSecret(const QString& name) = 0;

private:
    void notifyChanged(const QString& name);

    std::map<int, std::function<void(const QString&)>> m_listeners;
    int m_nextListener = 0;
};

// Secret names.
namespace secrets {
inline constexpr const char* assistantAPIKey = "assistantAPIKey";
} // namespace secrets

// A secret store held in memory (tests); `available` false behaves like a machine without keyring.
class MemorySecretStore final : public SecretStore {
public:
    explicit MemorySecretStore(bool available = true) : m_available(available) { }

    bool isAvailable() const override { return m_available; }
    std::optional<QString> read(const QString& name) const override;

protected:
    bool writeSecret(const QString& name, const QString& value) override;
    bool removeSecret(const QString& name) override;

private:
    bool m_available;
    std::map<QString, QString> m_values;
};

// The application's store: the keyring when one answers, with nothing changed; where none does,
// secrets are held in memory for this run only (isAvailable() stays false, so nothing treats
// them as kept: they are never written to any file and are gone when the program quits).
class SessionSecretStore final : public SecretStore {
public:
    explicit SessionSecretStore(SecretStore& keyring) : m_keyring(keyring) { }

    bool isAvailable() const override { return m_keyring.isAvailable(); }
    bool holdsForThisRunOnly() const override { return !m_keyring.isAvailable(); }
    std::optional<QString> read(const QString& name) const override;

protected:
    bool writeSecret(const QString& name, const QString& value) override;
    bool removeSecret(const QString& name) override;

private:
    SecretStore& m_keyring;
    MemorySecretStore m_thisRun;
};

} // namespace knt

#pragma once

#include "core/SecretStore.h"

namespace knt {

// Secrets in the desktop keyring (Secret Service or KWallet) through QtKeychain, under the service
// "Kinetrope". Never falls back to a plain file. Whether a keyring answers is found out once, on
// first use.
class KeychainSecretStore final : public SecretStore {
public:
    bool isAvailable() const override;
    std::optional<QString> read(const QString& name) const override;

protected:
    bool writeSecret(const QString& name, const QString& value) override;
    bool removeSecret(const QString& name) override;

private:
    mutable std::optional<bool> m_available;
};

} // namespace knt

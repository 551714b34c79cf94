#pragma once
// The one secret the front end keeps in the user's keyring (the Secret
// Service: gnome-keyring, KWallet): a text it does not show us the meaning of
// (the customer's tokens as JSON). One item, attributes service = the bundle
// identifier and account = "shopify-customer-token". Every function blocks:
// call them on the blocking pool.
//
// get(service)        -> the stored text, or nothing when there is no item.
// set(service, text)  -> nothing; adds the item or replaces its secret.
// remove(service)     -> nothing, also when there was no item.
//
// Errors: the Secret Service layer's text (no session bus, no secret service,
// locked or missing collection, refused prompt); keyring_too_slow when the
// keyring has not answered within keyring_limit (a prompt nobody answers);
// get also fails with "the stored secret is not valid UTF-8" for an item
// holding other bytes; set fails with nul_refused for a text holding U+0000.
// An empty service fails with "the application has no identifier".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quilo::secrets {

inline constexpr std::string_view token_account = "shopify-customer-token";
inline constexpr std::chrono::seconds keyring_limit{5};
inline constexpr std::string_view keyring_too_slow = "the keyring did not answer within 5 seconds";
inline constexpr std::string_view nul_refused =
    "the secret contains a NUL character (U+0000), which the keyring cannot keep";

Result<std::optional<std::string>> get(std::string_view service);
Result<void> set(std::string_view service, std::string_view text);
Result<void> remove(std::string_view service);

}  // namespace quilo::secrets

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
// locked or missing collection, refused prompt); get also fails with
// "the stored secret is not valid UTF-8" for an item holding other bytes.
// An empty service fails with "the application has no identifier".
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quilo::secrets {

inline constexpr std::string_view token_account = "shopify-customer-token";

Result<std::optional<std::string>> get(std::string_view service);
Result<void> set(std::string_view service, std::string_view text);
Result<void> remove(std::string_view service);

}  // namespace quilo::secrets

#include "secrets/token_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace quilo::secrets {

namespace {

// Generic-password items, matched by their attributes only so that items
// written by another schema name with the same attributes are found too.
const SecretSchema& schema() {
  static const SecretSchema value = {"org.freedesktop.Secret.Generic",
                                     SECRET_SCHEMA_DONT_MATCH_NAME,
                                     {
                                         {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     },
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return value;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ValueFree {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ValuePtr = std::unique_ptr<SecretValue, ValueFree>;

std::string error_text(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "the keyring refused";
}

Result<std::string> checked_service(std::string_view service) {
  if (service.empty()) return fail("the application has no identifier");
  return std::string(service);
}

const gchar* account() { return token_account.data(); }

}  // namespace

Result<std::optional<std::string>> get(std::string_view service) {
  const auto name = checked_service(service);
  if (!name) return fail(name.error());
  GError* raw_error = nullptr;
  ValuePtr value(secret_password_lookup_binary_sync(&schema(), nullptr, &raw_error, "service", name->c_str(),
                                                    "account", account(), nullptr));
  const ErrorPtr error(raw_error);
  if (error) return fail(error_text(error.get()));
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  if (!g_utf8_validate_len(bytes, length, nullptr)) return fail("the stored secret is not valid UTF-8");
  return std::optional<std::string>(std::string(bytes, length));
}

Result<void> set(std::string_view service, std::string_view text) {
  const auto name = checked_service(service);
  if (!name) return fail(name.error());
  // The binary form keeps every byte, a NUL included; the label is what a
  // keyring manager shows.
  ValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
  const std::string label = *name + " (" + std::string(token_account) + ")";
  GError* raw_error = nullptr;
  const gboolean stored = secret_password_store_binary_sync(
      &schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &raw_error, "service",
      name->c_str(), "account", account(), nullptr);
  const ErrorPtr error(raw_error);
  if (error) return fail(error_text(error.get()));
  if (!stored) return fail("the keyring refused");
  return {};
}

Result<void> remove(std::string_view service) {
  const auto name = checked_service(service);
  if (!name) return fail(name.error());
  GError* raw_error = nullptr;
  // FALSE without an error means nothing matched: a missing item is success.
  secret_password_clear_sync(&schema(), nullptr, &raw_error, "service", name->c_str(), "account", account(),
                             nullptr);
  const ErrorPtr error(raw_error);
  if (error) return fail(error_text(error.get()));
  return {};
}

}  // namespace quilo::secrets

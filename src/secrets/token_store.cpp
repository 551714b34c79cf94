#include "secrets/token_store.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "common/owned.hpp"
#include "common/thread.hpp"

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

using ErrorPtr = OutParam<GError, g_error_free>;
using ValuePtr = Owned<SecretValue, secret_value_unref>;

std::string error_text(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "the keyring refused";
}

Result<std::string> checked_service(std::string_view service) {
  if (service.empty()) return fail("the application has no identifier");
  return std::string(service);
}

const gchar* account() { return token_account.data(); }

// A keyring that shows a prompt (a locked collection) or hangs would hold the
// call, and with it a blocking worker and the start page, for good. Each call
// gets a cancellable that is cancelled at the limit.
class TimeLimit {
 public:
  TimeLimit() : state_(std::make_shared<State>()) {
    state_->cancellable = g_cancellable_new();
    auto state = state_;
    auto watcher = start_thread("quilo-keyring", [state] {
      std::unique_lock lock(state->mutex);
      if (!state->ended.wait_for(lock, keyring_limit, [&] { return state->done; })) {
        state->expired = true;
        g_cancellable_cancel(state->cancellable);
      }
    });
    if (!watcher) state_->done = true;
  }
  ~TimeLimit() {
    {
      std::lock_guard lock(state_->mutex);
      state_->done = true;
    }
    state_->ended.notify_all();
  }
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;

  GCancellable* cancellable() const { return state_->cancellable; }
  // The error text for a failed call: the limit's when it was reached.
  std::string error(const GError* error) const {
    std::lock_guard lock(state_->mutex);
    return state_->expired ? std::string(keyring_too_slow) : error_text(error);
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool expired = false;
    GCancellable* cancellable = nullptr;
    ~State() { g_object_unref(cancellable); }
  };
  std::shared_ptr<State> state_;
};

}  // namespace

Result<std::optional<std::string>> get(std::string_view service) {
  const auto name = checked_service(service);
  if (!name) return fail(name.error());
  ErrorPtr error;
  const TimeLimit limit;
  ValuePtr value(secret_password_lookup_binary_sync(&schema(), limit.cancellable(), error.out(), "service",
                                                    name->c_str(), "account", account(), nullptr));
  if (error) return fail(limit.error(error.get()));
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  if (!g_utf8_validate_len(bytes, length, nullptr)) return fail("the stored secret is not valid UTF-8");
  return std::optional<std::string>(std::string(bytes, length));
}

Result<void> set(std::string_view service, std::string_view text) {
  const auto name = checked_service(service);
  if (!name) return fail(name.error());
  // Stored it would be, but the keyring's text interface hands it back cut
  // or not at all: refused here, so the caller keeps its other store.
  if (text.find('\0') != std::string_view::npos) return fail(std::string(nul_refused));
  // The label is what a keyring manager shows.
  ValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
  const std::string label = *name + " (" + std::string(token_account) + ")";
  ErrorPtr error;
  const TimeLimit limit;
  const gboolean stored = secret_password_store_binary_sync(
      &schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), limit.cancellable(), error.out(),
      "service", name->c_str(), "account", account(), nullptr);
  if (error) return fail(limit.error(error.get()));
  if (!stored) return fail("the keyring refused");
  return {};
}

Result<void> remove(std::string_view service) {
  const auto name = checked_service(service);
  if (!name) return fail(name.error());
  ErrorPtr error;
  const TimeLimit limit;
  // FALSE without an error means nothing matched: a missing item is success.
  secret_password_clear_sync(&schema(), limit.cancellable(), error.out(), "service", name->c_str(), "account",
                             account(), nullptr);
  if (error) return fail(limit.error(error.get()));
  return {};
}

}  // namespace quilo::secrets

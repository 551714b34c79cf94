#pragma once
// The webview's side of a test run's own trust (common/test_trust.hpp): the
// stand-in's certificate is accepted for the names it was made for, in one web
// context. Does nothing when no certificate was given (always, in the shipped
// build).
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace quilo::shell::gtk {

void trust_test_server(WebKitWebContext* context);

// The same certificate for the browser that hosts the call window: the
// base64 SHA-256 of its public key, which the browser's
// "--ignore-certificate-errors-spki-list" takes. Nothing without one.
std::optional<std::string> test_server_key_pin();

}  // namespace quilo::shell::gtk

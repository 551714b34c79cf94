#pragma once
// The webview's side of a test run's own trust (common/test_trust.hpp): the
// stand-in's certificate is accepted for the names it was made for, in one web
// context. Does nothing when no certificate was given (always, in the shipped
// build).
#include <webkit2/webkit2.h>

namespace quilo::shell::gtk {

void trust_test_server(WebKitWebContext* context);

}  // namespace quilo::shell::gtk

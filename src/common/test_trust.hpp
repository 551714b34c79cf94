#pragma once
// Trust for the local stand-in servers of a test run, given to this process
// only: the machine's own trust store is never touched.
//
// Test builds set it at start from the environment (QUILO_TEST_CA_BUNDLE:
// the system's bundle plus the run's own CA; QUILO_TEST_SERVER_CERT: the
// stand-in's certificate, accepted by the webview for the names it carries).
// The shipped build never sets it, so both stay empty there.
#include <string>

namespace quilo {

struct TestTrust {
  std::string ca_bundle;    // a PEM file for libcurl's CURLOPT_CAINFO
  std::string server_cert;  // a PEM file the webview accepts for its own names
};

void set_test_trust(TestTrust trust);
const TestTrust& test_trust();

}  // namespace quilo

#include "shell/gtk/test_trust.hpp"

#include <cstdio>

#include "common/test_trust.hpp"
#include "shell/gtk/gobject.hpp"

namespace quilo::shell::gtk {

void trust_test_server(WebKitWebContext* context) {
  const std::string& path = test_trust().server_cert;
  if (path.empty()) return;
  GErrorPtr error;
  auto certificate = GRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(path.c_str(), error.out()));
  if (!certificate) {
    std::fprintf(stderr, "quilo: the test server certificate %s could not be read: %s\n", path.c_str(),
                 error.message().c_str());
    return;
  }
  Owned<GPtrArray, g_ptr_array_unref> names(g_tls_certificate_get_dns_names(certificate.get()));
  for (guint i = 0; names && i < names.get()->len; ++i) {
    auto* name = static_cast<GBytes*>(g_ptr_array_index(names.get(), i));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(name, &size));
    const std::string host(data, size);
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), host.c_str());
  }
  Owned<GPtrArray, g_ptr_array_unref> addresses(g_tls_certificate_get_ip_addresses(certificate.get()));
  for (guint i = 0; addresses && i < addresses.get()->len; ++i) {
    GCharPtr text(g_inet_address_to_string(G_INET_ADDRESS(g_ptr_array_index(addresses.get(), i))));
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), text.get());
  }
}

}  // namespace quilo::shell::gtk

/*
 * Applies the certificate file named in the test settings in two ways. One function adds
 * exceptions for it to a web context, host by host; the other turns its public key into a text
 * pin. Each reads the file afresh, and an empty path makes both do nothing.
 */
#include "shell/gtk/test_trust.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <vector>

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
  // The array is null when the certificate lists no DNS names, hence the test in the loop
  // condition; the addresses below work the same way.
  Owned<GPtrArray, g_ptr_array_unref> names(g_tls_certificate_get_dns_names(certificate.get()));
  for (guint i = 0; names && i < names.get()->len; ++i) {
    auto* name = static_cast<GBytes*>(g_ptr_array_index(names.get(), i));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(name, &size));
    // The bytes need not end in a zero, so they are copied by length before being passed on as a C
    // string.
    const std::string host(data, size);
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), host.c_str());
  }
  Owned<GPtrArray, g_ptr_array_unref> addresses(g_tls_certificate_get_ip_addresses(certificate.get()));
  for (guint i = 0; addresses && i < addresses.get()->len; ++i) {
    GCharPtr text(g_inet_address_to_string(G_INET_ADDRESS(g_ptr_array_index(addresses.get(), i))));
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), text.get());
  }
}

std::optional<std::string> test_server_key_pin() {
  const std::string& path = test_trust().server_cert;
  if (path.empty()) return std::nullopt;
  Owned<FILE, std::fclose> file(std::fopen(path.c_str(), "r"));
  if (!file) return std::nullopt;
  Owned<X509, X509_free> certificate(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
  if (!certificate) return std::nullopt;
  const int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), nullptr);
  if (size <= 0) return std::nullopt;
  std::vector<unsigned char> key(static_cast<std::size_t>(size));
  // i2d_X509_PUBKEY moves this pointer past what it writes, so the vector's own pointer is not
  // handed over; the first call, with null, only measured.
  unsigned char* out = key.data();
  if (i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &out) != size) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_Digest(key.data(), key.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1)
    return std::nullopt;
  // Room for the base64 text plus the zero that EVP_EncodeBlock appends: 32 digest bytes give 4 *
  // 11 + 1 = 45, and the resize below leaves 44.
  std::string text(4 * ((digest_size + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), digest, static_cast<int>(digest_size));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

}  // namespace quilo::shell::gtk

// Certificates made at start-up: a CA, the server's certificate and a client
// certificate signed by it, so tests never ship key material.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace vorlane::kubestandin {

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};

struct Identity {
  std::unique_ptr<EVP_PKEY, KeyDeleter> key;
  std::unique_ptr<X509, CertDeleter> cert;
};

enum class Use { CA, Server, Client };

// A P-256 key and a certificate for `commonName` (organisation `org` when
// not empty), valid for a day; signed by `issuer` or self-signed when null.
// `sans` are "DNS:name" or "IP:addr" entries.
Identity MakeIdentity(const std::string& commonName, const std::string& org, Use use,
                      const std::vector<std::string>& sans, const Identity* issuer);

std::string CertPem(const Identity& id);
std::string KeyPem(const Identity& id);

}  // namespace vorlane::kubestandin

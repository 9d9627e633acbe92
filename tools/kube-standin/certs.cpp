/*
 * Builds P-256 keys with X.509 certificates in memory and writes them out as PEM. MakeIdentity
 * fills in the certificate field by field and signs it last; passing an earlier CA identity as
 * issuer chains the new certificate to it.
 */
#include "tools/kube-standin/certs.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace vorlane::kubestandin {

namespace {

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context supplies the certificates that some values are computed from, such as "hash" for
  // the subject key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) throw std::runtime_error("bad certificate extension " + value);
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores its own copy, so this one must still be freed.
  X509_EXTENSION_free(ext);
}

// Takes ownership of the BIO. The text is copied out first because `data` points into the BIO's
// own buffer.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

}  // namespace

Identity MakeIdentity(const std::string& commonName, const std::string& org, Use use,
                      const std::vector<std::string>& sans, const Identity* issuer) {
  Identity id;
  id.key.reset(EVP_EC_gen("P-256"));
  if (!id.key) throw std::runtime_error("key generation failed");
  id.cert.reset(X509_new());
  X509* cert = id.cert.get();
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  static long serial = 1;
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  // Starting an hour in the past tolerates a peer whose clock runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, id.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  if (!org.empty())
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(org.c_str()), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // A self-signed certificate is its own signer, so its subject has to be complete before it is
  // copied as the issuer name.
  X509* signer = issuer ? issuer->cert.get() : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (use == Use::CA) {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
  } else {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert, signer, NID_ext_key_usage, use == Use::Server ? "serverAuth" : "clientAuth");
  }
  if (!sans.empty()) {
    std::string list;
    for (const auto& s : sans) list += (list.empty() ? "" : ",") + s;
    addExtension(cert, signer, NID_subject_alt_name, list);
  }
  addExtension(cert, signer, NID_subject_key_identifier, "hash");
  EVP_PKEY* signKey = issuer ? issuer->key.get() : id.key.get();
  // The signature covers all the fields above, so nothing may be changed after this.
  if (X509_sign(cert, signKey, EVP_sha256()) == 0) throw std::runtime_error("signing failed");
  return id;
}

std::string CertPem(const Identity& id) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, id.cert.get());
  return bioText(bio);
}

std::string KeyPem(const Identity& id) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, id.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return bioText(bio);
}

}  // namespace vorlane::kubestandin

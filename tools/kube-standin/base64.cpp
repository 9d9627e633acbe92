/*
 * Wraps OpenSSL's block base64 routines, correcting the lengths they report so that callers get
 * exact strings.
 */
#include "tools/kube-standin/base64.h"

#include <openssl/evp.h>

namespace vorlane::kubestandin {

std::string EncodeBase64(const std::string& in) {
  // Four characters per started group of three bytes, plus the terminating NUL OpenSSL writes: 5
  // bytes need 9, of which 8 are kept.
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> DecodeBase64(const std::string& in) {
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out(in.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded bytes: "TQ==" reports 3, less 2 leaves 1.
  size_t pad = in.ends_with("==") ? 2 : in.ends_with("=") ? 1 : 0;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace vorlane::kubestandin

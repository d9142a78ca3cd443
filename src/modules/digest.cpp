/*
 * Computes a SHA-256 with OpenSSL's EVP interface over a sequence of byte strings, feeding each
 * one after an 8-byte big-endian length, and returns the digest as lower-case hex. Each OpenSSL
 * failure goes to fail_fast instead of returning a value.
 */
#include "modules/digest.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

#include "base/fail_fast.h"

namespace vellora {

std::string sha256_hex_of_parts(const std::vector<std::string_view>& parts) {
  // The context is owned by unique_ptr, so it is freed on every way out, fail_fast included.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) fail_fast("cannot start a SHA-256 digest");
  for (std::string_view part : parts) {
    unsigned char length[8];
    std::uint64_t size = part.size();
    // The length is written most significant byte first: a 3-byte part is framed by 00 00 00 00 00
    // 00 00 03.
    for (int i = 7; i >= 0; --i, size >>= 8) length[i] = static_cast<unsigned char>(size & 0xff);
    if (EVP_DigestUpdate(context.get(), length, sizeof length) != 1 ||
        EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1)
      fail_fast("cannot add to a SHA-256 digest");
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &digest_length) != 1) fail_fast("cannot end a SHA-256 digest");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest_length * 2);
  for (unsigned int i = 0; i < digest_length; ++i) {
    // High nibble first, then low: the byte 0xA7 becomes "a7".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace vellora

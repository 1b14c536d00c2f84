/*
 * Computes SHA-256 through OpenSSL's EVP calls: constructing a hasher starts the digest, update
 * feeds it piece by piece, and the first finish closes it and keeps the result for later calls,
 * while a failing OpenSSL call ends the process.
 */
#include "platform/linux/linux_hashing.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace corvantix::platform::linux_standin {

namespace {

[[noreturn]] void hashing_failed() {
  // A wrong digest would pass for a right one; there is no error to hand back.
  std::fputs("corvantix: SHA-256 failed\n", stderr);
  std::abort();
}

struct ContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

class OpenSslSha256 final : public Sha256 {
 public:
  OpenSslSha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) hashing_failed();
  }

  void update(std::string_view data) override {
    // EVP_DigestFinal_ex ends the context's run, so data that comes after finish is dropped and
    // the kept digest stays as it was.
    if (finished_) return;
    if (EVP_DigestUpdate(ctx_.get(), data.data(), data.size()) != 1) hashing_failed();
  }

  // A second call gives the same digest again.
  Sha256Digest finish() override {
    if (!finished_) {
      unsigned int size = 0;
      // The length OpenSSL reports must match the array, so a partly filled digest is not
      // returned.
      if (EVP_DigestFinal_ex(ctx_.get(), digest_.data(), &size) != 1 || size != digest_.size()) {
        hashing_failed();
      }
      finished_ = true;
    }
    return digest_;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, ContextFree> ctx_;
  Sha256Digest digest_{};
  bool finished_ = false;
};

class OpenSslHashing final : public Hashing {
 public:
  std::unique_ptr<Sha256> sha256() const override { return std::make_unique<OpenSslSha256>(); }
};

}  // namespace

std::unique_ptr<Hashing> make_hashing() { return std::make_unique<OpenSslHashing>(); }

}  // namespace corvantix::platform::linux_standin

// Hashing port: SHA-256 through BCrypt.
#include <windows.h>
// windows.h first: bcrypt.h builds on its types.
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/hashing.h"
#include "platform/win32/ports.h"

namespace corvantix::platform::win32 {

namespace {

// Ends the process, so callers need no failure path and the code after each check can rely on the
// call having worked.
[[noreturn]] void fail(const char* what) {
  // A digest that silently differs from SHA-256 would corrupt every comparison.
  std::fprintf(stderr, "corvantix: BCrypt %s failed\n", what);
  std::abort();
}

// Owns the SHA-256 provider handle. Construction either completes or aborts, so a built object
// holds an open handle and a known object length, and the destructor needs no null check.
class Algorithm {
 public:
  Algorithm() {
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      fail("SHA-256 provider");
    }
    // BCryptGetProperty requires somewhere to store the number of bytes it wrote, even though the
    // count is not used here.
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(handle_, BCRYPT_OBJECT_LENGTH,
                                          reinterpret_cast<PUCHAR>(&object_length_),
                                          sizeof object_length_, &got, 0))) {
      fail("object length");
    }
  }
  ~Algorithm() { BCryptCloseAlgorithmProvider(handle_, 0); }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;

  BCRYPT_ALG_HANDLE get() const { return handle_; }
  DWORD object_length() const { return object_length_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
  DWORD object_length_ = 0;
};

// One running digest: any number of update() calls, then finish(). It cannot be restarted; a new
// message needs a new object.
class BcryptSha256 final : public Sha256 {
 public:
  // The buffer's size is read through the member algorithm_, because the parameter has been moved
  // from by then. This relies on algorithm_ being declared before object_.
  explicit BcryptSha256(std::shared_ptr<const Algorithm> algorithm)
      : algorithm_(std::move(algorithm)), object_(algorithm_->object_length()) {
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm_->get(), &hash_, object_.data(),
                                         static_cast<ULONG>(object_.size()), nullptr, 0, 0))) {
      fail("hash creation");
    }
  }
  // Runs before the members are destroyed, so BCrypt lets go of the hash while object_, the memory
  // it works in, still exists.
  ~BcryptSha256() override { BCryptDestroyHash(hash_); }
  BcryptSha256(const BcryptSha256&) = delete;
  BcryptSha256& operator=(const BcryptSha256&) = delete;

  void update(std::string_view data) override {
    if (finished_) return;
    while (!data.empty()) {
      // BCrypt takes a 32-bit length, so long input goes in pieces of at most 1 GiB: 2.5 GiB is
      // hashed as 1, 1 and 0.5 GiB. Empty input never enters the loop.
      const ULONG chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<ULONG>(data.size());
      auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
      if (!BCRYPT_SUCCESS(BCryptHashData(hash_, bytes, chunk, 0))) fail("hash data");
      data.remove_prefix(chunk);
    }
  }

  // BCrypt closes a hash once it is finished, so a second call returns the same digest.
  Sha256Digest finish() override {
    if (!finished_) {
      if (!BCRYPT_SUCCESS(BCryptFinishHash(hash_, digest_.data(), digest_.size(), 0))) {
        fail("hash finish");
      }
      finished_ = true;
    }
    return digest_;
  }

 private:
  std::shared_ptr<const Algorithm> algorithm_;  // outlives the hash made from it
  // Working memory lent to BCrypt for the life of hash_; it must not be resized or moved while the
  // hash is open.
  std::vector<UCHAR> object_;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
  Sha256Digest digest_{};
  bool finished_ = false;
};

// Opens the provider once and shares it with each hash it hands out, so a hash stays usable after
// this object is gone.
class Win32Hashing final : public Hashing {
 public:
  Win32Hashing() : algorithm_(std::make_shared<const Algorithm>()) {}
  std::unique_ptr<Sha256> sha256() const override {
    return std::make_unique<BcryptSha256>(algorithm_);
  }

 private:
  std::shared_ptr<const Algorithm> algorithm_;
};

}  // namespace

std::unique_ptr<Hashing> make_hashing() { return std::make_unique<Win32Hashing>(); }

}  // namespace corvantix::platform::win32

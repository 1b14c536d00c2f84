#pragma once
// COM for the window and the shell ports: an owning interface pointer, the apartment of
// the thread that uses them, the error text of an HRESULT, and handler objects made from
// lambdas for WebView2's callbacks.
#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <utility>

namespace corvantix::platform::win32 {

// Holds one reference; copies add one.
template <class I>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller owns.
  static ComPtr adopt(I* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Adds a reference to a pointer the caller only lends.
  static ComPtr share(I* p) {
    if (p != nullptr) p->AddRef();
    return adopt(p);
  }

  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what is held first.
  I** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }

  // The object's interface J, or empty when it has none.
  template <class J>
  ComPtr<J> query() const {
    ComPtr<J> out;
    if (p_ != nullptr) p_->QueryInterface(__uuidof(J), out.put_void());
    return out;
  }

 private:
  I* p_ = nullptr;
};

// Enters a single-threaded apartment on construction (WebView2, the shell dialogs and
// the shell's COM objects need one) and leaves it on destruction when entering worked,
// S_FALSE included, so every successful CoInitializeEx is balanced.
class ComApartment {
 public:
  explicit ComApartment(DWORD flags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)
      : hr_(CoInitializeEx(nullptr, flags)) {}
  ~ComApartment() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

// "<system text> (HRESULT 0x80070002)"; the code alone when the system has no text.
std::string hresult_text(HRESULT hr);

namespace detail {

template <class Method>
struct InvokeOf;

template <class I, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE I::*)(Args...)> {
  template <class F>
  class Handler final : public I {
   public:
    explicit Handler(F f) : f_(std::move(f)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      if (out == nullptr) return E_POINTER;
      if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(I))) {
        *out = static_cast<I*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
      const ULONG left = --refs_;
      if (left == 0) delete this;
      return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return f_(args...); }

   private:
    std::atomic<ULONG> refs_{1};
    F f_;
  };
};

}  // namespace detail

// A handler object of the one-method callback interface I (an Invoke method, as every
// WebView2 completion and event handler has) that runs `f` with Invoke's arguments.
template <class I, class F>
ComPtr<I> make_handler(F f) {
  using Handler = typename detail::InvokeOf<decltype(&I::Invoke)>::template Handler<F>;
  return ComPtr<I>::adopt(new Handler(std::move(f)));
}

}  // namespace corvantix::platform::win32

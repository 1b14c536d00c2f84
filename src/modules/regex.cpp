#include "modules/regex.h"

#ifdef CORVANTIX_HAVE_RE2
#include <re2/re2.h>
#endif

namespace corvantix {

#ifdef CORVANTIX_HAVE_RE2

struct Regex::Compiled {
  Compiled(std::string_view pattern, const RE2::Options& options)
      : re(re2::StringPiece(pattern.data(), pattern.size()), options) {}
  RE2 re;
};

bool Regex::available() { return true; }

Result<Regex> Regex::compile(std::string_view pattern, const RegexOptions& options) {
  RE2::Options re_options;
  re_options.set_log_errors(false);
  if (options.max_memory > 0) re_options.set_max_mem(options.max_memory);
  auto compiled = std::make_shared<const Compiled>(pattern, re_options);
  if (!compiled->re.ok()) return make_error(compiled->re.error());
  return Regex(std::string(pattern), std::move(compiled));
}

bool Regex::search(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), compiled_->re);
}

#else

// A build without the library: every pattern is refused, so rules that need one find
// nothing rather than everything.
struct Regex::Compiled {};

bool Regex::available() { return false; }

Result<Regex> Regex::compile(std::string_view, const RegexOptions&) {
  return make_error(std::string(kRegexUnavailable));
}

bool Regex::search(std::string_view) const { return false; }

#endif

}  // namespace corvantix

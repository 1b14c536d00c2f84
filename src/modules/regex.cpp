/*
 * Wraps RE2 behind two value types, Regex for one pattern and RegexSet for many, so that its types
 * stay out of the header. Each compile function builds a shared program and hands out an object
 * only on success, which is why the matching methods use the program without checking it. Without
 * the library, the second half supplies the same interface with every compile refused.
 */
#include "modules/regex.h"

#ifdef CORVANTIX_HAVE_RE2
#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#endif

namespace corvantix {

#ifdef CORVANTIX_HAVE_RE2

// RE2 objects cannot be copied, so the program is constructed in place here and shared by pointer.
struct Regex::Compiled {
  Compiled(std::string_view pattern, const RE2::Options& options)
      : re(re2::StringPiece(pattern.data(), pattern.size()), options) {}
  RE2 re;
};

bool Regex::available() { return true; }

Result<Regex> Regex::compile(std::string_view pattern, const RegexOptions& options) {
  RE2::Options re_options;
  // The error text goes back to the caller in the result, so RE2 need not log it as well.
  re_options.set_log_errors(false);
  if (options.max_memory > 0) re_options.set_max_mem(options.max_memory);
  auto compiled = std::make_shared<const Compiled>(pattern, re_options);
  if (!compiled->re.ok()) return make_error(compiled->re.error());
  return Regex(std::string(pattern), std::move(compiled));
}

bool Regex::search(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), compiled_->re);
}

std::optional<std::vector<RegexSpan>> Regex::find(std::string_view text, std::size_t start) const {
  // `start` equal to the size is allowed, since a pattern may still match the empty text at the
  // end.
  if (start > text.size()) return std::nullopt;
  const RE2& re = compiled_->re;
  // One more than the groups, because slot 0 receives the whole match.
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(n));
  const re2::StringPiece whole(text.data(), text.size());
  if (!re.Match(whole, start, text.size(), RE2::UNANCHORED, pieces.data(), n)) return std::nullopt;
  std::vector<RegexSpan> spans(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Null data marks a group that took no part; its span keeps the default `matched` false.
    if (pieces[i].data() == nullptr) continue;
    // Offsets count from the beginning of `text`, not from `start`: searching "ab12" for (\d+)
    // from 1 gives begin 2 and end 4 for both the match and the group.
    const auto begin = static_cast<std::size_t>(pieces[i].data() - text.data());
    spans[i] = RegexSpan{begin, begin + pieces[i].size(), true};
  }
  return spans;
}

int Regex::group_index(std::string_view name) const {
  const auto& names = compiled_->re.NamedCapturingGroups();
  auto it = names.find(std::string(name));
  return it == names.end() ? -1 : it->second;
}

struct RegexSet::Compiled {
  Compiled() : set(options(), RE2::UNANCHORED) {}
  static RE2::Options options() {
    RE2::Options o;
    o.set_log_errors(false);
    return o;
  }
  RE2::Set set;
};

Result<RegexSet> RegexSet::compile(const std::vector<std::string>& patterns) {
  auto compiled = std::make_shared<Compiled>();
  for (const std::string& pattern : patterns) {
    std::string error;
    // Add returns the pattern's index, counted from 0, or -1 on a syntax error. As the first error
    // ends the whole compile, the indexes equal the positions in `patterns`.
    if (compiled->set.Add(re2::StringPiece(pattern.data(), pattern.size()), &error) < 0) {
      return make_error(error);
    }
  }
  // RE2 requires this call after the last Add and before any Match.
  if (!compiled->set.Compile()) return make_error("the patterns need more memory than allowed");
  return RegexSet(std::move(compiled));
}

std::optional<std::vector<int>> RegexSet::occurring(std::string_view text) const {
  std::vector<int> found;
  RE2::Set::ErrorInfo error{};
  // Match returns false both for no hit and for a failure; the error kind separates them. No hit
  // gives an empty list, a failure gives none.
  if (!compiled_->set.Match(re2::StringPiece(text.data(), text.size()), &found, &error) &&
      error.kind != RE2::Set::kNoError) {
    return std::nullopt;
  }
  // RE2 promises no order for the indexes, so the ascending one is made here.
  std::sort(found.begin(), found.end());
  return found;
}

#else

// A build without the library: every pattern is refused, so rules that need one find
// nothing rather than everything.
struct Regex::Compiled {};

bool Regex::available() { return false; }

// Since the constructor is private and this is what would call it, no Regex exists in such a
// build; the members below let callers compile and link unchanged.
Result<Regex> Regex::compile(std::string_view, const RegexOptions&) {
  return make_error(std::string(kRegexUnavailable));
}

bool Regex::search(std::string_view) const { return false; }

std::optional<std::vector<RegexSpan>> Regex::find(std::string_view, std::size_t) const {
  return std::nullopt;
}

int Regex::group_index(std::string_view) const { return -1; }

struct RegexSet::Compiled {};

Result<RegexSet> RegexSet::compile(const std::vector<std::string>&) {
  return make_error(std::string(kRegexUnavailable));
}

std::optional<std::vector<int>> RegexSet::occurring(std::string_view) const { return std::nullopt; }

#endif

}  // namespace corvantix

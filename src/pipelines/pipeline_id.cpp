/*
 * Checks the bytes of a pipeline id and builds an id from a name, with one ASCII test serving
 * both.
 */
#include "pipelines/pipeline_id.h"

#include "core/text.h"
#include "core/unicode_case.h"

namespace corvantix::pipelines {

namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

Status check_pipeline_id(std::string_view id) {
  if (trim_unicode(id).empty()) return make_error("id is required");
  // The id is tested untrimmed, so " a" is refused; the bytes of a multi-byte UTF-8 character are
  // all above 127 and fail as well.
  for (char c : id) {
    if (!is_ascii_alnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
      return make_error("id must contain only [A-Za-z0-9_-]");
    }
  }
  return Status::success();
}

bool is_valid_pipeline_id(std::string_view id) { return check_pipeline_id(id).ok(); }

std::string slugify_pipeline_name(std::string_view name) {
  std::string slug;
  for (char32_t c : chars_to_vec(unicode_lower(name))) {
    if (is_ascii_alnum(c)) {
      slug.push_back(static_cast<char>(c));
    } else if (!slug.empty() && slug.back() != '-') {
      // A dash is added only after a letter or digit: "Café 2!" gives "caf-2-", and the last dash
      // is dropped below.
      slug.push_back('-');
    }
  }
  if (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? "pipeline" : slug;
}

}  // namespace corvantix::pipelines

/*
 * Forwards to the core function; the call is qualified because the bare name would find this
 * function and recurse without end.
 */
#include "cleanup/unicode_lower.h"

#include "core/unicode_case.h"

namespace corvantix::cleanup {

std::string unicode_lower(std::string_view text) { return corvantix::unicode_lower(text); }

}  // namespace corvantix::cleanup

/*
 * Builds the display text of an error from a fixed prefix for its kind and the stored detail.
 */
#include "forensics/forensic_error.h"

namespace corvantix::forensics {

std::string ForensicError::display() const {
  switch (kind_) {
    case Kind::not_found:
      return "artifact not found: " + detail_;
    case Kind::admin_required:
      return "admin elevation required for artifact " + detail_;
    case Kind::limit_reached:
      return "read limit reached: " + detail_;
    case Kind::invalid_request:
      return "invalid request: " + detail_;
    case Kind::io:
      return "io: " + detail_;
    case Kind::parse:
      return "parse: " + detail_;
    case Kind::timeout:
      return "timeout after " + detail_ + " ms";
  }
  // Reached only if kind_ holds a value outside the enumeration, since each enumerator returns
  // above.
  return detail_;
}

}  // namespace corvantix::forensics

/*
 * Returns an empty context and does no other work.
 */
#include "app/app_context.h"

namespace corvantix::app {

AppContext build_app_context() { return {}; }

}  // namespace corvantix::app

/*
 * Keeps the script as fixed -Command text and hands over the caller's strings as environment
 * variables, so a quote or $ in a title leaves the command text unchanged.
 */
#include "platform/notification_scripts.h"

namespace corvantix::platform {

PowerShellRequest toast_request(const std::string& app_id, const std::string& title,
                                const std::string& text) {
  PowerShellRequest request;
  request.flavor = PowerShellFlavor::Windows;
  request.args = {"-Command", std::string(toast_script())};
  request.env = {{"CORVANTIX_TOAST_APP_ID", app_id},
                 {"CORVANTIX_TOAST_TITLE", title},
                 {"CORVANTIX_TOAST_TEXT", text}};
  return request;
}

}  // namespace corvantix::platform

#pragma once
// The shell's own commands that the page may call, beside the application's commands.
// Their names have the form group ":" command; no application command contains ":",
// so that alone tells the two apart (see command_routing.h).
//
// The table below is the whole permission table: every name in it is granted to the
// window "main" and carried by this shell, every other name with a ":" is refused with
// "Command <name> not allowed by ACL". Arguments are one JSON object:
//
//   window:minimize                   {}                               -> null
//   window:toggle_maximize            {}                               -> null
//   window:internal_toggle_maximize   {}  (as toggle_maximize)         -> null
//   window:close                      {}                               -> null
//   window:start_dragging             {}                               -> null
//   window:is_maximized               {}                               -> true | false
//   window:set_decorations            {"decorations": bool}            -> null
//   window:drawn                      {}  (the first screen is drawn)  -> null
//   event:listen                      {"event": text}                  -> null
//   event:unlisten                    {"event": text}                  -> null
//   dialog:open                       {"options": {...}}               -> path | [paths] | null
//   dialog:save                       {"options": {...}}               -> path | null
//   dialog:message                    {"message", "title"?, "kind"?}   -> null
//   opener:open_url                   {"url": text}                    -> null
//   notification:is_permission_granted {}                              -> true
//   notification:request_permission  {}                               -> "granted"
//   notification:notify               {"options": {"title", "body"?}}  -> null
//
// (dialog options: dialog_options.h.) A notification is a toast of the toast port under
// the application's identifier, the title and the body its two lines. Listening is done by the page
// script itself, which receives every event (bridge_protocol.h); listen and unlisten only check the
// name, so a page that sends them is not refused. The page follows the window's size
// through the document's own resize event.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "core/result.h"
#include "desktop/window_shell.h"
#include "platform/toast.h"

namespace corvantix::desktop {

inline constexpr char kFrameworkSeparator = ':';

// The granted commands, in the order of the list above.
std::span<const std::string_view> framework_command_names();

bool is_framework_command(std::string_view name);

// Success for a granted name; otherwise "Command <name> not allowed by ACL".
Status check_framework_permission(std::string_view name);

// "Command <name> not allowed by ACL".
std::string acl_refusal_text(std::string_view name);

// What open_url answers for an address outside the opener's scope (opener_scope.h).
std::string opener_refusal_text(std::string_view url);

// The handler of the framework commands. It takes every name with a ":" (answering a
// name it does not grant with the ACL text) and no other. `shell` must outlive it.
commands::CommandHandler framework_handler(
    WindowShell& shell,
    std::shared_ptr<const platform::Toasts> toasts = platform::make_system_toasts());

}  // namespace corvantix::desktop

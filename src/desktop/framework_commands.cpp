/*
 * Answers the shell's own commands from one constant table that is both the permission list and
 * the dispatch table. framework_handler takes an invocation whose name holds the separator, checks
 * the name against the table, wraps the arguments and runs the entry. The entry decodes what it
 * needs, calls the window or the toasts and settles the reply. Dialog entries move the reply into
 * the shell, so their answer can come after the entry has returned. A failed decode or a failed
 * port call becomes a rejection with its error text.
 */
#include "desktop/framework_commands.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "desktop/opener_scope.h"
#include "identity/app_id.h"
#include "wire/args.h"
#include "wire/record.h"

namespace corvantix::desktop {

namespace {

// The options of notification:notify; the page's other keys (icon, sound ...) have no
// place in a toast of two lines.
struct NotificationOptions {
  std::string title;
  std::optional<std::string> body;
};

}  // namespace
}  // namespace corvantix::desktop

// Stands outside corvantix::desktop because a specialisation must be declared in a namespace that
// encloses the template, and before the table, whose notify entry uses it.
template <>
struct corvantix::wire::Record<corvantix::desktop::NotificationOptions> {
  using R = corvantix::desktop::NotificationOptions;
  static constexpr std::string_view name = "NotificationOptions";
  static constexpr auto fields =
      std::make_tuple(field("title", &R::title), field("body", &R::body));
};

namespace corvantix::desktop {

namespace {

using runtime::ReplyHandle;
using wire::Arguments;

// Replies are JSON text, so a string answer needs quotes of its own, as "\"granted\"" has below.
constexpr std::string_view kNull = "null";

// What the commands act on: the window, and the toasts of the notification commands.
struct FrameworkPorts {
  // The ports are built anew for each invocation, so an entry must not keep a reference to the
  // struct.
  WindowShell& shell;
  const platform::Toasts& toasts;
};

// One granted command: it answers through the reply, now or (dialogs) later.
using Run = void (*)(FrameworkPorts& ports, std::string_view name, const Arguments& args,
                     ReplyHandle& reply);

// A plain name and function pointer: lambdas without captures convert to Run, which lets the whole
// table be constexpr.
struct Entry {
  std::string_view name;
  Run run;
};

// Moves a decoded value into `out`, or rejects the reply with the decoder's error and returns
// false. After false the reply is settled and `out` is unchanged, so the entry must return at
// once.
template <class T>
bool take(Result<T> result, ReplyHandle& reply, T& out) {
  if (!result) {
    reply.reject(result.error());
    return false;
  }
  out = std::move(*result);
  return true;
}

void answer_null(ReplyHandle& reply) { reply.resolve(std::string(kNull)); }

// The count must follow the entries: one too small does not compile, and one too large fills the
// rest with empty names and null functions, which would also show up in kNames. The order is the
// one framework_command_names promises.
constexpr std::array<Entry, 17> kTable = {{
    {"window:minimize",
     [](FrameworkPorts& ports, std::string_view, const Arguments&, ReplyHandle& reply) {
       ports.shell.minimize();
       answer_null(reply);
     }},
    {"window:toggle_maximize",
     [](FrameworkPorts& ports, std::string_view, const Arguments&, ReplyHandle& reply) {
       ports.shell.toggle_maximize();
       answer_null(reply);
     }},
    {"window:internal_toggle_maximize",
     [](FrameworkPorts& ports, std::string_view, const Arguments&, ReplyHandle& reply) {
       ports.shell.toggle_maximize();
       answer_null(reply);
     }},
    {"window:close",
     [](FrameworkPorts& ports, std::string_view, const Arguments&, ReplyHandle& reply) {
       // Answered first: the page goes away with the window.
       answer_null(reply);
       ports.shell.close();
     }},
    {"window:start_dragging",
     [](FrameworkPorts& ports, std::string_view, const Arguments&, ReplyHandle& reply) {
       ports.shell.start_dragging();
       answer_null(reply);
     }},
    {"window:is_maximized",
     [](FrameworkPorts& ports, std::string_view, const Arguments&, ReplyHandle& reply) {
       reply.resolve(ports.shell.is_maximized() ? "true" : "false");
     }},
    {"window:set_decorations",
     [](FrameworkPorts& ports, std::string_view name, const Arguments& args, ReplyHandle& reply) {
       // Only a starting value: take overwrites it, or the entry returns with the window left
       // alone.
       bool on = true;
       if (!take(wire::arg_bool(name, "decorations", args), reply, on)) return;
       ports.shell.set_decorations(on);
       answer_null(reply);
     }},
    {"window:drawn",
     [](FrameworkPorts& ports, std::string_view, const Arguments&, ReplyHandle& reply) {
       ports.shell.page_drawn();
       answer_null(reply);
     }},
    {"event:listen",
     [](FrameworkPorts&, std::string_view name, const Arguments& args, ReplyHandle& reply) {
       std::string event;
       if (!take(wire::arg_text(name, "event", args), reply, event)) return;
       answer_null(reply);
     }},
    {"event:unlisten",
     [](FrameworkPorts&, std::string_view name, const Arguments& args, ReplyHandle& reply) {
       std::string event;
       if (!take(wire::arg_text(name, "event", args), reply, event)) return;
       answer_null(reply);
     }},
    {"dialog:open",
     [](FrameworkPorts& ports, std::string_view name, const Arguments& args, ReplyHandle& reply) {
       OpenDialogOptions options;
       if (!take(wire::arg<OpenDialogOptions>(name, "options", args), reply, options)) return;
       // The reply leaves the invocation here, so nothing after this call may settle it.
       ports.shell.open_dialog(options, std::move(reply));
     }},
    {"dialog:save",
     [](FrameworkPorts& ports, std::string_view name, const Arguments& args, ReplyHandle& reply) {
       SaveDialogOptions options;
       if (!take(wire::arg<SaveDialogOptions>(name, "options", args), reply, options)) return;
       ports.shell.save_dialog(options, std::move(reply));
     }},
    {"dialog:message",
     [](FrameworkPorts& ports, std::string_view name, const Arguments& args, ReplyHandle& reply) {
       MessageDialogOptions options;
       // These arguments stand at the top level, not under "options" as for open and save, so each
       // is decoded by itself. The first failure ends the entry, which keeps it to one rejection.
       if (!take(wire::arg_text(name, "message", args), reply, options.message)) return;
       if (!take(wire::arg_text_opt(name, "title", args), reply, options.title)) return;
       std::optional<MessageLevel> kind;
       if (!take(wire::arg_opt<MessageLevel>(name, "kind", args), reply, kind)) return;
       options.kind = kind.value_or(MessageLevel::info);
       ports.shell.message_dialog(options, std::move(reply));
     }},
    {"opener:open_url",
     [](FrameworkPorts& ports, std::string_view name, const Arguments& args, ReplyHandle& reply) {
       std::string url;
       if (!take(wire::arg_text(name, "url", args), reply, url)) return;
       // Checked before the shell is called, so an address outside the scope is answered with the
       // refusal text and does not reach open_url.
       if (!url_in_opener_scope(url)) {
         reply.reject(opener_refusal_text(url));
         return;
       }
       Status opened = ports.shell.open_url(url);
       if (opened) {
         answer_null(reply);
       } else {
         reply.reject(opened.error());
       }
     }},
    // The page may show notifications without asking: they are the system's toasts.
    {"notification:is_permission_granted", [](FrameworkPorts&, std::string_view, const Arguments&,
                                              ReplyHandle& reply) { reply.resolve("true"); }},
    {"notification:request_permission", [](FrameworkPorts&, std::string_view, const Arguments&,
                                           ReplyHandle& reply) { reply.resolve("\"granted\""); }},
    {"notification:notify",
     [](FrameworkPorts& ports, std::string_view name, const Arguments& args, ReplyHandle& reply) {
       NotificationOptions options;
       if (!take(wire::arg<NotificationOptions>(name, "options", args), reply, options)) return;
       // The port takes two texts, so an absent body is passed as an empty one.
       Status shown = ports.toasts.show(std::string(identity::kAppUserModelId), options.title,
                                        options.body.value_or(std::string()));
       if (shown) {
         answer_null(reply);
       } else {
         reply.reject(shown.error());
       }
     }},
}};

// Built from the table at compile time, so the names cannot drift from what is granted. The array
// has static storage, which keeps the span handed out by framework_command_names valid.
constexpr std::array<std::string_view, kTable.size()> kNames = [] {
  std::array<std::string_view, kTable.size()> names{};
  for (std::size_t i = 0; i < kTable.size(); ++i) names[i] = kTable[i].name;
  return names;
}();

// An exact, case-sensitive match. The pointer leads into the constant table and stays valid; null
// means the name is not granted.
const Entry* find(std::string_view name) {
  for (const Entry& entry : kTable) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

std::span<const std::string_view> framework_command_names() { return kNames; }

// The separator counts wherever it stands, so an unknown "window:nope" is a framework name too and
// ends in the ACL refusal instead of at the application.
bool is_framework_command(std::string_view name) {
  return name.find(kFrameworkSeparator) != std::string_view::npos;
}

std::string opener_refusal_text(std::string_view url) {
  return "url not allowed by the opener's scope: " + std::string(url);
}

std::string acl_refusal_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

Status check_framework_permission(std::string_view name) {
  if (find(name) != nullptr) return Status::success();
  return make_error(acl_refusal_text(name));
}

// True from the handler means the name was taken, not that the command succeeded: a refused name
// is rejected and still gives true. False leaves the reply untouched for another handler. The
// closure shares ownership of the toasts but only refers to the shell.
commands::CommandHandler framework_handler(WindowShell& shell,
                                           std::shared_ptr<const platform::Toasts> toasts) {
  return [&shell, toasts = std::move(toasts)](commands::CommandInvocation& invocation) {
    if (!is_framework_command(invocation.name)) return false;
    Status permitted = check_framework_permission(invocation.name);
    if (!permitted) {
      invocation.reply.reject(permitted.error());
      return true;
    }
    // Not null, since the permission check above passes only names that find knows.
    const Entry* entry = find(invocation.name);
    // Without an args value the entry gets the bytes form; entries that ignore their arguments,
    // such as window:minimize, run all the same.
    const Arguments args = invocation.args ? Arguments(invocation.args->get()) : Arguments::bytes();
    // The toasts are dereferenced for every granted command, so the pointer must not be null even
    // if only window commands are sent.
    FrameworkPorts ports{shell, *toasts};
    entry->run(ports, invocation.name, args, invocation.reply);
    return true;
  };
}

}  // namespace corvantix::desktop

/*
 * Builds the test host's command table by appending four browser-test commands to the product's
 * rows. One command emits an event through the caller's environment; the other three share a pair
 * of process-wide queues, where queue_dialog adds answers and the two dialog commands take them
 * out. A test therefore has to queue an answer before the page opens the dialog. Handlers return
 * JSON text, so "null" is a JSON null and not a missing result.
 */
#include "testhost/host_commands.h"

#include <deque>
#include <mutex>
#include <utility>

#include "wire/json.h"

namespace corvantix::testhost {

namespace {

constexpr std::string_view kTestEmit = "__test_emit";
constexpr std::string_view kQueueDialog = "__test_queue_dialog";
// These name both the commands and the accepted values of the `dialog` argument, so a queue and
// the command that drains it cannot drift apart.
constexpr std::string_view kOpenDialog = "dialog:open";
constexpr std::string_view kSaveDialog = "dialog:save";

// The answers waiting for the next file dialogs, one queue per dialog. They belong to
// the host process, not to one page: a test that queues answers runs its own host.
struct DialogAnswers {
  std::mutex mutex;
  std::deque<std::string> open;
  std::deque<std::string> save;
};

DialogAnswers& dialog_answers() {
  // Created on first use and shared by all callers; the language makes this initialization
  // thread-safe, and the mutex guards the queues afterwards.
  static DialogAnswers answers;
  return answers;
}

Result<std::string> test_emit(commands::CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> event = wire::arg_text(kTestEmit, "event", args);
  if (!event) return std::move(event).take_error();
  Result<std::optional<wire::RawValue>> payload =
      wire::arg_opt<wire::RawValue>(kTestEmit, "payload", args);
  if (!payload) return std::move(payload).take_error();
  // A payload left out and an explicit null look the same to the page.
  env.events.emit(std::move(*event), *payload ? wire::dump((*payload)->get()) : "null");
  return std::string("null");
}

Result<std::string> queue_dialog(commands::CommandEnv&, const wire::Arguments& args) {
  Result<std::string> dialog = wire::arg_text(kQueueDialog, "dialog", args);
  if (!dialog) return std::move(dialog).take_error();
  Result<std::optional<wire::RawValue>> answer =
      wire::arg_opt<wire::RawValue>(kQueueDialog, "answer", args);
  if (!answer) return std::move(answer).take_error();
  // Turned into text before the lock is taken, which keeps the locked part short.
  std::string text = *answer ? wire::dump((*answer)->get()) : "null";
  DialogAnswers& answers = dialog_answers();
  std::lock_guard lock(answers.mutex);
  if (*dialog == kOpenDialog) {
    answers.open.push_back(std::move(text));
  } else if (*dialog == kSaveDialog) {
    answers.save.push_back(std::move(text));
  } else {
    // An unknown name is an error that leaves both queues as they were.
    return make_error("no such dialog: " + *dialog + " (dialog:open or dialog:save)");
  }
  return std::string("null");
}

// The page's options are not looked at: the test reads them from its record of calls.
Result<std::string> next_answer(std::deque<std::string> DialogAnswers::*queue) {
  DialogAnswers& answers = dialog_answers();
  // Held across the empty test and the pop, so two connections cannot take the same answer. After
  // "a" and "b" are queued, three calls give "a", "b" and null.
  std::lock_guard lock(answers.mutex);
  std::deque<std::string>& waiting = answers.*queue;
  // Nothing queued reads as a cancelled dialog.
  if (waiting.empty()) return std::string("null");
  std::string next = std::move(waiting.front());
  waiting.pop_front();
  return next;
}

Result<std::string> open_dialog(commands::CommandEnv&, const wire::Arguments&) {
  return next_answer(&DialogAnswers::open);
}

Result<std::string> save_dialog(commands::CommandEnv&, const wire::Arguments&) {
  return next_answer(&DialogAnswers::save);
}

}  // namespace

std::vector<commands::CommandSpec> test_only_commands() {
  return {{kTestEmit, commands::Mode::synchronous, test_emit},
          {kQueueDialog, commands::Mode::synchronous, queue_dialog},
          {kOpenDialog, commands::Mode::synchronous, open_dialog},
          {kSaveDialog, commands::Mode::synchronous, save_dialog}};
}

const commands::CommandTable& host_command_table() {
  // Built once, on the first call; the reference stays valid for the life of the process.
  static const commands::CommandTable table = [] {
    std::vector<commands::CommandSpec> rows = commands::built_command_table().rows();
    std::vector<commands::CommandSpec> extra = test_only_commands();
    rows.insert(rows.end(), extra.begin(), extra.end());
    return commands::CommandTable(std::move(rows));
  }();
  return table;
}

}  // namespace corvantix::testhost

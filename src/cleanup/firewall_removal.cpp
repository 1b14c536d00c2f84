/*
 * Splits a list of rule names into batches, hands each batch to one PowerShell run and turns the
 * printed lines back into results. Answers are keyed by position within the batch, so the batch's
 * offset is added again to find the name. Each name ends in one result and one audit line, in
 * input order, whether the run never started, failed as a whole or answered only some names.
 */
#include "cleanup/firewall_removal.h"

#include <charconv>
#include <optional>
#include <string>

#include "cleanup/audit_log.h"
#include "cleanup/cleanup_scripts.h"
#include "core/text.h"
#include "wire/writer.h"

namespace corvantix::cleanup {

namespace {

// A PowerShell that runs nothing and exits 0 (a stub, a broken install) must not count
// as a removal: only a name's own line does.
constexpr std::string_view kNotConfirmed = "PowerShell did not confirm the removal";

struct Outcome {
  bool removed = false;
  std::string message;
};

// The answer lines of one run, by index within the batch; a repeated index keeps its
// first line.
std::vector<std::optional<Outcome>> read_outcomes(std::string_view out, std::size_t count) {
  // A slot left empty means the name got no usable answer, which the caller reports as a failure.
  std::vector<std::optional<Outcome>> outcomes(count);
  for (const std::string& raw : split_collect(utf8_lossy(out), '\n')) {
    std::string_view line = raw;
    // Without this, a line ending in CR LF would read "removed\r" and fail the exact comparison
    // below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::size_t index = 0;
    // The number must fill all the text before the tab. With a count of 2, "1<TAB>removed" fills
    // slot 1, while "2<TAB>removed" is out of range and "1x<TAB>removed" stops short of the tab;
    // both are skipped.
    const auto [end, ec] = std::from_chars(line.data(), line.data() + tab, index);
    if (ec != std::errc() || end != line.data() + tab || index >= count || outcomes[index]) {
      continue;
    }
    const std::string_view rest = line.substr(tab + 1);
    if (rest == "removed") {
      outcomes[index] = Outcome{true, {}};
    } else if (rest.rfind("failed\t", 0) == 0) {
      outcomes[index] = Outcome{false, trim_unicode(rest.substr(7))};
    }
  }
  return outcomes;
}

void remove_batch(const RemovalPorts& ports, const std::vector<std::string>& names,
                  std::size_t first, std::size_t count, std::vector<DeleteResult>& results) {
  const platform::Context& ctx = ports.ctx;
  std::string list = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) list += ",";
    list += wire::quote(names[first + i]);
  }
  list += "]";
  platform::PowerShellRequest request;
  request.flavor = platform::PowerShellFlavor::Windows;
  request.args = {"-Command", std::string(firewall_rule_removal_script())};
  request.env.emplace_back(std::string(kFirewallRuleNamesVariable), list);

  auto failed = [&](const std::string& name, std::string audit_error, std::string error) {
    audit_log_append(ctx, ports.locks, "firewall-rule-delete", name, 0, false, audit_error);
    results.push_back(DeleteResult{name, false, std::move(error), 0});
  };

  auto ran = ctx.powershell->run(request);
  if (!ran) {
    const std::string error = "spawn powershell: " + ran.error();
    for (std::size_t i = 0; i < count; ++i) failed(names[first + i], error, error);
    return;
  }
  // A run that failed as a whole (it answers no name) gives its own message to every
  // name it did not answer.
  std::string run_message;
  // Error text is preferred, then output; a failed run that printed neither falls back to the
  // fixed text below.
  if (ran->exit_code != 0) {
    run_message = trim_unicode(utf8_lossy(ran->err));
    if (run_message.empty()) run_message = trim_unicode(utf8_lossy(ran->out));
  }
  if (run_message.empty()) run_message = std::string(kNotConfirmed);

  const std::vector<std::optional<Outcome>> outcomes = read_outcomes(ran->out, count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = names[first + i];
    // A name's own line outranks the exit code: a rule reported as removed counts as removed even
    // if the run later failed.
    if (outcomes[i] && outcomes[i]->removed) {
      audit_log_append(ctx, ports.locks, "firewall-rule-delete", name, 0, true, std::nullopt);
      results.push_back(DeleteResult{name, true, std::nullopt, 0});
      continue;
    }
    std::string message = outcomes[i] ? outcomes[i]->message : run_message;
    if (message.empty()) message = std::string(kNotConfirmed);
    failed(name, message, "Remove-NetFirewallRule: " + message);
  }
}

}  // namespace

std::vector<DeleteResult> delete_firewall_rule_items(const RemovalPorts& ports,
                                                     const std::vector<std::string>& names) {
  std::vector<DeleteResult> results;
  results.reserve(names.size());
  std::size_t first = 0;
  while (first < names.size()) {
    // At least one name per run, however long it is.
    std::size_t count = 0;
    // Starts with the two brackets and adds a comma for each name, one more than the list holds,
    // so the estimate errs high: "A" and "B" count as 2 + 4 + 4 = 10 bytes for a list of 9.
    std::size_t bytes = 2;
    while (first + count < names.size()) {
      const std::size_t more = wire::quote(names[first + count]).size() + 1;
      // Without the count test, a name too long for the limit would leave the count at 0 and the
      // outer loop would never advance.
      if (count > 0 && bytes + more > kFirewallBatchBytes) break;
      bytes += more;
      ++count;
    }
    remove_batch(ports, names, first, count, results);
    first += count;
  }
  return results;
}

DeleteResult delete_firewall_rule_item(const RemovalPorts& ports, std::string_view name) {
  // One name always makes one batch and one result, so front() has an element, even for an empty
  // name.
  return delete_firewall_rule_items(ports, {std::string(name)}).front();
}

}  // namespace corvantix::cleanup

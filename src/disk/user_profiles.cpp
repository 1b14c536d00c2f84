/*
 * Lists and deletes Windows profiles by running two embedded PowerShell scripts. The listing's
 * output is parsed as JSON and decoded element by element, and a failure there shows up as an
 * empty list. The deletion returns an error text instead, so its caller can tell failure from
 * success.
 */
#include "disk/user_profiles.h"

#include <utility>

#include "common/powershell_runner.h"
#include "core/text.h"
#include "disk/disk_scripts.h"
#include "wire/json.h"
#include "wire/reader.h"

namespace corvantix::disk {

namespace {

std::optional<UserProfile> read_profile(const wire::Json& element) {
  // last_use is optional in the record, so the key's presence is tested by hand: a null lastUse
  // passes this line, an object without the key does not.
  if (!element.is_object() || !element.contains("lastUse")) return std::nullopt;
  UserProfile profile;
  wire::DecodeError error;
  if (!wire::Codec<UserProfile>::decode(element, profile, error)) return std::nullopt;
  return profile;
}

}  // namespace

std::vector<UserProfile> parse_user_profiles(std::string_view output) {
  std::vector<UserProfile> out;
  // Repeated keys must survive parsing, or the record's refuse_repeated_keys would have nothing to
  // refuse.
  auto parsed = wire::parse_json(output, wire::RepeatedKeys::keep);
  if (!parsed) return out;
  if (parsed->is_object()) {
    if (auto one = read_profile(*parsed)) out.push_back(std::move(*one));
  } else if (parsed->is_array()) {
    for (const wire::Json& element : *parsed) {
      if (auto one = read_profile(element)) out.push_back(std::move(*one));
    }
  }
  return out;
}

std::string user_profiles_script() { return std::string(profile_listing_script()); }
std::string remove_user_profile_script() { return std::string(profile_removal_script()); }

std::vector<UserProfile> list_user_profiles(const platform::Context& ctx) {
  const std::string output = run_powershell(ctx, profile_listing_script());
  if (output.empty()) return {};
  return parse_user_profiles(output);
}

Status remove_user_profile(const platform::Context& ctx, const std::string& path) {
  platform::PowerShellRequest request;
  request.args = {"-Command", std::string(profile_removal_script())};
  // The path travels as data in the environment, so quotes or dollar signs in it are not parsed as
  // PowerShell code.
  request.env = {{std::string(kProfilePathVariable), path}};
  auto ran = ctx.powershell->run(request);
  if (!ran) return make_error(ran.error());
  if (ran->exit_code == 0) return {};
  return make_error(utf8_lossy(ran->err));
}

}  // namespace corvantix::disk

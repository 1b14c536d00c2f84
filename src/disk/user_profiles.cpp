#include "disk/user_profiles.h"

#include <utility>

#include "core/text.h"
#include "shell/powershell_runner.h"
#include "wire/json.h"
#include "wire/reader.h"

namespace corvantix::disk {

namespace {

// UTF-8 output first, so names outside the console's code page arrive whole.
constexpr std::string_view kProfileListingScript = R"ps(
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$now = Get-Date
$rows = @(Get-CimInstance Win32_UserProfile -ErrorAction SilentlyContinue | Where-Object { $_.LocalPath } | ForEach-Object {
  $last = $_.LastUseTime
  if ($last) {
    $lastUse = $last.ToString('yyyy-MM-dd HH:mm:ss')
    $days = [int64][Math]::Round(($now - $last).TotalDays, [MidpointRounding]::ToEven)
  } else {
    $lastUse = $null
    $days = 999
  }
  [pscustomobject]@{
    userName = (Split-Path $_.LocalPath -Leaf)
    path = $_.LocalPath
    sizeBytes = 0
    lastUse = $lastUse
    daysSinceUse = $days
    isSpecial = [bool]$_.Special
    isLoaded = [bool]$_.Loaded
  }
})
if ($rows.Count -gt 0) { $rows | ConvertTo-Json -Compress -Depth 3 }
)ps";

// The path comes in an environment variable and is only compared (-eq ignores case, as
// the query language's = does), so nothing in it is ever read as code or as a query.
// Windows itself lets an administrator delete any profile that is not in use; the
// script keeps system profiles, loaded ones and the caller's own out of reach.
constexpr std::string_view kProfileRemovalScript = R"ps(
$ErrorActionPreference = 'Stop'
$wanted = $env:CORVANTIX_PROFILE_PATH
$target = @(Get-CimInstance -ClassName Win32_UserProfile -ErrorAction SilentlyContinue | Where-Object { $_.LocalPath -eq $wanted }) | Select-Object -First 1
if (-not $target) { throw 'profile not found' }
if ($target.Special) { throw 'refused: special profile' }
if ($target.Loaded) { throw 'refused: profile is loaded' }
if ($target.SID -eq [System.Security.Principal.WindowsIdentity]::GetCurrent().User.Value) { throw "refused: current user's profile" }
Remove-CimInstance -InputObject $target
)ps";

std::optional<UserProfile> read_profile(const wire::Json& element) {
  if (!element.is_object() || !element.contains("lastUse")) return std::nullopt;
  UserProfile profile;
  wire::DecodeError error;
  if (!wire::Codec<UserProfile>::decode(element, profile, error)) return std::nullopt;
  return profile;
}

}  // namespace

std::vector<UserProfile> parse_user_profiles(std::string_view output) {
  std::vector<UserProfile> out;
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

std::string user_profiles_script() { return std::string(kProfileListingScript); }
std::string remove_user_profile_script() { return std::string(kProfileRemovalScript); }

std::vector<UserProfile> list_user_profiles(const platform::Context& ctx) {
  const std::string output = run_powershell(ctx, kProfileListingScript);
  if (output.empty()) return {};
  return parse_user_profiles(output);
}

Status remove_user_profile(const platform::Context& ctx, const std::string& path) {
  platform::PowerShellRequest request;
  request.args = {"-Command", std::string(kProfileRemovalScript)};
  request.env = {{std::string(kProfilePathVariable), path}};
  auto ran = ctx.powershell->run(request);
  if (!ran) return make_error(ran.error());
  if (ran->exit_code == 0) return {};
  return make_error(utf8_lossy(ran->err));
}

}  // namespace corvantix::disk

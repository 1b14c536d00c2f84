#pragma once
// The credential-store inventory "credential-stores": whether each of 17 places where
// programs of the user keep credentials exists, its size, last-write time and entry
// count, and the number of saved Wi-Fi profiles (netsh). Metadata only: no database,
// key, password or wallet is opened; the two FileZilla lists are read only to count
// their server entries.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "forensics/collector.h"
#include "platform/context.h"

namespace corvantix::forensics {

inline constexpr std::string_view kCredentialCollectorId = "credential-stores";
inline constexpr std::uint64_t kCredentialMaxRecords = 256;
inline constexpr std::uint64_t kFileZillaMaxBytes = 8ull * 1024 * 1024;

// Occurrences of "<Server" followed by a tab, line feed, carriage return, blank, "/" or
// ">" (so "<Servers" and a "<Server" at the very end do not count).
std::uint64_t count_filezilla_servers(std::string_view xml);

// Lines of `netsh wlan show profiles` that name one profile: four leading blanks, a
// ":" at position 4 or later, "profile" (any case) before it and a value after it.
std::uint64_t count_wlan_profiles(std::string_view output);

ForensicResult<ReadStats> collect_credential_stores(const platform::Context& ports,
                                                    const CollectContext& context,
                                                    RecordSink& sink);

std::shared_ptr<const ArtifactCollector> make_credential_collector();

}  // namespace corvantix::forensics

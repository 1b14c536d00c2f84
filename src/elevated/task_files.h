#pragma once
// The two files between an instance without administrator rights and the elevated
// worker: the task file (one ElevatedRequest) and the result file (one
// ElevatedResponse), their exact JSON form, and where they lie.
//
// The task reader is strict: every task is an object tagged by "kind" (at any position),
// all fields of its kind present once with their JSON type, any other key refused. The
// result reader is lenient: keys it does not know are skipped with their value.
// Both writers give compact JSON with the keys in declared order, so every writer of a
// task file (the client, the maintenance runner) makes the same bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"
#include "forensics/read_request.h"
#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::elevated {

// Written into both files; each reader's caller refuses any other value.
inline constexpr std::uint32_t ELEVATED_PROTOCOL_VERSION = 2;

// Task file names: "corvantix-elev-" + a random UUID + ".json" in the temporary folder.
inline constexpr std::string_view kTaskFilePrefix = "corvantix-elev-";
inline constexpr std::string_view kTaskFileSuffix = ".json";

struct CreateRestorePoint {
  static constexpr std::string_view kind = "createRestorePoint";
  std::string description;
  bool operator==(const CreateRestorePoint&) const = default;
};
struct RemoveAppxAllUsers {
  static constexpr std::string_view kind = "removeAppxAllUsers";
  std::string bloatware_id;
  bool operator==(const RemoveAppxAllUsers&) const = default;
};
struct SetPrivacyToggle {
  static constexpr std::string_view kind = "setPrivacyToggle";
  std::string id;
  bool harden = false;
  bool operator==(const SetPrivacyToggle&) const = default;
};
struct SetServiceEnabled {
  static constexpr std::string_view kind = "setServiceEnabled";
  std::string service_name;
  bool enabled = false;
  bool operator==(const SetServiceEnabled&) const = default;
};
struct CompactDiskImage {
  static constexpr std::string_view kind = "compactDiskImage";
  std::string path;
  bool operator==(const CompactDiskImage&) const = default;
};
struct RemoveDriver {
  static constexpr std::string_view kind = "removeDriver";
  std::string published_name;
  bool force = false;
  bool operator==(const RemoveDriver&) const = default;
};
struct RemovePnpDevice {
  static constexpr std::string_view kind = "removePnpDevice";
  std::string instance_id;
  bool operator==(const RemovePnpDevice&) const = default;
};
struct RunMaintenanceTask {
  static constexpr std::string_view kind = "runMaintenanceTask";
  std::string id;
  bool operator==(const RunMaintenanceTask&) const = default;
};
struct RunHealthShell {
  static constexpr std::string_view kind = "runHealthShell";
  std::string target;
  bool operator==(const RunHealthShell&) const = default;
};
struct SetTweak {
  static constexpr std::string_view kind = "setTweak";
  std::string id;
  bool apply = false;
  bool operator==(const SetTweak&) const = default;
};
// One forensic page read. The request is read with the same declarations as the
// command's argument, so a request that does not read makes the whole task file
// unreadable; it is written with every key of every level present.
struct ReadForensic {
  static constexpr std::string_view kind = "readForensic";
  forensics::ForensicReadRequest request;
  bool operator==(const ReadForensic&) const = default;
};
struct RemoveLanguagePack {
  static constexpr std::string_view kind = "removeLanguagePack";
  std::string code;
  bool operator==(const RemoveLanguagePack&) const = default;
};

// One privileged operation. The order of the alternatives is the order of the kinds.
using ElevatedTask =
    std::variant<CreateRestorePoint, RemoveAppxAllUsers, SetPrivacyToggle, SetServiceEnabled,
                 CompactDiskImage, RemoveDriver, RemovePnpDevice, RunMaintenanceTask,
                 RunHealthShell, SetTweak, ReadForensic, RemoveLanguagePack>;

// The value of "kind" of a task.
std::string_view task_kind(const ElevatedTask& task);
// Every kind, in declaration order.
std::vector<std::string_view> all_task_kinds();

struct ElevatedRequest {
  std::uint32_t version = ELEVATED_PROTOCOL_VERSION;
  std::vector<ElevatedTask> tasks;
  bool operator==(const ElevatedRequest&) const = default;
};

// The outcome of one task; for a forensic read the page as JSON text.
struct ElevatedResult {
  bool ok = false;
  std::string message;
  bool operator==(const ElevatedResult&) const = default;
};

struct ElevatedResponse {
  std::uint32_t version = ELEVATED_PROTOCOL_VERSION;
  std::vector<ElevatedResult> results;
  bool operator==(const ElevatedResponse&) const = default;
};

// One line of compact JSON, no line break at the end, no byte-order mark.
std::string serialize_elevated_request(const ElevatedRequest& request);
std::string serialize_elevated_response(const ElevatedResponse& response);

// Failures carry the reader's message and " at line L column C".
Result<ElevatedRequest> deserialize_elevated_request(std::string_view text);
Result<ElevatedResponse> deserialize_elevated_response(std::string_view text);

// A new path in the temporary folder: prefix, a new version 4 UUID, ".json". Nothing is
// created. An error when the temporary folder is unknown.
Result<std::string> new_elevated_task_path(const platform::Context& ctx);
// The task path with ".result" appended.
std::string elevated_result_path(std::string_view task_path);
// Where the worker writes the result before moving it into place: ".result.tmp" appended.
std::string elevated_temp_result_path(std::string_view task_path);

}  // namespace corvantix::elevated

namespace corvantix::wire {

template <>
struct Record<elevated::CreateRestorePoint> {
  static constexpr std::string_view name = "CreateRestorePoint";
  static constexpr auto fields =
      std::make_tuple(field("description", &elevated::CreateRestorePoint::description));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::RemoveAppxAllUsers> {
  static constexpr std::string_view name = "RemoveAppxAllUsers";
  static constexpr auto fields =
      std::make_tuple(field("bloatware_id", &elevated::RemoveAppxAllUsers::bloatware_id));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::SetPrivacyToggle> {
  static constexpr std::string_view name = "SetPrivacyToggle";
  static constexpr auto fields =
      std::make_tuple(field("id", &elevated::SetPrivacyToggle::id),
                      field("harden", &elevated::SetPrivacyToggle::harden));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::SetServiceEnabled> {
  static constexpr std::string_view name = "SetServiceEnabled";
  static constexpr auto fields =
      std::make_tuple(field("service_name", &elevated::SetServiceEnabled::service_name),
                      field("enabled", &elevated::SetServiceEnabled::enabled));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::CompactDiskImage> {
  static constexpr std::string_view name = "CompactDiskImage";
  static constexpr auto fields = std::make_tuple(field("path", &elevated::CompactDiskImage::path));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::RemoveDriver> {
  static constexpr std::string_view name = "RemoveDriver";
  static constexpr auto fields =
      std::make_tuple(field("published_name", &elevated::RemoveDriver::published_name),
                      field("force", &elevated::RemoveDriver::force));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::RemovePnpDevice> {
  static constexpr std::string_view name = "RemovePnpDevice";
  static constexpr auto fields =
      std::make_tuple(field("instance_id", &elevated::RemovePnpDevice::instance_id));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::RunMaintenanceTask> {
  static constexpr std::string_view name = "RunMaintenanceTask";
  static constexpr auto fields = std::make_tuple(field("id", &elevated::RunMaintenanceTask::id));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::RunHealthShell> {
  static constexpr std::string_view name = "RunHealthShell";
  static constexpr auto fields =
      std::make_tuple(field("target", &elevated::RunHealthShell::target));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::SetTweak> {
  static constexpr std::string_view name = "SetTweak";
  static constexpr auto fields = std::make_tuple(field("id", &elevated::SetTweak::id),
                                                 field("apply", &elevated::SetTweak::apply));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::ReadForensic> {
  static constexpr std::string_view name = "ReadForensic";
  static constexpr auto fields =
      std::make_tuple(field("request", &elevated::ReadForensic::request));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::RemoveLanguagePack> {
  static constexpr std::string_view name = "RemoveLanguagePack";
  static constexpr auto fields =
      std::make_tuple(field("code", &elevated::RemoveLanguagePack::code));
  static constexpr bool deny_unknown_fields = true;
};

// "kind" first on writing; found at any position on reading.
template <>
struct Codec<elevated::ElevatedTask> {
  static bool decode(const Json& v, elevated::ElevatedTask& out, DecodeError& err);
  static void encode(const elevated::ElevatedTask& v, Sink& sink);
};

template <>
struct Record<elevated::ElevatedRequest> {
  static constexpr std::string_view name = "ElevatedRequest";
  static constexpr auto fields =
      std::make_tuple(field("version", &elevated::ElevatedRequest::version),
                      field("tasks", &elevated::ElevatedRequest::tasks));
  static constexpr bool deny_unknown_fields = true;
};
template <>
struct Record<elevated::ElevatedResult> {
  static constexpr std::string_view name = "ElevatedResult";
  static constexpr auto fields =
      std::make_tuple(field("ok", &elevated::ElevatedResult::ok),
                      field("message", &elevated::ElevatedResult::message));
};
template <>
struct Record<elevated::ElevatedResponse> {
  static constexpr std::string_view name = "ElevatedResponse";
  static constexpr auto fields =
      std::make_tuple(field("version", &elevated::ElevatedResponse::version),
                      field("results", &elevated::ElevatedResponse::results));
};

// The three records of the files read only from objects (the array form that other
// records accept is refused).
template <>
struct Codec<elevated::ElevatedRequest> {
  static bool decode(const Json& v, elevated::ElevatedRequest& out, DecodeError& err);
  static void encode(const elevated::ElevatedRequest& v, Sink& sink);
};
template <>
struct Codec<elevated::ElevatedResult> {
  static bool decode(const Json& v, elevated::ElevatedResult& out, DecodeError& err);
  static void encode(const elevated::ElevatedResult& v, Sink& sink);
};
template <>
struct Codec<elevated::ElevatedResponse> {
  static bool decode(const Json& v, elevated::ElevatedResponse& out, DecodeError& err);
  static void encode(const elevated::ElevatedResponse& v, Sink& sink);
};

}  // namespace corvantix::wire

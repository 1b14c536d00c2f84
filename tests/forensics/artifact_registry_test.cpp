// The collector registry and the page sink: registration order and refusals, lookups
// byte for byte, the poisoned mark, the cap of a sink, and the built-in slots.
#include "forensics/artifact_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "forensics/builtin_collectors.h"
#include "forensics/page_sink.h"
#include "forensics/stub_collectors.h"

namespace corvantix::forensics {
namespace {

using testing::emitting;
using testing::stub_collector;
using testing::stub_record;

// Drives the page sink, the error texts, the registry and the built-in slot table with stub
// collectors that emit a chosen number of records. Refusals come back as an optional error, where
// an empty one means success, and are compared through their display text. Reads of the registry
// go through with_lock, which hands the callback a locked view; an exception thrown there marks
// the registry for the rest of its life. register_collectors fills a registry from a slot table,
// so the last tests depend on the duplicate check that an earlier one covers.
TEST(PageSink, KeepsTheFirstMaxRecordsAndRefusesEveryLaterOne) {
  PageSink sink(1);
  EXPECT_EQ(sink.emit(stub_record("a", 0)), std::nullopt);
  EXPECT_FALSE(sink.truncated());
  // Two rounds show that the refusal is lasting: the first emit over the cap sets truncated, and
  // the second gets the same answer while r0 stays the single record.
  for (int n = 1; n <= 2; ++n) {
    ForensicStatus refused = sink.emit(stub_record("a", n));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->display(), "read limit reached: max_records");
    EXPECT_TRUE(sink.truncated());
    ASSERT_EQ(sink.records().size(), 1u);
    EXPECT_EQ(sink.records()[0].record_id, "r0");
  }
  // A remark takes no place among the records, so it is accepted by a full sink and does not clear
  // the truncated mark.
  sink.note("a remark");
  EXPECT_EQ(sink.records().size(), 1u);
  EXPECT_TRUE(sink.truncated());
}

TEST(ForensicError, ShowsItsSevenDisplayTexts) {
  EXPECT_EQ(ForensicError::not_found("x").display(), "artifact not found: x");
  EXPECT_EQ(ForensicError::admin_required("executed-programs").display(),
            "admin elevation required for artifact executed-programs");
  EXPECT_EQ(ForensicError::limit_reached("max_records").display(),
            "read limit reached: max_records");
  EXPECT_EQ(ForensicError::invalid_request("bad").display(), "invalid request: bad");
  EXPECT_EQ(ForensicError::io("Access is denied. (os error 5)").display(),
            "io: Access is denied. (os error 5)");
  EXPECT_EQ(ForensicError::parse("bad header").display(), "parse: bad header");
  EXPECT_EQ(ForensicError::timeout(30000).display(), "timeout after 30000 ms");
}

TEST(ArtifactRegistry, KeepsTheFirstOfTwoCollectorsWithOneId) {
  ArtifactRegistry registry;
  EXPECT_EQ(registry.register_collector(stub_collector("alpha", emitting("alpha", 1))),
            std::nullopt);
  EXPECT_EQ(registry.register_collector(stub_collector("beta", emitting("beta", 1), true)),
            std::nullopt);
  // This stub would emit 5 records instead of 1, yet it is refused because the id alone is
  // compared. The first alpha keeps its place in the list.
  ForensicStatus again = registry.register_collector(stub_collector("alpha", emitting("alpha", 5)));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->display(), "invalid request: duplicate artifact reader id: alpha");

  const std::vector<ArtifactInfo> want = {{"alpha", ArtifactCategory::filesystem, false},
                                          {"beta", ArtifactCategory::filesystem, true}};
  EXPECT_EQ(registry.list_artifacts(), want);
  // The encoded form follows registration order and spells the flag requiresAdmin, so renaming the
  // C++ member must not change this text.
  EXPECT_EQ(wire::encode(registry.list_artifacts()),
            R"([{"id":"alpha","category":"filesystem","requiresAdmin":false},)"
            R"({"id":"beta","category":"filesystem","requiresAdmin":true}])");
}

TEST(ArtifactRegistry, FindsAnIdByExactBytesOnly) {
  ArtifactRegistry registry;
  (void)registry.register_collector(stub_collector("usb-history", emitting("usb-history", 1)));
  registry.with_lock([](const ArtifactRegistry::Locked& locked) {
    EXPECT_NE(locked.find("usb-history"), nullptr);
    // The near misses cover letter case, a trailing blank, a missing last letter, an empty id and
    // another separator, so any trimming or folding in find would show here.
    for (const char* other : {"USB-history", "usb-history ", "usb-histor", "", "usb_history"}) {
      EXPECT_EQ(locked.find(other), nullptr) << other;
    }
  });
}

TEST(ArtifactRegistry, ACrashUnderTheLockPoisonsItForGood) {
  ArtifactRegistry registry;
  (void)registry.register_collector(stub_collector("alpha", emitting("alpha", 1)));
  // The exception must reach the caller as well as mark the registry. The return type is spelled
  // out because a body that only throws would be deduced as void.
  EXPECT_THROW(registry.with_lock([](const ArtifactRegistry::Locked&) -> int {
    throw std::runtime_error("collector crashed");
  }),
               std::runtime_error);
  // Listing a poisoned registry gives an empty list instead of an error, although alpha was
  // registered before the crash.
  EXPECT_TRUE(registry.list_artifacts().empty());
  ForensicStatus refused = registry.register_collector(stub_collector("beta", emitting("beta", 1)));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->display(), "invalid request: registry poisoned");
  // with_lock still runs its callback after the crash, so code inside it has to ask poisoned()
  // itself.
  registry.with_lock(
      [](const ArtifactRegistry::Locked& locked) { EXPECT_TRUE(locked.poisoned()); });
}

TEST(BuiltinCollectors, SlotsFollowTheFixedTableAndRegistrationKeepsTheirOrder) {
  const std::span<const CollectorSlot> slots = builtin_collector_slots();
  ASSERT_EQ(slots.size(), 10u);
  EXPECT_EQ(slots[0].id, "lnk-decoder");
  EXPECT_EQ(slots[0].category, ArtifactCategory::lnk);
  EXPECT_EQ(slots[5].id, "executed-programs");
  EXPECT_TRUE(slots[5].requires_admin);
  EXPECT_EQ(slots[9].id, "activity-timeline");
  std::set<std::string_view> ids;
  for (const CollectorSlot& slot : slots) {
    EXPECT_TRUE(ids.insert(slot.id).second) << slot.id;
    // The flag is compared in both directions: executed-programs must need elevation and no other
    // slot may.
    EXPECT_EQ(slot.requires_admin, slot.id == "executed-programs") << slot.id;
  }

  // Every collector that exists is registered once, in slot order, and is what its slot
  // says; a second registration changes nothing.
  ArtifactRegistry registry;
  register_collectors(registry, slots);
  // On the second pass the ids are already taken; register_collectors carries on past those
  // refusals and reports nothing.
  register_collectors(registry, slots);
  std::vector<ArtifactInfo> want;
  for (const CollectorSlot& slot : slots) {
    // A slot without a factory has nothing to register. For the others the listing comes from the
    // collector itself, so the comparison below also proves that it agrees with its slot.
    if (slot.make != nullptr)
      want.push_back({std::string(slot.id), slot.category, slot.requires_admin});
  }
  EXPECT_EQ(registry.list_artifacts(), want);
}

TEST(BuiltinCollectors, RegistrationPassesOverEmptySlotsAndRefusals) {
  // The slot "first-again" has an id of its own, but its collector calls itself "first", and the
  // registry refuses it by the collector's id. "last" comes after both the empty slot and the
  // refusal to show that neither ends the loop.
  static const CollectorSlot slots[] = {
      {"first", ArtifactCategory::lnk, false,
       []() -> std::shared_ptr<const ArtifactCollector> {
         return stub_collector("first", emitting("first", 0));
       }},
      {"missing", ArtifactCategory::ads, false, nullptr},
      {"first-again", ArtifactCategory::lnk, false,
       []() -> std::shared_ptr<const ArtifactCollector> {
         return stub_collector("first", emitting("first", 0));
       }},
      {"last", ArtifactCategory::browser, true,
       []() -> std::shared_ptr<const ArtifactCollector> {
         return stub_collector("last", emitting("last", 0), true);
       }},
  };
  ArtifactRegistry registry;
  register_collectors(registry, slots);
  std::vector<std::string> ids;
  for (const ArtifactInfo& info : registry.list_artifacts()) ids.push_back(info.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"first", "last"}));
}

}  // namespace
}  // namespace corvantix::forensics

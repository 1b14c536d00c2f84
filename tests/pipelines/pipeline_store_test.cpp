// The pipeline store on a temporary data folder: files, ids, times, listing order and
// every refusal, with a Task Scheduler that records what it is asked.
#include "pipelines/pipeline_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/data_dir.h"
#include "common/fake_ports.h"
#include "core/winpath.h"
#include "pipelines/fake_scheduler.h"
#include "pipelines/pipeline_id.h"
#include "pipelines/pipeline_wire.h"
#include "support/temp_root.h"

namespace corvantix::pipelines {
namespace {

using Args = std::vector<std::string>;

// Sets only module_id and leaves the other step fields at their defaults. The store's step check
// looks for a module id that is not blank, so this is enough to make a step that passes, or one
// that fails when given white space.
PipelineStep step(const std::string& module_id) {
  PipelineStep s;
  s.module_id = module_id;
  return s;
}

// GoogleTest builds a new fixture for each test, so files, the clock and recorded scheduler calls
// do not carry over from one test to the next. Tests act through the store functions and then look
// at the folder, the returned record and scheduler_.
class PipelineStore : public ::testing::Test {
 protected:
  // The data folder inside the test's own folder, in both builds.
  PipelineStore() {
    // Only LocalAppData is mapped, and it points below the temporary root, so the data folder
    // derived from it lands there. This must be in place before a test first asks for dir().
    root_.ctx().folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::LocalAppData, root_.path("Local")}});
    set_now(testing::sample_instant(123456700));
  }

  // Replaces the context's clock and keeps the same instant in now_, so a test can compare a stamp
  // with now_ directly. Changing only one of the two would make those comparisons fail.
  void set_now(platform::TimePoint t) {
    now_ = t;
    root_.ctx().clock = std::make_unique<testing::FixedClock>(t);
  }

  const platform::Context& ctx() { return root_.ctx(); }
  // The path is worked out from the context on every call and is not created by asking for it,
  // which the first test depends on.
  std::string dir() { return pipelines_dir(ctx()); }

  // Writes a file into the pipelines folder as another program would.
  void put(const std::string& name, const std::string& content) {
    // The folder is made first because a test may call this before any store function has created
    // it. A failed ASSERT in a helper leaves only the helper, so the test body carries on after
    // it.
    ASSERT_TRUE(ctx().fs->create_directories(dir()).ok());
    ASSERT_TRUE(ctx().fs->write_file(winpath::join(dir(), name), content).ok());
  }
  // On a read failure the result is a marker text holding the path, so a comparison fails with a
  // readable message and there is no empty error result to dereference.
  std::string text_of(const std::string& path) {
    Result<std::string> text = ctx().fs->read_file(path);
    return text ? *text : "<unreadable " + path + ">";
  }
  // Names come in the order list_dir gives them, which the listing test uses to predict ties. A
  // listing error yields an empty vector, so an empty result means either that the folder is
  // missing or that nothing is in it.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    auto entries = ctx().fs->list_dir(dir());
    if (entries) {
      for (const auto& e : *entries) names.push_back(e.name);
    }
    return names;
  }

  // The result has no id and an unset createdAt. It goes to insert_new_pipeline as it is, while
  // tests that store directly must set an id first or the record is refused.
  static Pipeline draft(const std::string& name, PipelineSchedule schedule = {}) {
    Pipeline p;
    p.name = name;
    p.steps = {step("system-junk")};
    p.schedule = std::move(schedule);
    return p;
  }
  // Uses the real writer, so these files parse. The id is separate from the file name given to
  // put, which lets a test make the two disagree.
  static std::string stored_text(const std::string& id, const std::string& name) {
    Pipeline p = draft(name);
    p.id = id;
    p.created_at = testing::sample_instant(0);
    p.updated_at = p.created_at;
    return write_pipeline_pretty(p);
  }

  testing::TempRoot root_;
  testing::FakeScheduler scheduler_;
  // The instant last passed to set_now, and so the value expected in stamps made since then.
  platform::TimePoint now_;
};

TEST_F(PipelineStore, TheFolderIsPipelinesInTheDataFolderAndListingAnEmptyOneCreatesIt) {
  EXPECT_EQ(dir(), winpath::join(*data_dir(ctx()), "pipelines"));
  // This check has to come before the first listing, because listing creates the folder as a side
  // effect.
  EXPECT_FALSE(ctx().fs->exists(dir()));
  EXPECT_TRUE(list_pipelines(ctx()).empty());
  EXPECT_TRUE(ctx().fs->exists(dir()));
  EXPECT_EQ(serialize_pipeline_list(list_pipelines(ctx())), "[]");
}

// Ten entries go into the folder and four come out, with the keys "alpha", "alpha", "beta" and
// "zeta". The others are dropped for their extension, for having nothing before ".json", for being
// a folder or for not parsing, and only the last of these is reported.
TEST_F(PipelineStore, ListsParsedJsonFilesByLowerCasedNameKeepingFolderOrderForEqualNames) {
  put("x.json", stored_text("x", "beta"));
  put("y.json", stored_text("y", "alpha"));
  put("z.json", stored_text("z", "Alpha"));
  // Two listed entries end up with the id "y": the listing takes the id from the content and does
  // not merge duplicates.
  put("other-name.json", stored_text("y", "Zeta"));  // its id is what it holds
  // The extension is matched with its case, so this valid record is not listed.
  put("upper.JSON", stored_text("upper", "Upper"));
  put("notes.txt", stored_text("notes", "Notes"));
  put("tmp.json.tmp", stored_text("tmp", "Tmp"));
  put(".json", stored_text("dot", "Dot"));
  // The text is 11 bytes long and stops after the comma, which is where the column 11 in the
  // expected message comes from.
  put("broken.json", "{\"id\": \"b\",");
  // A folder whose name ends in .json must be passed over silently. An attempt to read it would
  // add a second line to the captured error text.
  ASSERT_TRUE(ctx().fs->create_directories(winpath::join(dir(), "folder.json")).ok());

  ::testing::internal::CaptureStderr();
  std::vector<Pipeline> listed = list_pipelines(ctx());
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> shown;
  for (const auto& p : listed) shown.push_back(p.id + ":" + p.name);
  // "alpha" and "Alpha" are equal keys: they keep the order the folder listing gives.
  const std::vector<std::string> folder = files();
  // The folder order is not assumed, so the positions of the two files decide which order is
  // expected. If y.json is listed first, y < z holds and "y:alpha" leads.
  const auto y = std::find(folder.begin(), folder.end(), "y.json");
  const auto z = std::find(folder.begin(), folder.end(), "z.json");
  const std::vector<std::string> alphas = y < z ? std::vector<std::string>{"y:alpha", "z:Alpha"}
                                                : std::vector<std::string>{"z:Alpha", "y:alpha"};
  EXPECT_EQ(shown, (std::vector<std::string>{alphas[0], alphas[1], "x:beta", "y:Zeta"}));
  EXPECT_EQ(err, "[pipeline] parse error in " + winpath::join(dir(), "broken.json") +
                     ": EOF while parsing a value at line 1 column 11\n");
}

TEST_F(PipelineStore, ANewPipelineTakesTheFirstFreeIdOfItsSlug) {
  put("weekly-deep-clean.json", stored_text("weekly-deep-clean", "Weekly Deep Clean"));
  put("weekly-deep-clean-2.json", stored_text("weekly-deep-clean-2", "Weekly Deep Clean"));
  // The closing "!" adds no dash, so the slug is weekly-deep-clean. That name and the one with
  // suffix 2 are taken, which leaves suffix 3; numbering starts at 2, not 1.
  Result<Pipeline> third = insert_new_pipeline(ctx(), scheduler_, draft("Weekly Deep Clean!"));
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_EQ(third->id, "weekly-deep-clean-3");
  // The returned record must be the stored one, id and stamps included, or its text would differ
  // from the file.
  EXPECT_EQ(text_of(winpath::join(dir(), "weekly-deep-clean-3.json")),
            write_pipeline_pretty(*third));

  // A file that does not parse still holds its name: it is never overwritten.
  put("caches.json", "not json");
  Result<Pipeline> caches = insert_new_pipeline(ctx(), scheduler_, draft("Caches"));
  ASSERT_TRUE(caches.ok()) << caches.error();
  EXPECT_EQ(caches->id, "caches-2");
  EXPECT_EQ(text_of(winpath::join(dir(), "caches.json")), "not json");
  EXPECT_TRUE(scheduler_.calls().empty());  // off: no task, and none deleted first
}

// The candidates are the bare slug and the suffixes 2 to 99, so 1 + 98 = 99 names. With all of
// them taken the search gives up and does not go on to logs-100.
TEST_F(PipelineStore, NinetyNineTakenCandidatesRefuseTheNewPipelineAndWriteNothing) {
  put("logs.json", stored_text("logs", "Logs"));
  for (int n = 2; n <= 99; ++n) {
    put("logs-" + std::to_string(n) + ".json", stored_text("logs-" + std::to_string(n), "Logs"));
  }
  // Counted after the setup and compared after the refusal, so a leftover file of any name would
  // show up.
  const std::size_t before = files().size();
  Result<Pipeline> refused = insert_new_pipeline(ctx(), scheduler_, draft("Logs"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Could not find a unique id (99 collisions)");
  EXPECT_EQ(files().size(), before);
}

// The checks run in this order: id present, id characters, name, at least one step, then each
// step's module id. The first failure decides the text, and nothing reaches the disk or the
// scheduler.
TEST_F(PipelineStore, StoringRefusesABadRecordInTheFixedOrderAndWritesNothing) {
  // Starts from a record that passes every check and lets the case break it, so the error can come
  // only from what the case changed.
  auto with = [](auto change) {
    Pipeline p = draft("Name");
    p.id = "ok-id";
    change(p);
    return p;
  };
  struct Case {
    const char* label;
    Pipeline pipeline;
    std::string error;
  } cases[] = {
      {"empty id", with([](Pipeline& p) { p.id = ""; }), "id is required"},
      {"id of spaces", with([](Pipeline& p) { p.id = " \t\u3000"; }), "id is required"},
      {"id with a space", with([](Pipeline& p) { p.id = "a b"; }),
       "id must contain only [A-Za-z0-9_-]"},
      {"id with a dot", with([](Pipeline& p) { p.id = "a.b"; }),
       "id must contain only [A-Za-z0-9_-]"},
      {"id leaving the folder", with([](Pipeline& p) { p.id = "..\\x"; }),
       "id must contain only [A-Za-z0-9_-]"},
      {"id with a letter beyond ASCII", with([](Pipeline& p) { p.id = "\xC3\xA4"; }),
       "id must contain only [A-Za-z0-9_-]"},
      {"id before name", with([](Pipeline& p) {
         // Both the id and the name are bad here. Getting the id's text shows that the id is
         // checked first.
         p.id = "a/b";
         p.name = "";
       }),
       "id must contain only [A-Za-z0-9_-]"},
      {"name of spaces", with([](Pipeline& p) { p.name = "  "; }), "name is required"},
      {"no steps", with([](Pipeline& p) { p.steps.clear(); }),
       "a pipeline must contain at least one step"},
      {"second step without module", with([](Pipeline& p) {
         // The draft already holds one good step, so the bad ones are steps 2 and 3. Counting
         // starts at 1 in the message, only the first bad step is named, and a module id of white
         // space counts as missing.
         p.steps.push_back(step(" \n "));
         p.steps.push_back(step(""));
       }),
       "step 2: moduleId is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Result<Pipeline> stored = validate_and_store_pipeline(ctx(), c.pipeline);
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error(), c.error);
    // Saving must give the same text as storing, and must refuse before it touches the scheduler.
    // Otherwise a bad record could remove the existing task.
    EXPECT_EQ(save_pipeline(ctx(), scheduler_, c.pipeline).error(), c.error);
  }
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(scheduler_.calls().empty());

  // The id search runs first and then the name check refuses.
  Result<Pipeline> spaces = insert_new_pipeline(ctx(), scheduler_, draft("   "));
  // A blank name gives the fallback slug "pipeline", so the id passes its checks and the name
  // check is the one that refuses.
  EXPECT_EQ(spaces.error(), "name is required");
  EXPECT_TRUE(files().empty());
}

TEST_F(PipelineStore, StoringStampsCreatedAtOnceAndUpdatedAtEveryTime) {
  Pipeline p = draft("Daily");
  p.id = "daily";
  p.created_at = wire::TimePoint(std::chrono::milliseconds(999));  // still the epoch's second
  Result<Pipeline> first = validate_and_store_pipeline(ctx(), p);
  ASSERT_TRUE(first.ok()) << first.error();
  // A createdAt within the first second of the epoch counts as not set: 999 ms is 0 whole seconds,
  // so the clock's time replaces it.
  EXPECT_EQ(first->created_at, now_);
  EXPECT_EQ(first->updated_at, now_);
  EXPECT_EQ(text_of(winpath::join(dir(), "daily.json")), write_pipeline_pretty(*first));
  EXPECT_EQ(files(), (std::vector<std::string>{"daily.json"}));  // no temporary file left

  // Moves the clock to a different instant, so that a kept createdAt and a renewed updatedAt can
  // be told apart. The record stored first is passed back in, as an edit would do.
  set_now(testing::sample_instant(0) + std::chrono::hours(24));
  Result<Pipeline> second = validate_and_store_pipeline(ctx(), *first);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->created_at, first->created_at);
  EXPECT_EQ(second->updated_at, now_);

  // Any other createdAt is kept as sent, even one before the epoch.
  p.created_at = wire::TimePoint(std::chrono::seconds(-1));
  EXPECT_EQ(validate_and_store_pipeline(ctx(), p)->created_at, p.created_at);
}

// Each save first deletes the task and then creates it again if the schedule asks for one.
// Recorded calls add up over the test, so the counts below are totals.
TEST_F(PipelineStore, SavingReplacesTheTaskFromScratch) {
  const Args kDelete = {"/Delete", "/F", "/TN", "Corvantix-Pipeline-daily"};
  Pipeline p = draft("Daily");
  p.id = "daily";
  ASSERT_TRUE(save_pipeline(ctx(), scheduler_, p).ok());
  // A pipeline that is off still gets the delete, so a task left from an earlier schedule goes
  // away.
  EXPECT_EQ(scheduler_.calls(), (std::vector<Args>{kDelete}));

  p.schedule = {PipelineSchedule::Daily{7, 5}};
  ASSERT_TRUE(save_pipeline(ctx(), scheduler_, p).ok());
  const auto calls = scheduler_.calls();
  // One call from the first save, then a delete and a create from the second, makes 3.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], kDelete);
  EXPECT_EQ(calls[2][0], "/Create");

  // A failed delete is not reported; a failed create is, and the file stays saved.
  scheduler_.spawn_error = "boom";
  Result<Pipeline> failed = save_pipeline(ctx(), scheduler_, p);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "Pipeline saved but scheduling failed: spawn schtasks.exe: boom. Open Task Scheduler "
            "to verify, or retry the save.");
  ASSERT_TRUE(load_pipeline(ctx(), "daily").has_value());
  EXPECT_EQ(load_pipeline(ctx(), "daily")->schedule, p.schedule);

  // A weekly schedule with no days passes the store's own checks and is refused only at
  // scheduling. spawn_error is still set, so getting the text about days shows that they are
  // checked before the create is started.
  p.schedule = {PipelineSchedule::Weekly{7, 5, {}}};
  EXPECT_EQ(save_pipeline(ctx(), scheduler_, p).error(),
            "Pipeline saved but scheduling failed: weekly schedule needs at least one day. Open "
            "Task Scheduler to verify, or retry the save.");
}

// A new id has no earlier task, so unlike a save this sends no delete.
TEST_F(PipelineStore, CreatingAScheduledPipelineCreatesItsTaskOnly) {
  scheduler_.spawn_error = "boom";
  Result<Pipeline> created =
      insert_new_pipeline(ctx(), scheduler_, draft("Night", {PipelineSchedule::Daily{1, 0}}));
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(),
            "Pipeline created but scheduling failed: spawn schtasks.exe: boom. Edit it to retry, "
            "or check Task Scheduler.");
  // The fake records a call even when spawn_error makes it fail, so the single create can still be
  // inspected.
  ASSERT_EQ(scheduler_.calls().size(), 1u);
  EXPECT_EQ(scheduler_.calls()[0][0], "/Create");
  EXPECT_EQ(scheduler_.calls()[0][3], "Corvantix-Pipeline-night");
  // The pipeline stays on disk after the failed create, which is why the message tells the user to
  // edit it and not to create it again.
  EXPECT_TRUE(load_pipeline(ctx(), "night").has_value());
}

TEST_F(PipelineStore, CloningNamesTheCopyAndGivesItAFreshIdAndTask) {
  Pipeline source = draft("Weekly", {PipelineSchedule::Daily{3, 0}});
  source.id = "weekly";
  source.builtin = true;
  source.description = "kept";
  // Stored without the scheduler, so the calls seen below come from the clones alone.
  ASSERT_TRUE(validate_and_store_pipeline(ctx(), source).ok());
  struct Case {
    // A given name is trimmed. An absent or blank one falls back to the source's name with "
    // (copy)" added.
    std::optional<std::string> new_name;
    std::string name;
    std::string id;
  } cases[] = {
      {"  Copy A \t", "Copy A", "copy-a"},
      {std::nullopt, "Weekly (copy)", "weekly-copy"},
      {"   ", "Weekly (copy)", "weekly-copy-2"},
  };
  // The cases share one folder and depend on their order: the second takes weekly-copy, so the
  // third, with the same name, gets weekly-copy-2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Pipeline> copy = clone_pipeline(ctx(), scheduler_, "weekly", c.new_name);
    ASSERT_TRUE(copy.ok()) << copy.error();
    EXPECT_EQ(copy->name, c.name);
    EXPECT_EQ(copy->id, c.id);
    // The source was marked as built in, and a copy must not be.
    EXPECT_FALSE(copy->builtin);
    EXPECT_EQ(copy->description, "kept");
    EXPECT_EQ(copy->schedule, source.schedule);
    EXPECT_EQ(copy->created_at, now_);
    // The schedule is copied too, so each clone gets its own task, named after the new id. The
    // last recorded call belongs to the clone just made.
    EXPECT_EQ(scheduler_.calls().back()[3], "Corvantix-Pipeline-" + c.id);
  }
  EXPECT_EQ(clone_pipeline(ctx(), scheduler_, "nope", std::nullopt).error(),
            "Pipeline not found: nope");
}

TEST_F(PipelineStore, DeletingRemovesTheTaskFirstAndLeavesTheRunHistory) {
  Pipeline p = draft("Gone");
  p.id = "gone";
  ASSERT_TRUE(validate_and_store_pipeline(ctx(), p).ok());
  // The history lies in a folder beside the pipelines folder and uses the same id as its file
  // name, so deleting by id must not reach it.
  const std::string runs = winpath::join(*data_dir(ctx()), "pipeline-runs");
  const std::string history = winpath::join(runs, "gone.json");
  ASSERT_TRUE(ctx().fs->create_directories(runs).ok());
  ASSERT_TRUE(ctx().fs->write_file(history, "[]").ok());

  // Makes the delete command end with exit code 1. The store writes the failure to stderr, still
  // removes the file and reports success.
  scheduler_.answers["/Delete"] = {1, "", "ERROR: Access is denied."};
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(delete_pipeline(ctx(), scheduler_, "gone").ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[pipeline] failed to remove scheduled task for gone: schtasks.exe failed:  ERROR: "
            "Access is denied.\n");
  EXPECT_FALSE(ctx().fs->exists(winpath::join(dir(), "gone.json")));
  EXPECT_TRUE(ctx().fs->exists(history));

  // No file: nothing to do after trying the task. An id that breaks the rule: nothing.
  EXPECT_TRUE(delete_pipeline(ctx(), scheduler_, "gone").ok());
  // One call from each of the two deletes so far. The count stays at 2 after the next one, because
  // an id that breaks the rule never reaches the scheduler.
  EXPECT_EQ(scheduler_.calls().size(), 2u);
  EXPECT_TRUE(delete_pipeline(ctx(), scheduler_, "..\\x").ok());
  EXPECT_EQ(scheduler_.calls().size(), 2u);
}

TEST_F(PipelineStore, ExportWritesTheStoredBytesAndImportStoresUnderAFreshId) {
  Pipeline p = draft("Weekly Deep Clean", {PipelineSchedule::Daily{7, 5}});
  p.id = "weekly-deep-clean";
  ASSERT_TRUE(validate_and_store_pipeline(ctx(), p).ok());
  const std::string target = root_.path("export.json");
  ASSERT_TRUE(export_pipeline(ctx(), "weekly-deep-clean", target).ok());
  const std::string stored = text_of(winpath::join(dir(), "weekly-deep-clean.json"));
  EXPECT_EQ(root_.read("export.json"), stored);

  Result<Pipeline> imported = import_pipeline(ctx(), target);
  ASSERT_TRUE(imported.ok()) << imported.error();
  // The exported text still carries the id weekly-deep-clean, which is taken in this folder, so
  // the import gets suffix 2 and leaves the original file as it was.
  EXPECT_EQ(imported->id, "weekly-deep-clean-2");
  EXPECT_EQ(text_of(winpath::join(dir(), "weekly-deep-clean.json")), stored);
  // Importing keeps the createdAt from the file, because it lies outside the epoch's first second.
  EXPECT_EQ(imported->created_at, load_pipeline(ctx(), "weekly-deep-clean")->created_at);

  // A built-in file is stored as not built in, and no task is made for its schedule.
  std::string builtin = stored;
  // The 16 is the length of the text being replaced, including the one space the indented writer
  // puts after the colon. If that text were absent, replace would throw.
  builtin.replace(builtin.find("\"builtin\": false"), 16, "\"builtin\": true");
  Result<Pipeline> from_builtin = import_pipeline(ctx(), root_.write("builtin.json", builtin));
  ASSERT_TRUE(from_builtin.ok()) << from_builtin.error();
  EXPECT_FALSE(from_builtin->builtin);
  EXPECT_EQ(from_builtin->id, "weekly-deep-clean-3");
  EXPECT_TRUE(scheduler_.calls().empty());
}

TEST_F(PipelineStore, ExportAndImportRefuseWithTheirTexts) {
  // An id that breaks the rule and an id with no file give the same text, so a caller cannot tell
  // the two apart.
  EXPECT_EQ(export_pipeline(ctx(), "..\\x", root_.path("x.json")).error(),
            "Pipeline not found: ..\\x");
  EXPECT_EQ(export_pipeline(ctx(), "none", root_.path("x.json")).error(),
            "Pipeline not found: none");
  Pipeline p = draft("P");
  p.id = "p";
  ASSERT_TRUE(validate_and_store_pipeline(ctx(), p).ok());
  // The pipeline exists, so only the target can fail: export does not create missing folders.
  Status unwritable = export_pipeline(ctx(), "p", root_.path("missing\\folder\\x.json"));
  ASSERT_FALSE(unwritable.ok());
  // rfind from position 0 tests for a prefix. The prefix has 14 characters, so a size above 14
  // means that some reason follows it, whatever its wording.
  EXPECT_EQ(unwritable.error().rfind("Write failed: ", 0), 0u);
  EXPECT_GT(unwritable.error().size(), 14u);

  Result<Pipeline> unreadable = import_pipeline(ctx(), root_.path("absent.json"));
  EXPECT_EQ(unreadable.error().rfind("Read failed: ", 0), 0u);
  // The text is 83 bytes long. A missing key is known only at the closing brace, so the place is
  // the last column.
  const std::string no_created =
      R"({"id":"p","name":"P","steps":[{"moduleId":"m"}],"updatedAt":"2026-01-02T03:04:05Z"})";
  EXPECT_EQ(import_pipeline(ctx(), root_.write("nc.json", no_created)).error(),
            "Invalid pipeline JSON: missing field `createdAt` at line 1 column 83");
  // This text reads without error and is refused by the store's own check, so the message has no
  // "Invalid pipeline JSON" prefix.
  const std::string no_steps =
      R"({"id":"p","name":"Q","steps":[],"createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-01-02T03:04:05Z"})";
  EXPECT_EQ(import_pipeline(ctx(), root_.write("ns.json", no_steps)).error(),
            "a pipeline must contain at least one step");
}

TEST_F(PipelineStore, LoadingFindsNothingForABadIdAMissingOrABrokenFile) {
  put("broken.json", "{");
  Pipeline p = draft("P");
  p.id = "p";
  ASSERT_TRUE(validate_and_store_pipeline(ctx(), p).ok());
  EXPECT_TRUE(load_pipeline(ctx(), "p").has_value());
  // Several of these come close to the stored "p": an id is not trimmed, and neither a path nor a
  // file name is accepted in its place. The broken file gives an empty result, just like a missing
  // one.
  for (const char* id : {"broken", "missing", "", "p ", "..\\p", "p.json"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(load_pipeline(ctx(), id).has_value());
  }
}

// Lower-casing covers more than ASCII and comes before the filter, which is how the Kelvin sign
// survives as k while Ä is dropped. Runs of other characters become one dash, with none at either
// end, and a name with nothing left becomes "pipeline".
TEST(PipelineSlug, LowerCasesKeepsAsciiLettersAndDigitsAndJoinsTheRestWithOneDash) {
  struct Case {
    const char* name;
    const char* slug;
  } cases[] = {
      {"Weekly Deep Clean!", "weekly-deep-clean"},
      {"  --Caches & Logs--  ", "caches-logs"},
      {"\xC3\x84rger", "rger"},
      {"\xE2\x84\xAA"
       "elvin",
       "kelvin"},  // the Kelvin sign lower-cases to k
      {"DISK 2024", "disk-2024"},
      {"a\xC3\xA9"
       "b",
       "a-b"},
      {"    ", "pipeline"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC", "pipeline"},
      {"", "pipeline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slugify_pipeline_name(c.name), c.slug);
    // A slug becomes an id and a file name, so each result must pass the id rule, the fallback
    // included.
    EXPECT_TRUE(is_valid_pipeline_id(slugify_pipeline_name(c.name)));
  }
}

}  // namespace
}  // namespace corvantix::pipelines

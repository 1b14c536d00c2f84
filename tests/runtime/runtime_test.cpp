/*
 * Exercises the three lanes of a Runtime: post runs commands one at a time on a single thread,
 * spawn_job runs jobs beside them, and spawn_blocking hands work to a separate pool. Each returns
 * a JobHandle whose join waits and yields the outcome, or an error text naming the task number
 * when the callable threw or was cancelled. Gates fix the interleavings: a test holds a lane busy,
 * queues work behind it, and then looks at order, replies or cancellation.
 */
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/event_sink.h"
#include "runtime/gate.h"
#include "runtime/outbound_queue.h"
#include "runtime/reply_handle.h"

namespace corvantix::runtime {
namespace {

using corvantix::testing::Gate;

// Builds the failure text a handle reports: 7 and " was cancelled" give "task 7 was cancelled", so
// rest has to bring its own leading space.
std::string task_text(std::uint64_t id, const std::string& rest) {
  return "task " + std::to_string(id) + rest;
}

TEST(Runtime, SerialCommandsRunOneAtATimeInArrivalOrder) {
  Runtime rt;
  constexpr int kPosters = 4;
  constexpr int kEach = 200;
  std::mutex arrival;  // makes the order of arrival observable across posters
  std::vector<int> arrived;
  std::mutex record;  // uncontended unless commands overlap
  std::vector<int> ran;
  std::vector<std::thread::id> ran_on;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};

  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        // Tickets are unique across posters: poster 2 at i = 5 gets 2 * 200 + 5 = 405.
        const int ticket = p * kEach + i;
        // Held across both the record and the post. Otherwise two posters could append in one
        // order and post in the other, and ran would differ from arrived without any fault in the
        // runtime.
        std::lock_guard lock(arrival);
        arrived.push_back(ticket);
        rt.post([&, ticket] {
          // fetch_add returns the count from before this command entered, so anything but 0 means
          // another command has not yet reached its fetch_sub.
          if (inside.fetch_add(1) != 0) overlapped = true;
          std::this_thread::yield();  // widens the window in which a second runner shows
          {
            std::lock_guard lock(record);
            ran.push_back(ticket);
            ran_on.push_back(std::this_thread::get_id());
          }
          inside.fetch_sub(1);
        });
      }
    });
  }
  for (auto& t : posters) t.join();
  // Everything posted earlier has run once a later post has.
  EXPECT_TRUE(rt.post([] {}).join().ok());

  EXPECT_FALSE(overlapped);
  EXPECT_EQ(ran, arrived);
  ASSERT_FALSE(ran_on.empty());
  EXPECT_EQ(std::count(ran_on.begin(), ran_on.end(), ran_on.front()),
            static_cast<std::ptrdiff_t>(ran_on.size()))
      << "commands ran on more than one thread";
}

// A runtime thread that waits for a queued command must not run it out of turn.
TEST(Runtime, WaitingForACommandFromAJobKeepsTheCommandOrder) {
  Runtime rt;
  Gate first_running(1);
  Gate second_posted(1);
  Gate release_first(1);
  // Needs no lock: both writers are serial commands, and both are joined before the vector is
  // read.
  std::vector<int> ran;
  auto first = rt.post([&] {
    first_running.count_down();
    release_first.wait();
    ran.push_back(1);
  });
  first_running.wait();
  auto job = rt.spawn_job([&] {
    auto second = rt.post([&] { ran.push_back(2); });
    second_posted.count_down();
    return second.join().ok();
  });
  // The first command is let go only once the second is queued behind it and its job is about to
  // join. A join that helped out by running queued commands itself could then push 2 ahead of 1.
  second_posted.wait();
  release_first.count_down();
  Result<bool> joined = job.join();
  ASSERT_TRUE(joined.ok());
  EXPECT_TRUE(*joined);
  EXPECT_TRUE(first.join().ok());
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(Runtime, BlockingWorkHandsBackItsValue) {
  Runtime rt;
  auto sum = rt.spawn_blocking([] { return 40 + 2; });
  auto text = rt.spawn_blocking([] { return std::string("done"); });
  std::atomic<bool> ran{false};
  auto nothing = rt.spawn_blocking([&] { ran = true; });

  Result<int> a = sum.join();
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, 42);
  Result<std::string> b = text.join();
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(*b, "done");
  // Work that returns nothing joins to a Status, which tells only success or failure.
  Status c = nothing.join();
  EXPECT_TRUE(c.ok());
  EXPECT_TRUE(ran);
}

// Derives straight from std::exception, so its message is kept only if the runtime catches that
// base class and calls the virtual what().
struct CustomFailure : std::exception {
  const char* what() const noexcept override { return "disk vanished"; }
};

TEST(Runtime, CrashedWorkIsDescribedWithItsJobNumber) {
  struct Case {
    const char* name;
    std::function<int()> work;
    std::string rest;
  };
  // A thrown int has no text to quote, so its description ends at "panicked"; an empty message
  // still gets its pair of quotes, which keeps the two cases apart.
  const std::vector<Case> cases = {
      {"runtime_error", []() -> int { throw std::runtime_error("boom"); },
       " panicked with message \"boom\""},
      {"own std::exception", []() -> int { throw CustomFailure{}; },
       " panicked with message \"disk vanished\""},
      {"empty message", []() -> int { throw std::logic_error(""); }, " panicked with message \"\""},
      {"not an exception class", []() -> int { throw 42; }, " panicked"},
  };
  Runtime rt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lanes 0, 1 and 2 are the serial thread, the jobs and the blocking pool. All three must word
    // a failure alike.
    for (int lane = 0; lane < 3; ++lane) {
      JobHandle<int> handle = lane == 0   ? rt.post(c.work)
                              : lane == 1 ? rt.spawn_job(c.work)
                                          : rt.spawn_blocking(c.work);
      const std::uint64_t id = handle.id();
      Result<int> r = handle.join();
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), task_text(id, c.rest));
    }
  }
  // The serial thread survives its commands' crashes.
  auto after = rt.post([] { return 1; }).join();
  ASSERT_TRUE(after.ok());
}

TEST(Runtime, JobNumbersAreDistinctAndNamedInTheFailure) {
  Runtime rt;
  std::vector<JobHandle<int>> handles;
  for (int i = 0; i < 5; ++i) {
    handles.push_back(rt.spawn_blocking([]() -> int { throw std::runtime_error("x"); }));
  }
  std::vector<std::string> errors;
  std::vector<std::uint64_t> ids;
  for (auto& h : handles) {
    ids.push_back(h.id());
    errors.push_back(h.join().error());
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(errors[i], task_text(ids[i], " panicked with message \"x\""));
    if (i > 0) {
      // Only growth in the order of spawning is required here, not consecutive numbers.
      EXPECT_GT(ids[i], ids[i - 1]);
    }
  }
}

// A background command as the dispatcher runs it: a job that emits an event, hands its
// work to the blocking pool, waits and replies. Many more jobs than blocking threads are
// in flight while the only blocking thread is held by other work until all of them have
// answered, so they can only finish if waiting on queued work never stalls a job.
TEST(Runtime, ManyJobsAwaitingBlockingWorkAllAnswerOnceWithEventsFirst) {
  Runtime rt(RuntimeOptions{.blocking_threads = 1, .job_threads = 3});
  auto queue = std::make_shared<OutboundQueue>();
  EventSink events(queue);

  Gate gate_running(1);
  Gate all_answered(1);
  auto gate = rt.spawn_blocking([&] {
    gate_running.count_down();
    all_answered.wait();
  });
  gate_running.wait();

  constexpr std::uint64_t kJobs = 24;
  for (std::uint64_t call = 1; call <= kJobs; ++call) {
    // The job owns its ReplyHandle, so if the body throws, destroying the job still answers the
    // call. The body must be mutable to answer through the captured handle. The returned JobHandle
    // is dropped, since the outcome is observed through the queue.
    rt.spawn_job([&rt, events, reply = ReplyHandle(queue, call), call]() mutable {
      events.emit("test://progress", std::to_string(call));
      auto work = rt.spawn_blocking([call]() -> std::uint64_t {
        if (call % 4 == 0) throw std::runtime_error("work " + std::to_string(call));
        return call * 10;
      });
      const std::uint64_t work_id = work.id();
      Result<std::uint64_t> r = work.join();
      if (call % 6 == 0) throw std::runtime_error("job gave up");  // never answers itself
      if (r.ok()) {
        reply.resolve(std::to_string(*r));
      } else {
        // The task number follows a bar so that the checks can split it off and rebuild the
        // expected text. If call 4 had its work numbered 9, the payload would end in "work 4", a
        // closing quote and then |9.
        reply.reject("scan task: " + r.error() + "|" + std::to_string(work_id));
      }
    });
  }

  // Positions count all popped messages, events and replies alike, so a smaller number means that
  // the message left the queue earlier.
  std::map<std::uint64_t, std::vector<std::size_t>> replies_at;
  std::map<std::uint64_t, std::size_t> event_at;
  std::map<std::uint64_t, Message> reply_of;
  std::size_t position = 0;
  // Counts distinct calls, so a duplicate reply cannot end the loop early; it shows up as a second
  // position in replies_at.
  while (reply_of.size() < kJobs) {
    auto m = queue->pop();
    ASSERT_TRUE(m);
    if (m->kind == MessageKind::event) {
      event_at[std::stoull(m->payload)] = position;
    } else {
      replies_at[m->id].push_back(position);
      reply_of[m->id] = *m;
    }
    ++position;
  }
  all_answered.count_down();
  EXPECT_TRUE(gate.join().ok());
  // Shutdown waits for running jobs, so once it returns no job can still add a second answer and
  // an empty queue is final.
  rt.shutdown();
  EXPECT_FALSE(queue->try_pop()) << "a call was answered more than once";

  for (std::uint64_t call = 1; call <= kJobs; ++call) {
    SCOPED_TRACE(call);
    ASSERT_EQ(replies_at[call].size(), 1u);
    ASSERT_TRUE(event_at.count(call));
    EXPECT_LT(event_at[call], replies_at[call][0]);
    const Message& m = reply_of[call];
    // Tested before the multiples of 4 because calls 12 and 24 are both: their work fails, but the
    // job then throws before it can report that. Calls 4, 8, 16 and 20 are left to report the
    // failed work.
    if (call % 6 == 0) {
      EXPECT_EQ(m.kind, MessageKind::reply_err);
      EXPECT_EQ(m.payload, "reply dropped");
    } else if (call % 4 == 0) {
      EXPECT_EQ(m.kind, MessageKind::reply_err);
      const auto bar = m.payload.rfind('|');
      ASSERT_NE(bar, std::string::npos);
      const std::uint64_t work_id = std::stoull(m.payload.substr(bar + 1));
      EXPECT_EQ(m.payload.substr(0, bar),
                "scan task: " + task_text(work_id, " panicked with message \"work " +
                                                       std::to_string(call) + "\""));
    } else {
      EXPECT_EQ(m.kind, MessageKind::reply_ok);
      EXPECT_EQ(m.payload, std::to_string(call * 10));
    }
  }
}

TEST(Runtime, ShutdownCancelsQueuedWorkOnEveryLane) {
  auto queue = std::make_shared<OutboundQueue>();
  Runtime rt(RuntimeOptions{.blocking_threads = 1, .job_threads = 1});

  // Hold the one thread of each lane so that what follows stays queued.
  Gate holders_running(3);
  Gate release(1);
  auto hold = [&] {
    holders_running.count_down();
    release.wait();
  };
  auto serial_holder = rt.post(hold);
  auto job_holder = rt.spawn_job(hold);
  auto blocking_holder = rt.spawn_blocking(hold);
  holders_running.wait();

  std::atomic<int> ran{0};
  // Numbers come from one sequence shared by the lanes. If the blocking holder is task 3, the
  // command, job and work queued below are tasks 4, 5 and 6, in the order they are submitted.
  const std::uint64_t first_queued = blocking_holder.id() + 1;
  // The queued callable owns the reply handle. Discarding the callable without running it destroys
  // the handle, and that sends the "reply dropped" message looked for further down.
  auto queued_command = rt.post([&ran, reply = ReplyHandle(queue, 1)]() mutable {
    ++ran;
    reply.resolve("null");
  });
  auto queued_job = rt.spawn_job([&] { ++ran; });
  auto queued_work = rt.spawn_blocking([&] {
    ++ran;
    return 5;
  });

  // Needs a thread of its own: shutdown does not return until the holders end, and they wait for a
  // gate that this thread opens later. Called directly, it would hang the test.
  std::thread stopper([&] { rt.shutdown(); });
  // Cancellation comes before shutdown waits for the running holders.
  Status command = queued_command.join();
  Status job = queued_job.join();
  Result<int> work = queued_work.join();
  release.count_down();
  stopper.join();

  EXPECT_EQ(ran, 0);
  ASSERT_FALSE(command.ok());
  EXPECT_EQ(command.error(), task_text(first_queued, " was cancelled"));
  ASSERT_FALSE(job.ok());
  EXPECT_EQ(job.error(), task_text(first_queued + 1, " was cancelled"));
  ASSERT_FALSE(work.ok());
  EXPECT_EQ(work.error(), task_text(first_queued + 2, " was cancelled"));
  // Work that had already begun is not cancelled, so the holders finish normally and join as
  // successes.
  EXPECT_TRUE(serial_holder.join().ok());
  EXPECT_TRUE(job_holder.join().ok());
  EXPECT_TRUE(blocking_holder.join().ok());

  // The cancelled command's caller is not left waiting.
  auto m = queue->try_pop();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id, 1u);
  EXPECT_EQ(m->payload, "reply dropped");
  EXPECT_FALSE(queue->try_pop());

  // Nothing is accepted afterwards.
  auto late = rt.spawn_blocking([&] { ++ran; });
  // Even refused work is given a number, and its handle can be joined for the usual cancellation
  // text.
  const std::uint64_t late_id = late.id();
  Status late_status = late.join();
  ASSERT_FALSE(late_status.ok());
  EXPECT_EQ(late_status.error(), task_text(late_id, " was cancelled"));
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace corvantix::runtime

// The assistant client against tests/tools/fake_ollama.py on 127.0.0.1, which answers
// every reply chunked, can wait at a gate file and can drop the connection.
#include "assistant/ollama_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "assistant/ollama_replies.h"
#include "support/event_recorder.h"
#include "support/temp_root.h"
#include "support/test_paths.h"
#include "wire/json.h"
#include "wire/writer.h"

namespace corvantix::assistant {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

using Events = testing::EventRecorder;

// Runs the client over real HTTP against a scripted server process and checks its status,
// single-answer and streaming calls. The two sides talk through files in a state folder: the
// server announces its port there, a test writes a route before it sends a request and reads the
// raw request back afterwards, and a gate file lets a waiting reply continue. The streaming tests
// also share a cancel table and an event recorder with the client, which show when a stream is
// registered and what it sent. The tests outside the fixture cover the model choice, the request
// body and an unreachable address without that server.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One server for the whole suite: each test writes the routes it asks for first, and
// its gates have names of their own.
class OllamaServerTest : public ::testing::Test {
 protected:
  struct Server {
    testing::TempRoot root;
    fs::path state;
    std::unique_ptr<platform::ChildProcess> child;
    std::string base;
    // Empty when the server came up. The suite's setup stores the reason here and SetUp asserts on
    // it, so each test reports why it cannot run.
    std::string failure;
  };

  // Runs once before the first test. It waits until the port file exists, because the address is
  // not known before that.
  static void SetUpTestSuite() {
#ifndef _WIN32
    server_ = new Server;
    Server& s = *server_;
    s.state = testing::host_path(s.root, s.root.path("ollama"));
    // Creates the state folder as well as `routes`. An ofstream does not create folders, so
    // route() would write nothing without this.
    fs::create_directories(s.state / "routes");
    platform::ProcessSpec spec;
    spec.program = "python3";
    // The script is found relative to the fixtures folder, so the working directory of the test
    // run does not matter.
    spec.args = {testing::fixtures_dir() + "/../tools/fake_ollama.py", "--state", s.state.string()};
    auto started = s.root.ctx().processes->start(spec, nullptr, nullptr);
    if (!started) {
      s.failure = started.error();
      return;
    }
    s.child = std::move(*started);
    // The steady clock is immune to changes of the system time. A slow machine gets up to a
    // minute, while a quick start costs little more than one 10 ms pause.
    const auto limit = std::chrono::steady_clock::now() + seconds(60);
    while (!fs::exists(s.state / "port") && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    // The loop ends either because the file appeared or because time ran out, so the file is
    // checked once more to tell which. After a failure `base` has no port, but SetUp stops the
    // tests before they use it.
    if (!fs::exists(s.state / "port")) s.failure = "the fake server did not start";
    s.base = "http://127.0.0.1:" + slurp(s.state / "port");
#endif
  }
  static void TearDownTestSuite() {
    // Nothing was allocated on Windows, so there is nothing to stop.
    if (server_ == nullptr) return;
    if (server_->child) {
      // The temporary stream closes at the end of the statement, so the stop file is complete
      // before the wait begins. The wait comes before the delete because the server still works in
      // the folder that `root` owns. `child` is empty if the start failed.
      std::ofstream(server_->state / "stop") << "1";
      server_->child->wait();
    }
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the fake model server is a Linux program";
#else
    // Fatal in SetUp, so the test body never runs with an empty address.
    ASSERT_TRUE(server_->failure.empty()) << server_->failure;
    state_ = server_->state;
    base_ = server_->base;
    http_ = platform::make_http_client();
#endif
  }

  // The reply of one route: `answer` as the server's description says.
  void route(const std::string& name, const wire::Json& answer) {
    // Replaces the earlier content and closes the file at once, so a test can change the reply
    // between two requests to the same route.
    std::ofstream(state_ / "routes" / (name + ".json"), std::ios::binary) << answer.dump();
  }
  // The raw bytes of the latest request, headers included, which lets tests check what was really
  // sent.
  std::string request_bytes(const std::string& name) {
    return slurp(state_ / "requests" / (name + ".bin"));
  }
  // Creates the file that a {"wait": name} step in a route is holding for.
  void open_gate(const std::string& name) { std::ofstream(state_ / name) << "1"; }
  OllamaClient client(OllamaLimits limits = {}) { return OllamaClient(*http_, base_, limits); }

  static inline Server* server_ = nullptr;
  fs::path state_;
  std::string base_;
  std::unique_ptr<platform::HttpClient> http_;
  // A new table for each test, as the fixture object is new too, so stream ids of one test cannot
  // meet those of another.
  AiCancelTable table_;
  Events events_;
};

// The plain case of a route: just the pieces, without a status, a delay or a drop.
wire::Json chunked(std::vector<std::string> pieces) { return wire::Json{{"chunks", pieces}}; }

// The first break falls inside the key "family", so the pieces have to be joined before parsing.
// Of the model entries, the object without a name and the bare text are dropped. Those with a name
// stay, and unusable fields fall back: the sizes -5 and 1.5 become 0, and details that are no
// object give an empty family.
TEST_F(OllamaServerTest, StatusListsTheKeptModelsAndRecommendsGemma3) {
  route("api_tags",
        chunked({R"({"models":[{"name":"llama3","size":4661224676,"details":{"fam)",
                 R"(ily":"llama"}},{"name":"gemma2:9b","size":5443152417,"details":)"
                 R"({"family":"gemma2"}},{"name":"gemma3:1b","size":815319791,)"
                 R"("details":{"family":"gemma3"}},{"size":12},"text",)"
                 R"({"name":"odd","size":-5,"details":"none"},{"name":"frac","size":1.5}]})"}));
  const OllamaStatus status = client().status();
  EXPECT_EQ(wire::encode(status),
            R"({"running":true,"url":")" + base_ +
                R"(","models":[{"name":"llama3","size":4661224676,"family":"llama"},)"
                R"({"name":"gemma2:9b","size":5443152417,"family":"gemma2"},)"
                R"({"name":"gemma3:1b","size":815319791,"family":"gemma3"},)"
                R"({"name":"odd","size":0,"family":""},{"name":"frac","size":0,"family":""}],)"
                R"("recommended":"gemma3:1b","error":null})");
  EXPECT_NE(request_bytes("api_tags").find("GET /api/tags HTTP/1.1\r\n"), std::string::npos);
}

// Each pass goes over all models before the next one starts, so "mine" with the family gemma3
// beats an earlier gemma2 by name. A name that merely contains the word is not enough:
// "codegemma:7b" is taken for its family gemma and refused with the family llama.
TEST(OllamaRecommendation, TakesTheFirstGemma3ThenGemma2ThenGemmaByNameOrFamily) {
  auto model = [](std::string name, std::string family) {
    return OllamaModel{std::move(name), 1, std::move(family)};
  };
  struct Case {
    const char* label;
    std::vector<OllamaModel> models;
    std::optional<std::string> recommended;
  } cases[] = {
      {"gemma3 by name, after others",
       {model("llama3", "llama"), model("gemma2:9b", "gemma2"), model("gemma3:1b", "gemma3")},
       "gemma3:1b"},
      {"the third pass by family", {model("codegemma:7b", "gemma")}, "codegemma:7b"},
      {"another family", {model("codegemma:7b", "llama")}, std::nullopt},
      {"letter case counts", {model("Gemma3:4b", "")}, std::nullopt},
      {"gemma3 by family beats gemma2 by name",
       {model("gemma2:2b", ""), model("mine", "gemma3")},
       "mine"},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(recommend_ollama_model(c.models), c.recommended);
  }
}

// `running` tells the two kinds of failure apart. An error status or a timeout counts as not
// reachable, although a server is there; a successful reply that does not parse leaves `running`
// true and reports the bad response.
TEST_F(OllamaServerTest, StatusTellsAnUnreachableServerFromAnUnusableReply) {
  route("api_tags", {{"status", 500}, {"chunks", {"{}"}}});
  OllamaStatus failed = client().status();
  EXPECT_FALSE(failed.running);
  EXPECT_TRUE(failed.models.empty());
  EXPECT_TRUE(failed.error.value_or("").starts_with("Ollama not reachable: ")) << *failed.error;

  route("api_tags", chunked({"<html>not json</html>"}));
  OllamaStatus bad = client().status();
  EXPECT_TRUE(bad.running);
  EXPECT_EQ(bad.recommended, std::nullopt);
  EXPECT_TRUE(bad.error.value_or("").starts_with("Bad response: ")) << *bad.error;

  route("api_tags", {{"delay_ms", 3000}, {"chunks", {R"({"models":[]})"}}});
  OllamaLimits limits;
  // Well below the 3000 ms the route waits, so the client gives up first. The other limits keep
  // their defaults.
  limits.tags = milliseconds(300);
  OllamaStatus slow = client(limits).status();
  EXPECT_FALSE(slow.running);
  EXPECT_TRUE(slow.error.value_or("").starts_with("Ollama not reachable: ")) << *slow.error;
}

TEST(OllamaStatusWithoutServer, IsNotRunning) {
  const auto http = platform::make_http_client();
  // Nothing listens on port 1 of the loopback address.
  OllamaStatus status = OllamaClient(*http, "http://127.0.0.1:1").status();
  EXPECT_FALSE(status.running);
  // The address is reported even when nothing answers there.
  EXPECT_EQ(status.url, "http://127.0.0.1:1");
  EXPECT_TRUE(status.error.value_or("").starts_with("Ollama not reachable: ")) << *status.error;
}

// Later tests compare the sent bytes with the result of this same function, so its exact text is
// pinned here. An absent system text leaves the key out, while an empty one is sent as "".
TEST(GenerateRequestBody, IsCompactWithItsKeysInAlphabeticalOrder) {
  EXPECT_EQ(
      generate_request_body({"gemma3:1b", "Say \"hi\"\n", std::nullopt}, false),
      R"({"model":"gemma3:1b","options":{"temperature":0.3},"prompt":"Say \"hi\"\n","stream":false})");
  EXPECT_EQ(
      generate_request_body({"m", "p", ""}, true),
      R"({"model":"m","options":{"temperature":0.3},"prompt":"p","stream":true,"system":""})");
}

TEST_F(OllamaServerTest, GenerateSendsTheBodyAndAnswersTheResponse) {
  struct Case {
    const char* label;
    std::optional<std::string> system;
    std::string reply;
    std::string answer;
  } cases[] = {
      {"with a system text", "Be brief.", R"({"model":"m","response":"Hello there","done":true})",
       "Hello there"},
      {"without response", std::nullopt, R"({"model":"m","done":true})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Seven bytes are {"model without the closing quote, so the cut falls inside a key and the
    // client has to join both chunks before it parses.
    route("api_generate", chunked({c.reply.substr(0, 7), c.reply.substr(7)}));
    const GenerateRequest request{"gemma3:1b", "Why?", c.system};
    OllamaAnswer answer = client().generate(request);
    EXPECT_TRUE(answer.ok);
    // The reply names its model "m", so this shows that the answer repeats the model asked for and
    // not the one the server reports.
    EXPECT_EQ(answer.model, "gemma3:1b");
    EXPECT_EQ(answer.answer, c.answer);
    EXPECT_EQ(answer.error, std::nullopt);
    const std::string bytes = request_bytes("api_generate");
    const std::string body = generate_request_body(request, false);
    EXPECT_TRUE(bytes.starts_with("POST /api/generate HTTP/1.1\r\n")) << bytes;
    EXPECT_NE(bytes.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << bytes;
    // Looking for the blank line and the body at the very end proves that the body was sent in one
    // piece, with nothing after it.
    EXPECT_TRUE(bytes.ends_with("\r\n\r\n" + body)) << bytes;
    EXPECT_EQ(body.find("\"system\"") != std::string::npos, c.system.has_value());
  }
}

// The prefix tells where it went wrong: "Request failed" for an error status, "Bad JSON" for a
// reply that arrived but could not be read.
TEST_F(OllamaServerTest, GenerateFailuresAreTextsInTheAnswer) {
  route("api_generate", {{"status", 500}, {"chunks", {R"({"error":"model not found"})"}}});
  OllamaAnswer failed = client().generate({"m", "p", std::nullopt});
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.error.value_or("").starts_with("Request failed: ")) << *failed.error;

  route("api_generate", chunked({"not json"}));
  OllamaAnswer bad = client().generate({"m", "p", std::nullopt});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.error.value_or("").starts_with("Bad JSON: ")) << *bad.error;
}

// The text the recorder keeps for one piece: the event name, a space and the JSON with its keys in
// alphabetical order.
std::string chunk(std::string_view delta, std::string_view id) {
  return std::string(kAiChunkEvent) + " {\"delta\":" + wire::quote(delta) +
         ",\"streamId\":" + wire::quote(id) + "}";
}

TEST_F(OllamaServerTest, AStreamSendsEachPieceAndEndsNormallyWithoutAFinalDone) {
  // A line split across chunks, CR LF, a blank line, garbage, an empty response, and
  // the end of the reply without "done": true.
  route("api_generate", chunked({"{\"response\":\"Hel", "lo\",\"done\":false}\r\n", "\r\n",
                                 "garbage {\n", "{\"response\":\"\",\"done\":false}\n", "[1,2]\n",
                                 "{\"response\":\" world\",\"done\":\"yes\"}"}));
  OllamaAnswer answer =
      client().generate_stream({"m", "p", std::nullopt}, "s1", table_, events_.emitter());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.answer, "Hello world");
  EXPECT_EQ(answer.error, std::nullopt);
  const std::vector<std::string> seen = events_.texts();
  // Two pieces and the closing event. The garbage, the array and the empty response send nothing
  // and do not end the stream.
  ASSERT_EQ(seen.size(), 3u);
  // "Hel" and "lo" came in separate chunks but make one event, because pieces follow the lines of
  // the reply and not its chunks. The last line has no line break and is still read.
  EXPECT_EQ(seen[0], chunk("Hello", "s1"));
  EXPECT_EQ(seen[1], chunk(" world", "s1"));
  // Cuts off the event name and the space after it to leave the JSON. The elapsed time changes
  // from run to run, so it is read out and compared with the answer's own time, which may not be
  // smaller.
  const wire::Json done = wire::Json::parse(seen[2].substr(kAiDoneEvent.size() + 1));
  EXPECT_TRUE(
      seen[2].starts_with(std::string(kAiDoneEvent) + " {\"cancelled\":false,\"elapsedMs\":"));
  EXPECT_EQ(done.at("streamId"), "s1");
  EXPECT_LE(done.at("elapsedMs").get<std::uint64_t>(), answer.elapsed_ms);
  // The stream removes its own entry at the end, so the id is free again.
  EXPECT_FALSE(table_.contains("s1"));
  EXPECT_TRUE(request_bytes("api_generate")
                  .ends_with(generate_request_body({"m", "p", std::nullopt}, true)));
}

TEST_F(OllamaServerTest, AStreamStopsAtDone) {
  // Both lines arrive in one chunk, so "b" has already been received when the first line ends the
  // stream, and it still must not appear.
  route("api_generate", chunked({"{\"response\":\"a\",\"done\":true}\n{\"response\":\"b\"}\n"}));
  OllamaAnswer answer =
      client().generate_stream({"m", "p", "sys"}, "s2", table_, events_.emitter());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.answer, "a");
  EXPECT_EQ(events_.texts().size(), 2u);
}

TEST_F(OllamaServerTest, ACancelTakesEffectAtTheNextLine) {
  route("api_generate", wire::Json{{"chunks",
                                    {"{\"response\":\"first\"}\n", wire::Json{{"wait", "go"}},
                                     "{\"response\":\"second\"}\n", "{\"done\":true}\n"}}});
  // A cancel for an unknown id answers false and leaves no trace: the stream started below under
  // the same id still delivers its first piece.
  EXPECT_FALSE(table_.cancel("s3"));  // not started yet
  // generate_stream blocks until the reply ends, so it runs on its own thread while this one
  // cancels it and opens the gate.
  auto run = std::async(std::launch::async, [&] {
    return client().generate_stream({"m", "p", std::nullopt}, "s3", table_, events_.emitter());
  });
  // The first event proves that the stream is registered and its first line handled. The cancel
  // then has to come before the gate opens; the other way round, "second" could get through.
  ASSERT_TRUE(events_.await_count(1));
  EXPECT_TRUE(table_.cancel("s3"));
  open_gate("go");
  OllamaAnswer answer = run.get();
  EXPECT_FALSE(answer.ok);
  // The text received before the cancel is kept, although `ok` is false.
  EXPECT_EQ(answer.answer, "first");
  EXPECT_EQ(answer.error, "Cancelled by user");
  // A cancelled stream still sends its closing event, but without the elapsed time that a normal
  // end carries.
  EXPECT_EQ(events_.texts(),
            (std::vector<std::string>{
                chunk("first", "s3"),
                std::string(kAiDoneEvent) + R"( {"cancelled":true,"streamId":"s3"})"}));
  EXPECT_FALSE(table_.cancel("s3"));  // finished: its entry is gone
}

TEST_F(OllamaServerTest, ADroppedConnectionIsAReadErrorWithoutDone) {
  // The server drops the connection inside a line once the first piece has arrived.
  route("api_generate",
        wire::Json{{"chunks", {"{\"response\":\"par\"}\n{\"resp", wire::Json{{"wait", "drop"}}}},
                   {"drop", true}});
  auto run = std::async(std::launch::async, [&] {
    return client().generate_stream({"m", "p", std::nullopt}, "s4", table_, events_.emitter());
  });
  // Waiting for the first piece makes sure the connection breaks during the second line and not
  // before anything was read.
  ASSERT_TRUE(events_.await_count(1));
  open_gate("drop");
  OllamaAnswer answer = run.get();
  EXPECT_FALSE(answer.ok);
  // The complete first line counts and the broken-off one adds nothing.
  EXPECT_EQ(answer.answer, "par");
  EXPECT_TRUE(answer.error.value_or("").starts_with("read error: ")) << *answer.error;
  // A read error sends no closing event, unlike a normal end or a cancel, so the failure is known
  // from the answer alone.
  EXPECT_EQ(events_.texts(), std::vector<std::string>{chunk("par", "s4")});
  EXPECT_FALSE(table_.contains("s4"));
}

TEST_F(OllamaServerTest, AStreamFailingAtTheRequestSendsNoEvent) {
  route("api_generate", {{"status", 500}, {"chunks", {"{}"}}});
  OllamaAnswer answer =
      client().generate_stream({"m", "p", std::nullopt}, "s5", table_, events_.emitter());
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.error.value_or("").starts_with("Request failed: ")) << *answer.error;
  // The error status arrives before any line is read, so listeners hear nothing, not even a
  // closing event. The table entry must be gone on this path too.
  EXPECT_TRUE(events_.texts().empty());
  EXPECT_FALSE(table_.contains("s5"));
}

}  // namespace
}  // namespace corvantix::assistant

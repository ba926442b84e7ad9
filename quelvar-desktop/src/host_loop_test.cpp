/*
 * Runs serve_requests entirely in memory, with scripted input chunks on one side and a recording
 * writer on the other. The tests build length-prefixed frames, pass them to serve, then split the
 * written bytes back into payloads. They check which answers got out before the loop ended, and
 * whether it ended in success or with an error.
 */
#include "host_loop.h"

#include <gtest/gtest.h>

#include "test_streams.h"

namespace quelvar_desktop {
namespace {

using testing::frame;
using testing::MemoryWriter;
using testing::ScriptedReader;

struct LoopRun {
  Result<void> outcome;
  std::string output;
  int flushes;
};

// Each string is one chunk for the scripted reader. allowed_origins stays empty, which means no
// allow-list, so the made-up origin is not turned away by one.
LoopRun serve(std::vector<std::string> input_chunks) {
  HostState state;
  state.launch_origin = "chrome-extension://abc/";
  ScriptedReader reader(std::move(input_chunks));
  MemoryWriter writer;
  BufferedInput input(reader);
  BufferedOutput output(writer);
  Result<void> outcome = serve_requests(state, input, output);
  return {std::move(outcome), writer.bytes, writer.flushes};
}

// Splits written output back into payloads.
std::vector<std::string> payloads_of(std::string_view bytes) {
  std::vector<std::string> payloads;
  while (bytes.size() >= 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // The length is little-endian: bytes 11 00 00 00 (hex) give 17. The top byte is widened before
    // its shift, because as a plain int a value of 0x80 or more would reach the sign bit.
    const std::size_t n = p[0] | p[1] << 8 | p[2] << 16 | std::size_t{p[3]} << 24;
    payloads.emplace_back(bytes.substr(4, n));
    bytes.remove_prefix(4 + n);
  }
  return payloads;
}

TEST(ServeRequests, AnswersEveryFrameInOrderAndFlushesEachAnswer) {
  // All three frames arrive in one chunk, so the loop has to find the frame borders itself. The
  // unknown action in the second gets an answer with ok false and does not end the loop.
  LoopRun run = serve({frame(R"({"action":"PING","request_id":"1"})") +
                   frame(R"(["nope","2"])") + frame(R"({"action":"LOCK_NOW","request_id":"3"})")});
  ASSERT_TRUE(run.outcome.ok());
  const auto answers = payloads_of(run.output);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_TRUE(answers[0].starts_with(R"({"ok":true,"request_id":"1","action":"PING",)"));
  EXPECT_TRUE(answers[1].starts_with(R"({"ok":false,"request_id":"2","action":"nope",)"));
  EXPECT_TRUE(answers[2].starts_with(R"({"ok":true,"request_id":"3","action":"LOCK_NOW",)"));
  EXPECT_EQ(run.flushes, 3);
}

TEST(ServeRequests, BadRequestEndsTheLoopAfterEarlierAnswersWereDelivered) {
  LoopRun run = serve({frame(R"({"action":"PING"})"), frame("not json"), frame(R"({"action":"PING"})")});
  ASSERT_FALSE(run.outcome.ok());
  EXPECT_EQ(run.outcome.error().debug(),
            R"(Serialization("invalid literal at line 1 column 1"))");
  // One answer, not two: the valid PING after the bad frame is never served.
  EXPECT_EQ(payloads_of(run.output).size(), 1u);
}

TEST(ServeRequests, AnIgnoredMemberOfAnyValueKeepsTheLoopGoing) {
  // 1e999 is beyond the range of a double, yet it is well-formed JSON, and only the form of an
  // ignored number matters.
  LoopRun run = serve({frame(R"({"action":"PING","request_id":"1","x":1e999})") +
                       frame(R"({"y":[-1e-99999,{"z":123456789012345678901234567890}],"action":"PING","request_id":"2"})")});
  ASSERT_TRUE(run.outcome.ok()) << run.outcome.error().debug();
  const auto answers = payloads_of(run.output);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].starts_with(R"({"ok":true,"request_id":"1","action":"PING",)"));
  EXPECT_TRUE(answers[1].starts_with(R"({"ok":true,"request_id":"2","action":"PING",)"));
}

TEST(ServeRequests, RequestOfExactlyOneMebibyteIsAnswered) {
  std::string request = R"({"action":"PING"})";
  // Trailing spaces are legal JSON white space, so the padding reaches the limit exactly without
  // changing the request.
  request.resize(kMaxFrameLength, ' ');
  LoopRun run = serve({frame(request)});
  ASSERT_TRUE(run.outcome.ok()) << run.outcome.error().debug();
  EXPECT_EQ(payloads_of(run.output).size(), 1u);
}

TEST(ServeRequests, AnswerAboveTheLimitIsFatalAndNotWritten) {
  // The answer repeats request_id; with the other members it no longer fits.
  const std::string request =
      R"({"action":"PING","request_id":")" + std::string(kMaxFrameLength - 100, 'r') + R"("})";
  // The request itself fits: 31 bytes before the id, kMaxFrameLength - 100 for the id and 2 after
  // it leave it 67 bytes under the limit. The failure can therefore come only from the answer.
  LoopRun run = serve({frame(R"({"action":"PING"})") + frame(request)});
  ASSERT_FALSE(run.outcome.ok());
  EXPECT_EQ(run.outcome.error().debug(), "FrameTooLarge");
  EXPECT_EQ(payloads_of(run.output).size(), 1u);
}

}  // namespace
}  // namespace quelvar_desktop

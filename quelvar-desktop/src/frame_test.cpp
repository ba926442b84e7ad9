/*
 * Runs the frame reader and writer against memory, so the pieces that arrive, the failures and the
 * flushes are under the test's control. Reading tests script the input and check the payload, the
 * error text or the number of reads; writing tests compare what reached the writer. The upper
 * limit is tried at exactly 1 MiB and one byte beyond, in both directions.
 */
#include "frame.h"

#include <gtest/gtest.h>

#include "test_streams.h"

namespace quelvar_desktop {
namespace {

using testing::frame;
using testing::le32;
using testing::MemoryWriter;
using testing::ScriptedReader;

// The buffer dies with the call, along with any bytes it read ahead, so this suits only tests that
// want one frame.
Result<std::optional<std::vector<std::uint8_t>>> read_one(ScriptedReader& reader) {
  BufferedInput input(reader);
  return read_frame(input);
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(ReadFrame, InputEndingBeforeAWholeLengthIsTheNormalEnd) {
  // The explicit length 3 keeps the zero bytes, which would otherwise end the string early.
  for (const std::string& input : {std::string(), std::string("\x05"), std::string("\x05\x00\x00", 3)}) {
    ScriptedReader reader({input});
    auto result = read_one(reader);
    ASSERT_TRUE(result.ok()) << input.size() << " bytes";
    EXPECT_FALSE(result->has_value()) << input.size() << " bytes";
  }
}

TEST(ReadFrame, LengthOutsideTheLimitIsRefusedBeforeThePayloadIsRead) {
  for (const std::uint32_t length : {0u, 1'048'577u, 0xFFFFFFFFu}) {
    // The header arrives alone; a second read would mean the payload was touched.
    ScriptedReader reader({le32(length), std::string(64, ' ')});
    auto result = read_one(reader);
    ASSERT_FALSE(result.ok()) << length;
    EXPECT_EQ(result.error().debug(), "FrameTooLarge");
    EXPECT_EQ(reader.reads, 1) << length;
  }
}

// Read in the other byte order, 2A 00 00 00 would be 704,643,072 and be refused as too large.
TEST(ReadFrame, LengthIsLittleEndian) {
  ScriptedReader reader({std::string("\x2A\x00\x00\x00", 4) + std::string(42, 'x')});
  auto result = read_one(reader);
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->size(), 42u);
}

TEST(ReadFrame, PayloadOfExactlyOneMebibyteArrivingInPieces) {
  std::string payload(kMaxFrameLength, 'a');
  // A different last byte reveals a lost or misplaced tail.
  payload.back() = 'z';
  const std::string bytes = frame(payload);
  // Pieces smaller and larger than the 8 KiB buffer, cut at odd places.
  std::vector<std::string> chunks;
  const std::size_t sizes[] = {3, 5000, 70000, 1};
  for (std::size_t pos = 0, i = 0; pos < bytes.size(); ++i) {
    // The first piece of 3 bytes splits the length itself. The pattern repeats every 75,004 bytes,
    // and the minimum cuts the 55th and last piece to 68,525.
    const std::size_t n = std::min(sizes[i % 4], bytes.size() - pos);
    chunks.push_back(bytes.substr(pos, n));
    pos += n;
  }
  ScriptedReader reader(chunks);
  auto result = read_one(reader);
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(text_of(**result), payload);
}

TEST(ReadFrame, PayloadCutShortIsAnIoError) {
  ScriptedReader reader({le32(10) + "12345"});
  auto result = read_one(reader);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().debug(),
            R"(Io("entrada terminou dentro de um frame: 10 bytes anunciados, 5 recebidos"))");
}

TEST(ReadFrame, ReadFailuresAreIoErrorsInTheLengthAndInThePayload) {
  // The first failure comes after two bytes of the length, where a plain end of input would count
  // as the normal end; the second comes after three of eight payload bytes.
  for (const std::string& before_failure : {std::string("\x01\x00", 2), le32(8) + "abc"}) {
    ScriptedReader reader({before_failure}, /*fail_at_end=*/true);
    auto result = read_one(reader);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().debug(), R"x(Io("Input/output error (os error 5)"))x");
  }
}

TEST(ReadFrame, FramesBackToBackInOneReadComeOutInOrder) {
  ScriptedReader reader({frame("first") + frame("second") + frame("3")});
  BufferedInput input(reader);
  for (const std::string_view expected : {"first", "second", "3"}) {
    auto result = read_frame(input);
    ASSERT_TRUE(result.ok() && result->has_value()) << expected;
    EXPECT_EQ(text_of(**result), expected);
  }
  auto end = read_frame(input);
  ASSERT_TRUE(end.ok());
  EXPECT_FALSE(end->has_value());
  // The first read brings all 24 bytes, and the second finds the end of the input.
  EXPECT_EQ(reader.reads, 2);
}

TEST(WriteFrame, WritesTheLittleEndianLengthAndPayloadAndFlushesEachFrame) {
  MemoryWriter writer;
  BufferedOutput output(writer);
  ASSERT_TRUE(write_frame(output, std::string(42, 'x')).ok());
  EXPECT_EQ(writer.bytes, std::string("\x2A\x00\x00\x00", 4) + std::string(42, 'x'));
  EXPECT_EQ(writer.flushes, 1);

  const std::string largest(kMaxFrameLength, 'y');
  ASSERT_TRUE(write_frame(output, largest).ok());
  // The first frame took 4 + 42 = 46 bytes, so the second starts there.
  EXPECT_EQ(writer.bytes.substr(46), frame(largest));
  EXPECT_EQ(writer.flushes, 2);
}

TEST(WriteFrame, PayloadOutsideTheLimitIsRefusedAndNothingIsWritten) {
  MemoryWriter writer;
  BufferedOutput output(writer);
  for (const std::size_t size : {std::size_t{0}, std::size_t{kMaxFrameLength} + 1}) {
    auto result = write_frame(output, std::string(size, 'x'));
    ASSERT_FALSE(result.ok()) << size;
    EXPECT_EQ(result.error().debug(), "FrameTooLarge");
  }
  EXPECT_TRUE(writer.bytes.empty());
  EXPECT_EQ(writer.flushes, 0);
}

TEST(WriteFrame, WriteFailureIsAnIoError) {
  MemoryWriter writer;
  writer.fail = true;
  BufferedOutput output(writer);
  // Header and payload make 6 bytes and stay in the buffer, so the failure first appears in the
  // closing flush.
  auto result = write_frame(output, "{}");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().debug(), R"x(Io("Broken pipe (os error 32)"))x");
}

}  // namespace
}  // namespace quelvar_desktop

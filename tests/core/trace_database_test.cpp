// The trace container check and the loader: what a damaged or odd container yields, and how
// a record text is split.
#include "traces/trace_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/fake_token_source.h"
#include "tools/trace_container_writer.h"
#include "traces/trace_container.h"
#include "traces/trace_record.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A std::string keeps its embedded NULs here, because the view carries its length; a plain literal
// would end at the first one.
Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A file that cannot be opened gives an empty vector and no error, so callers have to check for
// that. Binary mode keeps line ends and all other bytes as they are.
Bytes ReadBinary(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Loads a container into a fresh database and returns its records as strings. A container that is
// turned down gives an empty list. The count, if asked for, is the loader's return value, which
// must agree with the database.
std::vector<std::u16string> Load(const Bytes& container, std::uint32_t* count = nullptr) {
  TraceDatabase db;
  Windows1252TraceTextDecoder decoder;
  testing::FakeTokenSource tokens;
  const std::uint32_t n =
      LoadTraceDatabase(container.data(), container.size(), db, decoder, tokens);
  if (count) *count = n;
  std::vector<std::u16string> records;
  TraceRecordBuffer buffer;
  // The buffer is used again for the next record, so each view is copied before the next call.
  for (std::uint32_t i = 0; i < db.RecordCount(); ++i) records.emplace_back(db.Record(i, buffer));
  EXPECT_EQ(n, db.RecordCount());
  return records;
}

// Writes the value lowest byte first: 0xDEADBEEF becomes EF BE AD DE. The vector must already
// reach offset + 4, and the digest is not renewed.
void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(TraceContainer, SizeMagicAndDigestDecide) {
  Bytes container = BuildTraceContainer(ToBytes("a|b\r\n"));
  ASSERT_TRUE(VerifyTraceContainer(container.data(), container.size()));

  // Exactly the header is too short even with a matching digest over the empty rest.
  Bytes header(container.begin(), container.begin() + kTraceHeaderSize);
  // The first field of the block table says where the digested data starts. Set to the end of the
  // header, it leaves no data at all.
  Put32(header, kTraceBlockTableOffset, kTraceHeaderSize);
  SealTraceContainer(header);
  EXPECT_FALSE(VerifyTraceContainer(header.data(), header.size()));
  // One byte more with a digest over it passes.
  header.push_back(0x42);
  SealTraceContainer(header);
  EXPECT_TRUE(VerifyTraceContainer(header.data(), header.size()));

  Bytes wrongMagic = container;
  wrongMagic[3] = 'M';
  EXPECT_FALSE(VerifyTraceContainer(wrongMagic.data(), wrongMagic.size()));

  Bytes startBeyondEnd = container;
  // A start one past the end has to be refused before a length is taken: size minus start would be
  // -1, which wraps to a huge unsigned number.
  Put32(startBeyondEnd, kTraceBlockTableOffset, static_cast<std::uint32_t>(container.size() + 1));
  EXPECT_FALSE(VerifyTraceContainer(startBeyondEnd.data(), startBeyondEnd.size()));
  EXPECT_FALSE(VerifyTraceContainer(nullptr, 0));
}

// The loop starts after the header, since some header fields may change without harm, as the next
// test shows.
TEST(TraceContainer, EveryFlippedDataByteFailsAndLoadsNothing) {
  const Bytes container = BuildTraceContainer(ToBytes("6|A|C:\\a\r\n7|B|HKEY_USERS|\\x|\r\n"));
  for (std::size_t i = kTraceHeaderSize; i < container.size(); ++i) {
    Bytes damaged = container;
    damaged[i] ^= 0x01;
    // A starting value other than 0 proves that the loader's 0 really arrived.
    std::uint32_t count = 99;
    EXPECT_TRUE(Load(damaged, &count).empty()) << "byte " << i;
    EXPECT_EQ(count, 0u);
  }
}

TEST(TraceContainer, CarriedHeaderFieldsDoNotMatter) {
  Bytes container = BuildTraceContainer(ToBytes("a|b\r\nc|d\r\n"));
  // Neither field is trusted on loading: the number of records comes from the text itself. The
  // digest is not renewed here, so these fields are also outside what it covers.
  for (std::size_t offset : {kTraceHeaderSizeOffset, kTraceRecordCountOffset}) {
    Bytes changed = container;
    Put32(changed, offset, 0xDEADBEEF);
    EXPECT_EQ(Load(changed).size(), 2u);
  }
}

// Two separate steps explain the odd cases. The number of "\r\n" pairs fixes how many places there
// are; then the non-empty lines, split at CR or LF, fill them in order. "a\r\n\r\nb\r\n" has three
// pairs but two lines, so the third place stays empty. "a|b\nx\r\nc|d\r\n" has two pairs but three
// lines, so "c|d" finds no place.
TEST(TraceDatabaseLoad, SplitsTheRecordText) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::u16string> records;
  };
  const std::string longLine(300, 'x');
  // The NUL case passes its length of 7, as the string would otherwise end before the NUL and lose
  // its line end.
  const Case cases[] = {
      {"two records", "a|b\r\nc|d\r\n", {u"a|b", u"c|d"}},
      {"no final line end drops the last line", "a|b\r\nc|d", {u"a|b"}},
      {"a lone LF splits but does not count", "a|b\nx\r\nc|d\r\n", {u"a|b", u"x"}},
      {"empty lines are skipped, their line ends still count", "a\r\n\r\nb\r\n", {u"a", u"b", u""}},
      {"nothing but line ends", "\r\n\r\n", {u"", u""}},
      {"a CR at the very end does not count", "a|b\r\nc\r", {u"a|b"}},
      {"an over-long record keeps its place but is empty",
       "a\r\n" + longLine + "\r\nb\r\n",
       {u"a", u"", u"b"}},
      {"259 characters are kept", std::string(259, 'y') + "\r\n", {std::u16string(259, u'y')}},
      {"a record is cut at an embedded NUL", std::string("ab\0cd\r\n", 7), {u"ab"}},
      {"Windows-1252 high bytes", "\x80|\xE9|\x81\r\n", {u"\u20AC|\u00E9|\u0081"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(BuildTraceContainer(ToBytes(c.text))), c.records) << c.name;
  }
}

TEST(TraceDatabaseLoad, DamagedRecordBlockYieldsNoRecords) {
  const Bytes good = BuildTraceContainer(ToBytes("a|b\r\nc|d\r\n"));
  const TraceBlockEntry block = ReadTraceBlockEntry(good.data(), kTraceRecordBlock);
  // An entry holds the block's offset, its compressed size at +4 and its inflated size at +8; the
  // writes below rely on that layout.
  const std::size_t entry = kTraceBlockTableOffset + kTraceRecordBlock * kTraceBlockEntrySize;

  Bytes damagedStream = good;  // digest made over the damaged bytes
  damagedStream[block.offset + 4] ^= 0xFF;
  // With the digest renewed the container check passes, so it is the inflating that has to fail.
  SealTraceContainer(damagedStream);
  EXPECT_TRUE(Load(damagedStream).empty());

  // The inflated size must match exactly: one less, one more, zero and the largest number are all
  // refused.
  for (std::uint32_t inflated : {block.inflatedSize - 1, block.inflatedSize + 1, 0u, 0xFFFFFFFFu}) {
    Bytes wrongSize = good;
    Put32(wrongSize, entry + 8, inflated);
    EXPECT_TRUE(Load(wrongSize).empty()) << inflated;
  }
  // The first offset is just past the last byte. The second lies so near the 32-bit limit that
  // adding a size of 16 or more in 32 bits would wrap to a small number and seem to fit.
  for (std::uint32_t offset : {static_cast<std::uint32_t>(good.size()), 0xFFFFFFF0u}) {
    Bytes outside = good;
    Put32(outside, entry, offset);
    EXPECT_TRUE(Load(outside).empty()) << offset;
  }
  Bytes compressedTooLong = good;
  Put32(compressedTooLong, entry + 4, block.compressedSize + 1);
  EXPECT_TRUE(Load(compressedTooLong).empty());
}

TEST(TraceDatabaseLoad, ReloadReleasesAndTokensAreBuiltEvenWithoutRecords) {
  TraceDatabase db;
  Windows1252TraceTextDecoder decoder;
  testing::FakeTokenSource tokens;
  const Bytes first = BuildTraceContainer(ToBytes("a\r\nb\r\nc\r\n"));
  EXPECT_EQ(LoadTraceDatabase(first.data(), first.size(), db, decoder, tokens), 3u);
  const Bytes empty;
  // Loading into the same database drops the three earlier records even though the new container
  // is refused; the tokens are filled all the same.
  EXPECT_EQ(LoadTraceDatabase(empty.data(), empty.size(), db, decoder, tokens), 0u);
  EXPECT_EQ(db.RecordCount(), 0u);
  EXPECT_EQ(ResolveLocationToken(db.tokens, u"temp"), std::u16string_view(u"C:\\Temp"));
  db.Release();
  EXPECT_EQ(db.tokens.Count(), 0u);
}

TEST(TraceDatabaseLoad, SyntheticDatabaseHasTheShippedMix) {
  const Bytes container = ReadBinary(VELMORA_TEST_SYNTHETIC_CONTAINER);
  // A missing file would read as empty, so it is reported here and not as a wrong record count.
  ASSERT_FALSE(container.empty());
  TraceDatabase db;
  Windows1252TraceTextDecoder decoder;
  testing::FakeTokenSource tokens;
  ASSERT_EQ(LoadTraceDatabase(container.data(), container.size(), db, decoder, tokens), 60000u);
  std::size_t files = 0, keys = 0, values = 0, longest = 0;
  TraceRecordBuffer buffer;
  for (std::uint32_t i = 0; i < db.RecordCount(); ++i) {
    const std::u16string_view record = db.Record(i, buffer);
    longest = std::max(longest, record.size());
    const auto type = TraceRecordType(record);
    ASSERT_TRUE(type.has_value()) << i;
    if (*type == kFileTraceType) ++files;
    // A key record ends with the "|" after its subkey, while a value record has the value name
    // behind it.
    if (*type == kRegistryTraceType) (record.back() == u'|' ? keys : values)++;
  }
  // The three sums add up to the 60000 records, so none is of another type.
  EXPECT_EQ(files, 31248u + 68u);
  EXPECT_EQ(keys, 19917u);
  EXPECT_EQ(values, 8767u);
  // Well below the limit of 259, so no record is lost for its length.
  EXPECT_EQ(longest, 247u);
}

TEST(TraceDatabaseLoad, ShippedDatabaseHoldsEverySourceRecord) {
  std::ifstream source(VELMORA_TEST_SHIPPED_SOURCE);
  std::size_t expected = 0;
  for (std::string line; std::getline(source, line);) {
    // getline splits at LF only, so a CR would stay and make a blank line count as a record.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') ++expected;
  }
  const Bytes container = ReadBinary(VELMORA_TEST_SHIPPED_CONTAINER);
  TraceDatabase db;
  Windows1252TraceTextDecoder decoder;
  testing::FakeTokenSource tokens;
  // Without this, a missing source and a missing container would both give 0 and pass as equal.
  ASSERT_GT(expected, 0u);
  EXPECT_EQ(LoadTraceDatabase(container.data(), container.size(), db, decoder, tokens), expected);
  TraceRecordBuffer buffer;
  for (std::uint32_t i = 0; i < db.RecordCount(); ++i) {
    const auto type = TraceRecordType(db.Record(i, buffer));
    // A record without a readable type has an empty optional, which equals neither constant and so
    // fails as well.
    EXPECT_TRUE(type == kFileTraceType || type == kRegistryTraceType) << i;
  }
}

}  // namespace
}  // namespace velmora

/*
 * Exercises the quarantine's data formats and decisions on values in memory: the JSON manifest of
 * a run, the JSON of saved registry keys and values, the cipher for stored bytes, the naming of
 * runs, and the choice of runs to purge or items to restore. SampleRun supplies the manifest and
 * restore tests with a run whose ids, pack name and offsets agree with each other. The refusal
 * test then breaks that agreement one field at a time in the written text.
 */
#include "clean/quarantine_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Gives one file and one registry value that lie back to back in the same pack: the file takes
// bytes 0 to 1031 and the value starts at 1032. The refusal test searches the JSON of this run for
// literal pieces of text, so a value changed here may have to be changed there too.
QuarantineRun SampleRun() {
  QuarantineRun run;
  run.id = u"20270102-031500-1a2b3c4d";
  // Unix seconds for the same moment, in UTC, that the digits of the run id spell out.
  run.created = 1798859700;
  QuarantineItem file;
  file.id = u"20270102-031500-1a2b3c4d-1";
  file.kind = LocationKind::kFile;
  file.location = u"C:\\Users\\\u00e9l\u00e8ve\\\u4e2d\u6587\\bad.dll";
  file.detection = u"adware.x";
  file.stored = run.id + u".pack";
  file.offset = 0;
  file.storedSize = 1032;
  file.key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  file.file = {1024,
               0x23,
               132000000000000000ull,
               132000000000000001ull,
               132000000000000002ull,
               u"0123456789abcdef0123456789abcdef",
               u"0123456789ABCDEF0123456789ABCDEF01234567"};
  QuarantineItem value;
  value.id = u"20270102-031500-1a2b3c4d-2";
  value.kind = LocationKind::kRegistryValue;
  // A lone surrogate in a registry name must come back as it was.
  value.location = std::u16string(u"HKEY_CURRENT_USER\\Software\\Run\\x") + char16_t(0xD800);
  value.detection = u"adware.y";
  value.view = RegistryView::k64;
  value.stored = run.id + u".pack";
  value.offset = 1032;
  value.storedSize = 40;
  run.items = {file, value};
  return run;
}

TEST(QuarantineManifest, RoundTripKeepsEveryField) {
  const QuarantineRun run = SampleRun();
  std::u16string error;
  const auto back = ParseQuarantineManifest(QuarantineManifestJson(run), error);
  ASSERT_TRUE(back.has_value()) << std::string(error.begin(), error.end());
  EXPECT_EQ(back->id, run.id);
  EXPECT_EQ(back->created, run.created);
  // Must stop the test on a mismatch, since the lines below index items 0 and 1.
  ASSERT_EQ(back->items.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const QuarantineItem& a = run.items[i];
    const QuarantineItem& b = back->items[i];
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.location, b.location);
    EXPECT_EQ(a.detection, b.detection);
    EXPECT_EQ(a.stored, b.stored);
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.storedSize, b.storedSize);
    EXPECT_EQ(a.key, b.key);
  }
  EXPECT_EQ(back->items[1].view, RegistryView::k64);
  const QuarantineFileFacts& f = back->items[0].file;
  EXPECT_EQ(f.size, 1024u);
  EXPECT_EQ(f.attributes, 0x23u);
  EXPECT_EQ(f.creationTime, 132000000000000000ull);
  EXPECT_EQ(f.lastAccessTime, 132000000000000001ull);
  EXPECT_EQ(f.lastWriteTime, 132000000000000002ull);
  EXPECT_EQ(f.md5, run.items[0].file.md5);
  EXPECT_EQ(f.sha1, run.items[0].file.sha1);
  // The total is the sum over the items: 1032 + 40 = 1072.
  EXPECT_EQ(run.StoredSize(), 1072u);
}

TEST(QuarantineManifest, DamagedOrForeignTextIsRefusedAsAWhole) {
  const std::string good = QuarantineManifestJson(SampleRun());
  // Changes the first match only, which for fields that both items have is the one in the file
  // item. A search text that is not found is reported here; otherwise the unchanged manifest would
  // parse and the failure would seem to lie with the parser.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // The search texts depend on the writer's spacing: the run's own fields have a space after the
  // colon, those of an item have none. Cutting the key's "0102" to "01" leaves valid hex that is
  // one byte short, 15 instead of 16.
  const std::vector<std::string> damaged = {
      "",
      good.substr(0, good.size() / 2),
      "[]",
      replaced("\"format\": 1", "\"format\": 2"),
      replaced("\"created\": 1798859700", "\"created\": \"yesterday\""),
      replaced("\"kind\":\"file\"", "\"kind\":\"folder\""),
      replaced("\"storedSize\":1032", "\"storedSize\":-1"),
      replaced("\"key\":\"0102", "\"key\":\"01"),
      replaced("\"view\":64", "\"view\":48"),
      // An item file name that would reach out of the quarantine folder.
      replaced("\"stored\":\"20270102-031500-1a2b3c4d.pack\"", "\"stored\":\"..\\\\x.pack\""),
      replaced("\"run\": \"20270102-031500-1a2b3c4d\"", "\"run\": \"../x\""),
      // Found by fuzzing: a pack name that starts like the run's and goes on elsewhere.
      replaced("\"stored\":\"20270102-031500-1a2b3c4d.pack\"",
               "\"stored\":\"20270102-031500-1a2b3c4d.pack\\\\..\\\\x\""),
      replaced("\"stored\":\"20270102-031500-1a2b3c4d.pack\"",
               "\"stored\":\"20270102-031500-00000000.pack\""),
      replaced("\"md5\"", "\"md4\""),
  };
  for (const std::string& text : damaged) {
    std::u16string error;
    EXPECT_FALSE(ParseQuarantineManifest(text, error).has_value()) << text;
    // A refusal also has to give its reason, not just an empty result.
    EXPECT_FALSE(error.empty());
  }
}

TEST(SavedRegistry, EveryTypeAndNestingComesBack) {
  SavedKey key;
  // Data is held as raw bytes, so strings are spelled as UTF-16 with the low byte first and the
  // terminator included. The empty strings, missing data and the unknown type must come back as
  // they are, without being normalised.
  key.values = {
      {u"", 1, {'d', 0, 0, 0}},                                 // the default value, REG_SZ
      {u"sz", 1, {'a', 0, 0, 0}},                               // REG_SZ
      {u"expand", 2, {'%', 0, 'x', 0, '%', 0, 0, 0}},           // REG_EXPAND_SZ
      {u"multi", 7, {'a', 0, 0, 0, 0, 0, 'b', 0, 0, 0, 0, 0}},  // REG_MULTI_SZ, an empty string
      {u"binary", 3, {0, 255, 'M', 'Z'}},                       // REG_BINARY
      {u"dword", 4, {1, 0, 0, 0}},                              // REG_DWORD
      {u"qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},                 // REG_QWORD
      {u"none", 0, {}},                                         // REG_NONE, no data
      {u"empty", 1, {}},                                        // zero-length REG_SZ
      {u"\u00fcml\u00e4ut", 0x12345678, {9}},                   // an unknown type
  };
  // The fields are name, values and subkeys. A filled key stands beside an empty one, so both the
  // nesting and the order of siblings are seen.
  SavedKey child{u"Child", {{u"v", 4, {2, 0, 0, 0}}}, {SavedKey{u"Grandchild", {}, {}}}};
  key.subkeys = {child, SavedKey{u"Empty", {}, {}}};
  const auto back = ParseSavedKey(SavedKeyJson(key));
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->values.size(), key.values.size());
  for (std::size_t i = 0; i < key.values.size(); ++i) {
    EXPECT_EQ(back->values[i].name, key.values[i].name);
    EXPECT_EQ(back->values[i].type, key.values[i].type);
    EXPECT_EQ(back->values[i].data, key.values[i].data);
  }
  ASSERT_EQ(back->subkeys.size(), 2u);
  EXPECT_EQ(back->subkeys[0].name, u"Child");
  EXPECT_EQ(back->subkeys[0].values[0].data, child.values[0].data);
  EXPECT_EQ(back->subkeys[0].subkeys[0].name, u"Grandchild");
  EXPECT_EQ(back->subkeys[1].name, u"Empty");

  // An empty name and data made of zero bytes are real content and must not be taken for something
  // missing.
  const auto value = ParseSavedValue(SavedValueJson({u"", 7, {0, 0}}));
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->name, u"");
  EXPECT_EQ(value->type, 7u);
  EXPECT_EQ(value->data, (std::vector<std::uint8_t>{0, 0}));

  // Deeper than the registry allows: refused, not followed.
  std::string deep = "{\"name\":\"\",\"values\":[],\"subkeys\":[";
  std::string tail = "]}";
  std::string text;
  // The openings, one innermost key and as many closings make balanced JSON, 2001 keys deep, so
  // the depth is the reason for the refusal and not the syntax.
  for (int i = 0; i < 2000; ++i) text += deep;
  text += "{\"name\":\"\",\"values\":[],\"subkeys\":[]}";
  for (int i = 0; i < 2000; ++i) text += tail;
  EXPECT_FALSE(ParseSavedKey(text).has_value());
  EXPECT_FALSE(ParseSavedKey("{\"name\":\"\",\"values\":[{\"name\":1}],\"subkeys\":[]}"));
  // Data is written as hex digits, and g is not one.
  EXPECT_FALSE(ParseSavedValue("{\"name\":\"\",\"type\":1,\"data\":\"0g\"}"));
}

TEST(QuarantineCipher, PiecesOfAnySizeGiveOneStreamThatHidesThePlainBytes) {
  std::vector<std::uint8_t> plain(10000);
  // The cast keeps the low byte of i * 7, a pattern that repeats every 256 bytes. Such regular
  // input would show through a weak stream.
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7);
  plain[0] = 'M';
  plain[1] = 'Z';
  const QuarantineKey key = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

  std::vector<std::uint8_t> whole = plain;
  QuarantineCipher(key).Apply(whole.data(), whole.size());
  std::vector<std::uint8_t> pieces = plain;
  // A single object takes all the pieces, so it must remember its place in the stream between
  // calls. If it started over with each call, the result would differ from the one made in one go.
  QuarantineCipher cipher(key);
  std::size_t at = 0;
  // Later pieces start at offsets 1, 4, 12, 25 and 4121; the call after the loop takes the
  // remaining 5879 bytes.
  for (const std::size_t piece : {1u, 3u, 8u, 13u, 4096u}) {
    cipher.Apply(pieces.data() + at, piece);
    at += piece;
  }
  cipher.Apply(pieces.data() + at, pieces.size() - at);
  EXPECT_EQ(whole, pieces);
  EXPECT_FALSE(whole[0] == 'M' && whole[1] == 'Z');
  // No run of 16 plain bytes survives.
  EXPECT_EQ(std::search(whole.begin(), whole.end(), plain.begin() + 100, plain.begin() + 116),
            whole.end());

  // Applying the same key a second time restores the plain bytes, so one operation serves both
  // directions. It takes a new object, because decoding has to begin at the start of the stream.
  QuarantineCipher again(key);
  again.Apply(whole.data(), whole.size());
  EXPECT_EQ(whole, plain);

  // Another key, another stream.
  std::vector<std::uint8_t> other = plain;
  QuarantineCipher(QuarantineKey{}).Apply(other.data(), other.size());
  EXPECT_NE(other, pieces);
  EXPECT_NE(other, plain);
}

TEST(QuarantineIds, NamesAndManifestFiles) {
  const std::u16string run = QuarantineRunId({2027, 1, 2, 3, 15, 0}, 0x1a2b3c4d);
  // Date and time parts are padded to two digits and the second argument is written in hex. The
  // item number below is appended without padding.
  EXPECT_EQ(run, u"20270102-031500-1a2b3c4d");
  EXPECT_EQ(QuarantineItemId(run, 12), u"20270102-031500-1a2b3c4d-12");
  EXPECT_EQ(QuarantineManifestName(run), u"run-20270102-031500-1a2b3c4d.json");
  EXPECT_EQ(RunIdOfManifestName(QuarantineManifestName(run)), run);
  // In turn: an empty id, an ending after .json, a step to a parent folder, a missing prefix, and
  // an id with a space.
  for (const std::u16string_view name :
       {u"run-.json", u"run-x.json.tmp", u"run-..\\x.json", u"other.json", u"run-a b.json"}) {
    EXPECT_FALSE(RunIdOfManifestName(name).has_value());
  }
}

TEST(QuarantinePurge, TooOldFirstThenOldestUntilItFits) {
  constexpr std::int64_t kDay = 24 * 60 * 60;
  constexpr std::int64_t kNow = 1000 * kDay;
  constexpr std::uint64_t kGiB = 1ull << 30;
  struct Case {
    const char* name;
    std::vector<QuarantineRunSize> runs;
    // Bytes about to be added; they count towards the size limit along with the runs already
    // there.
    std::uint64_t incoming;
    // Indexes into runs, in the order the function gives them.
    std::vector<std::size_t> purged;
  };
  // For "room for what comes", two runs of 1 GiB and half a GiB incoming make 2.5 GiB, so the
  // older run at index 1 goes and 1.5 GiB remain. With three runs of 1 GiB, dropping the oldest
  // leaves exactly 2 GiB, which is still allowed. The current run breaks both limits and stays,
  // yet its size counts, which is why the one-byte run beside it is taken.
  const Case cases[] = {
      {"nothing to do", {{u"a", kNow - kDay, 1}, {u"b", kNow, 1}}, 0, {}},
      {"older than 90 days", {{u"b", kNow - 91 * kDay, 1}, {u"a", kNow - 89 * kDay, 1}}, 0, {0}},
      {"exactly 90 days stays", {{u"a", kNow - 90 * kDay, 1}}, 0, {}},
      {"over 2 GiB, oldest first",
       {{u"new", kNow - 1, kGiB}, {u"old", kNow - 3, kGiB}, {u"mid", kNow - 2, kGiB}},
       0,
       {1}},
      {"room for what comes", {{u"new", kNow - 1, kGiB}, {u"old", kNow - 3, kGiB}}, kGiB / 2, {1}},
      {"the current run is never taken",
       {{u"current", kNow - 200 * kDay, 3 * kGiB}, {u"old", kNow - 3, 1}},
       0,
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SelectRunsToPurge(c.runs, kNow, c.incoming, u"current"), c.purged);
  }
}

TEST(QuarantineRestoreSelection, RunItemOrAll) {
  QuarantineRun first = SampleRun();
  QuarantineRun second = SampleRun();
  second.id = u"20270103-000000-00000001";
  second.items.resize(1);
  // Without a new id, both runs would hold an item with the same id.
  second.items[0].id = second.id + u"-1";
  const std::vector<QuarantineRun> runs = {first, second};
  const auto picks = [&](std::u16string_view what) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const RestorePick& p : SelectForRestore(runs, what)) out.push_back({p.run, p.item});
    return out;
  };
  using Picks = std::vector<std::pair<std::size_t, std::size_t>>;
  // Each pick is a pair of run index and item index, ordered by run and then by item.
  EXPECT_EQ(picks(u"ALL"), (Picks{{0, 0}, {0, 1}, {1, 0}}));
  EXPECT_EQ(picks(first.id), (Picks{{0, 0}, {0, 1}}));
  EXPECT_EQ(picks(first.items[1].id), (Picks{{0, 1}}));
  // The start of a run id is not enough; it picks nothing rather than the runs that begin with it.
  EXPECT_EQ(picks(u"20270102"), Picks{});
}

}  // namespace
}  // namespace velmora

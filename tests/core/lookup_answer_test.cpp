/*
 * Checks how a lookup answer that arrives in pieces turns into findings on files, and how the
 * version answer and the requests are framed. Most tests use Feed, which hands the pieces to one
 * AnswerAccumulator until its state leaves kIncomplete. The accumulator reports a finding to
 * RecordingSink as soon as its line is whole, so findings can exist although the answer never
 * completes. A number in brackets is a one-based index into the paths given to the accumulator,
 * and the findings after it belong to that file until another valid number comes.
 */
#include "lookup/lookup_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/exact_text.h"

namespace velmora {
namespace {

using Finding = std::pair<std::u16string, std::u16string>;  // name, path

// Copies both views into strings, so a recorded finding does not depend on the memory behind them.
// It keeps order and repeats, so a finding reported twice shows up in the comparison.
class RecordingSink final : public LookupFindingSink {
 public:
  void AddLookupDetection(std::u16string_view name, std::u16string_view path) override {
    findings.emplace_back(name, path);
  }
  std::vector<Finding> findings;
};

// The number word in each name equals the section number that selects it: section 2 is the second
// entry, "two".
const std::vector<std::u16string> kFivePaths = {u"c:\\one.dll", u"c:\\two.dll", u"c:\\three.dll",
                                                u"c:\\four.dll", u"c:\\five.dll"};

std::string Answer(std::string_view body) {
  // The announced length is the body size in bytes; for kFiveSectionBody that is 60. The answer
  // therefore completes exactly at its last byte.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

struct Outcome {
  // Feed loops only while the state is kIncomplete, so this start value is what lets the first
  // piece through.
  AnswerState state = AnswerState::kIncomplete;
  std::vector<Finding> findings;
  std::uint32_t found = 0;
};

// Feeds `answer` in chunks of the given sizes (the rest in one), each chunk its own heap
// block of exactly its size.
Outcome Feed(std::string_view answer, const std::vector<std::size_t>& chunks,
             const std::vector<std::u16string>& paths = kFivePaths) {
  // The accumulator, the decoder and the sink live for the whole answer, because a header, a
  // section or a name may begin in one piece and end in another.
  AnswerAccumulator accumulator(paths);
  Windows1252TraceTextDecoder decoder;
  RecordingSink sink;
  Outcome outcome;
  std::size_t at = 0;
  std::size_t next = 0;
  // Nothing more is offered once the answer is complete or cut off, so bytes after that point
  // never reach the accumulator.
  while (at < answer.size() && outcome.state == AnswerState::kIncomplete) {
    // With sizes {100, 7} the first piece has 100 bytes, the second 7, and the third takes all
    // that is left. The next line trims a size that goes past the end.
    std::size_t size = next < chunks.size() ? chunks[next++] : answer.size() - at;
    if (size > answer.size() - at) size = answer.size() - at;
    // The block is freed at the end of each turn, so the accumulator has to keep its own copy of
    // what it still needs. The exact size lets a memory checker notice a read past the piece.
    std::vector<std::uint8_t> chunk(answer.begin() + at, answer.begin() + at + size);
    outcome.state = accumulator.Receive(chunk.data(), chunk.size(), decoder, sink);
    at += size;
  }
  outcome.findings = sink.findings;
  outcome.found = accumulator.FoundCount();
  return outcome;
}

// Section 5 has two findings under one header, which shows that a finding does not close its
// section.
constexpr std::string_view kFiveSectionBody =
    "[2]\r\nfound=Trojan.A\r\n[5]\r\nfound=Adware.B\r\nfound=Riskware.C\r\n";
const std::vector<Finding> kFiveSectionFindings = {{u"Trojan.A", u"c:\\two.dll"},
                                                   {u"Adware.B", u"c:\\five.dll"},
                                                   {u"Riskware.C", u"c:\\five.dll"}};

TEST(LookupAnswer, FindingsLandOnTheirSections) {
  const Outcome outcome = Feed(Answer(kFiveSectionBody), {});
  EXPECT_EQ(outcome.state, AnswerState::kComplete);
  EXPECT_EQ(outcome.findings, kFiveSectionFindings);
  EXPECT_EQ(outcome.found, 3u);
}

TEST(LookupAnswer, EverySplitGivesTheSameWholeFindings) {
  const std::string answer = Answer(kFiveSectionBody);
  // The split moves over every position that leaves two non-empty pieces, so it also falls inside
  // the header, the length digits, a section number and a name. A name cut as "Tro" and "jan.A"
  // must come out once and whole.
  for (std::size_t first = 1; first < answer.size(); ++first) {
    const Outcome two = Feed(answer, {first});
    EXPECT_EQ(two.state, AnswerState::kComplete) << "split at " << first;
    EXPECT_EQ(two.findings, kFiveSectionFindings) << "split at " << first;
  }
  const Outcome bytes = Feed(answer, std::vector<std::size_t>(answer.size(), 1));
  EXPECT_EQ(bytes.state, AnswerState::kComplete);
  EXPECT_EQ(bytes.findings, kFiveSectionFindings);
}

TEST(LookupAnswer, BodyCases) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<Finding> expected;
  };
  // The first case never opens a valid section, so all four of its findings drop. Section headers
  // do count on the body's first line, although a finding there does not. In the repeat case,
  // opening section 2 again does not forget what was reported for its file, and the first spelling
  // of the name is kept; the same name for section 3 is new. The byte 0xE9 is U+00E9 in
  // Windows-1252.
  const std::vector<Case> cases = {
      {"sections 0 and 9 of 5, and a finding before any header, drop",
       "x\r\nfound=Early\r\n[0]\r\nfound=Zero\r\n[9]\r\nfound=Nine\r\n[-3]\r\nfound=Minus\r\n",
       {}},
      {"[t1] leaves the section as it was",
       "[3]\r\n[t1]\r\nfound=Trojan.T\r\n",
       {{u"Trojan.T", u"c:\\three.dll"}}},
      {"a finding on the body's first line is not taken", "found=First\r\n[1]\r\n", {}},
      {"bare LF lines and a name ending at the end of the body",
       "[1]\nfound=Lf.One\n[4]\nfound=Last",
       {{u"Lf.One", u"c:\\one.dll"}, {u"Last", u"c:\\four.dll"}}},
      {"found= is case-sensitive and must start its line",
       "[1]\r\nFound=No\r\n xfound=No\r\nfound=Yes\r\n",
       {{u"Yes", u"c:\\one.dll"}}},
      {"a repeated finding for one file is taken once, whatever the case of its name",
       "[2]\r\nfound=Trojan.A\r\nfound=trojan.a\r\n[2]\r\nfound=Trojan.A\r\n[3]\r\nfound=Trojan."
       "A\r\n",
       {{u"Trojan.A", u"c:\\two.dll"}, {u"Trojan.A", u"c:\\three.dll"}}},
      {"ANSI names are converted",
       "[1]\r\nfound=Virus.\xE9t\xE9\r\n",
       {{u"Virus.\u00E9t\u00E9", u"c:\\one.dll"}}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Feed(Answer(c.body), {});
    // Dropped lines do not affect the state: completion depends on the announced length having
    // arrived, not on what the lines hold.
    EXPECT_EQ(outcome.state, AnswerState::kComplete) << c.what;
    EXPECT_EQ(outcome.findings, c.expected) << c.what;
  }
}

TEST(LookupAnswer, LongNamesAreCutAndSectionsCapped) {
  std::string body = "[1]\r\nfound=" + std::string(300, 'N') + "\r\n[2]\r\n";
  // The forty names differ, so it is the cap on a section that limits the findings and not the
  // rule against repeats.
  for (int i = 0; i < 40; ++i) body += "found=Name." + std::to_string(i) + "\r\n";
  // The header takes 66 bytes and the long name starts at offset 77, so both splits, at 100 and
  // 107, fall inside that name.
  const Outcome outcome = Feed(Answer(body), {100, 7});
  // One finding comes from section 1, the others from section 2 up to its cap.
  ASSERT_EQ(outcome.findings.size(), 1 + kMaxFindingsPerSection);
  EXPECT_EQ(outcome.findings[0].first, std::u16string(kMaxMalwareNameSize, u'N'));
  // The count covers every found line, 1 + 40, whatever the cap keeps from the sink.
  EXPECT_EQ(outcome.found, 41u);
}

TEST(LookupAnswer, UnopenedFileTakesNoSectionNumber) {
  // The report pass could not open the third module file: section 3 is the fourth file.
  const std::vector<std::u16string> written = {u"c:\\one.dll", u"c:\\two.dll", u"c:\\four.dll"};
  // The accumulator must get the list of files written to the report. With the default five paths
  // the same answer would put this finding on the third one.
  const Outcome outcome = Feed(Answer("[3]\r\nfound=Trojan.C\r\n"), {}, written);
  EXPECT_EQ(outcome.findings, (std::vector<Finding>{{u"Trojan.C", u"c:\\four.dll"}}));
}

TEST(LookupAnswer, Framing) {
  struct Case {
    const char* what;
    std::string answer;
    AnswerState state;
    std::size_t findings;
  };
  // Only the exact spelling Content-Length sets the body length; without it the length is zero and
  // the answer is complete at the blank line. In the case of 7 bytes the body is "[1]", CR LF, "x"
  // and LF, so the finding after it lies outside. With the lying length the finding is still
  // reported, since its line is whole, but the state stays incomplete.
  const std::vector<Case> cases = {
      {"no Content-Length, no body", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", AnswerState::kComplete,
       0},
      {"without Content-Length the body is empty: what follows is not read",
       "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nabc\r\n[1]\r\nfound=A\r\n", AnswerState::kComplete, 0},
      {"a lower-case header is not the length", "HTTP/1.1 200 OK\r\ncontent-length: 12\r\n\r\n",
       AnswerState::kComplete, 0},
      {"bytes past the announced body are not read",
       "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n[1]\r\nx\nfound=Late\r\n",
       AnswerState::kComplete, 0},
      {"a lying length waits for what never comes",
       "HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\n[1]\r\nfound=A\r\n",
       AnswerState::kIncomplete, 1},
      {"the status line is not examined",
       "HTTP/1.1 500 Oops\r\nContent-Length: 16\r\n\r\n[1]\r\nfound=A\r\n\r\n",
       AnswerState::kComplete, 1},
      {"the first length wins", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n",
       AnswerState::kComplete, 0},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Feed(c.answer, {});
    EXPECT_EQ(outcome.state, c.state) << c.what;
    EXPECT_EQ(outcome.findings.size(), c.findings) << c.what;
  }
}

TEST(LookupAnswer, GrowsOnlyByWhatArrivedAndStopsAtTheCap) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\n";
  AnswerAccumulator accumulator(kFivePaths);
  Windows1252TraceTextDecoder decoder;
  RecordingSink sink;
  ASSERT_EQ(accumulator.Receive(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(),
                                decoder, sink),
            AnswerState::kIncomplete);
  EXPECT_EQ(accumulator.ContentLength(), 2000000000u);
  // The starting buffer depends on the number of paths, (5 + 4) * 128 = 1152 bytes. The announced
  // two billion must not lead to an allocation of that size.
  EXPECT_EQ(accumulator.Capacity(), (kFivePaths.size() + 4) * 128);
  const std::vector<std::uint8_t> filler(1 << 20, 'x');
  AnswerState state = AnswerState::kIncomplete;
  std::size_t chunks = 0;
  // The limit of 100 pieces ends the test even if the cut never comes.
  while (state == AnswerState::kIncomplete && chunks < 100) {
    state = accumulator.Receive(filler.data(), filler.size(), decoder, sink);
    ++chunks;
    // The buffer may be at most twice what has arrived, which allows growth by doubling but none
    // ahead of the data.
    EXPECT_LE(accumulator.Capacity(), 2 * accumulator.ReceivedSize());
  }
  EXPECT_EQ(state, AnswerState::kCutOff);
  // The 47 header bytes and 63 pieces of 1 MiB are accepted; the 64th piece brings the cut.
  EXPECT_EQ(chunks, 64u);
  EXPECT_LE(accumulator.ReceivedSize(), kMaxAnswerSize);

  // Headers that never end are cut off early.
  AnswerAccumulator endless(kFivePaths);
  // The loop above ended with kCutOff, so the state must be set back or the next loop would not
  // run at all.
  state = AnswerState::kIncomplete;
  for (chunks = 0; state == AnswerState::kIncomplete && chunks < 100; ++chunks)
    state = endless.Receive(filler.data(), 1024, decoder, sink);
  EXPECT_EQ(state, AnswerState::kCutOff);
  // The filler holds no line end, so the headers cannot finish. The received size stops exactly at
  // the header limit.
  EXPECT_EQ(endless.ReceivedSize(), kMaxAnswerHeaderSize);
}

TEST(LookupAnswer, SecondAnswerAddsOnlyWhatIsNew) {
  AnswerAccumulator accumulator(kFivePaths);
  Windows1252TraceTextDecoder decoder;
  RecordingSink sink;
  // Unlike Feed, this keeps one accumulator and one sink across calls, so a second answer meets
  // what the first one left behind.
  auto receive = [&](const std::string& text) {
    return accumulator.Receive(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                               decoder, sink);
  };
  const std::string full = Answer("[2]\r\nfound=Trojan.A\r\n[4]\r\nfound=Trojan.B\r\n");
  // Cut off after the first finding.
  EXPECT_EQ(receive(full.substr(0, full.find("[4]"))), AnswerState::kIncomplete);
  ASSERT_EQ(sink.findings.size(), 1u);
  // The first answer is still waiting for the rest of its announced length, so the new header
  // would be read as its body without this call. It starts the framing afresh but keeps what was
  // already reported, which is why the first finding does not come twice.
  accumulator.StartAnswer();
  EXPECT_EQ(receive(full), AnswerState::kComplete);
  EXPECT_EQ(sink.findings,
            (std::vector<Finding>{{u"Trojan.A", u"c:\\two.dll"}, {u"Trojan.B", u"c:\\four.dll"}}));
}

TEST(LeadingDecimal, ReadsLikeAtoi) {
  struct Case {
    std::string text;
    std::int64_t value;
    bool decided;
  };
  // The flag tells whether the number can still change when more bytes arrive. "99" might go on as
  // "990", and an empty text has no digit yet, so both are undecided; any byte that cannot
  // continue the number decides it, even when no digit was read, as in "abc". A value too large is
  // held at INT64_MAX instead of wrapping.
  const std::vector<Case> cases = {{"12]", 12, true},
                                   {" \t-7x", -7, true},
                                   {"+5\r", 5, true},
                                   {"99", 99, false},
                                   {"abc", 0, true},
                                   {"", 0, false},
                                   {"99999999999999999999999]", INT64_MAX, true}};
  for (const Case& c : cases) {
    bool decided = false;
    EXPECT_EQ(LeadingDecimal(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size(),
                             &decided),
              c.value)
        << c.text;
    EXPECT_EQ(decided, c.decided) << c.text;
  }
}

TEST(VersionAnswer, Framing) {
  struct Case {
    const char* what;
    std::string answer;
    bool accepted;
    ServiceVersionStamp stamp;
  };
  // The body is two digits each for year, month and day, a dash, then hour, minute and second: 6 +
  // 1 + 6 = 13 bytes. Fields the body does not reach stay zero. This parser is stricter than the
  // accumulator: it needs HTTP/1.1 with status 200, a length above zero in the exact spelling, and
  // headers that end.
  const std::vector<Case> cases = {
      {"well formed",
       "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n120315-083000",
       true,
       {12, 3, 15, 8, 30, 0}},
      {"spaces after the colon are skipped, trailing bytes ignored",
       "HTTP/1.1 200 OK\r\nServer: x\r\nContent-Length:    15\r\n\r\n120315-083059\r\n",
       true,
       {12, 3, 15, 8, 30, 59}},
      {"a space instead of the dash keeps the time at zero",
       "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n120315 083000",
       true,
       {12, 3, 15, 0, 0, 0}},
      {"a 4-byte body sets year and month",
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n1203",
       true,
       {12, 3, 0, 0, 0, 0}},
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 13\r\n\r\n120315-083000", false, {}},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 13\r\n\r\n120315-083000", false, {}},
      {"no Content-Length", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n120315-083000", false, {}},
      {"a lower-case header",
       "HTTP/1.1 200 OK\r\ncontent-length: 13\r\n\r\n120315-083000",
       false,
       {}},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n120315-083000", false, {}},
      {"headers never end", "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n", false, {}},
      {"status line ends in a bare LF",
       "HTTP/1.1 200 OK\nContent-Length: 13\r\n\r\n120315",
       false,
       {}},
  };
  for (const Case& c : cases) {
    ServiceVersionStamp stamp;
    const testing::ExactText unused(u"");
    std::vector<std::uint8_t> bytes(c.answer.begin(), c.answer.end());
    EXPECT_EQ(ParseVersionAnswer(bytes.data(), bytes.size(), stamp), c.accepted) << c.what;
    // The fields are checked for rejected answers too: the stamp must then still hold its
    // defaults.
    EXPECT_EQ(stamp.year, c.stamp.year) << c.what;
    EXPECT_EQ(stamp.month, c.stamp.month) << c.what;
    EXPECT_EQ(stamp.day, c.stamp.day) << c.what;
    EXPECT_EQ(stamp.hour, c.stamp.hour) << c.what;
    EXPECT_EQ(stamp.minute, c.stamp.minute) << c.what;
    EXPECT_EQ(stamp.second, c.stamp.second) << c.what;
  }
}

TEST(LookupRequest, ExactBytes) {
  EXPECT_EQ(VersionRequest("lookup.example"),
            "GET /vornet/version/ HTTP/1.1\r\nHost: lookup.example\r\n\r\n");
  // These two sizes enter the announced length below, so a change to either text changes that
  // length as well.
  EXPECT_EQ(kLookupPartHeader.size(), 131u);
  EXPECT_EQ(kLookupClosingDelimiter.size(), 20u);
  // The length announced for 1000 bytes of report is 1000 + 131 + 20 = 1151, as the part header
  // and the closing delimiter belong to the body.
  const auto head = LookupRequestHead("lookup.example", 1000);
  std::string joined;
  for (const std::string& line : head) joined += line;
  EXPECT_EQ(joined,
            "POST /vornet/lookup/ HTTP/1.1\r\nHost: lookup.example\r\nUser-Agent: Pelloquin\r\n"
            "Content-Type: multipart/form-data; boundary=123123123123\r\n"
            "Content-Length: 1151\r\n\r\n");
}

}  // namespace
}  // namespace velmora

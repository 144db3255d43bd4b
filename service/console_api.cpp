/*
 * Turns one console request into one JSON answer. HandleConsoleApi splits the target, checks the
 * bearer token against the database and only then picks a handler by path and method. A handler
 * checks its parameters or body before it asks the database, then reads or changes rows through
 * the ConsoleSession of the caller's StoreSession and builds its body as JSON. Nothing is kept
 * here between calls: the session, the time and the hash filter come in as arguments. A failed
 * query becomes a 503 whose cause goes only into the log fields.
 */
#include "service/console_api.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "service/console_store.h"
#include "service/hashes.h"
#include "service/server.h"
#include "service/tokens.h"

namespace velmora::service {

namespace {

using Json = nlohmann::json;

constexpr std::int64_t kOverviewHours = 7 * 24;
constexpr std::size_t kTopDetections = 10;
// The error text in UnknownPage spells this number out, so both change together.
constexpr std::int64_t kMaxPerPage = 200;

// Texts from scanners' uploads are UTF-8 as stored, but a hand-edited row may not be: a
// byte that does not fit becomes U+FFFD rather than failing the answer.
std::string Dump(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ConsoleResponse Answer(int status, const Json& json) {
  ConsoleResponse response;
  response.status = status;
  response.body = Dump(json);
  return response;
}

ConsoleResponse Error(int status, std::string_view message) {
  return Answer(status, Json{{"error", message}});
}

// Decodes a value as a form encodes it: "a%2Bb+c" gives "a+b c". A "%" without two hexadecimal
// digits after it is kept as it stands, so no input is refused here; the caller judges the result.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && text.size() - i > 2) {
      unsigned value = 0;
      // The end is checked as well as the status, because from_chars succeeds on a partial match:
      // for "%4g" it reads 4 and stops one character early.
      const auto [end, status] =
          std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      if (status == std::errc() && end == text.data() + i + 3) {
        out += static_cast<char>(value);
        // Passes the two digits; the loop's own step passes the "%".
        i += 2;
      } else {
        out += text[i];
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

// The value of one query parameter, or `fallback`.
std::string Parameter(std::string_view query, std::string_view name, std::string_view fallback) {
  // The first pair with the name wins, and names are compared undecoded. A name that is present
  // without a value gives an empty string, not the fallback, so "?page" is refused by Number
  // instead of meaning page 1.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      return equals == std::string_view::npos ? std::string()
                                              : PercentDecoded(pair.substr(equals + 1));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::string(fallback);
}

// Accepts a decimal number only if it fills the whole text and lies in low..high, both included.
// Empty text, "5x", a leading space and a value too large for 64 bits all fail, and `value` then
// keeps what it had.
bool Number(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  std::int64_t read = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (status != std::errc() || end != text.data() + text.size() || read < low || read > high) {
    return false;
  }
  value = read;
  return true;
}

Json SightingJson(const UnknownSighting& s) {
  return Json{{"sha1", s.sha1},          {"md5", s.md5},
              {"size", s.size},          {"company", s.company},
              {"product", s.product},    {"version", s.version},
              {"signer", s.signer},      {"first_seen", s.firstSeen},
              {"last_seen", s.lastSeen}, {"times_seen", s.timesSeen}};
}

// The keys depend on the kind: "name" is there only for a bad hash, and "source" is left out when
// the verdict is none.
Json VerdictJson(const Verdict& verdict) {
  Json json{{"verdict", VerdictText(verdict.kind)}};
  if (verdict.kind == Verdict::kBad) json["name"] = verdict.name;
  if (verdict.kind != Verdict::kNone) json["source"] = verdict.source;
  return json;
}

// The caller gets a fixed text; the engine's own message goes to the log line, quoted.
ConsoleResponse DatabaseError(const std::string& error) {
  ConsoleResponse response = Error(503, "database unavailable");
  response.logFields = "error=" + LogQuote(error);
  return response;
}

ConsoleResponse Overview(StoreSession& session, const ConsoleContext& context) {
  ConsoleSession& console = session.Console();
  const std::int64_t lastHour = context.now / 3600;
  // The current hour counts as one of the 168, hence the + 1: with lastHour 500000 the first is
  // 499833.
  const std::int64_t firstHour = lastHour - kOverviewHours + 1;
  std::vector<ActivityHour> hours;
  std::vector<DetectionTotal> names;
  DatabaseInfo info;
  std::string error;
  // Info does not run after a failed ReadActivity, so `error` holds the message of the call that
  // failed.
  if (!console.ReadActivity(firstHour, kTopDetections, hours, names, error) ||
      !console.Info(info, error)) {
    return DatabaseError(error);
  }
  // Every hour of the week, those without a row as zeros.
  Json series = Json::array();
  // Walks the rows and the hours side by side, which relies on ReadActivity returning the hours in
  // ascending order. A row later than the current hour is never reached, so it counts neither in
  // the series nor in the totals.
  std::size_t next = 0;
  std::int64_t lookups = 0, findings = 0, unknown = 0;
  for (std::int64_t hour = firstHour; hour <= lastHour; ++hour) {
    ActivityHour counts;
    counts.hour = hour;
    while (next < hours.size() && hours[next].hour < hour) ++next;
    if (next < hours.size() && hours[next].hour == hour) counts = hours[next];
    lookups += counts.lookups;
    findings += counts.findings;
    unknown += counts.unknownFiles;
    // Stored hours are seconds divided by 3600; the answer gives the hour's start in seconds, like
    // "now".
    series.push_back(Json{{"hour", hour * 3600},
                          {"lookups", counts.lookups},
                          {"findings", counts.findings},
                          {"unknown_files", counts.unknownFiles}});
  }
  Json totals{{"lookups", lookups}, {"findings", findings}, {"unknown_files", unknown}};
  Json top = Json::array();
  for (const DetectionTotal& name : names) {
    top.push_back(Json{{"name", name.name}, {"findings", name.findings}});
  }
  Json filter{{"built", false}};
  if (context.filter) {
    // Holding the shared pointer keeps this filter alive while its fields are read, even if a
    // rebuild replaces it meanwhile. Until a first build has succeeded, the answer stays at
    // "built": false.
    if (const auto current = context.filter->Current()) {
      filter = Json{{"built", true},
                    {"lists_version", current->ListsVersion()},
                    {"hashes", current->KeyCount()},
                    {"bytes", current->Bytes()},
                    {"current", current->ListsVersion() == info.listsVersion},
                    {"rebuilds", context.filter->Rebuilds()},
                    {"failures", context.filter->Failures()}};
    }
  }
  // The two "unknown_files" differ: the one in the totals adds up the week's hourly counts, the
  // outer one is the database's count of unknown files.
  return Answer(200,
                Json{{"now", context.now},
                     {"hours", std::move(series)},
                     {"totals", std::move(totals)},
                     {"top_detections", std::move(top)},
                     {"lists_version", info.listsVersion},
                     {"hash_filter", std::move(filter)},
                     {"unknown_files", info.unknownFiles},
                     {"database", Json{{"engine", info.engine}, {"size_bytes", info.sizeBytes}}}});
}

ConsoleResponse UnknownPage(StoreSession& session, std::string_view query) {
  UnknownPageQuery page;
  const std::string sort = Parameter(query, "sort", "times_seen");
  const std::string order = Parameter(query, "order", "desc");
  if (sort == "times_seen") {
    page.order = UnknownOrder::kTimesSeen;
  } else if (sort == "first_seen") {
    page.order = UnknownOrder::kFirstSeen;
  } else if (sort == "last_seen") {
    page.order = UnknownOrder::kLastSeen;
  } else {
    return Error(400, "sort is times_seen, first_seen or last_seen");
  }
  // Past this point both words are known ones, which is why the answer can repeat them as given.
  if (order != "desc" && order != "asc") return Error(400, "order is desc or asc");
  page.descending = order == "desc";
  std::int64_t number = 1, perPage = 50;
  if (!Number(Parameter(query, "page", "1"), 1, 1000000, number) ||
      !Number(Parameter(query, "per_page", "50"), 1, kMaxPerPage, perPage)) {
    return Error(400, "page is 1 or more, per_page 1 to 200");
  }
  // Page 3 with 50 per page skips 100 rows and asks for 51. The largest offset the checks allow,
  // 999999 * 200, is far within 64 bits.
  page.offset = (number - 1) * perPage;
  page.limit = perPage + 1;  // one more tells whether another page follows
  std::vector<UnknownSighting> rows;
  std::string error;
  if (!session.Console().ListUnknown(page, rows, error)) return DatabaseError(error);
  const bool more = static_cast<std::int64_t>(rows.size()) > perPage;
  // The extra row belongs to the next page and only proves that there is one.
  if (more) rows.pop_back();
  Json files = Json::array();
  for (const UnknownSighting& s : rows) files.push_back(SightingJson(s));
  return Answer(200, Json{{"files", std::move(files)},
                          {"page", number},
                          {"per_page", perPage},
                          {"sort", sort},
                          {"order", order},
                          {"has_more", more}});
}

// The unknown files of a hash, and the verdict of every hash they carry.
ConsoleResponse FileRecord(StoreSession& session, std::string_view text, bool search) {
  const auto hash = NormalizeAnyHash(text);
  if (!hash) return Error(400, "not an MD5 or SHA-1");
  ConsoleSession& console = session.Console();
  std::vector<UnknownSighting> rows;
  std::string error;
  if (!console.FindUnknown(*hash, rows, error)) return DatabaseError(error);
  Json files = Json::array();
  Json verdicts = Json::object();
  // The asked hash goes in first, so it gets a verdict even when no unknown file carries it; the
  // "verdict" key below depends on that.
  std::vector<std::string> hashes{*hash};
  for (const UnknownSighting& s : rows) {
    files.push_back(SightingJson(s));
    for (const std::string* h : {&s.sha1, &s.md5}) {
      if (!h->empty()) hashes.push_back(*h);
    }
  }
  for (const std::string& h : hashes) {
    // Several files may share a hash, and the asked one usually comes back in its own row; each is
    // looked up once.
    if (verdicts.contains(h)) continue;
    Verdict verdict;
    if (!console.GetVerdict(h, verdict, error)) return DatabaseError(error);
    verdicts[h] = VerdictJson(verdict);
  }
  Json json{{"hash", *hash}, {"files", std::move(files)}, {"verdicts", std::move(verdicts)}};
  if (search) json["query"] = *hash;
  // Read back from `json`, since `verdicts` was moved into it above.
  json["verdict"] = json["verdicts"][*hash];
  return Answer(200, json);
}

ConsoleResponse ChangeVerdict(StoreSession& session, std::string_view text,
                              const ConsoleRequest& request, const std::string& tokenName,
                              std::int64_t now) {
  const auto hash = NormalizeAnyHash(text);
  if (!hash) return Error(400, "not an MD5 or SHA-1");
  // A form post from another site cannot set this type without the browser asking first.
  if (!request.contentType.starts_with("application/json")) {
    return Error(415, "the body is application/json");
  }
  // With exceptions off, malformed JSON comes back as a discarded value, which the next check
  // turns into a 400.
  const Json body = Json::parse(request.body, nullptr, false);
  // The order matters: `body` is const, and operator[] on a const object requires the key to
  // exist, so contains() has to come first.
  if (body.is_discarded() || !body.is_object() || !body.contains("verdict") ||
      !body["verdict"].is_string()) {
    return Error(400, "the body is {\"verdict\": \"bad\" | \"allowed\" | \"none\", \"name\": ...}");
  }
  const std::string kind = body["verdict"].get<std::string>();
  Verdict verdict;
  if (kind == "bad") {
    verdict.kind = Verdict::kBad;
    if (!body.contains("name") || !body["name"].is_string() ||
        !IsValidMalwareName(body["name"].get<std::string>())) {
      return Error(400, "a name is 1 to 259 printable ASCII characters");
    }
    verdict.name = body["name"].get<std::string>();
  } else if (kind == "allowed") {
    verdict.kind = Verdict::kAllowed;
  } else if (kind == "none") {
    verdict.kind = Verdict::kNone;
  } else {
    return Error(400, "verdict is bad, allowed or none");
  }
  Verdict old;
  std::string error;
  // `old` is filled by the same call that makes the change, so the answer shows the verdict this
  // change replaced.
  if (!session.Console().SetVerdict(*hash, verdict, tokenName, now, old, error)) {
    return DatabaseError(error);
  }
  // Set only for the answer, after the store has taken the verdict.
  verdict.source = verdict.kind == Verdict::kNone ? "" : "analyst";
  ConsoleResponse response =
      Answer(200, Json{{"hash", *hash}, {"old", VerdictJson(old)}, {"new", VerdictJson(verdict)}});
  // The values need no quoting: the hash is normalized and `kind` is one of three words by now.
  response.logFields = "action=verdict hash=" + *hash + " verdict=" + kind;
  return response;
}

ConsoleResponse AuditPage(StoreSession& session, std::string_view query) {
  std::int64_t number = 1;
  constexpr std::int64_t kPerPage = 50;
  if (!Number(Parameter(query, "page", "1"), 1, 1000000, number)) {
    return Error(400, "page is 1 or more");
  }
  std::vector<AuditEntry> entries;
  std::string error;
  // Asks for one entry beyond the page, as UnknownPage does, to learn whether more follow.
  if (!session.Console().ReadAudit((number - 1) * kPerPage, kPerPage + 1, entries, error)) {
    return DatabaseError(error);
  }
  const bool more = static_cast<std::int64_t>(entries.size()) > kPerPage;
  if (more) entries.pop_back();
  Json rows = Json::array();
  for (const AuditEntry& e : entries) {
    rows.push_back(Json{{"id", e.id},
                        {"time", e.time},
                        {"token_name", e.tokenName},
                        {"action", e.action},
                        {"hash", e.hash},
                        {"old_verdict", e.oldVerdict},
                        {"new_verdict", e.newVerdict}});
  }
  return Answer(200, Json{{"entries", std::move(rows)}, {"page", number}, {"has_more", more}});
}

}  // namespace

ConsoleResponse HandleConsoleApi(StoreSession& session, const ConsoleRequest& request,
                                 const ConsoleContext& context) {
  const std::string_view target = request.target;
  const std::size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

  // The token first: nothing about the database is told to a caller without one.
  constexpr std::string_view kBearer = "Bearer ";
  std::string tokenName;
  bool valid = false;
  if (request.authorization.starts_with(kBearer)) {
    std::string error;
    // False means that the check itself failed, which gives a 503; a token that is merely wrong
    // leaves `valid` false and gets the 401 below.
    if (!CheckToken(session.Console(),
                    std::string_view(request.authorization).substr(kBearer.size()), valid,
                    tokenName, error)) {
      return DatabaseError(error);
    }
  }
  if (!valid) {
    return Error(401, "a token is needed: Authorization: Bearer TOKEN");
  }

  ConsoleResponse response;
  const bool get = request.method == "GET";
  const bool post = request.method == "POST";
  constexpr std::string_view kFiles = "/api/v1/files/";
  constexpr std::string_view kVerdict = "/verdict";
  // On these fixed paths another method matches no branch and ends in the 404; the paths under
  // files/ answer 405 instead.
  if (path == "/api/v1/session" && get) {
    response = Answer(200, Json{{"token_name", tokenName}});
  } else if (path == "/api/v1/overview" && get) {
    response = Overview(session, context);
  } else if (path == "/api/v1/unknown" && get) {
    response = UnknownPage(session, query);
  } else if (path == "/api/v1/search" && get) {
    response = FileRecord(session, Parameter(query, "q", ""), true);
  } else if (path == "/api/v1/audit" && get) {
    response = AuditPage(session, query);
  } else if (path.starts_with(kFiles) && path.ends_with(kVerdict) &&
             path.size() > kFiles.size() + kVerdict.size()) {
    // The size check above keeps this length from wrapping: in "/api/v1/files/verdict" prefix and
    // suffix share a slash, 21 characters against 14 + 8. That path falls to the next branch, with
    // "verdict" as the hash.
    const std::string_view hash =
        path.substr(kFiles.size(), path.size() - kFiles.size() - kVerdict.size());
    response = post ? ChangeVerdict(session, hash, request, tokenName, context.now)
                    : Error(405, "method not allowed");
  } else if (path.starts_with(kFiles) && path.find('/', kFiles.size()) == std::string_view::npos) {
    response = get ? FileRecord(session, path.substr(kFiles.size()), false)
                   : Error(405, "method not allowed");
  } else {
    response = Error(404, "not found");
  }
  // Set for every answer after the token check, errors included; the early returns above leave it
  // empty.
  response.tokenName = tokenName;
  return response;
}

}  // namespace velmora::service

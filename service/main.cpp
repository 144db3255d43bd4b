// velmora-lookupd: the lookup service and its database tools.
//
//   velmora-lookupd serve  [options]
//   velmora-lookupd import [options] FILE...      load known-bad and allow-list files
//   velmora-lookupd stats  [options]              counts, schema and lists versions
//   velmora-lookupd add    [options] [--allow] HASH [NAME]
//   velmora-lookupd remove [options] [--allow] HASH
//   velmora-lookupd stamp  [options] [yyMMdd-HHmmss]   publish a build (or print the stamp)
//   velmora-lookupd unknown [options] HASH        the counts of one unknown file, by its
//                                                 SHA-1 (the MD5 only for a file sent without)
//   velmora-lookupd token [options] add NAME | list | remove NAME
//                                                 the console's access tokens; add prints
//                                                 the new token, once
//
// Options: --config FILE, then any setting as --name VALUE (--listen, --database,
// --threads, --log-level, --max-body-bytes, …; dashes for the file's underscores).
// `serve --admin-listen [ADDR:]PORT` also serves the console there (loopback by default).
//
// Only import makes a SQLite database (mode 0600, 0640 with database_group); every other
// command, serve included, refuses a path where there is none, with exit code 3.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "service/admin_server.h"
#include "service/config.h"
#include "service/hashes.h"
#include "service/import.h"
#include "service/server.h"
#include "service/store.h"
#include "service/tokens.h"

namespace velmora::service {
namespace {

// Returns exit code 2, so that a caller can write `return Usage();`.
int Usage() {
  std::fputs(
      "usage: velmora-lookupd serve|import|stats|add|remove|stamp|unknown|token [--config FILE]\n"
      "       [--listen ADDR:PORT] [--database PATH|CONNINFO] [--SETTING VALUE]... [ARGS]\n",
      stderr);
  return 2;
}

// Prints the message to stderr and hands back the exit code, 1 unless the caller gives another.
int Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "velmora-lookupd: %s\n", message.c_str());
  return code;
}

// Differs from the 1 of Fail and the 2 of Usage, so a script can tell an absent database from
// other failures.
constexpr int kNoDatabase = 3;

// The command line once parsed. `arguments` holds the words that are neither options nor option
// values, in the order given; each command checks their number itself.
struct Command {
  std::string name;
  ServiceConfig config;
  bool allow = false;
  std::vector<std::string> arguments;
};

// Makes two passes: config files first, then the settings, each applied over what is already in
// `command.config`. False with an empty `error` means that no command was given, and Run then
// prints the usage alone.
bool ParseCommandLine(int argc, char** argv, Command& command, std::string& error) {
  if (argc < 2) return false;
  command.name = argv[1];
  // The config file first, so that the command line overrides it wherever they are given.
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--config" && !LoadConfigFile(argv[i + 1], command.config, error)) {
      return false;
    }
  }
  for (int i = 2; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--allow") {
      command.allow = true;
    } else if (argument.starts_with("--")) {
      std::string key = argument.substr(2);
      std::string value;
      // Both --threads=4 and --threads 4 give the key "threads" and the value "4". The split is at
      // the first equals sign, so --database=host=db keeps "host=db" whole as the value.
      const std::size_t equals = key.find('=');
      if (equals != std::string::npos) {
        value = key.substr(equals + 1);
        key.resize(equals);
      } else if (i + 1 < argc) {
        // Moves past the value so that the loop does not take it for an argument. The next word is
        // taken whatever it looks like, even if it starts with dashes.
        value = argv[++i];
      } else {
        error = "no value for " + argument;
        return false;
      }
      // The first pass has loaded the file; by now its value has been stepped over as well.
      if (key == "config") continue;
      // Settings go by their config file names: max-body-bytes becomes max_body_bytes. Only the
      // key is changed, never the value.
      for (char& c : key) c = c == '-' ? '_' : c;
      if (!ApplySetting(key, value, command.config, error)) return false;
    } else {
      command.arguments.push_back(argument);
    }
  }
  return true;
}

// A bar on a terminal, nothing otherwise.
void Progress(const std::string& label, std::size_t done, std::size_t total) {
  // Output sent to a file gets no carriage returns this way, and a total of zero never reaches the
  // divisions below.
  if (!isatty(STDERR_FILENO) || total == 0) return;
  const int width = 30;
  // Rounds down: 5000 of 12000 rows fill 12 of the 30 places and show 41%. The bar is full only
  // when `done` equals `total`, which is also when the line is ended.
  const int filled = static_cast<int>(done * width / total);
  std::fprintf(stderr, "\r%-24s [%s%s] %3zu%%", label.c_str(), std::string(filled, '#').c_str(),
               std::string(width - filled, ' ').c_str(), done * 100 / total);
  if (done == total) std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Works in two rounds, reading and then writing, and holds the rows of every file in memory in
// between. A bad row in the last file therefore stops the import before the first file is written.
// A failed write ends the command at once, and the files after it are not tried.
int Import(StoreSession& session, const std::vector<std::string>& files) {
  if (files.empty()) return Fail("import: no files given");
  // Every file is read and checked before anything is written.
  std::vector<std::vector<ListedHash>> contents(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string error;
    if (!ReadListFile(files[i], contents[i], error)) return Fail(error);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::vector<ListedHash>& entries = contents[i];
    // Without a slash, rfind gives npos, and adding 1 wraps it to 0, so the whole name is the
    // label.
    const std::string label = files[i].substr(files[i].rfind('/') + 1);
    constexpr std::size_t kChunk = 5000;
    std::int64_t added = 0;
    for (std::size_t start = 0; start < entries.size(); start += kChunk) {
      // The last chunk takes what is left: 12000 rows go as 5000, 5000 and 2000. A file with a
      // header and no rows skips the loop and still gets its line of totals.
      const std::size_t count = std::min(kChunk, entries.size() - start);
      std::int64_t chunkAdded = 0;
      std::string error;
      if (!session.Put(std::span(entries).subspan(start, count), chunkAdded, error)) {
        return Fail(files[i] + ": " + error);
      }
      added += chunkAdded;
      Progress(label, start + count, entries.size());
    }
    std::printf("%s: %zu rows, %lld new\n", files[i].c_str(), entries.size(),
                static_cast<long long>(added));
  }
  return 0;
}

// Runs one command from parsing to exit code. Serve is handled first because it works from the
// store itself; the commands after it share the one session opened below.
int Run(int argc, char** argv) {
  Command command;
  std::string error;
  if (!ParseCommandLine(argc, argv, command, error)) {
    if (!error.empty()) Fail(error);
    return Usage();
  }
  StoreOptions options;
  options.create = command.name == "import";
  options.group = command.config.databaseGroup;
  // An empty path means that the setting names no SQLite file; there is then nothing to look for
  // on disk and the check below is passed over.
  const std::string file = SqlitePath(command.config.database);
  struct stat info {};
  // Must come before MakeStore, so that a mistyped path gets its own message and exit code instead
  // of a general failure to open.
  if (!options.create && !file.empty() && stat(file.c_str(), &info) != 0) {
    return Fail(NoDatabaseMessage(file), kNoDatabase);
  }
  std::unique_ptr<Store> store = MakeStore(command.config.database, options, error);
  if (!store) return Fail(error);

  if (command.name == "serve") {
    if (!command.arguments.empty()) return Usage();
    Server server(command.config, *store);
    if (!server.Start(error)) return Fail(error);
    LogLine(LogLevel::kInfo, command.config.logLevel,
            "event=listening address=" + command.config.listenAddress +
                " port=" + std::to_string(server.Port()) +
                " threads=" + std::to_string(command.config.threads) + " " + server.LimitsText());
    // Declared after `server`, which it is given, and so destroyed before it on every way out,
    // including a failed start.
    std::unique_ptr<AdminServer> admin;
    if (command.config.adminEnabled) {
      admin = std::make_unique<AdminServer>(command.config, *store, server);
      if (!admin->Start(error)) return Fail(error);
      LogLine(LogLevel::kInfo, command.config.logLevel,
              "event=listening listener=admin address=" + command.config.adminAddress +
                  " port=" + std::to_string(admin->Port()));
    }
    // Holds this thread while the service runs, so the console has to be started before it and is
    // stopped once it returns.
    server.Run();
    if (admin) admin->Stop();
    LogLine(LogLevel::kInfo, command.config.logLevel, "event=stopped");
    return 0;
  }

  std::unique_ptr<StoreSession> session = store->Open(error);
  if (!session) return Fail(error);
  const std::vector<std::string>& args = command.arguments;
  // Used by add and remove alone; an import takes the list from each file's header.
  const HashList list = command.allow ? HashList::kAllowed : HashList::kBad;

  if (command.name == "import") return Import(*session, args);
  if (command.name == "token") return RunTokenCommand(*session, args);
  if (command.name == "stats") {
    if (!args.empty()) return Usage();
    StoreStats stats;
    if (!session->Stats(stats, error)) return Fail(error);
    std::printf(
        "schema_version %lld\nlists_version %lld\nbad_hashes %lld\nallowed_hashes %lld\n"
        "unknown_files %lld\nunknown_sightings %lld\nstamp %s\n",
        static_cast<long long>(stats.schemaVersion), static_cast<long long>(stats.listsVersion),
        static_cast<long long>(stats.badHashes), static_cast<long long>(stats.allowedHashes),
        static_cast<long long>(stats.unknownFiles), static_cast<long long>(stats.unknownSightings),
        stats.stamp.empty() ? "-" : stats.stamp.c_str());
    return 0;
  }
  if (command.name == "add") {
    // The allow-list takes a hash alone, the bad list a hash and a name. A name given along with
    // --allow is a usage error and is not dropped silently.
    if (args.size() != (command.allow ? 1u : 2u)) return Usage();
    ListedHash entry;
    const auto hash = NormalizeAnyHash(args[0]);
    if (!hash) return Fail("not an MD5 or SHA-1: " + args[0]);
    entry.hash = *hash;
    entry.list = list;
    if (!command.allow) {
      if (!IsValidMalwareName(args[1])) {
        return Fail("a name is 1 to 259 printable ASCII characters");
      }
      entry.name = args[1];
    }
    entry.source = "analyst";
    std::int64_t added = 0;
    if (!session->Put(std::span(&entry, 1), added, error)) return Fail(error);
    // A count of zero after a successful Put means that the hash was not new to the list, which is
    // reported as an update.
    std::printf("%s %s\n", added ? "added" : "updated", entry.hash.c_str());
    return 0;
  }
  if (command.name == "remove") {
    if (args.size() != 1) return Usage();
    const auto hash = NormalizeAnyHash(args[0]);
    if (!hash) return Fail("not an MD5 or SHA-1: " + args[0]);
    bool removed = false;
    if (!session->Remove(*hash, list, removed, error)) return Fail(error);
    // The call itself succeeded but found no such row. This ends with exit code 1, so a script
    // notices a hash that was not there, or one looked for on the wrong list.
    if (!removed)
      return Fail(*hash + " is not on the " + (command.allow ? "allow" : "bad") + " list");
    std::printf("removed %s\n", hash->c_str());
    return 0;
  }
  if (command.name == "stamp") {
    if (args.size() > 1) return Usage();
    if (args.empty()) {
      // Without an argument the command only reads. A dash stands for no stamp yet, as in the
      // stats output, so the line is not blank.
      std::string stamp;
      if (!session->GetStamp(stamp, error)) return Fail(error);
      std::printf("%s\n", stamp.empty() ? "-" : stamp.c_str());
      return 0;
    }
    // Checked before the store is touched, so a date such as 230229 leaves the published stamp as
    // it was.
    if (!IsValidStamp(args[0]))
      return Fail("a stamp is yyMMdd-HHmmss with a real date: " + args[0]);
    if (!session->SetStamp(args[0], error)) return Fail(error);
    return 0;
  }
  if (command.name == "unknown") {
    if (args.size() != 1) return Usage();
    // Brought to lower case like the stored keys, so a hash pasted in capitals finds its entry.
    const auto hash = NormalizeAnyHash(args[0]);
    if (!hash) return Fail("not an MD5 or SHA-1: " + args[0]);
    UnknownSighting s;
    if (!session->GetUnknown(*hash, s, error)) return Fail(error);
    std::printf(
        "times_seen %lld\nfirst_seen %lld\nlast_seen %lld\nsize %lld\nsha1 %s\nmd5 %s\n"
        "company %s\nproduct %s\nversion %s\nsigner %s\n",
        static_cast<long long>(s.timesSeen), static_cast<long long>(s.firstSeen),
        static_cast<long long>(s.lastSeen), static_cast<long long>(s.size), s.sha1.c_str(),
        s.md5.c_str(), s.company.c_str(), s.product.c_str(), s.version.c_str(), s.signer.c_str());
    return 0;
  }
  // The name matched none of the commands above.
  return Usage();
}

}  // namespace
}  // namespace velmora::service

int main(int argc, char** argv) {
  // An exception that left main would end the process through std::terminate; caught here, it
  // unwinds the store and servers in Run and becomes a message and exit code 1.
  try {
    return velmora::service::Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-lookupd: %s\n", e.what());
    return 1;
  }
}

/*
 * Creates, checks and manages administration tokens. MakeToken draws random digits, takes the
 * row's id from their start and stores a salted digest; CheckToken goes the other way, using the
 * id to fetch the row and computing the digest again to compare. RunTokenCommand offers adding,
 * listing and removing on the command line and turns the outcome into an exit code. Nothing is
 * kept between calls: the rows live behind ConsoleSession.
 */
#include "service/tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cstdio>
#include <ctime>

namespace velmora::service {

namespace {

// 64 digits are 32 random bytes; 16 serve as the id, which leaves 48 digits, or 192 bits, secret.
// Changing either number makes tokens already issued useless, since CheckToken compares the length
// and cuts the id by them.
constexpr std::size_t kTokenDigits = 64;
constexpr std::size_t kIdDigits = 16;

// High half of each byte first, so 0xA5 gives "a5". The lower case matters: IsLowerHex accepts
// nothing else.
std::string Hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

bool RandomHex(std::size_t bytes, std::string& text) {
  unsigned char buffer[64];
  if (bytes > sizeof buffer) return false;
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop goes on until the buffer is
  // full; on failure `text` is left as it was.
  while (filled < bytes) {
    const ssize_t n = getrandom(buffer + filled, bytes - filled, 0);
    if (n <= 0) return false;
    filled += static_cast<std::size_t>(n);
  }
  text = Hex(buffer, bytes);
  return true;
}

// The salt goes in as its hexadecimal text, not as the bytes behind it, and always before the
// token. An empty result means that hashing failed, and callers must check for it.
std::string Digest(std::string_view salt, std::string_view token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(context, salt.data(), salt.size()) == 1 &&
                  EVP_DigestUpdate(context, token.data(), token.size()) == 1 &&
                  EVP_DigestFinal_ex(context, digest, &size) == 1;
  EVP_MD_CTX_free(context);
  return ok ? Hex(digest, size) : std::string();
}

// Empty text passes too; CheckToken compares the length first.
bool IsLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Always UTC: 0 gives 1970-01-01T00:00:00Z.
std::string TimeText(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

// Without spaces or line breaks a name stays one word in the output of `token list`.
bool IsValidTokenName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool MakeToken(std::string_view name, std::int64_t now, std::string& text, AdminToken& row,
               std::string& error) {
  std::string token, salt;
  // 32 bytes make the 64 digits of the token, 16 bytes a salt of 32 digits.
  if (!RandomHex(kTokenDigits / 2, token) || !RandomHex(16, salt)) {
    error = "no random numbers from the system";
    return false;
  }
  row = AdminToken();
  row.id = token.substr(0, kIdDigits);
  row.name = name;
  row.salt = salt;
  row.digest = Digest(salt, token);
  row.created = now;
  // `text` is set only after this check, so a caller never gets a token whose row has no digest.
  if (row.digest.empty()) {
    error = "SHA-256 failed";
    return false;
  }
  text = std::move(token);
  return true;
}

bool CheckToken(ConsoleSession& console, std::string_view text, bool& valid, std::string& name,
                std::string& error) {
  valid = false;
  // Malformed text is simply not valid, which is no error, and the store is not asked.
  if (text.size() != kTokenDigits || !IsLowerHex(text)) return true;
  AdminToken row;
  bool found = false;
  if (!console.FindToken(text.substr(0, kIdDigits), row, found, error)) return false;
  if (!found) return true;
  // The digest covers the whole token, id included, just as MakeToken computed it.
  const std::string digest = Digest(row.salt, text);
  // A comparison whose time does not tell how much of the digest matched.
  valid = !digest.empty() && digest.size() == row.digest.size() &&
          CRYPTO_memcmp(digest.data(), row.digest.data(), digest.size()) == 0;
  if (valid) name = row.name;
  return true;
}

// Returns 0 when done, 1 when the command failed and 2 when it was not understood.
int RunTokenCommand(StoreSession& session, const std::vector<std::string>& args) {
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "velmora-lookupd: %s\n", message.c_str());
    return 1;
  };
  ConsoleSession& console = session.Console();
  std::string error;
  const std::string verb = args.empty() ? "" : args[0];
  if (verb == "add" && args.size() == 2) {
    if (!IsValidTokenName(args[1])) {
      return fail("a token name is 1 to 64 of A-Z a-z 0-9 . _ -");
    }
    std::string text;
    AdminToken row;
    if (!MakeToken(args[1], static_cast<std::int64_t>(std::time(nullptr)), text, row, error)) {
      return fail(error);
    }
    // The row is stored before the token is printed, so a token on the screen is one that the
    // store accepted. "exists" is the store's word for a name already taken.
    if (!console.AddToken(row, error)) {
      return fail(error == "exists" ? "a token named " + args[1] + " exists already" : error);
    }
    // The only time the token is shown: the database cannot give it back.
    std::printf("%s\n", text.c_str());
    return 0;
  }
  if (verb == "list" && args.size() == 1) {
    std::vector<AdminToken> tokens;
    if (!console.ListTokens(tokens, error)) return fail(error);
    for (const AdminToken& token : tokens) {
      std::printf("%s created %s\n", token.name.c_str(), TimeText(token.created).c_str());
    }
    return 0;
  }
  if (verb == "remove" && args.size() == 2) {
    bool removed = false;
    if (!console.RemoveToken(args[1], removed, error)) return fail(error);
    // The store succeeds even when the name is unknown; here that is a failure, so a script
    // notices a mistyped name.
    if (!removed) return fail("no token named " + args[1]);
    std::printf("removed %s\n", args[1].c_str());
    return 0;
  }
  // A known verb with the wrong number of arguments ends here too, such as `add` without a name.
  std::fputs("usage: velmora-lookupd token add NAME | token list | token remove NAME\n", stderr);
  return 2;
}

}  // namespace velmora::service

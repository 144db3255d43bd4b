// Administration tokens: 64 hexadecimal digits, of which the first 16 name the token's row
// and the rest is its secret. The database keeps only a random salt and the SHA-256 of salt
// and token, so a copy of it lets nobody in; the token itself is shown once, when made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/console_store.h"
#include "service/store.h"

namespace velmora::service {

// 1 to 64 characters of A-Z, a-z, 0-9, '.', '_', '-'.
bool IsValidTokenName(std::string_view name);

// A new token for `name`: its text (to show once) and the row to store.
bool MakeToken(std::string_view name, std::int64_t now, std::string& text, AdminToken& row,
               std::string& error);

// `name` is the token's name when `text` is a token the store knows; `valid` false
// otherwise. False only when the store cannot be read.
bool CheckToken(ConsoleSession& console, std::string_view text, bool& valid, std::string& name,
                std::string& error);

// velmora-lookupd token add NAME | list | remove NAME; the exit code.
int RunTokenCommand(StoreSession& session, const std::vector<std::string>& args);

}  // namespace velmora::service

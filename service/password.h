// Salted password hashes (libcrypt), and a login check that costs the same
// whether or not the user exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hr {

// A new salted hash of password: yescrypt where libcrypt has it, else SHA-512
// crypt. Raises hr::Exception when libcrypt cannot make one.
std::string HashPassword(std::string_view password);

// True when password hashes to stored_hash (compared in constant time). A
// malformed stored hash never matches.
bool PasswordMatches(std::string_view password, const std::string& stored_hash);

class PasswordChecker {
 public:
  // Makes the stand-in hash that unknown users are checked against.
  PasswordChecker();

  // Checks password against the user's hash, or, for an unknown user, against
  // the stand-in hash so that both take one hash computation; an unknown user
  // never passes.
  bool Check(std::string_view password, const std::optional<std::string>& stored_hash) const;

 private:
  std::string dummy_hash_;
};

}  // namespace hr

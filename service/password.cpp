/*
 * Makes salted password hashes and checks passwords against them through libcrypt. A new hash gets
 * a fresh setting, while a check hashes again with the stored hash as the setting, since its
 * beginning carries the method and salt. Hash reports failure as an empty string, which
 * HashPassword turns into an exception and PasswordMatches into a mismatch.
 */
#include "service/password.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <random>

#include "platform/failure/failure.h"

namespace hr {
namespace {

std::string Hash(std::string_view password, const char* setting) {
  auto data = std::make_unique<crypt_data>();  // zeroed, as crypt_r wants it first
  const std::string text(password);
  const char* result = crypt_r(text.c_str(), setting, data.get());
  // libcrypt marks a failure with a result beginning with "*".
  if (!result || result[0] == '*') return {};
  return result;
}

std::string NewSetting() {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // A libcrypt without yescrypt answers null for the first prefix, and the loop goes on to SHA-512
  // crypt.
  for (const char* prefix : {"$y$", "$6$"}) {
    if (crypt_gensalt_rn(prefix, 0, nullptr, 0, setting, sizeof setting)) return setting;
  }
  throw Exception(std::string_view("libcrypt cannot make a password salt"));
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Gathers the differences of all bytes instead of stopping at the first, so the time does not
  // tell how many leading characters agree.
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  const std::string setting = NewSetting();
  std::string hash = Hash(password, setting.c_str());
  if (hash.empty()) throw Exception(std::string_view("libcrypt cannot hash a password"));
  return hash;
}

bool PasswordMatches(std::string_view password, const std::string& stored_hash) {
  if (stored_hash.empty()) return false;
  const std::string hash = Hash(password, stored_hash.c_str());
  return !hash.empty() && ConstantTimeEqual(hash, stored_hash);
}

PasswordChecker::PasswordChecker() {
  std::random_device random;
  std::string secret(24, '\0');
  // Gives characters from '!' (33) to 'z' (122), so no zero byte can end the text early at c_str()
  // in Hash.
  for (char& c : secret) c = static_cast<char>('!' + random() % 90);
  dummy_hash_ = HashPassword(secret);
}

bool PasswordChecker::Check(std::string_view password,
                            const std::optional<std::string>& stored_hash) const {
  if (!stored_hash) {
    PasswordMatches(password, dummy_hash_);
    return false;
  }
  return PasswordMatches(password, *stored_hash);
}

}  // namespace hr

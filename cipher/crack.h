// TCrackObj: the client's stream cipher for short byte strings, with
// hexadecimal armour. The server enciphers answers with the same algorithm and
// the same three key values, and "WebService.cfg" holds the service address
// enciphered with them.
//
// The keys are a deployment setting, HR_CIPHER_KEYS = "K1,K2,K3" in decimal
// (K1 = BegKey, K2 = EndKey, K3 = LockKey); there is no built-in key.
//
// Instances share nothing and the running key lives in one call, so any thread
// may encipher while another does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text/text.h"

namespace hr {

class TCrackObj {
 public:
  // Reads HR_CIPHER_KEYS. Raises Exception when it is unset or empty ("cipher
  // keys are not configured (HR_CIPHER_KEYS)") or malformed (a message naming
  // the variable, never its value).
  TCrackObj();

  int32_t BegKey() const { return FKey1; }
  void SetBegKey(int32_t value) { FKey1 = value; }
  int32_t EndKey() const { return FKey2; }
  void SetEndKey(int32_t value) { FKey2 = value; }
  uint16_t LockKey() const { return Fkey3; }
  void SetLockKey(uint16_t value) { Fkey3 = value; }

  // Uppercase hexadecimal text twice as long as s. A byte equal to its
  // position's mask is stored as it is, so no enciphered byte is zero; a zero
  // byte therefore does not survive the round trip.
  AnsiString Encrypt(std::string_view s) const;
  // Half as many bytes as hex has characters, a trailing odd one ignored.
  // Malformed text is deciphered by the digit rule of HexDigitValue, not reported.
  AnsiString Decrypt(std::string_view hex) const;
  // The same for UTF-16 text: ASCII text is read where it lies, any other is
  // converted to the ANSI code page first.
  AnsiString Decrypt(std::u16string_view hex) const;
  // The same, deciphered over text itself, which becomes the bytes and keeps
  // its room: a byte never lands past the pair it came from, so nothing is
  // allocated and no fresh memory is touched.
  void DecryptInPlace(AnsiString& hex) const;

 private:
  friend class CrackArmourTest;

  // 0 to 9 for the digits, the character code minus 55 for anything else (so
  // "A" to "F" give 10 to 15, lowercase letters give values above 15).
  static int HexDigitValue(char c);
  static AnsiString BytesToHex(std::string_view bytes);
  // Byte i is (HexDigitValue(hex[2i]) * 16 + HexDigitValue(hex[2i+1])) mod 256.
  static AnsiString HexToBytes(std::string_view hex);

  int32_t FKey1 = 0;   // multiplier; its low 16 bits take part
  int32_t FKey2 = 0;   // increment; its low 16 bits take part
  uint16_t Fkey3 = 0;  // starting value of the running key
};

// Decrypt of a text that comes in pieces: the pieces given to Append one after
// the other append to out what Decrypt gives of them put together (a pair cut
// between two pieces waits for its second digit; a last odd one is ignored).
class TCrackDecipher {
 public:
  explicit TCrackDecipher(const TCrackObj& keys);
  void Append(std::string_view hex, AnsiString& out);

 private:
  uint32_t key_;  // the running key; only its low 16 bits count
  uint32_t mul_, add_;
  std::optional<char> pending_;  // the first digit of a cut pair
};

// Encrypt / Decrypt on a fresh instance.
AnsiString CrackEncryptStr(std::string_view s);
AnsiString CrackDecryptStr(std::string_view hex);

}  // namespace hr

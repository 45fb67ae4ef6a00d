// Ciphered answers and "WebService.cfg" come from outside: Decrypt and the
// hexadecimal armour read any text. The first six bytes choose the keys.
#include <cstdint>
#include <cstdlib>

#include "cipher/crack.h"
#include "fuzz/fuzz_input.h"

namespace hr {

// The armour routines are private; the cipher lets this class reach them.
class CrackArmourTest {
 public:
  static AnsiString HexToBytes(std::string_view hex) { return TCrackObj::HexToBytes(hex); }
  static AnsiString BytesToHex(std::string_view bytes) { return TCrackObj::BytesToHex(bytes); }
};

}  // namespace hr

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The keys of the deployment are not needed: each input sets its own.
  setenv("HR_CIPHER_KEYS", "1,2,3", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hr;
  fuzz::FuzzInput in(data, size);
  TCrackObj crack;
  crack.SetBegKey(static_cast<int16_t>(in.Number<uint16_t>()));
  crack.SetEndKey(in.Number<uint16_t>());
  crack.SetLockKey(in.Number<uint16_t>());
  std::string_view text = in.Rest();

  AnsiString bytes = CrackArmourTest::HexToBytes(text);
  HR_FUZZ_CHECK(bytes.size() == text.size() / 2);
  HR_FUZZ_CHECK(CrackArmourTest::HexToBytes(CrackArmourTest::BytesToHex(text)) == text);

  AnsiString plain = crack.Decrypt(text);
  HR_FUZZ_CHECK(plain.size() == text.size() / 2);
  AnsiString in_place(text);
  crack.DecryptInPlace(in_place);
  HR_FUZZ_CHECK(in_place == plain);

  // Without zero bytes the cipher undoes itself.
  if (text.find('\0') == std::string_view::npos) {
    AnsiString hex = crack.Encrypt(text);
    HR_FUZZ_CHECK(hex.size() == text.size() * 2);
    HR_FUZZ_CHECK(crack.Decrypt(hex) == text);
  }
  return 0;
}

// The archive harnesses link with --wrap for the key derivation of AES entries: 1,000 rounds of
// PBKDF2 per entry were a third of a harness's time, and a mutated input mostly keeps the salts
// of the input it came from. The derived material is kept by password, salt, iterations and
// length, in a fixed table (no allocation, so that no run looks like a leak to libFuzzer); what
// does not fit a slot is derived every time. The function itself is checked by sha1_fuzz.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

extern "C" void __real__Z14Pbkdf2HmacSha1PKhmS0_mjPhm(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                                                      size_t saltLength, uint32_t iterations, uint8_t* key, size_t length);

namespace {
constexpr size_t PasswordRoom = 64, SaltRoom = 16, KeyRoom = 66, Slots = 4096;

struct Derivation {
  uint8_t password[PasswordRoom], salt[SaltRoom], key[KeyRoom];
  uint8_t passwordLength, saltLength, length;
  uint32_t iterations;
  bool used;
};

Derivation table[Slots];
std::mutex tableLock;

bool Fits(size_t passwordLength, size_t saltLength, size_t length) {
  return passwordLength <= PasswordRoom && saltLength <= SaltRoom && length <= KeyRoom;
}

// FNV-1a over what the derivation depends on.
size_t SlotOf(const Derivation& d) {
  uint64_t hash = 14695981039346656037ull;
  auto take = [&](const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  take(d.password, d.passwordLength);
  take(d.salt, d.saltLength);
  const uint8_t counts[] = {d.passwordLength, d.saltLength, d.length, static_cast<uint8_t>(d.iterations),
                            static_cast<uint8_t>(d.iterations >> 8), static_cast<uint8_t>(d.iterations >> 16),
                            static_cast<uint8_t>(d.iterations >> 24)};
  take(counts, sizeof counts);
  return hash % Slots;
}

bool SameQuestion(const Derivation& a, const Derivation& b) {
  return a.used && a.passwordLength == b.passwordLength && a.saltLength == b.saltLength && a.length == b.length &&
         a.iterations == b.iterations && std::memcmp(a.password, b.password, a.passwordLength) == 0 &&
         std::memcmp(a.salt, b.salt, a.saltLength) == 0;
}
}  // namespace

extern "C" void __wrap__Z14Pbkdf2HmacSha1PKhmS0_mjPhm(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                                                      size_t saltLength, uint32_t iterations, uint8_t* key, size_t length) {
  if (!Fits(passwordLength, saltLength, length))
    return __real__Z14Pbkdf2HmacSha1PKhmS0_mjPhm(password, passwordLength, salt, saltLength, iterations, key, length);
  Derivation asked{};
  std::memcpy(asked.password, password, passwordLength);
  std::memcpy(asked.salt, salt, saltLength);
  asked.passwordLength = static_cast<uint8_t>(passwordLength);
  asked.saltLength = static_cast<uint8_t>(saltLength);
  asked.length = static_cast<uint8_t>(length);
  asked.iterations = iterations;
  asked.used = true;
  Derivation& slot = table[SlotOf(asked)];
  {
    std::lock_guard<std::mutex> hold(tableLock);
    if (SameQuestion(slot, asked)) {
      std::memcpy(key, slot.key, length);
      return;
    }
  }
  __real__Z14Pbkdf2HmacSha1PKhmS0_mjPhm(password, passwordLength, salt, saltLength, iterations, asked.key, length);
  std::memcpy(key, asked.key, length);
  std::lock_guard<std::mutex> hold(tableLock);
  slot = asked;
}

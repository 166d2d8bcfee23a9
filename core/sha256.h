// SHA-256 (FIPS 180-4), streaming: the inventory of a load proves which bytes were read by the
// hash of each file, taken over the private copy that was read and again over the original.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256() { Reset(); }

  void Reset();
  void Update(const void* data, size_t size);
  // The digest of everything given since the last Reset; the hash then starts afresh.
  Sha256Digest Final();

 private:
  void Compress(const uint8_t* block);

  uint32_t m_state[8];
  uint64_t m_length;  // bytes given so far
  uint8_t m_block[64];
  size_t m_used;  // bytes of m_block filled
};

// Lower-case hexadecimal, 64 characters.
std::string Sha256Hex(const Sha256Digest& digest);

// The digest of a whole string of bytes.
Sha256Digest Sha256Of(const void* data, size_t size);

// Reads the file at `path` (UTF-8) in pieces and hashes it, without writing to it or to its
// folder. `size` gets the number of bytes read. False, with the system's reason in `error`,
// when the file cannot be opened or read.
bool Sha256OfFile(const std::string& path, Sha256Digest& digest, uint64_t& size,
                  std::string& error);

// The checks of SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 on whichever path Sha1InstructionsEnabled
// chooses: the published vectors (FIPS 180-4's examples, RFC 3174, RFC 2202, RFC 6070), and
// agreement with Mbed TLS's own functions across block edges. For the tests here and for a
// program of their own under qemu-aarch64 (no test framework there).
#pragma once
#include <string>
#include <vector>

// What failed, one line each; empty where all match. The slowest vector (PBKDF2 with 16,777,216
// iterations) runs only with `withSlowest`.
std::vector<std::string> Sha1VectorFailures(bool withSlowest);

// Every length up to several blocks, so that the padding falls on each side of every block
// edge and a piece ends at each place in a block; keys of up to two blocks; derived keys of
// one to ten blocks, so that the chains run four, three, two and one side by side.
std::vector<std::string> Sha1DisagreementsWithLibrary();

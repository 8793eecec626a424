// The password of --encrypt: a file's first line, or asked twice on the terminal without echo.
// It lives in one block that is wiped when it goes, and is never shown, written but into the
// archive's keys, or handed to another program.
#pragma once
#include <cstddef>
#include <string>

// What the self-extractor's password dialog and its --password-file take.
constexpr size_t LongestPassword = 254;

struct Password {
  char text[LongestPassword + 1] = {};
  size_t length = 0;
  Password() = default;
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;
  ~Password();
};

// The first line of `path` ("-": standard input), without its line end, as the self-extractor's
// --password-file reads it. Refuses an empty line, a longer one than the self-extractor takes,
// a NUL byte and a file that cannot be read.
void ReadPasswordFile(const std::string& path, Password& password);
// Asks on the terminal, twice, without echo; refuses where there is no terminal, or the two differ.
void AskPassword(Password& password);

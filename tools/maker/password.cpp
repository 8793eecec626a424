#include "maker/password.h"

#include <fcntl.h>
#include <mbedtls/platform_util.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "maker/zip_records.h"

namespace {
// The terminal whose echo is off, and its modes before, for a signal that ends the maker meanwhile.
volatile sig_atomic_t EchoOffFd = -1;
struct termios ModesBefore;
const int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void GiveModesBack(int signal) {
  if (EchoOffFd >= 0) tcsetattr(EchoOffFd, TCSAFLUSH, &ModesBefore);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// Echo off on the terminal `fd` while it lives; a typed line end is still echoed.
struct EchoOff {
  explicit EchoOff(int fd) {
    if (tcgetattr(fd, &ModesBefore) != 0) return;
    for (int s : EndingSignals) std::signal(s, GiveModesBack);
    struct termios quiet = ModesBefore;
    quiet.c_lflag &= ~(ECHO | ECHOE | ECHOK);
    quiet.c_lflag |= ECHONL;
    EchoOffFd = fd;
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (EchoOffFd < 0) return;
    tcsetattr(EchoOffFd, TCSAFLUSH, &ModesBefore);
    EchoOffFd = -1;
    for (int s : EndingSignals) std::signal(s, SIG_DFL);
  }
};

// The line up to its first "\r" or "\n" or the input's end, one byte at a time so that no
// buffer but the password's holds it.
void ReadLine(int fd, Password& password, const std::string& source) {
  password.length = 0;
  char c = 0;
  for (;;) {
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Refusal("cannot read the password from " + source + ": " + std::strerror(errno));
    if (n == 0 || c == '\n' || c == '\r') break;
    if (c == 0) throw Refusal("the password from " + source + " holds a NUL byte, which the self-extractor cannot take");
    if (password.length == LongestPassword)
      throw Refusal("the password from " + source + " is longer than the " + std::to_string(LongestPassword) +
                    " bytes that the self-extractor takes");
    password.text[password.length++] = c;
  }
  c = 0;
  password.text[password.length] = 0;
  if (password.length == 0) throw Refusal("the password from " + source + " is empty");
}

void ReadLineWithoutEcho(int fd, Password& password, const std::string& source) {
  EchoOff quiet(fd);
  ReadLine(fd, password, source);
}

void Say(int fd, const char* text) {
  for (size_t done = 0, length = std::strlen(text); done < length;) {
    ssize_t n = write(fd, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Refusal(std::string("cannot write to the terminal: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd > 0) close(fd);
  }
};
}  // namespace

Password::~Password() { mbedtls_platform_zeroize(text, sizeof text); }

void ReadPasswordFile(const std::string& path, Password& password) {
  Descriptor file{path == "-" ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw Refusal("cannot read the password file " + path + ": " + std::strerror(errno));
  std::string source = path == "-" ? "standard input" : path;
  // A password typed on the terminal is not shown there.
  if (isatty(file.fd)) ReadLineWithoutEcho(file.fd, password, source);
  else ReadLine(file.fd, password, source);
}

void AskPassword(Password& password) {
  Descriptor terminal{open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)};
  if (terminal.fd < 0)
    throw Refusal("--encrypt needs a password: give --password-file FILE (\"-\": standard input), or run the maker on a "
                  "terminal to be asked");
  Say(terminal.fd, "Enter password: ");
  ReadLineWithoutEcho(terminal.fd, password, "the terminal");
  Password again;
  Say(terminal.fd, "Verify password: ");
  ReadLineWithoutEcho(terminal.fd, again, "the terminal");
  if (again.length != password.length || std::memcmp(again.text, password.text, password.length) != 0)
    throw Refusal("the two passwords differ");
}

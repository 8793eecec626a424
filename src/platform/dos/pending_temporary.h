// The temporary files made and not yet renamed or deleted (the last 80 of them), removed should
// SIGINT, SIGTERM, SIGHUP or SIGQUIT end the program; the signal then ends it as it would have.
#pragma once
#include <signal.h>

#include <string>

// Holds those signals back while a temporary file is made and remembered, so that none can end
// the program between the two.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();

 private:
  sigset_t previous_;
};

// A name no other file is likely to have, in the 8.3 form of the classic service
// ("~xxxxxxx.tmp"); "" when the system gives no random bytes.
std::string TemporaryName();

// `folder` is a descriptor of the file's folder (or AT_FDCWD), `name` its name there.
void RememberPendingTemporary(int folder, const std::string& name, const std::string& hostPath);
// Called once the file at hostPath was renamed or deleted; other paths change nothing.
void ForgetPendingTemporary(const std::string& hostPath);

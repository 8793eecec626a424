// Task start on Windows: the standard streams, the arguments in UTF-8.
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/windows/system/console.h"
#include "platform/windows/system/process.h"
#include "platform/windows/utf16.h"

void InitTask(const char*) { sys::PrepareStandardStreams(); }

// The program's own file is always known on Windows: its name at start is not needed.
void SetProgramInvocationName(const char*) {}

char** HostArguments(int* argc, char** argv) {
  static std::vector<std::string> words;
  static std::vector<char*> pointers;
  std::vector<std::wstring> arguments = sys::Arguments();
  if (arguments.empty()) return argv;
  words.clear();
  for (const std::wstring& argument : arguments) words.push_back(Utf8Of(argument));
  pointers.clear();
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(words.size());
  return pointers.data();
}

bool StandardOutputIsTerminal() { return sys::StandardOutputIsConsole(); }

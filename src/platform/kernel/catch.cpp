#include <cstdlib>

#include "platform/kernel.h"

// An exception that nothing catches ends the program without the runtime's verbose handler,
// whose demangler would otherwise travel in every self-extractor.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

void Throw(int code) { throw ThrowSignal{code}; }

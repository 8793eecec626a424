/*
 * Raises the signal that Catch turns back into its code.
 */
#include "platform/kernel.h"

void Throw(int code) { throw ThrowSignal{code}; }

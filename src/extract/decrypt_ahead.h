// Decryption of an encrypted entry's input on a second thread: the chunk the decoder reads and
// the one read ahead of it, in file order, a piece at a time; the decoder takes each piece once
// it is decrypted. A queued chunk's bytes and the keys belong to that thread until the chunk is
// done; everything a user sees stays on the program's own thread.
#pragma once
#include <cstdint>

// Queues `count` bytes at `bytes` behind the chunk queued before (two at most).
void QueueDecrypting(uint8_t* bytes, uint32_t count);
// Waits until more than `taken` bytes of the chunk at `bytes` are decrypted, or all of them;
// returns how many are.
uint32_t WaitForDecrypted(const uint8_t* bytes, uint32_t taken);
// Waits until every queued chunk is decrypted, so that the keys and the buffers may be used.
void FinishDecrypting();

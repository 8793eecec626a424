// Threads beside the program's own, and the hand-offs between them: one lock and one condition
// per shared record, every change announced to those who wait. Five words do all of it:
//   Change(h, work)         work holds the lock, then every waiting thread looks again;
//   ChangeTelling(h, work)  the same where work says so: a change nobody waits for wakes none;
//   Offer(h, work)          the same where one waiting thread is enough (work for any of them);
//   Await(h, ready, then)   holding the lock, waits until ready(), then runs then();
//   AwaitHeld(h, ready)     inside Change or Await's then: waits, the lock held between looks.
// Plain POSIX threads: the standard library's thread classes would add their exception and
// start-up machinery to the stub.
#pragma once
#include <pthread.h>

struct HandOff {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
};

template <class Ready>
void AwaitHeld(HandOff& h, Ready ready) {
  while (!ready()) pthread_cond_wait(&h.changed, &h.lock);
}

template <class Work>
auto Change(HandOff& h, Work work) {
  pthread_mutex_lock(&h.lock);
  struct Unlock {
    HandOff& h;
    ~Unlock() {
      pthread_cond_broadcast(&h.changed);
      pthread_mutex_unlock(&h.lock);
    }
  } unlock{h};
  return work();
}

template <class Work>
void ChangeTelling(HandOff& h, Work work) {
  pthread_mutex_lock(&h.lock);
  bool tell = work();
  if (tell) pthread_cond_broadcast(&h.changed);
  pthread_mutex_unlock(&h.lock);
}

template <class Work>
void Offer(HandOff& h, Work work) {
  pthread_mutex_lock(&h.lock);
  work();
  pthread_cond_signal(&h.changed);
  pthread_mutex_unlock(&h.lock);
}

template <class Ready, class Then>
auto Await(HandOff& h, Ready ready, Then then) {
  pthread_mutex_lock(&h.lock);
  struct Unlock {
    HandOff& h;
    ~Unlock() { pthread_mutex_unlock(&h.lock); }
  } unlock{h};
  AwaitHeld(h, ready);
  return then();
}

// A thread that takes no signals (they reach the program's own thread, as without it), never
// joined. False when none could be started.
bool StartHelperThread(void* (*run)(void*), void* argument);

// The processors the process may run on (at least 1).
int ProcessorsAvailable();
// The files the process may have open at once.
int OpenFilesAllowed();

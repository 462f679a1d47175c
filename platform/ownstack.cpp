// A stack of its own for a function, switched to with ucontext on the same
// thread: no second thread to schedule, which costs a request's start-up
// far more than the switch itself on a busy machine.
#include "platform/ownstack.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define TNX_FIBER_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TNX_FIBER_ANNOTATIONS 1
#endif
#endif
#ifdef TNX_FIBER_ANNOTATIONS
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

struct StackStart {
  void (*body)(void *);
  void *closure;
  ucontext_t caller;
  const void *callerBottom;  // the caller's stack, for the sanitizer
  size_t callerSize;
};

// The sanitizer must know which stack runs, or it takes the switched one
// for a wild pointer.
void enterStack(StackStart *s) {
#ifdef TNX_FIBER_ANNOTATIONS
  __sanitizer_finish_switch_fiber(nullptr, &s->callerBottom, &s->callerSize);
#else
  (void)s;
#endif
}

void leaveStack(StackStart *s) {
#ifdef TNX_FIBER_ANNOTATIONS
  __sanitizer_start_switch_fiber(nullptr, s->callerBottom, s->callerSize);
#else
  (void)s;
#endif
}

// makecontext passes int arguments only: the record's address comes in two
// halves.
void startOnStack(unsigned high, unsigned low) {
  StackStart *s = reinterpret_cast<StackStart *>((uintptr_t{high} << 32) | low);
  enterStack(s);
  s->body(s->closure);
  leaveStack(s);
  // Returning resumes uc_link, the caller.
}

// The stack of the last run, kept for the next one: a persistent run starts
// a run for every request, and mapping, guarding and unmapping 256 MB, with
// the page faults of a fresh mapping, cost more than a small page's work.
struct KeptStack {
  void *area;   // the mapping, guard page first; null when none is kept
  size_t size;  // bytes of the mapping
  bool busy;    // a run is on it (a run inside a run maps a stack of its own)
};
KeptStack kept = {nullptr, 0, false};

// Room at the top of a kept stack whose pages stay with it between runs:
// the depth an ordinary page reaches. Pages a deeper run touched below it go
// back to the system, so that one deep recursion does not hold its memory
// for the rest of the process.
constexpr size_t kKeptDepth = size_t{1} << 20;

// A mapping of `size` bytes with its lowest page guarded, or null with errno set.
void *mapStack(size_t size, size_t page) {
  void *area = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  // The lowest page stays unmapped for access: running over the end faults
  // instead of writing into whatever lies below.
  if (mprotect(area, page, PROT_NONE) != 0) {
    int rc = errno;
    munmap(area, size);
    errno = rc;
    return nullptr;
  }
  return area;
}

// Gives back the pages of a kept stack below its kept depth. A run that did
// not go deeper has touched none of the pages just below it (frames are far
// smaller than the 64 KB looked at), and the walk of the whole range is then
// saved.
void releaseDeepPages(char *area, size_t size, size_t page) {
  char *keptBottom = area + size - kKeptDepth;
  constexpr size_t kLookedAt = size_t{64} << 10;
  unsigned char resident[kLookedAt / 4096] = {};
  size_t pages = kLookedAt / page;
  if (pages >= 1 && pages <= sizeof resident &&
      mincore(keptBottom - pages * page, pages * page, resident) == 0) {
    bool touched = false;
    for (size_t i = 0; i < pages; i++) touched |= resident[i] & 1;
    if (!touched) return;
  }
  madvise(area + page, size - page - kKeptDepth, MADV_DONTNEED);
}

// Runs the body on the stack in area (size bytes, guard page first); 0 or
// the error number of the switch.
int runOn(void *area, size_t size, size_t page, void (*body)(void *), void *closure) {
  StackStart s{body, closure, {}, nullptr, 0};
  ucontext_t callee;
  if (getcontext(&callee) != 0) return errno;
  callee.uc_stack.ss_sp = static_cast<char *>(area) + page;
  callee.uc_stack.ss_size = size - page;
  callee.uc_link = &s.caller;
  uintptr_t address = reinterpret_cast<uintptr_t>(&s);
  makecontext(&callee, reinterpret_cast<void (*)()>(startOnStack), 2,
              static_cast<unsigned>(address >> 32), static_cast<unsigned>(address));
#ifdef TNX_FIBER_ANNOTATIONS
  void *fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, callee.uc_stack.ss_sp, callee.uc_stack.ss_size);
#endif
  int rc = swapcontext(&s.caller, &callee) == 0 ? 0 : errno;
#ifdef TNX_FIBER_ANNOTATIONS
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
  // A body that left its frames by longjmp leaves their poison behind (the
  // sanitizer does not clean a stack it did not make); the next run on this
  // stack, or the next stack mapped at this address, must not inherit it.
  ASAN_UNPOISON_MEMORY_REGION(area, size);
#endif
  return rc;
}

}  // namespace

int runOnOwnStack(void (*body)(void *closure), void *closure, size_t stackSize) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t size = (stackSize + page - 1) / page * page + page;
  bool reuse = !kept.busy && kept.area && kept.size == size;
  void *area = reuse ? kept.area : mapStack(size, page);
  if (!area) return errno;
  if (reuse) kept.busy = true;
  int rc = runOn(area, size, page, body, closure);
  if (reuse) {
    kept.busy = false;
  } else if (!kept.area && size > kKeptDepth + page) {
    kept = {area, size, false};
  } else {
    munmap(area, size);
    return rc;
  }
  releaseDeepPages(static_cast<char *>(area), size, page);
  return rc;
}

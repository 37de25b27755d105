/*
 * Keeps a per-context record of live GL names, fed by the interposed GLX functions at the bottom.
 * A procedure lookup passes through lookup and wrapped, which store the driver's pointer and
 * return a wrapper; the wrapper later updates the ledger and calls that pointer. Destroying a
 * context moves what is left in its live set to leaked, and the GLWatch readers sum these records.
 * One mutex guards the ledger and the wrapped driver calls run outside it; the swap counter and
 * the lookup flag are atomics beside it.
 */
#include "GLWatch.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace korvane::test {

namespace {

// Each value but the last indexes kindNames, so a new kind needs its string at the same position,
// before kKinds, which serves as the array size.
enum Kind { kBuffer, kVertexArray, kTexture, kShader, kProgram, kKinds };
const char* const kindNames[kKinds] = {"buffer", "vertex array", "texture", "shader", "program"};

// Names are per context: the same number may be live in two contexts.
struct Ledger {
  std::mutex lock;
  std::map<GLXContext, std::set<std::pair<int, GLuint>>> live;
  // A count rather than a set, because two contexts may each leak the same number: texture 3 left
  // in both is one entry with the value 2.
  std::map<std::pair<int, GLuint>, int> leaked;  // kind and name: how often
  int contextsDestroyed = 0;
};

Ledger& ledger() {
  static Ledger* instance = new Ledger;  // never destroyed: drivers may call in at exit
  return *instance;
}

std::atomic<bool> looked{false};
std::atomic<uint64_t> swapCount{0};

// RTLD_NEXT starts the search after the module holding this code. A plain lookup by name could
// find the interposed function again and recurse without end.
template <typename T>
T next(const char* name) {
  return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

using LookupFn = __GLXextFuncPtr (*)(const GLubyte*);
using SwapFn = void (*)(Display*, GLXDrawable);
using DestroyFn = void (*)(Display*, GLXContext);
using GenFn = void (*)(GLsizei, GLuint*);
using DeleteFn = void (*)(GLsizei, const GLuint*);
using CreateProgramFn = GLuint (*)();
using CreateShaderFn = GLuint (*)(GLenum);
using DeleteOneFn = void (*)(GLuint);

// The driver's own lookup. glvnd's glXGetProcAddressARB is a thin step to
// glXGetProcAddress, which does the work; taking that one directly keeps a
// step through the interposed ARB name out of the way.
LookupFn realLookup() {
  // Resolved once, on first use. The result may be null when no later module defines the symbol,
  // which lookup checks for.
  static LookupFn fn = next<LookupFn>("glXGetProcAddress");
  return fn;
}

// Files names under the context current on the calling thread, so it has to run on the thread that
// made the GL call. Zero is skipped because GL uses it for no object, which also covers a create
// call that failed.
void book(int kind, GLsizei n, const GLuint* names) {
  if (n <= 0 || !names) {
    return;
  }
  Ledger& l = ledger();
  std::lock_guard<std::mutex> guard(l.lock);
  auto& set = l.live[glXGetCurrentContext()];
  for (GLsizei i = 0; i < n; ++i) {
    if (names[i] != 0) {
      set.insert({kind, names[i]});
    }
  }
}

void unbook(int kind, GLsizei n, const GLuint* names) {
  if (n <= 0 || !names) {
    return;
  }
  Ledger& l = ledger();
  std::lock_guard<std::mutex> guard(l.lock);
  // Uses find, not operator[], so a delete in a context that never booked anything leaves no empty
  // entry behind. Erasing a name that is absent, zero included, does nothing.
  auto found = l.live.find(glXGetCurrentContext());
  if (found == l.live.end()) {
    return;
  }
  for (GLsizei i = 0; i < n; ++i) {
    found->second.erase({kind, names[i]});
  }
}

// One pair of wrappers per kind; the driver's entry points are looked up
// once through the real lookup.
template <int K>
struct Names {
  // Filled by wrap before it hands out the matching wrapper, so gen and remove do not run with a
  // null pointer when reached through the lookup.
  static inline GenFn realGen = nullptr;
  static inline DeleteFn realDelete = nullptr;
  static void gen(GLsizei n, GLuint* names) {
    // The driver goes first: names holds no valid numbers until it has written them.
    realGen(n, names);
    book(K, n, names);
  }
  static void remove(GLsizei n, const GLuint* names) {
    // The names leave the ledger before the driver frees them, since from then on it may give the
    // same numbers out again.
    unbook(K, n, names);
    realDelete(n, names);
  }
};

CreateProgramFn realCreateProgram = nullptr;
CreateShaderFn realCreateShader = nullptr;
DeleteOneFn realDeleteProgram = nullptr;
DeleteOneFn realDeleteShader = nullptr;

GLuint createProgram() {
  GLuint name = realCreateProgram();
  book(kProgram, 1, &name);
  return name;
}
GLuint createShader(GLenum type) {
  GLuint name = realCreateShader(type);
  book(kShader, 1, &name);
  return name;
}
void deleteProgram(GLuint name) {
  unbook(kProgram, 1, &name);
  realDeleteProgram(name);
}
void deleteShader(GLuint name) {
  unbook(kShader, 1, &name);
  realDeleteShader(name);
}

template <typename T>
__GLXextFuncPtr wrapper(T fn) {
  return reinterpret_cast<__GLXextFuncPtr>(fn);
}

// The driver's entry point for name, stored into real; the wrapper when
// there is one.
template <typename T, typename W>
__GLXextFuncPtr wrap(LookupFn lookupFn, const char* name, T& real, W wrapperFn) {
  // A function the driver does not know comes back as null instead of a wrapper, so the caller
  // still sees it as unavailable. A repeated lookup simply stores the pointer again.
  real = reinterpret_cast<T>(lookupFn(reinterpret_cast<const GLubyte*>(name)));
  return real ? wrapper(wrapperFn) : nullptr;
}

// What the watch hands out for name: a booking wrapper or the driver's own.
__GLXextFuncPtr wrapped(const char* name, LookupFn real) {
  // A call missing from this list goes to the driver unbooked. Make and delete calls must be
  // listed in pairs: with only the first, deleted objects would stay in the ledger and count as
  // leaks.
  const auto is = [name](const char* other) { return std::strcmp(name, other) == 0; };
  if (is("glGenBuffers")) return wrap(real, name, Names<kBuffer>::realGen, &Names<kBuffer>::gen);
  if (is("glDeleteBuffers")) return wrap(real, name, Names<kBuffer>::realDelete, &Names<kBuffer>::remove);
  if (is("glGenVertexArrays"))
    return wrap(real, name, Names<kVertexArray>::realGen, &Names<kVertexArray>::gen);
  if (is("glDeleteVertexArrays")) {
    return wrap(real, name, Names<kVertexArray>::realDelete, &Names<kVertexArray>::remove);
  }
  if (is("glGenTextures")) return wrap(real, name, Names<kTexture>::realGen, &Names<kTexture>::gen);
  if (is("glDeleteTextures")) return wrap(real, name, Names<kTexture>::realDelete, &Names<kTexture>::remove);
  if (is("glCreateProgram")) return wrap(real, name, realCreateProgram, &createProgram);
  if (is("glCreateShader")) return wrap(real, name, realCreateShader, &createShader);
  if (is("glDeleteProgram")) return wrap(real, name, realDeleteProgram, &deleteProgram);
  if (is("glDeleteShader")) return wrap(real, name, realDeleteShader, &deleteShader);
  return real(reinterpret_cast<const GLubyte*>(name));
}

// Set while a lookup runs on this thread: should the driver look a name up
// through the interposed calls, it gets its own answer, unwrapped.
thread_local bool insideLookup = false;

// Shared by both interposed lookup names. The flag is per thread, so a lookup on one thread does
// not turn off wrapping for another; a nested call returns before it can reset the flag of the
// outer one.
__GLXextFuncPtr lookup(const GLubyte* procName) {
  LookupFn real = realLookup();
  if (!real || !procName) {
    return nullptr;
  }
  if (insideLookup) {
    return real(procName);
  }
  insideLookup = true;
  looked = true;
  __GLXextFuncPtr found = wrapped(reinterpret_cast<const char*>(procName), real);
  insideLookup = false;
  return found;
}

}  // namespace

bool GLWatch::active() { return looked.load(); }

int GLWatch::live() {
  Ledger& l = ledger();
  std::lock_guard<std::mutex> guard(l.lock);
  // Sums the live sets of all contexts in the ledger: two contexts holding 5 and 3 names give 8.
  size_t n = 0;
  for (const auto& [context, names] : l.live) {
    n += names.size();
  }
  return static_cast<int>(n);
}

int GLWatch::leaked() {
  Ledger& l = ledger();
  std::lock_guard<std::mutex> guard(l.lock);
  int n = 0;
  for (const auto& [object, times] : l.leaked) {
    // Adds the repeat counts, so a name leaked in two contexts counts twice.
    n += times;
  }
  return n;
}

std::string GLWatch::leakReport() {
  Ledger& l = ledger();
  std::lock_guard<std::mutex> guard(l.lock);
  std::string report;
  for (const auto& [object, times] : l.leaked) {
    // One line per distinct kind and name, for example "texture 3 x2"; empty when nothing leaked.
    report += std::string(kindNames[object.first]) + " " + std::to_string(object.second) + " x" +
              std::to_string(times) + "\n";
  }
  return report;
}

int GLWatch::contextsDestroyed() {
  Ledger& l = ledger();
  std::lock_guard<std::mutex> guard(l.lock);
  return l.contextsDestroyed;
}

uint64_t GLWatch::swaps() { return swapCount.load(); }

bool GLWatch::waitForSwaps(uint64_t count, double seconds) {
  // The target is relative to the count at entry, so earlier swaps do not help: with 100 swaps
  // done and count 5, it waits for 105. A count of 0 returns true at once.
  const uint64_t target = swapCount.load() + count;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Swaps are tested before the deadline, so a target reached during the last sleep still returns
  // true. The steady clock keeps the timeout unaffected by changes to the system time.
  while (swapCount.load() < target) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace korvane::test

// ---------------------------------------------------------------------------
// The interposed GLX calls, exported from the test executable
// ---------------------------------------------------------------------------

extern "C" {

__attribute__((visibility("default"))) __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name) {
  return korvane::test::lookup(name);
}

__attribute__((visibility("default"))) __GLXextFuncPtr glXGetProcAddress(const GLubyte* name) {
  return korvane::test::lookup(name);
}

__attribute__((visibility("default"))) void glXSwapBuffers(Display* display, GLXDrawable drawable) {
  static const auto real = korvane::test::next<korvane::test::SwapFn>("glXSwapBuffers");
  real(display, drawable);
  // Counted after the driver's call returns, so a waiter woken by the new count knows that the
  // swap call is complete.
  korvane::test::swapCount.fetch_add(1);
}

__attribute__((visibility("default"))) void glXDestroyContext(Display* display, GLXContext context) {
  static const auto real = korvane::test::next<korvane::test::DestroyFn>("glXDestroyContext");
  {
    // The block ends the lock before the driver runs. The mutex is not recursive, so a driver that
    // called a booking wrapper while destroying the context would otherwise deadlock.
    korvane::test::Ledger& l = korvane::test::ledger();
    std::lock_guard<std::mutex> guard(l.lock);
    auto found = l.live.find(context);
    if (found != l.live.end()) {
      for (const auto& object : found->second) {
        ++l.leaked[object];
      }
      // The entry must go, as a later context may be given the same pointer value and would
      // inherit these names.
      l.live.erase(found);
    }
    // Counts every call, including those for contexts that never had a name booked.
    ++l.contextsDestroyed;
  }
  real(display, context);
}
}

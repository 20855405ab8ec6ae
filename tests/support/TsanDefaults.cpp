// Linked into every test binary of the ThreadSanitizer build, so that ctest, scripts/test
// and a developer running one binary by hand all get the same settings.
//
// Firebird's client library and embedded engine are built without ThreadSanitizer, which
// sees only the calls they make into what it intercepts (pthread locks, memcpy, free):
//  - lock-order cycles among Firebird's own mutexes, whose ordering code it cannot see;
//  - the client library sets up its mutexes on first use and publishes them in code it
//    cannot see: a second connection's first lock looks like a race with the first one's
//    set-up;
//  - the engine shares its page cache among the attachments of the process and guards it
//    with latches made of atomics it cannot see: its copies to and from cached pages look
//    racy.
// A suppression entry cannot say "both sides": `race:` and `deadlock:` match any frame of
// any stack in a report, and the top frame of such a report is the interceptor, not the
// library. So instead of suppression entries, the report hook below drops a report only
// when every access of a race, or every lock acquisition of a lock-order cycle, was made
// by Firebird itself: a race between our code and the library, or a cycle through one of
// our mutexes, is always reported.

#include <sanitizer/common_interface_defs.h>

#include <cstring>
#include <initializer_list>

extern "C" {

// Reports name the second stack of a lock-order inversion too.
const char* __tsan_default_options() { return "second_deadlock_stack=1"; }

// ThreadSanitizer's interface for reading a report (its debugging API; no public header).
int __tsan_get_report_data(void* report, const char** description, int* count, int* stackCount, int* mopCount,
                           int* locCount, int* mutexCount, int* threadCount, int* uniqueTidCount, void** sleepTrace,
                           unsigned long traceSize);
int __tsan_get_report_stack(void* report, unsigned long index, void** trace, unsigned long traceSize);
int __tsan_get_report_mop(void* report, unsigned long index, int* tid, void** address, int* size, int* write,
                          int* atomic, void** trace, unsigned long traceSize);
}

namespace {

constexpr unsigned long kFrames = 64;

bool NamesLibrary(const char* module, const char* library) {
    const char* name = std::strrchr(module, '/');
    name = name != nullptr ? name + 1 : module;
    return std::strncmp(name, library, std::strlen(library)) == 0;
}

// Frames that only pass a call on: the sanitizer's interceptors, the C and C++ runtimes.
bool IsRuntime(const char* module) {
    for (const char* library : {"libtsan.so", "libc.so", "libstdc++.so", "libgcc_s.so", "libm.so"}) {
        if (NamesLibrary(module, library)) return true;
    }
    return false;
}

bool IsFirebird(const char* module) {
    return NamesLibrary(module, "libfbclient.so") || NamesLibrary(module, "libEngine12.so");
}

// Whether the first frame of a stack outside the runtimes lies in Firebird's libraries.
bool FirebirdMadeIt(void* const* trace) {
    for (unsigned long i = 0; i < kFrames && trace[i] != nullptr; ++i) {
        char module[512] = {};
        // The sanitizer's own symboliser: safe while a report is being made.
        __sanitizer_symbolize_pc(trace[i], "%m", module, sizeof module);
        if (!IsRuntime(module)) return IsFirebird(module);
    }
    return false;
}

// The kinds of report a `race:` entry would cover: plain, on a vtable pointer, and with a free.
bool IsRace(const char* description) {
    for (const char* kind : {"data-race", "data-race-vptr", "heap-use-after-free", "heap-use-after-free-vptr"}) {
        if (std::strcmp(description, kind) == 0) return true;
    }
    return false;
}

bool AllInsideFirebird(void* report) {
    const char* description = nullptr;
    int count = 0, stacks = 0, mops = 0, locations = 0, mutexes = 0, threads = 0, tids = 0;
    void* sleep[kFrames] = {};
    if (__tsan_get_report_data(report, &description, &count, &stacks, &mops, &locations, &mutexes, &threads, &tids,
                               sleep, kFrames) == 0) {
        return false;
    }
    void* trace[kFrames + 1] = {};
    if (IsRace(description) && mops > 0) {
        for (int i = 0; i < mops; ++i) {
            int tid = 0, size = 0, write = 0, atomic = 0;
            void* address = nullptr;
            std::memset(trace, 0, sizeof trace);
            __tsan_get_report_mop(report, i, &tid, &address, &size, &write, &atomic, trace, kFrames);
            if (!FirebirdMadeIt(trace)) return false;
        }
        return true;
    }
    if (std::strcmp(description, "lock-order-inversion") == 0 && stacks > 0) {
        for (int i = 0; i < stacks; ++i) {
            std::memset(trace, 0, sizeof trace);
            __tsan_get_report_stack(report, i, trace, kFrames);
            if (!FirebirdMadeIt(trace)) return false;
        }
        return true;
    }
    return false;
}

}  // namespace

// ThreadSanitizer asks this hook, weak in its runtime, whether to drop a report it is about
// to print. Were a later runtime to stop calling it, every Firebird report would show and
// fail the tests: the hook can hide less, never more.
namespace __tsan {
struct ReportDesc;
bool OnReport(const ReportDesc* report, bool suppressed) {
    return suppressed || AllInsideFirebird(const_cast<ReportDesc*>(report));
}
}  // namespace __tsan

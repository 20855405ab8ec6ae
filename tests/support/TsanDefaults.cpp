// Linked into every test binary of the ThreadSanitizer build, so that ctest, scripts/test
// and a developer running one binary by hand all get the same settings.

extern "C" {

// Reports name the second stack of a lock-order inversion too.
const char* __tsan_default_options() { return "second_deadlock_stack=1"; }

// Only races inside libraries we neither build nor instrument are suppressed, each with the
// reason; a race that involves our code is always reported.
const char* __tsan_default_suppressions() {
    return
        // Lock-order cycles among Firebird's own mutexes: the engine and the client are
        // built without ThreadSanitizer, which sees their pthread locks but none of the
        // code that orders them. Both locks of every such cycle are taken inside these
        // libraries, within one call of ours that holds no lock of our own.
        "deadlock:libEngine12.so\n"
        "deadlock:libfbclient.so\n"
        // The client library sets up its mutexes on first use and publishes them in code
        // built without ThreadSanitizer: a second connection's first lock looks like a
        // race with the first one's set-up. Both accesses are inside the library.
        "race:libfbclient.so\n"
        // The embedded engine shares its page cache among the attachments of the process
        // and guards it with latches of its own, made of atomics that ThreadSanitizer does
        // not see: its copies to and from cached pages look racy. Both accesses are inside
        // the engine.
        "race:libEngine12.so\n";
}
}

// A probe for x86-64 Linux, loaded into a program with LD_PRELOAD: before each call into the
// database engine that can derive the key or read pages (open, key, prepare, step, exec) it
// reads which parts of the processor's vector state are in use (XGETBV with ECX = 1) and
// times the call. A dirty upper half of the vector registers (bit 2, or bit 6 for the wider
// registers) makes the non-VEX SSE code of the cipher's key derivation slower on some
// processors; the probe tells whether anything before the engine left it dirty, and where.
// Usage: LD_PRELOAD=.../libtarnbeck_upper_state.so PROGRAM ...  (writes to standard error)

#include <cpuid.h>
#include <dlfcn.h>

#include <cstdio>
#include <ctime>

namespace {

bool CanReadInUse() {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    return __get_cpuid_count(0xD, 1, &a, &b, &c, &d) != 0 && (a & 4U) != 0;
}

unsigned InUse() {
    static const bool readable = CanReadInUse();
    if (!readable) {
        return 0;
    }
    unsigned low = 0;
    unsigned high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return low;
}

double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename Function, typename... Args>
int Probe(const char* name, Function*& real, Args... args) {
    if (real == nullptr) {
        real = reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
    }
    const unsigned state = InUse();
    const double start = CpuMs();
    const int result = real(args...);
    const double ms = CpuMs() - start;
    // Every dirty state, and every call long enough to be the key derivation.
    if ((state & 0x44U) != 0 || ms > 5.0) {
        std::fprintf(stderr, "upper state: %s with XINUSE %#x (%s), %.2f ms\n", name, state,
                     (state & 0x44U) != 0 ? "dirty" : "clean", ms);
    }
    return result;
}

}  // namespace

extern "C" {

using OpenV2 = int(const char*, void**, int, const char*);
using Key = int(void*, const void*, int);
using PrepareV2 = int(void*, const char*, int, void**, const char**);
using Step = int(void*);
using Exec = int(void*, const char*, void*, void*, char**);

int sqlite3_open_v2(const char* file, void** db, int flags, const char* vfs) {
    static OpenV2* real = nullptr;
    return Probe("sqlite3_open_v2", real, file, db, flags, vfs);
}

int sqlite3_key(void* db, const void* key, int size) {
    static Key* real = nullptr;
    return Probe("sqlite3_key", real, db, key, size);
}

int sqlite3_prepare_v2(void* db, const char* sql, int size, void** statement, const char** tail) {
    static PrepareV2* real = nullptr;
    return Probe("sqlite3_prepare_v2", real, db, sql, size, statement, tail);
}

int sqlite3_step(void* statement) {
    static Step* real = nullptr;
    return Probe("sqlite3_step", real, statement);
}

int sqlite3_exec(void* db, const char* sql, void* callback, void* argument, char** error) {
    static Exec* real = nullptr;
    return Probe("sqlite3_exec", real, db, sql, callback, argument, error);
}

}  // extern "C"

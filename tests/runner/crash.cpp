// Crashes on purpose: the test runner must report a crashing test program as failed at once,
// with wine's backtrace, instead of leaving it waiting in a crash dialog until its time limit.
#include <cstdio>

int main() {
    std::fputs("crashing on purpose\n", stderr);
    std::fflush(stderr);
    volatile int* nowhere = nullptr;
    return *nowhere;
}

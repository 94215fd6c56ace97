// Time limits of the tests' waits for windows, dialogs and other processes.
#pragma once

#include <cstdlib>

// A time limit (in any unit), stretched by HALVORN_TIME_SCALE where every step runs many
// times slower (the emulated 32-bit machine sets it).
inline int scaledLimit(int limit) {
    const char* scale = std::getenv("HALVORN_TIME_SCALE");
    int factor = scale ? std::atoi(scale) : 1;
    return factor > 1 ? limit * factor : limit;
}

// Held open for layout-check: this program as the runner starts it, and a copy of it started
// with CreateProcess, as the tests start the standalone program; both stay until the check
// has made its release file.
#include <windows.h>

#include <cstdio>
#include <string>

static bool waitRelease(const char* release) {
    // The check ends the test long before this.
    for (int i = 0; i < 20 * 60 * 10; i++) {
        if (GetFileAttributesA(release) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(100);
    }
    return false;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: runner_layout RELEASE_FILE [child]\n", stderr);
        return 2;
    }
    const char* release = argv[1];
    if (argc > 2) return waitRelease(release) ? 0 : 3;

    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string line = std::string("\"") + self + "\" \"" + release + "\" child";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child = {};
    if (!CreateProcessA(self, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        std::fprintf(stderr, "CreateProcess failed: error %lu\n", GetLastError());
        return 4;
    }
    const bool released = waitRelease(release);
    WaitForSingleObject(child.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    return released && code == 0 ? 0 : 5;
}

/*
 * Answers an instrument's calls to its host and keeps what the test later checks, all shared state
 * guarded by one mutex. Automation, window sizing and edit brackets are appended in arrival order;
 * the version is a constant, and the names are whatever setNames last set. The idle hook lets a
 * test act at each audioMasterIdle. The test reads the record through calls, callsFor and
 * bracketsOf.
 */
#include "editor/recording_host.h"

#include <cstring>
#include <mutex>

namespace {
std::mutex mutex;
std::vector<HostCall> recorded;
std::string vendor, product;
std::function<void()> idleHook;
}  // namespace

namespace RecordingHost {
VstIntPtr VSTCALLBACK callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetVendorString:
    case audioMasterGetProductString: {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string& text = opcode == audioMasterGetVendorString ? vendor : product;
        // An unset name, or no buffer, answers 0 and copies nothing.
        if (text.empty() || !ptr) return 0;
        strcpy((char*)ptr, text.c_str());
        return 1;
    }
    case audioMasterAutomate:
    case audioMasterSizeWindow:
    case audioMasterBeginEdit:
    case audioMasterEndEdit: {
        std::lock_guard<std::mutex> lock(mutex);
        recorded.push_back({opcode, index, value, opt});
        return 1;
    }
    case audioMasterIdle: {
        // The hook is copied under the lock and run outside it, so it may itself call onIdle,
        // clear or calls without blocking on the mutex.
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mutex);
            hook = idleHook;
        }
        if (hook) hook();
        return 0;
    }
    default:
        return 0;
    }
}

void setNames(const std::string& vendorName, const std::string& productName) {
    std::lock_guard<std::mutex> lock(mutex);
    vendor = vendorName;
    product = productName;
}

void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
    idleHook = nullptr;
}

void onIdle(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex);
    idleHook = std::move(hook);
}

std::vector<HostCall> calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

std::vector<HostCall> callsFor(int index) {
    std::vector<HostCall> found;
    for (const HostCall& call : calls())
        if (call.index == index) found.push_back(call);
    return found;
}

std::string bracketsOf(int index) {
    std::string out;
    for (const HostCall& call : callsFor(index)) {
        char c = call.opcode == audioMasterBeginEdit ? 'B' : call.opcode == audioMasterEndEdit ? 'E' : 'A';
        // Every opcode other than the two brackets counts as 'A', and a run of them folds into one
        // letter: Begin, Automate, Automate, End gives "BAE".
        if (c == 'A' && !out.empty() && out.back() == 'A') continue;
        out += c;
    }
    return out;
}
}  // namespace RecordingHost

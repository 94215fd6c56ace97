// A test ASIO driver: an in-process COM server whose channels, formats, buffer sizes, rates
// and failures the tests configure, that runs the buffer switches from a thread of its own
// and records what the host writes into its output buffers.
#include "fake_asio.h"

#include "host/time_scale.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Keeps the test driver's whole state in file-scope globals guarded by one mutex, so the exported
// functions at the end can configure the driver, read its counters and captured output, supply
// input bytes and send messages to the driver instance created last. COM creation goes from
// DllGetClassObject to the static Factory, then to a FakeDriver that answers its own class id as
// an interface. A host is expected to call init, getBufferSize, createBuffers and then start.
// start records half 1 and launches a thread that alternately fills the input halves, calls the
// host's buffer switch and appends that output half to per-channel capture vectors. The thread
// either paces itself to real time or just yields.
const CLSID kClsid = {0x6A1F3C52, 0x9B7E, 0x4D21, {0x8C, 0x55, 0x2E, 0x0B, 0x7A, 0x9D, 0x4F, 0x13}};
const int kMaxCapturedChannels = 8;
// recordOutputs appends a whole buffer or nothing, so once a channel would pass this size its
// later buffers are dropped, not cut short.
const size_t kCaptureLimit = 4u << 20;  // bytes per channel

std::mutex stateLock;  // guards config, capture, input and the counters below
FakeAsioConfig config;
FakeAsioCounters counters;
std::vector<uint8_t> captured[kMaxCapturedChannels];
std::vector<uint8_t> inputBytes;
// These two are atomics outside stateLock. The poster writes the value before the selector, and
// the driver thread takes the selector with exchange(0). A zero selector therefore means nothing
// is pending, and each post is delivered at most once.
std::atomic<int32_t> postedSelector{0}, postedValue{0};
// Counts LockServer calls; DllCanUnloadNow needs it at zero, together with liveDrivers.
std::atomic<long> moduleLocks{0};

// Byte width of one sample: 2 for 16-bit, 3 for packed 24-bit, 8 for 64-bit float. Every other
// type falls to 4.
int bytesPerSample(ASIOSampleType type) {
    switch (type) {
    case ASIOSTInt16MSB: case ASIOSTInt16LSB: return 2;
    case ASIOSTInt24MSB: case ASIOSTInt24LSB: return 3;
    case ASIOSTFloat64MSB: case ASIOSTFloat64LSB: return 8;
    default: return 4;
    }
}

class FakeDriver;
// Set only by a successful CreateInstance and cleared by a destructor only if it still points at
// that instance. sendToCurrent reads it without stateLock.
FakeDriver* currentDriver = nullptr;  // the last one created, for messages sent from the tests

class FakeDriver : public IASIO {
public:
    FakeDriver() {
        std::lock_guard<std::mutex> guard(stateLock);
        // Counting live instances under the lock lets DllCanUnloadNow refuse while any driver
        // exists.
        ++counters.liveDrivers;
    }
    virtual ~FakeDriver() {
        // The thread is joined before the buffers are freed, so run never touches freed halves or
        // cleared callbacks.
        stopThread();
        freeBuffers();
        std::lock_guard<std::mutex> guard(stateLock);
        --counters.liveDrivers;
        if (currentDriver == this)
            currentDriver = nullptr;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        // Only IUnknown and the driver's own CLSID are answered, since an ASIO host asks the
        // driver object for its class id as the interface.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kClsid)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 for the creator. CreateInstance's Release after QueryInterface leaves
    // the caller holding the only reference.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    ASIOBool ASIO_METHOD init(void* sysHandle) override {
        std::lock_guard<std::mutex> guard(stateLock);
        ++counters.inits;
        // Records the host's system handle and resets the reported rate to the configured one, so
        // a rate set in an earlier session is forgotten. The call is counted even when failInit
        // makes it fail.
        counters.sysRef = sysHandle;
        counters.rate = config.rate;
        return config.failInit ? ASIOFalse : ASIOTrue;
    }
    void ASIO_METHOD getDriverName(char* name) override {
        std::lock_guard<std::mutex> guard(stateLock);
        // Copies exactly 32 bytes from config.name, which fakeAsioConfigure has already terminated
        // at index 31. The host's buffer must hold 32 bytes.
        std::memcpy(name, config.name, 32);
        name[31] = 0;
    }
    ASIOLong ASIO_METHOD getDriverVersion() override { return 7; }
    void ASIO_METHOD getErrorMessage(char* text) override {
        std::lock_guard<std::mutex> guard(stateLock);
        // Same as the name: 124 bytes, already terminated by fakeAsioConfigure.
        std::memcpy(text, config.errorMessage, 124);
        text[123] = 0;
    }

    ASIOError ASIO_METHOD start() override {
        noteCallFromDriverThread();
        {
            std::lock_guard<std::mutex> guard(stateLock);
            // The configured error is checked first, then a missing buffer set. A second start
            // while running is still counted and zeroes counters.switches, but it launches no
            // second thread.
            if (config.startError)
                return config.startError;
            if (buffers.empty())
                return ASE_InvalidMode;
            ++counters.starts;
            counters.switches = 0;
        }
        if (running)
            return ASE_OK;
        // Half 1 was filled by the host before the start and is played first.
        recordOutputs(1);
        running = true;
        quit = false;
        // Restarting switchesDone makes getSamplePosition count from zero for this run, and makes
        // switchLimit apply per start.
        switchesDone = 0;
        thread = CreateThread(nullptr, 0, threadMain, this, 0, &threadId);
        return ASE_OK;
    }
    ASIOError ASIO_METHOD stop() override {
        // A stop from the switch thread is refused and counted in callsFromDriverThread, not in
        // stops.
        if (noteCallFromDriverThread())
            return ASE_InvalidMode;  // joining itself would hang: the host's fault, counted
        {
            std::lock_guard<std::mutex> guard(stateLock);
            ++counters.stops;
        }
        stopThread();
        return ASE_OK;
    }
    ASIOError ASIO_METHOD getChannels(ASIOLong* numInputs, ASIOLong* numOutputs) override {
        std::lock_guard<std::mutex> guard(stateLock);
        if (config.getChannelsError)
            return config.getChannelsError;
        *numInputs = config.inputs;
        *numOutputs = config.outputs;
        return ASE_OK;
    }
    ASIOError ASIO_METHOD getLatencies(ASIOLong* input, ASIOLong* output) override {
        std::lock_guard<std::mutex> guard(stateLock);
        *input = bufferSize + config.inputLatency;
        *output = bufferSize + config.outputLatency;
        return ASE_OK;
    }
    ASIOError ASIO_METHOD getBufferSize(ASIOLong* minSize, ASIOLong* maxSize, ASIOLong* preferred,
                                        ASIOLong* granularity) override {
        std::lock_guard<std::mutex> guard(stateLock);
        if (config.getBufferSizeError)
            return config.getBufferSizeError;
        *minSize = config.minSize;
        *maxSize = config.maxSize;
        *preferred = config.preferredSize;
        *granularity = config.granularity;
        return ASE_OK;
    }
    ASIOError ASIO_METHOD canSampleRate(ASIOSampleRate rate) override {
        std::lock_guard<std::mutex> guard(stateLock);
        // Answers only from the configured rate list; setSampleRate checks the same list, after
        // its configured error.
        return supports(rate) ? ASE_OK : ASE_NoClock;
    }
    ASIOError ASIO_METHOD getSampleRate(ASIOSampleRate* rate) override {
        std::lock_guard<std::mutex> guard(stateLock);
        if (config.getSampleRateError)
            return config.getSampleRateError;
        *rate = counters.rate;
        return ASE_OK;
    }
    ASIOError ASIO_METHOD setSampleRate(ASIOSampleRate rate) override {
        noteCallFromDriverThread();
        std::lock_guard<std::mutex> guard(stateLock);
        if (config.setSampleRateError)
            return config.setSampleRateError;
        if (!supports(rate))
            return ASE_NoClock;
        counters.rate = rate;
        ++counters.rateSets;
        return ASE_OK;
    }
    ASIOError ASIO_METHOD getClockSources(ASIOClockSource* clocks, ASIOLong* count) override {
        // Reports one internal clock source and needs room for at least one entry; setClockSource
        // accepts only index 0.
        if (!clocks || !count || *count < 1)
            return ASE_InvalidParameter;
        std::memset(clocks, 0, sizeof *clocks);
        clocks->associatedChannel = -1;
        clocks->associatedGroup = -1;
        clocks->isCurrentSource = ASIOTrue;
        std::strcpy(clocks->name, "Internal");
        *count = 1;
        return ASE_OK;
    }
    ASIOError ASIO_METHOD setClockSource(ASIOLong reference) override {
        return reference == 0 ? ASE_OK : ASE_InvalidParameter;
    }
    ASIOError ASIO_METHOD getSamplePosition(ASIOSamples* position, ASIOTimeStamp* stamp) override {
        if (!running)
            return ASE_SPNotAdvancing;
        // Position is switches done times buffer size, split into 32-bit halves: 100 switches of
        // 256 frames give 25600. The timestamp is GetTickCount in nanoseconds, so it moves in
        // whole milliseconds.
        uint64_t samples = static_cast<uint64_t>(switchesDone.load()) * static_cast<uint64_t>(bufferSize);
        uint64_t nanoseconds = static_cast<uint64_t>(GetTickCount()) * 1000000ull;
        position->hi = static_cast<ASIOULong>(samples >> 32);
        position->lo = static_cast<ASIOULong>(samples);
        stamp->hi = static_cast<ASIOULong>(nanoseconds >> 32);
        stamp->lo = static_cast<ASIOULong>(nanoseconds);
        return ASE_OK;
    }
    ASIOError ASIO_METHOD getChannelInfo(ASIOChannelInfo* info) override {
        std::lock_guard<std::mutex> guard(stateLock);
        int32_t count = info->isInput ? config.inputs : config.outputs;
        if (info->channel < 0 || info->channel >= count)
            return ASE_InvalidParameter;
        // A channel is active only if the current createBuffers made a buffer for that direction
        // and number. Names count from 1, as "In 1" or "Out 1".
        info->isActive = ASIOFalse;
        for (const Channel& c : buffers)
            if (c.isInput == (info->isInput != 0) && c.number == info->channel)
                info->isActive = ASIOTrue;
        info->channelGroup = 0;
        info->type = config.sampleType;
        std::memset(info->name, 0, sizeof info->name);
        std::snprintf(info->name, sizeof info->name, "%s %d", info->isInput ? "In" : "Out",
                      static_cast<int>(info->channel + 1));
        return ASE_OK;
    }
    ASIOError ASIO_METHOD createBuffers(ASIOBufferInfo* infos, ASIOLong count, ASIOLong size,
                                        ASIOCallbacks* cb) override {
        // Refused while running or from the switch thread. Earlier buffers and callbacks are freed
        // before the configured error is checked, so a failing call leaves no buffers.
        if (noteCallFromDriverThread() || running)
            return ASE_InvalidMode;
        freeBuffers();
        std::lock_guard<std::mutex> guard(stateLock);
        if (config.createBuffersError)
            return config.createBuffersError;
        if (!infos || !cb || count <= 0 || size < config.minSize || size > config.maxSize)
            return ASE_InvalidMode;
        // For example, 24-bit samples at 256 frames give 768 bytes per half.
        int bytes = bytesPerSample(config.sampleType) * size;
        for (ASIOLong i = 0; i < count; ++i) {
            int32_t limit = infos[i].isInput ? config.inputs : config.outputs;
            if (infos[i].channelNum < 0 || infos[i].channelNum >= limit) {
                // An out-of-range channel frees every channel built so far in this call. The
                // driver is left without buffers, and the callbacks were already cleared by
                // freeBuffers.
                for (Channel& c : buffers)
                    releaseChannel(c);
                buffers.clear();
                return ASE_InvalidParameter;
            }
            Channel c;
            c.isInput = infos[i].isInput != 0;
            c.number = infos[i].channelNum;
            for (int half = 0; half < 2; ++half) {
                c.data[half] = static_cast<uint8_t*>(std::malloc(bytes));
                // Both halves start as config.fillByte, so a test can tell bytes the host never
                // wrote from bytes it wrote.
                std::memset(c.data[half], config.fillByte, bytes);
                infos[i].buffers[half] = c.data[half];
            }
            buffers.push_back(c);
            ++counters.liveBuffers;
        }
        bufferSize = size;
        bufferBytes = bytes;
        callbacks = cb;
        ++counters.creates;
        counters.bufferSize = size;
        counters.channels = count;
        // Captures restart with every successful createBuffers, so fakeAsioCaptured covers only
        // the current buffer set. Input also restarts from its first byte.
        for (auto& stream : captured)
            stream.clear();
        inputPosition = 0;
        return ASE_OK;
    }
    ASIOError ASIO_METHOD disposeBuffers() override {
        if (noteCallFromDriverThread())
            return ASE_InvalidMode;
        // Joins the thread before freeing, for the same reason as the destructor.
        stopThread();
        {
            std::lock_guard<std::mutex> guard(stateLock);
            ++counters.disposes;
        }
        freeBuffers();
        return ASE_OK;
    }
    ASIOError ASIO_METHOD controlPanel() override {
        std::lock_guard<std::mutex> guard(stateLock);
        ++counters.controlPanels;
        return config.controlPanelError;
    }
    ASIOError ASIO_METHOD future(ASIOLong, void*) override { return ASE_InvalidParameter; }
    ASIOError ASIO_METHOD outputReady() override {
        std::lock_guard<std::mutex> guard(stateLock);
        ++counters.outputReadies;
        // Every call is counted; the answer follows config.outputReady.
        return config.outputReady ? ASE_OK : ASE_NotPresent;
    }

    bool hasCallbacks() const { return callbacks != nullptr; }

    ASIOLong sendMessage(ASIOLong selector, ASIOLong value) {
        // The host's asioMessage is called without stateLock held, since the host may call back
        // into methods that take it. Answers are stored only for selectors 0 to 15; other answers
        // are just returned.
        ASIOCallbacks* cb = callbacks;
        if (!cb || !cb->asioMessage)
            return 0;
        ASIOLong answer = cb->asioMessage(selector, value, nullptr, nullptr);
        std::lock_guard<std::mutex> guard(stateLock);
        if (selector >= 0 && selector < 16)
            counters.messageAnswers[selector] = answer;
        return answer;
    }

private:
    struct Channel {
        bool isInput = false;
        ASIOLong number = 0;
        uint8_t* data[2] = {nullptr, nullptr};
    };

    bool supports(double rate) const {
        // Only the first rateCount entries, at most 8, are searched, and rates must match exactly
        // as doubles.
        for (int i = 0; i < config.rateCount && i < 8; ++i)
            if (config.rates[i] == rate)
                return true;
        return false;
    }

    bool noteCallFromDriverThread() {
        // True only while the thread runs and the caller is that thread. These calls are counted
        // so a test can catch a host that drives the driver from inside its buffer switch.
        if (!running || GetCurrentThreadId() != threadId)
            return false;
        std::lock_guard<std::mutex> guard(stateLock);
        ++counters.callsFromDriverThread;
        return true;
    }

    // Callers hold stateLock, since this changes counters.liveBuffers.
    void releaseChannel(Channel& c) {
        std::free(c.data[0]);
        std::free(c.data[1]);
        c.data[0] = c.data[1] = nullptr;
        --counters.liveBuffers;
    }

    void freeBuffers() {
        std::lock_guard<std::mutex> guard(stateLock);
        for (Channel& c : buffers)
            releaseChannel(c);
        buffers.clear();
        callbacks = nullptr;
    }

    // Only sets quit and joins. run checks quit once per loop, so the wait covers at most the
    // current switch and its pacing sleep.
    void stopThread() {
        if (!running)
            return;
        quit = true;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
        threadId = 0;
        running = false;
    }

    // Every input channel gets the same bytes, starting at the shared inputPosition, which
    // advances by bufferBytes per switch and wraps. With 1000 input bytes and 768 per buffer, the
    // first switch uses 0 to 767 and the next runs from 768 through 999 and then 0 on. With no
    // input bytes, the channels get zeros.
    void fillInputs(int half) {
        std::lock_guard<std::mutex> guard(stateLock);
        size_t position = inputPosition;
        for (Channel& c : buffers) {
            if (!c.isInput)
                continue;
            position = inputPosition;
            for (int i = 0; i < bufferBytes; ++i) {
                c.data[half][i] = inputBytes.empty() ? 0 : inputBytes[position];
                if (!inputBytes.empty())
                    position = (position + 1) % inputBytes.size();
            }
        }
        inputPosition = position;
    }

    // Outputs are numbered in the order createBuffers received them, not by ASIO channel number,
    // so captured[0] is the host's first requested output.
    void recordOutputs(int half) {
        std::lock_guard<std::mutex> guard(stateLock);
        int output = 0;
        for (Channel& c : buffers) {
            if (c.isInput)
                continue;
            if (output < kMaxCapturedChannels && captured[output].size() + bufferBytes <= kCaptureLimit)
                captured[output].insert(captured[output].end(), c.data[half], c.data[half] + bufferBytes);
            ++output;
        }
    }

    static DWORD WINAPI threadMain(void* self) {
        static_cast<FakeDriver*>(self)->run();
        return 0;
    }

    void run() {
        // Whether time info is used is decided once per start: config must ask for it and the host
        // must answer 1.
        bool useTimeInfo = config.timeInfo && sendMessage(kAsioSupportsTimeInfo, 0) == 1;
        int half = 0;
        DWORD next = GetTickCount();
        double elapsed = 0;
        int32_t limit;
        {
            std::lock_guard<std::mutex> guard(stateLock);
            // Read once per start. Once the limit is reached the thread idles in 1 ms sleeps until
            // quit instead of exiting, so running stays true.
            limit = config.switchLimit;
        }
        while (!quit) {
            if (limit > 0 && switchesDone.load() >= limit) {
                Sleep(1);
                continue;
            }
            fillInputs(half);
            ASIOCallbacks* cb = callbacks;
            double rate;
            {
                std::lock_guard<std::mutex> guard(stateLock);
                rate = counters.rate;
            }
            if (useTimeInfo) {
                ASIOTime time;
                std::memset(&time, 0, sizeof time);
                time.timeInfo.sampleRate = rate;
                time.timeInfo.flags = kSampleRateValid;
                cb->bufferSwitchTimeInfo(&time, half, ASIOTrue);
            } else {
                cb->bufferSwitch(half, ASIOTrue);
            }
            recordOutputs(half);
            {
                std::lock_guard<std::mutex> guard(stateLock);
                ++counters.switches;
                if (useTimeInfo)
                    ++counters.timeInfoSwitches;
            }
            ++switchesDone;
            half ^= 1;
            // Posted messages are sent from the switch thread, after a completed switch and before
            // the pacing sleep.
            int32_t selector = postedSelector.exchange(0);
            if (selector)
                sendMessage(selector, postedValue.load());
            if (config.realTime) {
                // The buffer duration accumulates as a double against a fixed starting tick, so
                // rounding does not drift: 256 frames at 48000 Hz add 5.333 ms per switch. The
                // signed difference keeps a late thread from sleeping a wrapped, huge time.
                elapsed += 1000.0 * bufferSize / rate;
                DWORD due = next + static_cast<DWORD>(elapsed);
                DWORD now = GetTickCount();
                if (static_cast<int32_t>(due - now) > 0)
                    Sleep(due - now);
            } else {
                SwitchToThread();
            }
        }
    }

    std::atomic<ULONG> references{1};
    std::vector<Channel> buffers;
    // Read without the lock by the switch thread and sendMessage; set by createBuffers and cleared
    // by freeBuffers.
    ASIOCallbacks* volatile callbacks = nullptr;
    ASIOLong bufferSize = 0;
    int bufferBytes = 0;
    size_t inputPosition = 0;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    std::atomic<bool> running{false}, quit{false};
    std::atomic<int64_t> switchesDone{0};
};

ASIOLong sendToCurrent(int32_t selector, int32_t value) {
    // Returns 0 when no driver exists or before its buffers are created, because callbacks are set
    // only then.
    return currentDriver && currentDriver->hasCallbacks() ? currentDriver->sendMessage(selector, value) : 0;
}

// A single static factory: AddRef and Release return fixed counts and never delete it.
class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The driver is released after QueryInterface, so a failed query destroys it, and
        // currentDriver moves only on success.
        FakeDriver* driver = new FakeDriver;
        HRESULT hr = driver->QueryInterface(riid, out);
        driver->Release();
        if (SUCCEEDED(hr))
            currentDriver = driver;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // Only counted; it affects nothing but DllCanUnloadNow.
        lock ? ++moduleLocks : --moduleLocks;
        return S_OK;
    }
};

Factory factory;

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    // Hands out the static factory for this driver's class id only.
    if (!IsEqualCLSID(clsid, kClsid))
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(riid, out);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    std::lock_guard<std::mutex> guard(stateLock);
    // Unloading is allowed only with no live driver and no server lock.
    return counters.liveDrivers == 0 && moduleLocks == 0 ? S_OK : S_FALSE;
}

__declspec(dllexport) void fakeAsioConfigure(const FakeAsioConfig* next) {
    std::lock_guard<std::mutex> guard(stateLock);
    config = *next;
    // The whole struct is copied; the name and message are then terminated at their last byte, so
    // the getters copy terminated strings.
    config.name[31] = 0;
    config.errorMessage[123] = 0;
}

__declspec(dllexport) void fakeAsioCounters(FakeAsioCounters* out) {
    std::lock_guard<std::mutex> guard(stateLock);
    *out = counters;
}

__declspec(dllexport) void fakeAsioResetCounters() {
    std::lock_guard<std::mutex> guard(stateLock);
    // Zeroes the event counts but keeps liveDrivers, liveBuffers, rate and sysRef, which describe
    // the current state rather than events.
    FakeAsioCounters fresh;
    std::memset(&fresh, 0, sizeof fresh);
    fresh.liveDrivers = counters.liveDrivers;
    fresh.liveBuffers = counters.liveBuffers;
    fresh.rate = counters.rate;
    fresh.sysRef = counters.sysRef;
    counters = fresh;
}

__declspec(dllexport) int32_t fakeAsioCaptured(int32_t channel, void* out, int32_t maxBytes) {
    std::lock_guard<std::mutex> guard(stateLock);
    if (channel < 0 || channel >= kMaxCapturedChannels)
        return 0;
    const std::vector<uint8_t>& stream = captured[channel];
    // Copies min(size, maxBytes) but returns the full captured size, so a call with a null buffer
    // gives the size to allocate.
    if (out && maxBytes > 0)
        std::memcpy(out, stream.data(), std::min<size_t>(stream.size(), static_cast<size_t>(maxBytes)));
    return static_cast<int32_t>(stream.size());
}

__declspec(dllexport) void fakeAsioSetInput(const void* bytes, int32_t count) {
    std::lock_guard<std::mutex> guard(stateLock);
    // Input is capped at 1 MiB; a negative count leaves it empty, which gives silence.
    count = std::max<int32_t>(0, std::min<int32_t>(count, 1 << 20));
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    inputBytes.assign(b, b + count);
}

__declspec(dllexport) void fakeAsioPostMessage(int32_t selector, int32_t value) {
    // The value is stored before the selector, so the thread never sees a selector without its
    // value. A second post before delivery replaces the first.
    postedValue = value;
    postedSelector = selector;
}

__declspec(dllexport) ASIOLong fakeAsioSendMessage(int32_t selector, int32_t value) {
    return sendToCurrent(selector, value);
}

__declspec(dllexport) int32_t fakeAsioWaitSwitches(int64_t count, int32_t timeoutMs) {
    // Polls every millisecond. Returns 1 once switches since the last start or reset reach count,
    // and 0 after the scaled time limit.
    const DWORD start = GetTickCount(), limit = static_cast<DWORD>(scaledLimit(timeoutMs));
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(stateLock);
            if (counters.switches >= count)
                return 1;
        }
        if (GetTickCount() - start > limit)
            return 0;
        Sleep(1);
    }
}

}  // extern "C"

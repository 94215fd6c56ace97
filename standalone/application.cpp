/*
 * Keeps a growable table of atomic instrument pointers that the audio and MIDI callbacks walk
 * without a lock, while the window side loads, unloads and configures instruments by slot index.
 * Readers announce themselves through TableReader's shared counter. A writer that frees a table or
 * an instrument first publishes the change, then waits in waitForReaders until the counter is
 * zero. init connects the audio and MIDI layers to static trampolines that cast the user pointer
 * back to this object, and starts a thread that paces idle messages to the window; shutdown undoes
 * this and deletes the object. render also clips every output and records load ratios that
 * getCpuLoad averages.
 */
#include "application.h"

#include <mmsystem.h>

#include <algorithm>

#include "dx_manager.h"

namespace {
// Cleared by the destructor, so a call to instance after a shutdown builds a fresh object.
Application* theApplication = nullptr;

// Holds the slot table for one walk of the audio or MIDI thread.
class TableReader {
public:
    // The counter counts walks, not tables: a writer waits for every walk in progress, including
    // one that began after the new table was published.
    explicit TableReader(std::atomic<int>& readers) : readers(readers) { readers.fetch_add(1); }
    ~TableReader() { readers.fetch_sub(1); }

private:
    std::atomic<int>& readers;
};
}  // namespace

Application* Application::instance() {
    if (!theApplication) theApplication = new Application();
    return theApplication;
}

// The table starts with kInitialCapacity empty slots, and the load ring starts at zero, so
// getCpuLoad reports 0 until render has filled entries.
Application::Application() {
    capacity = kInitialCapacity;
    std::atomic<VstInstrument*>* slots = new std::atomic<VstInstrument*>[(size_t)capacity];
    for (int i = 0; i < capacity; i++) slots[i] = nullptr;
    table = slots;
    for (int i = 0; i < kLoadRingSize; i++) loadRing[i] = 0.f;
}

// The idle thread is stopped and joined before any state it reads is freed; any instrument still
// in the table is then deleted without being closed.
Application::~Application() {
    if (idleThread) {
        SetEvent(idleStop);
        WaitForSingleObject(idleThread, INFINITE);
        CloseHandle(idleThread);
        CloseHandle(idleStop);
    }
    delete audio;
    delete midi;
    std::atomic<VstInstrument*>* slots = table.load();
    for (int i = 0; i < capacity; i++) delete slots[i].load();
    delete[] slots;
    if (theApplication == this) theApplication = nullptr;
}

// The audio layer is opened before its callbacks are set, and the result is 0 whatever the opens
// return.
int Application::init(HWND window) {
    audio = new Audio();
    midi = new MidiDirectX();
    audio->open(window);
    audio->setCallback(audioCallback, this);
    audio->setSampleRateCallback(sampleRateCallback, this);
    midi->openAll();
    midi->setCallback(midiCallback, this);
    // The idle thread ends with the object (a stop event) rather than outliving it.
    idleStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Set before CreateThread, because the new thread reads it at once.
    idleWindow = window;
    idleThread = CreateThread(nullptr, 0, idleThreadProc, this, 0, nullptr);
    if (idleThread) SetThreadPriority(idleThread, THREAD_PRIORITY_BELOW_NORMAL);
    return 0;
}

// The 50 ms wait timeout both paces the posts and checks the stop event. The event is
// manual-reset, so it stays signalled once set.
DWORD WINAPI Application::idleThreadProc(LPVOID parameter) {
    Application* self = (Application*)parameter;
    for (;;) {
        // One idle message waits at the most: a window slower than the pace takes the next
        // when it is ready, instead of falling ever further behind with the user's input and
        // posted commands queued after a growing heap of idle messages.
        if (self->idleWindow && !self->idlePosted.exchange(true) &&
            !PostMessageA(self->idleWindow, WM_HOST_IDLE, 0, 0))
            self->idlePosted = false;
        if (WaitForSingleObject(self->idleStop, 50) == WAIT_OBJECT_0) return 0;
    }
}

// MIDI is closed and the audio callback removed first, so no new render or fan-out starts while
// slots are emptied. The object is deleted at the end, so the caller must drop its pointer.
void Application::shutdown() {
    if (midi) midi->closeAll();
    if (audio) audio->clearCallback();
    // The bound is read again on each pass because unloadInstrument lowers it.
    for (int slot = 0; slot <= highestSlot.load(); slot++) unloadInstrument(slot);
    delete this;
}

// Spins with Sleep(0). Calling it from a thread that holds a TableReader would wait on itself.
void Application::waitForReaders() const {
    while (readers.load() != 0) Sleep(0);
}

VstInstrument* Application::getInstrument(int slot) const {
    if (slot < 0 || slot >= capacity) return nullptr;
    return table.load()[slot].load();
}

// Takes the first empty slot. When every slot is full the table doubles: with 4 slots taken, a
// table of 8 gets the 4 pointers, the new instrument goes to slot 4, and the old table is freed
// once its readers have left. When open fails, its nonzero code is returned and the slot stays
// empty.
int Application::loadInstrument(const std::string& name) {
    std::atomic<VstInstrument*>* slots = table.load();
    int slot = -1;
    for (int i = 0; i < capacity && slot < 0; i++)
        if (!slots[i].load()) slot = i;
    if (slot < 0) {
        int grown = capacity * 2;
        std::atomic<VstInstrument*>* bigger = new std::atomic<VstInstrument*>[(size_t)grown];
        for (int i = 0; i < grown; i++) bigger[i] = i < capacity ? slots[i].load() : nullptr;
        slot = capacity;
        // Published before the wait, so any walk that starts afterwards already reads the bigger
        // table.
        table = bigger;
        // Readers that took the old table finish with it before it goes.
        waitForReaders();
        delete[] slots;
        slots = bigger;
        capacity = grown;
    }
    VstInstrument* instrument = new VstInstrument(slot);
    int code = instrument->open(name);
    if (code) {
        delete instrument;
        return code;
    }
    instrument->setNotifyCallback(instrumentCallback, this);
    instrument->setKnobMode(knobMode);
    if (audio && audio->getSampleRate() > 0.f) instrument->setSampleRate(audio->getSampleRate());
    // Stored only after the callbacks, knob mode and sample rate are set, so a reader never finds
    // a half-configured instrument.
    slots[slot] = instrument;
    // Raised after the store, so a reader bounded by the new value finds the pointer in place.
    if (highestSlot.load() < slot) highestSlot = slot;
    return slot;
}

void Application::unloadInstrument(int slot) {
    if (slot < 0 || slot >= capacity) return;
    std::atomic<VstInstrument*>* slots = table.load();
    // The exchange empties the slot at once, so walks that start later skip it.
    VstInstrument* instrument = slots[slot].exchange(nullptr);
    if (!instrument) return;
    // The bound drops to the next occupied slot below. With slots 0 and 2 in use, unloading 2
    // scans 2 and then 1, both empty, and stops at 0.
    if (slot == highestSlot.load()) {
        int highest = slot;
        while (highest > 0 && !slots[highest].load()) highest--;
        highestSlot = highest;
    }
    // Once no render or MIDI fan-out can still hold it, the instrument is closed and freed.
    waitForReaders();
    instrument->close();
    delete instrument;
}

void Application::openEditor(int slot, void* window) {
    if (VstInstrument* instrument = getInstrument(slot)) instrument->openEditor(window);
}

// idlePosted is cleared first, so the idle thread may post the next message while the editors run.
// A nested call made during the editors' idle returns at once.
void Application::idle() {
    idlePosted = false;
    if (idleRunning) return;
    idleRunning = true;
    for (int slot = 0; slot <= highestSlot.load(); slot++)
        if (VstInstrument* instrument = getInstrument(slot)) instrument->editIdle();
    idleRunning = false;
}

// The bound is read once, after the table, so the walk stays inside the table it took.
void Application::dispatchMidi(int device, unsigned int message) {
    TableReader reader(readers);
    std::atomic<VstInstrument*>* slots = table.load();
    int highest = highestSlot.load();
    for (int slot = 0; slot <= highest; slot++)
        if (VstInstrument* instrument = slots[slot].load()) instrument->receiveMidi(device, message);
}

void Application::render(float** inputs, int inputCount, float** outputs, int outputCount, int frames) {
    DWORD start = timeGetTime();
    {
        TableReader reader(readers);
        std::atomic<VstInstrument*>* slots = table.load();
        int highest = highestSlot.load();
        for (int slot = 0; slot <= highest; slot++)
            if (VstInstrument* instrument = slots[slot].load())
                instrument->render(inputs, inputCount, outputs, outputCount, frames);
    }
    for (int channel = 0; channel < outputCount; channel++) {
        float* samples = outputs[channel];
        if (!samples) continue;
        for (int i = 0; i < frames; i++) samples[i] = std::max(-1.f, std::min(samples[i], 1.f));
    }
    // Busy milliseconds are set against milliseconds of audio. 512 frames at 44100 Hz is about
    // 11.6 ms, so the fifth block reaches 58 ms; if rendering took 6 ms in total, the entry
    // written is about 0.10.
    busyTime += (int)(timeGetTime() - start);
    float rate = audio ? audio->getSampleRate() : 0.f;
    // With no positive rate, no audio time builds up and no load entry is written.
    if (rate > 0.f) audioTime += (float)frames * 1000.f / rate;
    if (audioTime > 50.f) {
        int index = loadIndex.load();
        loadRing[index] = (float)busyTime / audioTime;
        busyTime = 0;
        audioTime = 0.f;
        loadIndex = (index + 1) % kLoadRingSize;
    }
}

void Application::panic() {
    for (int slot = 0; slot <= highestSlot.load(); slot++)
        if (VstInstrument* instrument = getInstrument(slot)) instrument->allNotesOff();
}

// Mean of all kLoadRingSize entries, including zeros not yet overwritten.
float Application::getCpuLoad() const {
    float sum = 0.f;
    for (int i = 0; i < kLoadRingSize; i++) sum += loadRing[i].load();
    return sum / kLoadRingSize;
}

// Kept so that instruments loaded later receive the same mode.
void Application::setKnobMode(int mode) {
    knobMode = mode;
    for (int slot = 0; slot <= highestSlot.load(); slot++)
        if (VstInstrument* instrument = getInstrument(slot)) instrument->setKnobMode(mode);
}

void Application::setDirty(int slot, bool flag) {
    if (VstInstrument* instrument = getInstrument(slot)) instrument->setDirty(flag);
}

bool Application::isDirty(int slot) const {
    VstInstrument* instrument = getInstrument(slot);
    return instrument && instrument->isDirty();
}

void Application::setInstrumentsSampleRate(float rate) {
    for (int slot = 0; slot <= highestSlot.load(); slot++)
        if (VstInstrument* instrument = getInstrument(slot)) instrument->setSampleRate(rate);
}

void Application::setNotifyCallback(InstrumentCallback callback, void* user) {
    notifyUser = user;
    notifyCallback = callback;
}

// Returns 0 when no callback has been set.
VstIntPtr Application::notify(int slot, int code, VstIntPtr first, VstIntPtr second) {
    return notifyCallback ? notifyCallback(slot, code, first, second, notifyUser) : 0;
}

VstIntPtr Application::dispatch(int slot, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* pointer,
                                float opt) {
    VstInstrument* instrument = getInstrument(slot);
    return instrument ? instrument->dispatch(opcode, index, value, pointer, opt) : 0;
}

// Trampolines for the C-style callbacks; user must be the Application passed at registration.
void Application::audioCallback(float** inputs, int inputCount, float** outputs, int outputCount, int frames,
                                void* user) {
    ((Application*)user)->render(inputs, inputCount, outputs, outputCount, frames);
}

void Application::midiCallback(int device, unsigned int message, void* user) {
    ((Application*)user)->dispatchMidi(device, message);
}

void Application::sampleRateCallback(float rate, void* user) { ((Application*)user)->setInstrumentsSampleRate(rate); }

VstIntPtr Application::instrumentCallback(int slot, int code, VstIntPtr first, VstIntPtr second, void* user) {
    return ((Application*)user)->notify(slot, code, first, second);
}

// Expands to a call on the slot's instrument and does nothing for an empty or out-of-range slot;
// it relies on a parameter named slot.
#define FORWARD(call)                                              \
    if (VstInstrument* instrument = getInstrument(slot)) instrument->call

void Application::setMidiDevice(int slot, int device) { FORWARD(setMidiDevice(device)); }
void Application::setMidiChannel(int slot, int channel) { FORWARD(setMidiChannel(channel)); }
void Application::setKeyRangeEnabled(int slot, bool enabled) { FORWARD(setKeyRangeEnabled(enabled)); }
void Application::setKeyRange(int slot, int low, int high) { FORWARD(setKeyRange(low, high)); }
void Application::setOctaveShift(int slot, int shift) { FORWARD(setOctaveShift(shift)); }
void Application::setOutputPair(int slot, int first, int second) { FORWARD(setOutputPair(first, second)); }
void Application::setInputPair(int slot, int first, int second) { FORWARD(setInputPair(first, second)); }
void Application::setParameter(int slot, int index, float value) { FORWARD(setParameter(index, value)); }
void Application::getProgramName(int slot, char* name) { FORWARD(getProgramName(name)); }
void Application::setProgramName(int slot, const char* name) { FORWARD(setProgramName(name)); }
#undef FORWARD

// Each getter below returns 0, 0.f or false for an empty slot.
int Application::getNumParams(int slot) {
    VstInstrument* instrument = getInstrument(slot);
    return instrument ? instrument->getNumParams() : 0;
}

float Application::getParameter(int slot, int index) {
    VstInstrument* instrument = getInstrument(slot);
    return instrument ? instrument->getParameter(index) : 0.f;
}

bool Application::programsAreChunks(int slot) {
    VstInstrument* instrument = getInstrument(slot);
    return instrument && instrument->programsAreChunks();
}

VstIntPtr Application::getChunk(int slot, void** data) {
    VstInstrument* instrument = getInstrument(slot);
    return instrument ? instrument->getChunk(data) : 0;
}

VstIntPtr Application::setChunk(int slot, void* data, VstIntPtr size) {
    VstInstrument* instrument = getInstrument(slot);
    return instrument ? instrument->setChunk(data, size) : 0;
}

/*
 * Hosts one VST 2 plug-in in a numbered slot. It loads the plug-in through PluginLibrary, maps its
 * inputs and outputs onto device channels, feeds it MIDI from a ring queue and renders audio in
 * fixed slices, while answering the plug-in's calls to the host. The effect pointer is atomic:
 * open stores it last, after allocating every buffer, and close takes it out and waits for the
 * rendering flag, so render sees either no plug-in or a fully set up one. MIDI goes from
 * receiveMidi (filtering and transposing) to pushMidiMessage, and render passes one queued message
 * or a pending panic to the plug-in before each slice. The setting setters raise dirty only when a
 * value actually changes.
 */
#include "vst_instrument.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <new>

namespace {
// Milliseconds since system start, as a 32-bit count that wraps.
uint32_t multimediaClock() { return timeGetTime(); }
// Atomic so that setMillisecondClock can swap the source while MIDI input reads it; passing null
// restores timeGetTime.
std::atomic<VstInstrument::MillisecondClock> clockSource{multimediaClock};

const VstInt32 kSizeWindowCode = 15;
}  // namespace

void VstInstrument::setMillisecondClock(MillisecondClock clock) { clockSource = clock ? clock : multimediaClock; }

// The time info and queue start zeroed, so the first GetTime reply carries no stale flags.
VstInstrument::VstInstrument(int slot) : slot(slot) {
    std::memset(&timeInfo, 0, sizeof(timeInfo));
    std::memset(midiQueue, 0, sizeof(midiQueue));
}

VstInstrument::~VstInstrument() {
    // close runs before the buffers and the library are freed, so the plug-in is shut down while
    // both still exist.
    close();
    delete[] outputPointers;
    delete[] inputPointers;
    delete[] outputMap;
    delete[] inputMap;
    delete[] scratchOutput;
    delete[] scratchInput;
    delete library;
}

// Returns 0 if a plug-in is already open, kHostErrorNoLibrary if the module or its entry is
// missing, and kHostErrorEffectRefused if the entry returns null. The library object is created
// once and reused by later calls.
int VstInstrument::open(const std::string& name) {
    if (effect.load()) return 0;
    if (!library) library = new PluginLibrary(findInstalledInstrument(name), name);
    if (!library->getModule() || !library->getEntry()) return kHostErrorNoLibrary;
    AEffect* fx = library->getEntry()(hostCallback);
    if (!fx) return kHostErrorEffectRefused;
    // Set before the effect is stored, so host callbacks made from now on can reach this instance.
    fx->user = this;
    // Clearing the remembered rate makes the next setSampleRate reach the plug-in even if the rate
    // is unchanged.
    sampleRate = 0.f;

    // Negative counts are treated as zero, which gives empty arrays.
    numOutputs = fx->numOutputs > 0 ? fx->numOutputs : 0;
    numInputs = fx->numInputs > 0 ? fx->numInputs : 0;
    outputPointers = new float*[(size_t)numOutputs]();
    inputPointers = new float*[(size_t)numInputs]();
    outputMap = new std::atomic<int>[(size_t)numOutputs];
    inputMap = new std::atomic<int>[(size_t)numInputs];
    // Outputs 0, 2, 4 ... on device channel 0, outputs 1, 3, 5 ... on channel 1.
    for (int i = 0; i < numOutputs; i++) outputMap[i] = i % 2;
    for (int i = 0; i < numInputs; i++) inputMap[i] = i % 2;
    // One slice long, and shared by every channel the device lacks.
    scratchOutput = new float[kSliceFrames]();
    scratchInput = new float[kSliceFrames]();
    effect.store(fx);
    return 0;
}

void VstInstrument::close() {
    // The exchange makes close do its work once; later calls find null and return.
    AEffect* fx = effect.exchange(nullptr);
    if (!fx) return;
    // A render that took the effect before it was forgotten finishes first: the plug-in
    // is never deleted under its own process call.
    while (rendering.load() != 0) Sleep(0);
    // The editor is closed before the plug-in itself.
    fx->dispatcher(fx, effEditClose, 0, 0, nullptr, 0.f);
    fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.f);
}

VstIntPtr VstInstrument::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* pointer, float opt) {
    AEffect* fx = effect.load();
    // Without a plug-in every dispatch returns 0.
    return fx ? fx->dispatcher(fx, opcode, index, value, pointer, opt) : 0;
}

void VstInstrument::setProgramName(const char* name) { dispatch(effSetProgramName, 0, 0, (void*)name); }

void VstInstrument::getProgramName(char* name) { dispatch(effGetProgramName, 0, 0, name); }

void VstInstrument::setSampleRate(float rate) {
    // Repeats are skipped, and the rate is remembered only while a plug-in is loaded.
    if (!effect.load() || rate == sampleRate) return;
    sampleRate = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

int VstInstrument::getEditorSize(int* width, int* height) {
    if (!effect.load()) return kHostErrorNoEffect;
    ERect* rect = nullptr;
    // The plug-in fills in a pointer to its own rectangle; left 0 and right 640 give a width of
    // 640.
    dispatch(effEditGetRect, 0, 0, &rect);
    if (!rect) return kHostErrorNoEffect;
    if (width) *width = rect->right - rect->left;
    if (height) *height = rect->bottom - rect->top;
    return 0;
}

void VstInstrument::openEditor(void* window) {
    dispatch(effEditOpen, 0, 0, window);
    int width = 0, height = 0;
    // The size is reported with the slot, so the window holding the editor can fit it.
    if (getEditorSize(&width, &height) == 0 && notifyCallback)
        notifyCallback(slot, kSizeWindowCode, width, height, notifyUser);
}

void VstInstrument::editIdle() { dispatch(effEditIdle); }

VstIntPtr VstInstrument::getChunk(void** data) { return dispatch(effGetChunk, 0, 0, data); }

VstIntPtr VstInstrument::setChunk(void* data, VstIntPtr size) { return dispatch(effSetChunk, 0, size, data); }

void VstInstrument::setKnobMode(int mode) { dispatch(effSetEditKnobMode, 0, mode); }

int VstInstrument::getNumParams() {
    AEffect* fx = effect.load();
    return fx ? fx->numParams : 0;
}

float VstInstrument::getParameter(int index) {
    AEffect* fx = effect.load();
    return fx ? fx->getParameter(fx, index) : 0.f;
}

void VstInstrument::setParameter(int index, float value) {
    AEffect* fx = effect.load();
    if (fx) fx->setParameter(fx, index, value);
}

bool VstInstrument::programsAreChunks() {
    AEffect* fx = effect.load();
    return fx && (fx->flags & effFlagsProgramChunks) != 0;
}

// ---- settings

void VstInstrument::setMidiDevice(int device) {
    // exchange returns the previous value, so setting the same device twice raises dirty only the
    // first time.
    if (midiDevice.exchange(device) != device) dirty = true;
}

void VstInstrument::setMidiChannel(int channel) {
    if (midiChannel.exchange(channel) != channel) dirty = true;
}

void VstInstrument::setKeyRangeEnabled(bool enabled) {
    if (keyRangeOn.exchange(enabled) != enabled) dirty = true;
}

void VstInstrument::setKeyRange(int low, int high) {
    if (lowKey.exchange(low) != low) dirty = true;
    if (highKey.exchange(high) != high) dirty = true;
}

void VstInstrument::setOctaveShift(int shift) {
    if (octaveShift.exchange(shift) != shift) dirty = true;
}

void VstInstrument::setMapEntry(std::atomic<int>* map, int count, int entry, int channel) {
    // A stereo plug-in has entries 0 and 1 only; an effect without inputs has none.
    if (!map || entry >= count) return;
    if (map[entry].exchange(channel) != channel) dirty = true;
}

// Only the first two outputs can be remapped; the others keep the alternating defaults from open.
void VstInstrument::setOutputPair(int first, int second) {
    setMapEntry(outputMap, numOutputs, 0, first);
    setMapEntry(outputMap, numOutputs, 1, second);
}

void VstInstrument::setInputPair(int first, int second) {
    setMapEntry(inputMap, numInputs, 0, first);
    setMapEntry(inputMap, numInputs, 1, second);
}

int VstInstrument::getOutputChannel(int output) const {
    // Returns -1 for an index outside the plug-in's outputs or when no plug-in was opened.
    return outputMap && output >= 0 && output < numOutputs ? outputMap[output].load() : -1;
}

void VstInstrument::setNotifyCallback(InstrumentCallback callback, void* user) {
    notifyUser = user;
    notifyCallback = callback;
}

// ---- MIDI

void VstInstrument::receiveMidi(int device, unsigned int message) {
    int deviceFilter = midiDevice.load();
    if (deviceFilter >= 0 && deviceFilter != device) return;
    unsigned int status = message & 0xFF;
    if (status == 0xF8) {
        // MIDI clock: 24 to the quarter note; the tempo comes from the time between
        // every 24th clock. Unsigned difference: the clock wraps after 49 days.
        if (++clockCount < 24) return;
        clockCount = 0;
        uint32_t now = clockSource.load()();
        if (clockNoted) {
            uint32_t interval = now - lastClockTime;
            // Example: 24 clocks over 500 ms give 60000 / 500 = 120 BPM. The first group only
            // records its time.
            if (interval > 0) tempo.store(60000.0 / (double)interval);
        }
        lastClockTime = now;
        clockNoted = true;
        return;
    }
    int channel = midiChannel.load();
    // Channel 0 accepts all channels; otherwise the low nibble is compared one-based, so status
    // 0x93 matches channel 4.
    if (channel != 0 && (int)(status & 0x0F) + 1 != channel) return;
    unsigned int kind = status & 0xF0;
    // Note off, note on and polyphonic pressure carry a key in the first data byte; only these are
    // range-filtered and transposed.
    if (kind == 0x80 || kind == 0x90 || kind == 0xA0) {
        int key = (int)((message >> 8) & 0x7F);
        if (keyRangeOn.load() && (key > highKey.load() || key < lowKey.load())) return;
        int shift = octaveShift.load();
        if (shift != 0) {
            key += 12 * shift;
            // Example: key 120 shifted up one octave becomes 132, clamped to 127.
            key = key < 0 ? 0 : key > 127 ? 127 : key;
            message = (message & ~0xFF00u) | ((unsigned int)key << 8);
        }
    }
    pushMidiMessage(message);
}

bool VstInstrument::pushMidiMessage(unsigned int message) {
    while (pushing.test_and_set(std::memory_order_acquire)) Sleep(0);
    unsigned int write = writeIndex.load(std::memory_order_relaxed);
    unsigned int next = (write + 1) % kMidiQueueSize;
    // One slot always stays empty so that full and empty can be told apart, so the queue holds
    // kMidiQueueSize - 1 messages. When it is full, the message is dropped and false is returned.
    bool stored = next != readIndex.load(std::memory_order_acquire);
    if (stored) {
        midiQueue[write] = message;
        writeIndex.store(next, std::memory_order_release);
    }
    pushing.clear(std::memory_order_release);
    return stored;
}

unsigned int VstInstrument::popMidiMessage() {
    unsigned int read = readIndex.load(std::memory_order_relaxed);
    // An empty queue returns 0, for which sendPendingMidiEvent sends nothing.
    if (read == writeIndex.load(std::memory_order_acquire)) return 0;
    unsigned int message = midiQueue[read];
    readIndex.store((read + 1) % kMidiQueueSize, std::memory_order_release);
    return message;
}

void VstInstrument::clearMidiQueue() {
    // Drained by the consumer: the producers' write index stays theirs.
    readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
    // Clearing the queue also cancels any pending panic.
    panicMark.store(-1);
}

void VstInstrument::allNotesOff() {
    // Taken with the producers' turn: no message can slip in between the mark and the
    // messages it follows. The reader cannot pass the mark before it meets it, and the
    // writer cannot come round to it again while the reader is short of it.
    while (pushing.test_and_set(std::memory_order_acquire)) Sleep(0);
    // The mark is the write position at the time of the panic. With write at 10 and read at 7,
    // three slices send the earlier messages, then the panic goes out.
    panicMark.store((int)writeIndex.load(std::memory_order_relaxed));
    pushing.clear(std::memory_order_release);
}

void VstInstrument::sendMidiEvent(unsigned int message) {
    AEffect* fx = effect.load();
    if (!fx) return;
    VstMidiEvent event;
    // The event and its list live on the stack and are valid only for this one dispatch call.
    std::memset(&event, 0, sizeof(event));
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.midiData[0] = (char)(message & 0xFF);
    event.midiData[1] = (char)((message >> 8) & 0xFF);
    event.midiData[2] = (char)((message >> 16) & 0xFF);
    VstEvents events;
    std::memset(&events, 0, sizeof(events));
    events.numEvents = 1;
    events.events[0] = (VstEvent*)&event;
    fx->dispatcher(fx, effProcessEvents, 0, 0, &events, 0.f);
}

void VstInstrument::sendPendingMidiEvent() {
    if (!effect.load()) return;
    // The panic is one slice's message like any other, sent once everything queued before
    // it has gone out. A later panic that moved the mark meanwhile waits for its own turn.
    int mark = panicMark.load();
    if (mark >= 0 && mark == (int)readIndex.load(std::memory_order_relaxed) &&
        panicMark.compare_exchange_strong(mark, -1)) {
        sendMidiEvent(kAllNotesOff);
        return;
    }
    unsigned int message = popMidiMessage();
    if (message) sendMidiEvent(message);
}

// ---- rendering

void VstInstrument::render(float** inputs, int inputCount, float** outputs, int outputCount, int frames) {
    // Raised before the effect is read, so a close that ran first is not waited on, and one that
    // runs later waits for this call.
    rendering.store(1);
    AEffect* fx = effect.load();
    if (!fx) {
        rendering.store(0);
        // With no plug-in, the queue is drained so MIDI does not pile up while nothing plays.
        clearMidiQueue();
        return;
    }
    // A channel outside the device's count maps to null here, which the loop below replaces with
    // scratch.
    for (int i = 0; i < numOutputs; i++) {
        int channel = outputMap[i].load(std::memory_order_relaxed);
        outputPointers[i] = outputs && channel >= 0 && channel < outputCount ? outputs[channel] : nullptr;
    }
    for (int i = 0; i < numInputs; i++) {
        int channel = inputMap[i].load(std::memory_order_relaxed);
        inputPointers[i] = inputs && channel >= 0 && channel < inputCount ? inputs[channel] : nullptr;
    }
    // Channels the device lacks get the scratch slice, zeroed for each slice and never
    // advanced: the plug-in is never handed a null pointer.
    int done = 0;
    while (done < frames) {
        // With frames equal to kSliceFrames + 10, there are two passes, the second of 10 frames.
        int slice = frames - done < kSliceFrames ? frames - done : kSliceFrames;
        // The plug-in may have written into the shared scratch on the last pass, so both buffers
        // are reset to silence.
        std::memset(scratchOutput, 0, sizeof(float) * kSliceFrames);
        std::memset(scratchInput, 0, sizeof(float) * kSliceFrames);
        for (int i = 0; i < numOutputs; i++)
            if (!outputPointers[i]) outputPointers[i] = scratchOutput;
        for (int i = 0; i < numInputs; i++)
            if (!inputPointers[i]) inputPointers[i] = scratchInput;
        sendPendingMidiEvent();
        fx->process(fx, inputPointers, outputPointers, slice);
        done += slice;
        for (int i = 0; i < numOutputs; i++)
            if (outputPointers[i] != scratchOutput) outputPointers[i] += slice;
        for (int i = 0; i < numInputs; i++)
            if (inputPointers[i] != scratchInput) inputPointers[i] += slice;
    }
    rendering.store(0);
}

// ---- audioMaster

VstIntPtr VSTCALLBACK VstInstrument::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                  void* pointer, float opt) {
    switch (opcode) {
        case audioMasterVersion: return 7;
        case audioMasterCurrentId: return kHostId;
        case audioMasterGetVendorString:
            if (pointer) std::strcpy((char*)pointer, "VantropeStandalone");
            return 0;
        // A product string of our own: a host that leaves it empty passes for one whose
        // knobs are always linear, and the knob-mode preference would do nothing.
        case audioMasterGetProductString:
            if (pointer) std::strcpy((char*)pointer, "Halvorn Standalone");
            return 1;
        case audioMasterAutomate:
        case audioMasterGetTime:
        case audioMasterSizeWindow: {
            // During "main" the effect carries no instrument yet.
            VstInstrument* self = effect ? (VstInstrument*)effect->user : nullptr;
            return self ? self->answer(opcode, index, value, pointer, opt) : 0;
        }
        default: return 0;
    }
}

// Automation is reported as notification code 0 with the parameter index. Size requests use
// kSizeWindowCode with width and height.
VstIntPtr VstInstrument::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* pointer, float opt) {
    switch (opcode) {
        case audioMasterAutomate:
            if (notifyCallback) notifyCallback(slot, 0, index, value, notifyUser);
            return 0;
        case audioMasterGetTime: {
            double bpm = tempo.load();
            // Until the MIDI clock has produced a tempo, the answer is 0.
            if (!(bpm > 0.0)) return 0;
            timeInfo.tempo = bpm;
            // Set, not added: asked every block, the flag would otherwise carry into others.
            timeInfo.flags |= kVstTempoValid;
            // The returned pointer is to a member, so it stays valid while this instance lives.
            return (VstIntPtr)&timeInfo;
        }
        case audioMasterSizeWindow:
            if (notifyCallback) notifyCallback(slot, kSizeWindowCode, index, value, notifyUser);
            return 0;
        default: return 0;
    }
}

/*
 * Implements channel ring access, the back-end base with its render pump, the looping-buffer feed
 * arithmetic, and the Audio front end that owns one back end per protocol. Audio selects a
 * protocol, then a driver, which the back end prepares (announcing its rate first) and then
 * starts. Stop and unprepare undo that, and closing a protocol deletes the back end's channels.
 * Each pump pass pulls inputs, repeatedly hands the callback equal-length input regions and zeroed
 * output regions from the channel rings, and then pushes the outputs.
 */
#include "audio_manager.h"

#include <algorithm>
#include <cstring>

// ---- channels

int AudioIn::getReadable(int n) { return std::min(n, ring.readable()); }

// When the ring holds n frames, ensureReadable first makes them contiguous. For example, 100
// frames held as 60 before the wrap and 40 after, with n = 88, yield one 88-frame region. With
// fewer than n held, only the contiguous part is given, and an empty ring yields null and zero.
void AudioIn::read(int n, float** region, int* count) {
    if (ring.readable() >= n) ring.ensureReadable(n);
    int take = std::min(n, ring.contiguousReadable());
    if (take <= 0) {
        *region = nullptr;
        *count = 0;
        return;
    }
    RingRegion part = ring.takeReadRegion(take);
    *region = part.first;
    *count = part.firstCount;
}

void AudioOut::getWriteRegion(int n, float** region, int* count) {
    // A request larger than the space before the wrap gets a shorter region, and no space yields
    // null and zero.
    int take = std::min(n, ring.contiguousWritable());
    if (take <= 0) {
        *region = nullptr;
        *count = 0;
        return;
    }
    // Only the frames handed out count as written: the rest would be frames nobody filled.
    RingRegion part = ring.takeWriteRegion(take);
    *region = part.first;
    *count = part.firstCount;
}

// ---- back-end base

AudioManager::AudioManager(Audio* owner) : owner(owner) {
    // Every slot starts null, so pointer tables and channel slots past the counts never hold
    // garbage.
    for (int i = 0; i < kMaxChannels; i++) {
        outputPointers[i] = nullptr;
        inputPointers[i] = nullptr;
        outputs[i] = nullptr;
        inputs[i] = nullptr;
    }
}

AudioManager::~AudioManager() {
    // Only the first outputCount and inputCount slots are deleted. unloadDriver zeroes those
    // counts, so channels it already deleted are not deleted again.
    for (int i = 0; i < outputCount; i++) delete outputs[i];
    for (int i = 0; i < inputCount; i++) delete inputs[i];
}

bool AudioManager::addOutput(AudioOut* output) {
    // The channel is owned either way: when all kMaxChannels slots are used, it is deleted at
    // once, so the caller must not touch it after false.
    if (outputCount >= kMaxChannels) {
        delete output;
        return false;
    }
    outputs[outputCount++] = output;
    return true;
}

bool AudioManager::addInput(AudioIn* input) {
    if (inputCount >= kMaxChannels) {
        delete input;
        return false;
    }
    inputs[inputCount++] = input;
    return true;
}

namespace {
// Runs the call on each channel in order; the first nonzero code ends the walk.
template <class Channel, class Call>
int untilFailure(Channel* const* channels, int count, Call call) {
    // Null slots are skipped and count as success.
    for (int i = 0; i < count; i++)
        if (channels[i])
            if (int code = call(channels[i])) return code;
    return 0;
}
}  // namespace

int AudioManager::prepare(int bufferFrames) {
    // Whichever back end ran before, at whatever rate, the instruments now follow this one.
    announceSampleRate();
    // Inputs go before outputs, and a failing input leaves the outputs untouched and returns its
    // code. start, stop and unprepare follow the same order.
    if (int code = untilFailure(inputs, inputCount, [&](AudioIn* c) { return c->prepare(bufferFrames); })) return code;
    return untilFailure(outputs, outputCount, [&](AudioOut* c) { return c->prepare(bufferFrames); });
}

void AudioManager::announceSampleRate() {
    if (owner) owner->sampleRateChanged(getSampleRate());
}

int AudioManager::unprepare() {
    if (int code = untilFailure(inputs, inputCount, [](AudioIn* c) { return c->unprepare(); })) return code;
    return untilFailure(outputs, outputCount, [](AudioOut* c) { return c->unprepare(); });
}

std::string AudioManager::getOutputName(int index) {
    return index >= 0 && index < outputCount ? outputs[index]->getName() : std::string();
}

std::string AudioManager::getInputName(int index) {
    return index >= 0 && index < inputCount ? inputs[index]->getName() : std::string();
}

int AudioManager::start() {
    if (int code = untilFailure(inputs, inputCount, [](AudioIn* c) { return c->start(); })) return code;
    return untilFailure(outputs, outputCount, [](AudioOut* c) { return c->start(); });
}

int AudioManager::stop() {
    if (int code = untilFailure(inputs, inputCount, [](AudioIn* c) { return c->stop(); })) return code;
    return untilFailure(outputs, outputCount, [](AudioOut* c) { return c->stop(); });
}

int AudioManager::unloadDriver() {
    for (int i = 0; i < inputCount; i++) {
        delete inputs[i];
        inputs[i] = nullptr;
    }
    for (int i = 0; i < outputCount; i++) {
        delete outputs[i];
        outputs[i] = nullptr;
    }
    inputCount = 0;
    outputCount = 0;
    return 0;
}

// Starts from the largest output free space, then lets each input cut it to what it can give.
// Outputs offering 132 and 88 with one input holding 100 give 100, and with no outputs the result
// is 0.
int AudioManager::getFramesAvailable() {
    int n = 0;
    for (int i = 0; i < outputCount; i++) n = std::max(n, outputs[i]->getFreeSpace());
    for (int i = 0; i < inputCount; i++) n = std::min(n, inputs[i]->getReadable(n));
    return n;
}

void AudioManager::pullInputs() {
    for (int i = 0; i < inputCount; i++) inputs[i]->pullFromDevice();
}

void AudioManager::pushOutputs() {
    for (int i = 0; i < outputCount; i++) outputs[i]->pushToDevice();
}

void AudioManager::process() {
    pullInputs();
    int n = getFramesAvailable();
    while (n > 0) {
        // Every output hands out the same n frames: lower n to what the tightest one takes
        // in one piece before any input is consumed or any region taken.
        for (int i = 0; i < outputCount; i++) n = std::min(n, outputs[i]->getRing().contiguousWritable());
        if (n <= 0) break;
        for (int i = 0; i < inputCount; i++) {
            int count = 0;
            inputs[i]->read(n, &inputPointers[i], &count);
            // Returning here also leaves this pass before pushOutputs.
            if (count < n) return;  // an input came short: nothing more this time
        }
        // Slots past the live channels are nulled, so the callback never sees a pointer left from
        // an earlier round or driver.
        for (int i = inputCount; i < kMaxChannels; i++) inputPointers[i] = nullptr;
        for (int i = 0; i < outputCount; i++) {
            int count = 0;
            outputs[i]->getWriteRegion(n, &outputPointers[i], &count);
            // Zeroed regions mean a callback that writes nothing, or no callback at all, yields
            // silence.
            std::memset(outputPointers[i], 0, sizeof(float) * (size_t)count);
        }
        for (int i = outputCount; i < kMaxChannels; i++) outputPointers[i] = nullptr;
        if (owner) owner->callCallback(inputPointers, inputCount, outputPointers, outputCount, n);
        n = getFramesAvailable();
    }
    pushOutputs();
}

// ---- looping device buffers

void LoopingBufferFeed::reset(int frames, int maximum) {
    *this = LoopingBufferFeed();
    // The default assignment above has already cleared cursors, counts, underruns and step
    // history.
    bufferFrames = frames;
    maxLatency = maximum;
}

int LoopingBufferFeed::getLargestStep() const {
    int largest = 0;
    for (int step : steps) largest = std::max(largest, step);
    return largest;
}

int LoopingBufferFeed::tick(int playCursor, int writeCursor, int latency) {
    if (bufferFrames <= 0) return 0;
    // Cursors fold into 0..bufferFrames-1 even when negative or past the end: with 8800 frames,
    // -44 becomes 8756 and 8844 becomes 44.
    int play = (playCursor % bufferFrames + bufferFrames) % bufferFrames;
    int safe = (writeCursor % bufferFrames + bufferFrames) % bufferFrames;
    // A whole lap of the play cursor between ticks reads as 0 frames moved.
    int moved = (play - lastPlay + bufferFrames) % bufferFrames;
    played += moved;
    lastPlay = play;
    // Only nonzero moves enter the history, so steps age out after kStepHistory cursor moves, not
    // after a number of ticks.
    if (moved > 0) {
        steps[stepIndex] = moved;
        stepIndex = (stepIndex + 1) % kStepHistory;
    }
    lead = (safe - play + bufferFrames) % bufferFrames;
    ahead -= moved;
    // Our written frames no longer reach past the device's write cursor.
    if (ahead < lead) {
        // The play cursor has overtaken what was written: writing resumes at the write cursor.
        if (writing) underruns++;
        writePosition = safe;
        ahead = lead;
    }
    // Topped up in whole slices, a step must still find frames of ours after it: the
    // queue may lie up to a slice below the held latency when the step comes.
    int deviceHolds = (getLargestStep() + 2 * (kSliceFrames - 1)) / kSliceFrames * kSliceFrames;
    // A largest step of 440 gives (440 + 86) / 44 = 11 slices, or 484 frames. With latency 220 and
    // a maximum of 4400, held is then max(220, min(484, 4400)) = 484. With no step recorded, the
    // device holds one slice.
    held = std::max(latency, std::min(deviceHolds, maxLatency));
    // At most the held latency in one tick (the latency itself when the device can hold
    // it): after a step larger than the latency the buffer must regain the whole step before
    // the next one, and a late tick must not leave it behind.
    int frames = held - getQueued();
    // Held 484 with 100 queued leaves 384, which is returned as 352 (eight slices).
    return std::max(0, frames / kSliceFrames * kSliceFrames);
}

void LoopingBufferFeed::wrote(int frames) {
    // The first real write enables underrun counting.
    if (frames <= 0 || bufferFrames <= 0) return;
    writePosition = (writePosition + frames) % bufferFrames;
    ahead += frames;
    writing = true;
}

// ---- protocols

Audio::Audio() = default;

Audio::~Audio() {
    // The driver and protocol are closed while the back ends still exist, and only then are the
    // back ends deleted.
    stopDriver();
    closeProtocol();
    for (int i = 0; i < backEndCount; i++) {
        delete backEnds[i];
        backEnds[i] = nullptr;
    }
}

void Audio::setBackEnd(int index, AudioManager* backEnd) {
    // An index outside the table still takes ownership and deletes the back end passed in.
    if (index < 0 || index >= backEndCount) {
        delete backEnd;
        return;
    }
    // Replacing the live back end closes it first, leaving no protocol selected.
    if (index == protocol) closeProtocol();
    delete backEnds[index];
    backEnds[index] = backEnd;
}

AudioManager* Audio::getBackEnd(int index) const {
    return index >= 0 && index < backEndCount ? backEnds[index] : nullptr;
}

AudioManager* Audio::current() const { return getBackEnd(protocol); }

int Audio::selectProtocol(int index) {
    if (index == protocol) return 0;
    // An index without a back end fails and keeps the current protocol.
    if (!getBackEnd(index)) return kHostErrorBadArgument;
    closeProtocol();
    int code = backEnds[index]->refreshDrivers();
    // The switch holds even when refreshDrivers fails; its code is passed on.
    protocol = index;
    return code;
}

int Audio::selectDriver(int index) {
    if (index == driver) return 0;
    stopDriver();
    AudioManager* backEnd = current();
    // The open driver is already stopped, so a negative index or absent protocol leaves none open.
    if (index < 0 || !backEnd) return 0;
    int code = backEnd->selectDriver(index);
    // Each step runs only if the previous one returned 0, and prepare is given 0 buffer frames.
    if (!code) code = backEnd->prepare(0);
    if (!code) code = backEnd->start();
    if (code) {
        // A half-opened device is closed again: its timer or callbacks must not outlive it.
        backEnd->stop();
        backEnd->unprepare();
        driver = -1;
        return code;
    }
    driver = index;
    return 0;
}

int Audio::stopDriver() {
    AudioManager* backEnd = current();
    if (driver < 0 || !backEnd) {
        driver = -1;
        return 0;
    }
    backEnd->stop();
    // The code from stop is dropped, and the driver is marked closed whatever unprepare returns.
    int code = backEnd->unprepare();
    driver = -1;
    return code;
}

void Audio::closeProtocol() {
    AudioManager* backEnd = current();
    if (!backEnd) return;
    stopDriver();
    backEnd->unloadDriver();
    protocol = -1;
}

void Audio::setCallback(AudioCallback newCallback, void* user) {
    // The user is stored first, so a call that loads the new callback also finds that user or a
    // later one.
    callbackUser.store(user);
    callback.store(newCallback);
}

// The user pointer stays until the next setCallback.
void Audio::clearCallback() { callback.store(nullptr); }

void Audio::setSampleRateCallback(SampleRateCallback newCallback, void* user) {
    rateCallback = newCallback;
    rateCallbackUser = user;
}

void Audio::sampleRateChanged(float rate) {
    if (rateCallback) rateCallback(rate, rateCallbackUser);
}

void Audio::callCallback(float** inputs, int inputCount, float** outputs, int outputCount, int frames) {
    // The callback is loaded once, so a clear between test and call cannot make it call null.
    AudioCallback call = callback.load();
    if (call) call(inputs, inputCount, outputs, outputCount, frames, callbackUser.load());
}

std::string Audio::getProtocolName(int index) const {
    AudioManager* backEnd = getBackEnd(index);
    return backEnd ? backEnd->getName() : "";
}

int Audio::getDriverCount() const { return current() ? current()->getDriverCount() : 0; }

std::string Audio::getDriverName(int index) const { return current() ? current()->getDriverName(index) : ""; }

void Audio::getLatencyRange(int* minimum, int* maximum, int* granularity) const {
    AudioManager* backEnd = current();
    // Without a protocol the caller's values stay, and null outputs are skipped.
    if (!backEnd) return;
    if (minimum) *minimum = backEnd->getMinLatency();
    if (maximum) *maximum = backEnd->getMaxLatency();
    if (granularity) *granularity = backEnd->getLatencyGranularity();
}

int Audio::getLatency() const { return current() ? current()->getLatency() : 0; }
int Audio::setLatency(int frames) { return current() ? current()->setLatency(frames) : 0; }
int Audio::getOutputCount() const { return current() ? current()->getOutputCount() : 0; }
int Audio::getInputCount() const { return current() ? current()->getInputCount() : 0; }
std::string Audio::getOutputName(int index) const { return current() ? current()->getOutputName(index) : ""; }
std::string Audio::getInputName(int index) const { return current() ? current()->getInputName(index) : ""; }
bool Audio::hasControlPanel() const { return current() ? current()->hasControlPanel() : false; }
int Audio::openControlPanel() { return current() ? current()->openControlPanel() : 0; }
int Audio::canSampleRate(float rate) const {
    // Without a protocol every rate is refused, while the other forwarders return 0, false or an
    // empty name.
    return current() ? current()->canSampleRate(rate) : kHostErrorSampleRate;
}
int Audio::setSampleRate(float rate) { return current() ? current()->setSampleRate(rate) : 0; }
float Audio::getSampleRate() const { return current() ? current()->getSampleRate() : 0.f; }

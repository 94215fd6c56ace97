// The audio manager plays the built plug-in through the test driver: the driver's output
// halves hold, byte for byte, the plug-in's float output in every sample format, and the
// driver's input halves reach the render callback in order.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "application.h"
#include "asio_fixture.h"
#include "signal_measure.h"
#include "standalone_fixture.h"
#include "standalone_remote.h"

namespace {

const uint8_t kFill = 0xA5;  // what the test driver's buffers hold before the host writes

// Our own reading of the formats, to check the back end against.
struct Format {
    ASIOSampleType type;
    int bytes;        // container
    int bits;         // significant bits, 0 for floats
    int first;        // first significant byte of the little-endian container
    double scale;     // float to integer
    double divisor;   // integer to float
};

const Format kFormats[] = {
    {ASIOSTInt16LSB, 2, 16, 0, 32767.0, 32767.0},
    {ASIOSTInt24LSB, 3, 24, 0, 8388607.0, 8388608.0},
    {ASIOSTInt32LSB, 4, 32, 0, 2147483647.0, 2147483648.0},
    {ASIOSTFloat32LSB, 4, 0, 0, 0, 0},
    {ASIOSTFloat64LSB, 8, 0, 0, 0, 0},
    {ASIOSTInt32LSB16, 4, 16, 0, 32767.0, 32767.0},
    {ASIOSTInt32LSB18, 4, 18, 0, 131071.0, 131072.0},
    {ASIOSTInt32LSB20, 4, 20, 0, 524287.0, 524288.0},
    {ASIOSTInt32LSB24, 4, 24, 0, 8388607.0, 8388608.0},
};

bool bigEndian(ASIOSampleType type) { return type < 16; }

// The little-endian twin of a format, and whether the bytes are reversed.
Format formatOf(ASIOSampleType type) {
    ASIOSampleType little = bigEndian(type) ? type + 16 : type;
    for (const Format& f : kFormats)
        if (f.type == little) {
            Format out = f;
            out.type = type;
            if (bigEndian(type))
                out.first = f.bytes - f.first - (f.bits <= 16 ? 2 : f.bits <= 24 ? 3 : 4);
            return out;
        }
    ADD_FAILURE() << "no format " << type;
    return kFormats[0];
}

void reverseIfBig(uint8_t* sample, const Format& f) {
    if (bigEndian(f.type))
        std::reverse(sample, sample + f.bytes);
}

void encode(float x, const Format& f, uint8_t* out) {
    std::memset(out, kFill, f.bytes);
    if (f.bits == 0) {
        if (f.bytes == 4)
            std::memcpy(out, &x, 4);
        else {
            double d = x;
            std::memcpy(out, &d, 8);
        }
        reverseIfBig(out, f);
        return;
    }
    double clipped = std::max(-1.0, std::min(1.0, static_cast<double>(x)));
    int32_t v = static_cast<int32_t>(std::trunc(clipped * f.scale));
    int stored = f.bits <= 16 ? 2 : f.bits <= 24 ? 3 : 4;
    // Little-endian container first; a big-endian one is its mirror image.
    uint8_t little[8];
    std::memset(little, kFill, sizeof little);
    int lowFirst = bigEndian(f.type) ? f.bytes - f.first - stored : f.first;
    for (int i = 0; i < stored; ++i)
        little[lowFirst + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    std::memcpy(out, little, f.bytes);
    reverseIfBig(out, f);
}

float decode(const uint8_t* in, const Format& f) {
    uint8_t little[8];
    std::memcpy(little, in, f.bytes);
    if (bigEndian(f.type))
        std::reverse(little, little + f.bytes);
    if (f.bits == 0) {
        if (f.bytes == 4) {
            float x;
            std::memcpy(&x, little, 4);
            return x;
        }
        double d;
        std::memcpy(&d, little, 8);
        return static_cast<float>(d);
    }
    int stored = f.bits <= 16 ? 2 : f.bits <= 24 ? 3 : 4;
    int lowFirst = bigEndian(f.type) ? f.bytes - f.first - stored : f.first;
    int64_t v = 0;
    for (int i = 0; i < stored; ++i)
        v |= static_cast<int64_t>(little[lowFirst + i]) << (8 * i);
    v &= (int64_t(1) << f.bits) - 1;
    if (v & (int64_t(1) << (f.bits - 1)))
        v -= int64_t(1) << f.bits;
    return static_cast<float>(v / f.divisor);
}

// The render callback: the plug-in into the first two outputs, clipped as the program's
// engine does, with what it rendered and what the first input gave recorded.
struct Player {
    AEffect* effect = nullptr;
    std::vector<std::vector<float>> scratch;
    std::vector<float*> pointers;
    std::vector<float> rendered[2];
    std::vector<float> input;
    int calls = 0;
    bool badArguments = false;

    static void render(float** inputs, int inputCount, float** outputs, int outputCount, int frames, void* user) {
        Player* self = static_cast<Player*>(user);
        ++self->calls;
        if (frames <= 0 || outputCount != 2 || !outputs[0] || !outputs[1] || frames > 4096 ||
            (inputCount > 0 && !inputs[0])) {
            self->badArguments = true;
            return;
        }
        AEffect* fx = self->effect;
        for (auto& buffer : self->scratch)
            std::fill(buffer.begin(), buffer.begin() + frames, 0.f);
        fx->processReplacing(fx, nullptr, self->pointers.data(), frames);
        for (int channel = 0; channel < 2; ++channel) {
            for (int i = 0; i < frames; ++i) {
                float x = std::max(-1.f, std::min(1.f, self->scratch[channel][i]));
                outputs[channel][i] = x;
                self->rendered[channel].push_back(x);
            }
        }
        if (inputCount > 0)
            self->input.insert(self->input.end(), inputs[0], inputs[0] + frames);
    }
};

class AsioPlayTest : public AsioTest {
protected:
    void SetUp() override {
        AsioTest::SetUp();
        ASSERT_TRUE(host.load(TestHost::pluginPath(10)));
        ASSERT_NE(host.create(), nullptr);
        player.effect = host.effect();
        player.scratch.assign(host.effect()->numOutputs, std::vector<float>(4096));
        for (auto& buffer : player.scratch)
            player.pointers.push_back(buffer.data());
    }
    void TearDown() override {
        AsioTest::TearDown();
        host.close();
    }

    // Plays a chord through a driver of the format until the driver stops after its limit,
    // then checks its output halves and what the callback got from its input halves.
    void play(ASIOSampleType type, int timeInfo, int bufferSize, int switches) {
        SCOPED_TRACE(testing::Message() << "format " << type << (timeInfo ? " with time info" : ""));
        Format format = formatOf(type);
        FakeAsioConfig config;
        config.inputs = 1;
        config.outputs = 2;
        config.sampleType = type;
        config.timeInfo = timeInfo;
        config.minSize = config.maxSize = config.preferredSize = bufferSize;
        config.switchLimit = switches;
        configure(config);
        fake.resetCounters();

        // A slow ramp through the whole range, as the driver's input.
        std::vector<float> inputValues(997);
        std::vector<uint8_t> inputBytes(inputValues.size() * format.bytes);
        for (size_t i = 0; i < inputValues.size(); ++i) {
            float x = -1.f + 2.f * i / (inputValues.size() - 1);
            encode(x, format, &inputBytes[i * format.bytes]);
            inputValues[i] = decode(&inputBytes[i * format.bytes], format);
        }
        fake.setInput(inputBytes.data(), static_cast<int32_t>(inputBytes.size()));

        player.rendered[0].clear();
        player.rendered[1].clear();
        player.input.clear();
        host.sendMidi(0x90, 48, 120);
        host.sendMidi(0x90, 55, 120);
        host.sendMidi(0x90, 64, 120);
        audio->setCallback(Player::render, &player);
        ASSERT_EQ(audio->selectDriver(0), 0);
        ASSERT_TRUE(fake.waitSwitches(switches, 20000));
        audio->stopDriver();
        // The next driver is another: loaded again with its channels' formats.
        audio->closeProtocol();
        ASSERT_EQ(audio->selectProtocol(Audio::kProtocolAsio), 0);
        host.sendMidi(0x80, 48, 0);
        host.sendMidi(0x80, 55, 0);
        host.sendMidi(0x80, 64, 0);
        audio->clearCallback();
        EXPECT_FALSE(player.badArguments);
        EXPECT_EQ(fake.counters().timeInfoSwitches, timeInfo ? switches : 0);

        // The half filled before the start, then one half per switch: exactly what was rendered.
        size_t frames = static_cast<size_t>(switches + 1) * bufferSize;
        float loudest = 0.f;
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<float>& floats = player.rendered[channel];
            ASSERT_EQ(floats.size(), frames);
            std::vector<uint8_t> bytes = fake.output(channel);
            ASSERT_EQ(bytes.size(), frames * format.bytes);
            std::vector<uint8_t> expected(format.bytes);
            int mismatches = 0;
            for (size_t i = 0; i < frames; ++i) {
                encode(floats[i], format, expected.data());
                if (std::memcmp(expected.data(), &bytes[i * format.bytes], format.bytes) != 0 && ++mismatches <= 3)
                    ADD_FAILURE() << "channel " << channel << " frame " << i << " float " << floats[i];
                loudest = std::max(loudest, std::fabs(floats[i]));
            }
            EXPECT_EQ(mismatches, 0);
        }
        EXPECT_GT(loudest, 0.01f) << "the chord should sound";

        // The input ring starts with a rounded buffer of silence; the half read at the start
        // holds what the driver's buffer held before its first switch.
        int rounded = (bufferSize + 43) / 44 * 44;
        std::vector<float> expectedInput(rounded, 0.f);
        std::vector<uint8_t> filled(format.bytes, kFill);
        for (int i = 0; i < bufferSize; ++i)
            expectedInput.push_back(decode(filled.data(), format));
        for (size_t i = 0; expectedInput.size() < frames; ++i)
            expectedInput.push_back(inputValues[i % inputValues.size()]);
        ASSERT_EQ(player.input.size(), frames);
        int wrong = 0;
        for (size_t i = 0; i < frames; ++i) {
            bool same = player.input[i] == expectedInput[i] ||
                        (std::isnan(player.input[i]) && std::isnan(expectedInput[i]));
            if (!same && ++wrong <= 3)
                ADD_FAILURE() << "input frame " << i << ": " << player.input[i] << " for " << expectedInput[i];
        }
        EXPECT_EQ(wrong, 0);
    }

    TestInstall install;
    TestHost host;
    Player player;
};

TEST_F(AsioPlayTest, EveryFormatCarriesThePluginsOutputBitForBit) {
    const ASIOSampleType types[] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 16, 17, 18, 19, 20, 24, 25, 26, 27};
    openAudio();
    for (ASIOSampleType type : types)
        play(type, 1, 256, 24);
}

TEST_F(AsioPlayTest, PlainBufferSwitchAndBufferSizesOffTheBlockGrid) {
    openAudio();
    play(ASIOSTInt32LSB, 0, 100, 30);
    play(ASIOSTInt16MSB, 0, 64, 30);
    play(ASIOSTFloat32LSB, 1, 1000, 10);
}

// A driver that runs at 48000 only: the program plays at that rate, and the loaded
// instrument is told so before the first buffer, so its note sounds at its pitch.
TEST_F(AsioTest, AnInstrumentPlaysInTuneThroughADriverThatRunsAt48000Only) {
    StandaloneInstall setup(10, true, false);
    FakeAsioConfig config;
    config.rate = 48000.0;
    config.rates[0] = 48000.0;
    config.rateCount = 1;
    config.minSize = config.maxSize = config.preferredSize = 480;
    config.switchLimit = 100;
    configure(config);
    fake.resetCounters();

    Application* app = Application::instance();
    ASSERT_EQ(app->init(window), 0);
    int slot = app->loadInstrument("Halvorn");
    ASSERT_EQ(slot, 0);
    app->setParameter(slot, 497, 1.f);  // vibrato off, to read the pitch
    app->setOctaveShift(slot, 1);       // played as 57 + 12: 440 Hz
    // Already waiting when the driver starts: the note begins in the first buffer.
    MidiInDx keyboard(0, "Keyboard", app->getMidi());
    MidiInDx::midiInProc(nullptr, MIM_DATA, (DWORD_PTR)&keyboard, 0x643990, 0);
    ASSERT_EQ(app->selectProtocol(Audio::kProtocolAsio), 0);
    ASSERT_EQ(app->selectDriver(0), 0);
    EXPECT_EQ(app->getSampleRate(), 48000.f);
    EXPECT_EQ(fake.counters().rate, 48000.0);
    ASSERT_TRUE(fake.waitSwitches(100, 20000));
    app->shutdown();

    std::vector<uint8_t> bytes = fake.output(0);
    std::vector<float> left(bytes.size() / sizeof(float));
    std::memcpy(left.data(), bytes.data(), left.size() * sizeof(float));
    ASSERT_EQ(left.size(), 101u * 480u);
    const size_t from = 48000 / 5, length = 48000 / 5;
    EXPECT_GT(rms(left, 0, 480), 1e-3) << "the note sounds from the first buffer";
    EXPECT_GT(rms(left, from, length), 1e-3);
    EXPECT_NEAR(strongestPartial(left, from, length, 48000.0), 440.0, 2.0);
}

// What the render pump hands the back ends: the program's own callback renders, and of every
// buffer rendered while the program runs at the rate under test the left channel is kept,
// and the rate the probe was last told is compared with that rate before the buffer renders.
struct RenderTap {
    static constexpr size_t kCapacity = 48000;
    Application* app = nullptr;
    volatile ProbeRecord* probe = nullptr;
    float rate = 0.f;
    std::vector<float> left = std::vector<float>(kCapacity);
    std::atomic<size_t> frames{0};
    std::atomic<int> calls{0}, buffers{0}, toldOtherwise{0};

    static void render(float** inputs, int inputCount, float** outputs, int outputCount, int count, void* user) {
        RenderTap* self = static_cast<RenderTap*>(user);
        ++self->calls;
        bool kept = self->app->getSampleRate() == self->rate;
        if (kept && self->probe->sampleRate != self->rate)
            ++self->toldOtherwise;
        Application::audioCallback(inputs, inputCount, outputs, outputCount, count, self->app);
        if (!kept || outputCount < 1 || !outputs[0])
            return;
        ++self->buffers;
        size_t at = self->frames.load(std::memory_order_relaxed);
        size_t take = std::min(kCapacity - at, static_cast<size_t>(count));
        std::memcpy(&self->left[at], outputs[0], take * sizeof(float));
        self->frames.store(at + take, std::memory_order_release);
    }
};

// Waits for the condition, at most the limit (stretched where everything runs slower).
template <class Condition>
bool waitFor(Condition condition, int milliseconds) {
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > static_cast<DWORD>(scaledLimit(milliseconds)))
            return false;
        Sleep(1);
    }
    return true;
}

// Every way the program's rate changes reaches the loaded instruments before the first buffer
// at the new rate, and an instrument loaded after it starts at that rate: a note played then
// sounds at its pitch. The test driver offers one rate or, with 0, every rate at 44100;
// DirectSound runs at 44100 only.
TEST_F(AsioTest, EveryChangeOfTheProgramsRateReachesTheInstrumentsBeforeTheirFirstBuffer) {
    enum Kind { kDirectSound, kAsioDriver, kAskRate };
    struct Step {
        Kind kind;
        double rate;  // the test driver's only rate, or the rate asked of the running driver
    };
    struct Change {
        const char* way;
        Step from, to;
        float heard;
    };
    const Change changes[] = {
        {"ASIO at 48000 only, then DirectSound", {kAsioDriver, 48000.0}, {kDirectSound, 0.0}, 44100.f},
        {"DirectSound, then ASIO at 48000 only", {kDirectSound, 0.0}, {kAsioDriver, 48000.0}, 48000.f},
        {"ASIO at 48000 only, then another at 44100 only", {kAsioDriver, 48000.0}, {kAsioDriver, 44100.0}, 44100.f},
        {"ASIO at 44100, then 48000 asked of it", {kAsioDriver, 0.0}, {kAskRate, 48000.0}, 48000.f},
    };
    ASSERT_TRUE(FakeAsio::addDriver("Other Driver", "Other Driver"));
    StandaloneInstall setup(10, true, true);
    volatile ProbeRecord* probe = setup.probeRecord();

    for (const Change& change : changes) {
        SCOPED_TRACE(change.way);
        RenderTap tap;  // outlives the program's audio
        Application* app = Application::instance();
        struct Ending {
            Application* app;
            ~Ending() { app->shutdown(); }
        } ending{app};
        ASSERT_EQ(app->init(window), 0);
        tap.app = app;
        tap.probe = probe;
        tap.rate = change.heard;
        app->getAudio()->setCallback(RenderTap::render, &tap);
        ASSERT_EQ(app->loadInstrument("Halvorn"), 0);
        app->setParameter(0, 497, 1.f);  // vibrato off, to read the pitch
        app->setOctaveShift(0, 1);       // played as 57 + 12: 440 Hz
        ASSERT_EQ(app->loadInstrument("Probe"), 1);

        int asioDrivers = 0;  // each selection takes the other driver, so none is selected twice
        auto take = [&](const Step& step) {
            if (step.kind == kAskRate) {
                EXPECT_EQ(app->setSampleRate(static_cast<float>(step.rate)), 0);
                return;
            }
            FakeAsioConfig config;
            if (step.rate > 0.0) {
                config.rate = config.rates[0] = step.rate;
                config.rateCount = 1;
            }
            config.minSize = config.maxSize = config.preferredSize = 480;
            config.realTime = 1;
            configure(config);
            int protocol = step.kind == kAsioDriver ? Audio::kProtocolAsio : Audio::kProtocolDirectSound;
            ASSERT_EQ(app->selectProtocol(protocol), 0);
            ASSERT_GE(app->getDriverCount(), step.kind == kAsioDriver ? 2 : 1);
            ASSERT_EQ(app->selectDriver(step.kind == kAsioDriver ? asioDrivers++ % 2 : 0), 0);
        };

        ASSERT_NO_FATAL_FAILURE(take(change.from));
        ASSERT_NE(app->getSampleRate(), change.heard);
        ASSERT_TRUE(waitFor([&] { return tap.calls.load() >= 3; }, 20000)) << "the first driver plays";
        ASSERT_NO_FATAL_FAILURE(take(change.to));
        EXPECT_EQ(app->getSampleRate(), change.heard);
        if (app->getProtocol() == Audio::kProtocolAsio) {
            EXPECT_EQ(fake.counters().rate, change.heard) << "the driver runs at the program's rate";
        }
        // Played after the change, which turns the instrument's voices off.
        MidiInDx keyboard(0, "Keyboard", app->getMidi());
        MidiInDx::midiInProc(nullptr, MIM_DATA, (DWORD_PTR)&keyboard, 0x643990, 0);
        // Its pitch from a tenth of a second after it starts, for a fifth of a second.
        const size_t skip = static_cast<size_t>(change.heard) / 10, length = static_cast<size_t>(change.heard) / 5;
        size_t onset = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                size_t kept = tap.frames.load(std::memory_order_acquire);
                while (onset < kept && std::fabs(tap.left[onset]) < 1e-3f)
                    ++onset;
                return onset < kept && kept >= onset + skip + length;
            },
            20000))
            << "the note sounds";
        EXPECT_EQ(tap.toldOtherwise.load(), 0) << "buffers rendered before the instruments were told";
        const size_t from = onset + skip;
        EXPECT_GT(rms(tap.left, from, length), 1e-3);
        EXPECT_NEAR(strongestPartial(tap.left, from, length, change.heard), 440.0, 2.0);

        // Both probes write one record: the rate in it is the one the later one was told.
        int told = probe->opcodeCounts[effSetSampleRate];
        ASSERT_EQ(app->loadInstrument("Probe"), 2);
        EXPECT_EQ(probe->opcodeCounts[effSetSampleRate], told + 1) << "an instrument loaded later is told";
        EXPECT_EQ(probe->sampleRate, change.heard) << "the rate of an instrument loaded later";
        // The driver prepared anew at the same rate tells nobody again: held notes go on.
        int driver = app->getDriver();
        ASSERT_EQ(app->selectDriver(-1), 0);
        ASSERT_EQ(app->selectDriver(driver), 0);
        EXPECT_EQ(probe->opcodeCounts[effSetSampleRate], told + 1);
    }
}

}  // namespace

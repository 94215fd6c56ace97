// The ASIO back end against the test driver: the driver list, loading, channels, buffer
// sizes, sample rates, messages and every failure with its code.
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "asio_fixture.h"
#include "host/time_scale.h"

namespace {

TEST_F(AsioTest, ListsRegisteredDriversUnderTheirNames) {
    // The forty-character description is cut to its first 28 characters plus "..." (31
    // characters), then prefixed with "Asio "; the size assertions below keep these expectations
    // true if either string is edited.
    const std::string forty = "Forty Character Driver Name Abcdefghijkl";
    ASSERT_EQ(forty.size(), 40u);
    const std::string thirtyOne = "Thirty One Characters Exactly!!";
    ASSERT_EQ(thirtyOne.size(), 31u);
    FakeAsio::addDriver("Max", thirtyOne);
    FakeAsio::addDriver("Loopback", "Loopback");
    FakeAsio::addDriver("Studio", "Studio Card ASIO");
    FakeAsio::addDriver("NoDescription", "");
    FakeAsio::addDriver("Long", forty);
    // A class nobody serves, and a server file that does not exist: not listed.
    FakeAsio::addDriver("Unserved", "Unserved", "{11111111-2222-3333-4444-555555555555}");
    // The second class gets a server path that does not exist, so its driver is left out of the
    // list just like the class with no server at all.
    ASSERT_TRUE(FakeAsio::setValue(HKEY_CLASSES_ROOT, "CLSID\\{22222222-2222-3333-4444-555555555555}\\InprocServer32", nullptr,
                                   "C:\\nowhere\\missing.dll"));
    FakeAsio::addDriver("Missing", "Missing", "{22222222-2222-3333-4444-555555555555}");
    openAudio();

    struct Case {
        std::string listed;
    };
    // Registry order: subkeys in name order.
    const Case expected[] = {
        {"Asio " + forty.substr(0, 28) + "..."},
        {"Asio Loopback"},
        {"Asio " + thirtyOne},  // longer than 32 bytes with its prefix, kept whole
        {"Asio NoDescription"},
        {"Studio Card ASIO"},
        {"Asio Test Driver"},
    };
    // Six entries: the five added drivers that have servers plus the fixture's own test driver,
    // which is listed last.
    ASSERT_EQ(audio->getDriverCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(audio->getDriverName(i), expected[i].listed) << i;
    // Indexes past either end both give this fixed text rather than failing.
    EXPECT_EQ(manager->getDriverName(6), "none (index error)");
    EXPECT_EQ(manager->getDriverName(-1), "none (index error)");
    EXPECT_STREQ(manager->getName(), "Asio");
    EXPECT_EQ(audio->getProtocolName(Audio::kProtocolAsio), "Asio");

    // The long name still loads the driver it lists.
    EXPECT_EQ(audio->selectDriver(0), 0);
    // Index 0 is the truncated entry; one live driver shows that the shortened name still maps to
    // its class.
    EXPECT_EQ(fake.counters().liveDrivers, 1);
}

TEST_F(AsioTest, DriverListOpensEachDriverOnce) {
    // This list is built from the fixture's registry alone, so it holds just the test driver.
    AsioDrivers list;
    ASSERT_EQ(list.count(), 1);
    IASIO* driver = nullptr;
    // A null out-pointer is refused before the index is looked at, so a valid index still gives
    // the parameter error here.
    EXPECT_EQ(list.openDriver(0, nullptr), DRVERR_INVALID_PARAM);
    EXPECT_EQ(list.openDriver(1, &driver), DRVERR_DEVICE_NOT_FOUND);
    EXPECT_EQ(list.openDriver(-1, &driver), DRVERR_DEVICE_NOT_FOUND);
    ASSERT_EQ(list.openDriver(0, &driver), 0);
    EXPECT_NE(driver, nullptr);
    // A second open of an already opened index is refused, and the live count below stays at 1.
    EXPECT_EQ(list.openDriver(0, &driver), DRVERR_DEVICE_ALREADY_OPEN);
    EXPECT_EQ(fake.counters().liveDrivers, 1);
    EXPECT_EQ(list.closeDriver(0), 0);
    EXPECT_EQ(fake.counters().liveDrivers, 0);

    // Loading by name: an unknown name keeps the current driver.
    EXPECT_TRUE(list.loadDriver("Test Driver"));
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(theAsioDriver != nullptr, true);
    EXPECT_FALSE(list.loadDriver("Nobody"));
    EXPECT_EQ(list.currentIndex(), 0);
    // ASIOExit releases the global driver and also resets the list's current index to -1, so both
    // have to be cleared together.
    EXPECT_EQ(ASIOExit(), ASE_OK);
    EXPECT_EQ(theAsioDriver, nullptr);
    EXPECT_EQ(list.currentIndex(), -1);
    EXPECT_EQ(fake.counters().liveDrivers, 0);
}

TEST_F(AsioTest, HostLayerWithoutADriverAnswersNotPresent) {
    ASSERT_EQ(theAsioDriver, nullptr);
    // Every output starts at 5, so the zero sums show the host layer overwrote them instead of
    // leaving them alone.
    ASIOLong a = 5, b = 5, c = 5, d = 5;
    EXPECT_EQ(ASIOGetChannels(&a, &b), ASE_NotPresent);
    EXPECT_EQ(a + b, 0);
    a = b = 5;
    EXPECT_EQ(ASIOGetBufferSize(&a, &b, &c, &d), ASE_NotPresent);
    EXPECT_EQ(a + b + c + d, 0);
    a = b = 5;
    EXPECT_EQ(ASIOGetLatencies(&a, &b), ASE_NotPresent);
    EXPECT_EQ(a + b, 0);
    ASIOChannelInfo info = {};
    // A nonzero type is set beforehand so the reset to 0 is visible.
    info.type = 19;
    EXPECT_EQ(ASIOGetChannelInfo(&info), ASE_NotPresent);
    EXPECT_EQ(info.channelGroup, -1);
    EXPECT_EQ(info.type, 0);
    EXPECT_STREQ(info.name, "None");
    ASIOBufferInfo buffers[2] = {};
    // The pointers are aimed at a live variable so the test can see them cleared after the failed
    // creation.
    buffers[0].buffers[0] = buffers[1].buffers[1] = &a;
    ASIOCallbacks callbacks = {};
    EXPECT_EQ(ASIOCreateBuffers(buffers, 2, 64, &callbacks), ASE_NotPresent);
    EXPECT_EQ(buffers[0].buffers[0], nullptr);
    EXPECT_EQ(buffers[1].buffers[1], nullptr);
    ASIODriverInfo driverInfo = {};
    EXPECT_EQ(ASIOInit(&driverInfo), ASE_NotPresent);
    EXPECT_STREQ(driverInfo.name, "No ASIO Driver");
    ASIOSampleRate rate = 0;
    EXPECT_EQ(ASIOGetSampleRate(&rate), ASE_NotPresent);
    EXPECT_EQ(ASIOStart(), ASE_NotPresent);
    EXPECT_EQ(ASIOStop(), ASE_NotPresent);
    EXPECT_EQ(ASIOOutputReady(), ASE_NotPresent);
    EXPECT_EQ(ASIOControlPanel(), ASE_NotPresent);
    EXPECT_EQ(ASIODisposeBuffers(), ASE_NotPresent);
}

TEST_F(AsioTest, AudioOpenOffersTheBackEndAsProtocolOne) {
    // Opening a fresh Audio with the window lists two protocols, with the ASIO back end at index
    // 1.
    Audio opened;
    ASSERT_EQ(opened.open(window), 0);
    ASSERT_EQ(opened.getProtocolCount(), 2);
    EXPECT_EQ(opened.getProtocolName(1), "Asio");
    EXPECT_EQ(opened.selectProtocol(1), 0);
    ASSERT_EQ(opened.getDriverCount(), 1);
    EXPECT_EQ(opened.getDriverName(0), "Asio Test Driver");
    EXPECT_TRUE(opened.hasControlPanel());
}

TEST_F(AsioTest, LoadsInitialisesAndCreatesAChannelPerDriverChannel) {
    FakeAsioConfig config;
    config.inputs = 3;
    // The back end takes at most 32 outputs, so 40 are capped to 32 and 3 + 32 = 35 channel
    // buffers are created.
    config.outputs = 40;  // more than the back end takes
    config.sampleType = ASIOSTInt24LSB;
    configure(config);
    openAudio();
    ASSERT_EQ(audio->selectDriver(0), 0);
    FakeAsioCounters c = fake.counters();
    EXPECT_EQ(c.inits, 1);
    EXPECT_EQ(c.sysRef, static_cast<void*>(window));
    EXPECT_EQ(c.liveDrivers, 1);
    EXPECT_STREQ(manager->getDriverInfo().name, "Test Driver");
    EXPECT_EQ(manager->getDriverInfo().driverVersion, 7);
    EXPECT_STREQ(manager->getDriverInfo().errorMessage, "No ASIO Driver Error");
    EXPECT_EQ(audio->getInputCount(), 3);
    EXPECT_EQ(audio->getOutputCount(), 32);
    EXPECT_EQ(audio->getInputName(2), "In 3");
    EXPECT_EQ(audio->getOutputName(31), "Out 32");
    // All 35 channels' buffers, inputs first.
    EXPECT_EQ(c.channels, 35);
    // Buffer infos put inputs first: input k is at index k and output k is at index 3 + k, so
    // output 31 is at 34 and output 32 has no slot.
    EXPECT_EQ(manager->getBufferInfoIndex(true, 0), 0);
    EXPECT_EQ(manager->getBufferInfoIndex(false, 0), 3);
    EXPECT_EQ(manager->getBufferInfoIndex(false, 31), 34);
    EXPECT_EQ(manager->getBufferInfoIndex(false, 32), -1);
    // Audio's driver selection prepares and starts the driver as well as loading it.
    EXPECT_TRUE(manager->isStarted());

    // Selecting the current driver again does nothing.
    EXPECT_EQ(manager->selectDriver(0), 0);
    EXPECT_EQ(fake.counters().inits, 1);

    // Stopping and then closing the protocol releases both the driver and its buffers and empties
    // the channel lists.
    audio->stopDriver();
    audio->closeProtocol();
    c = fake.counters();
    EXPECT_EQ(c.liveDrivers, 0);
    EXPECT_EQ(c.liveBuffers, 0);
    EXPECT_EQ(audio->getOutputCount(), 0);
}

TEST_F(AsioTest, BufferSizeFollowsTheDriver) {
    struct Case {
        int minSize, maxSize, preferred;
        int used;
        // Frames are rounded up to a multiple of 44: 256 becomes 264, 512 becomes 528, 100 becomes
        // 132. The input ring is four times that, for example 4 × 264 = 1056.
        int inputFrames, inputRing;  // rounded to 44-frame blocks; the ring holds four
    };
    const Case cases[] = {
        {256, 256, 256, 256, 264, 1056},
        {64, 2048, 512, 512, 528, 2112},
        {44, 44, 44, 44, 44, 176},
        {32, 4096, 100, 100, 132, 528},
    };
    // This second driver sits at index 1, so the loop can leave the test driver and reload it each
    // round.
    FakeAsio::addDriver("Z Other", "Other");
    openAudio();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "sizes " << k.minSize << ".." << k.maxSize << " preferred " << k.preferred);
        FakeAsioConfig config;
        config.minSize = k.minSize;
        config.maxSize = k.maxSize;
        config.preferredSize = k.preferred;
        config.inputLatency = 7;
        config.outputLatency = 11;
        configure(config);
        // From another driver: the latency the back end held is the other driver's.
        ASSERT_EQ(audio->selectDriver(1), 0);
        // Selecting the current driver again does nothing, so the switch through index 1 makes
        // this a real reload that reads the new configuration.
        ASSERT_EQ(audio->selectDriver(0), 0);
        EXPECT_EQ(manager->getBufferSize(), k.used);
        EXPECT_EQ(fake.counters().bufferSize, k.used);
        EXPECT_EQ(manager->getMinLatency(), k.minSize);
        EXPECT_EQ(manager->getMaxLatency(), k.maxSize);
        EXPECT_EQ(manager->getPreferredLatency(), k.preferred);
        // The reported latency is the driver's preferred size, while input and output latency add
        // the driver's own figures (7 and 11) to the buffer size in use.
        EXPECT_EQ(manager->getLatency(), k.preferred);
        EXPECT_EQ(manager->getInputLatency(), k.used + 7);
        EXPECT_EQ(manager->getOutputLatency(), k.used + 11);
        AudioIn* in = manager->getInput(0);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->getBufferFrames(), k.inputFrames);
        EXPECT_EQ(in->getRing().getCapacity(), k.inputRing);
        // The output ring is four buffers of the size in use, without the 44-frame rounding that
        // inputs get.
        EXPECT_EQ(manager->getOutput(0)->getRing().getCapacity(), 4 * k.used);
    }
}

TEST_F(AsioTest, DriverErrorsGiveTheirCodes) {
    struct Case {
        ASIOError error;
        int code;
    };
    // Each ASIO error maps to its own negative code; -1 and any other unknown value fall through
    // to -311.
    const Case cases[] = {
        {ASE_NotPresent, -302}, {ASE_HWMalfunction, -305}, {ASE_InvalidParameter, -306},
        {ASE_InvalidMode, -307}, {ASE_SPNotAdvancing, -310}, {ASE_NoClock, -308},
        {ASE_NoMemory, -309},   {-1, -311},                  {12345, -311},
    };
    EXPECT_EQ(AsioManager::mapError(ASE_OK), 0);
    EXPECT_EQ(AsioManager::mapError(ASE_SUCCESS), 0);
    openAudio();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "error " << k.error);
        EXPECT_EQ(AsioManager::mapError(k.error), k.code);
        // At the buffers' creation and at the start, through the protocol's driver selection.
        for (int step = 0; step < 2; ++step) {
            FakeAsioConfig config;
            (step == 0 ? config.createBuffersError : config.startError) = k.error;
            configure(config);
            EXPECT_EQ(audio->selectDriver(0), k.code);
            EXPECT_EQ(audio->getDriver(), -1);
            EXPECT_FALSE(manager->isStarted());
            // Closing and reselecting the protocol returns the back end to a clean state before
            // the next step.
            audio->closeProtocol();
            ASSERT_EQ(audio->selectProtocol(Audio::kProtocolAsio), 0);
        }
        FakeAsioConfig config;
        config.controlPanelError = k.error;
        configure(config);
        // A control panel error does not affect loading, so the driver loads and only
        // openControlPanel returns the code.
        ASSERT_EQ(audio->selectDriver(0), 0);
        EXPECT_EQ(audio->openControlPanel(), k.code);
        // Unloading makes the next case's configuration take effect at its own load.
        audio->selectDriver(-1);
    }
    FakeAsioCounters c = fake.counters();
    // One control panel call per case, nine cases.
    EXPECT_EQ(c.controlPanels, 9);
}

TEST_F(AsioTest, DriversThatCannotBeLoadedGiveMinus303) {
    // A listed class whose server does not make it, and a driver whose init refuses.
    ASSERT_TRUE(fake.registerClass("{33333333-2222-3333-4444-555555555555}"));
    FakeAsio::addDriver("Refused", "Refused", "{33333333-2222-3333-4444-555555555555}");
    FakeAsioConfig config;
    // The test driver's init refuses, so neither listed entry can be loaded.
    config.failInit = 1;
    configure(config);
    openAudio();
    ASSERT_EQ(audio->getDriverCount(), 2);
    // "Refused" sorts before the test driver, so it takes index 0.
    EXPECT_EQ(audio->getDriverName(0), "Asio Refused");
    for (int index = 0; index < 2; ++index) {
        EXPECT_EQ(audio->selectDriver(index), -303) << index;
        EXPECT_EQ(audio->getDriver(), -1);
        EXPECT_FALSE(manager->isLoaded());
        EXPECT_EQ(manager->getSelectedDriver(), -1);
        EXPECT_EQ(fake.counters().liveDrivers, 0);
    }
    // The error text of the refused init is kept after the failure.
    EXPECT_STREQ(manager->getDriverInfo().errorMessage, "Test driver failed");
    // An index past the list gives the same -303 as a driver that fails to load.
    EXPECT_EQ(audio->selectDriver(7), -303);

    // Without a driver.
    EXPECT_EQ(manager->prepare(0), -304);
    EXPECT_EQ(manager->start(), -312);
    EXPECT_EQ(manager->canSampleRate(48000.f), -301);
    EXPECT_EQ(manager->setSampleRate(48000.f), -304);

    // Loaded but not prepared.
    configure(FakeAsioConfig());
    // The manager's own selectDriver loads without preparing, so starting is still refused.
    ASSERT_EQ(manager->selectDriver(1), 0);
    EXPECT_EQ(manager->start(), -312);
}

// Closes the message box that the back end shows and reports its text.
class MessageBoxWatcher {
public:
    // The thread is declared last, so done and seen already exist when watch begins reading and
    // writing them.
    MessageBoxWatcher() : thread([this] { watch(); }) {}
    ~MessageBoxWatcher() {
        done = true;
        if (thread.joinable())
            thread.join();
    }
    std::string text() {
        // Setting done ends the polling loop, and joining means seen is read only after the thread
        // has finished writing it.
        done = true;
        if (thread.joinable())
            thread.join();
        return seen;
    }

private:
    void watch() {
        // Unsigned subtraction of tick counts stays correct across a wrap of GetTickCount; the
        // limit is scaled for slower runs.
        const DWORD start = GetTickCount(), limit = (DWORD)scaledLimit(20000);
        while (!done && GetTickCount() - start < limit) {
            // "#32770" is the window class of standard dialogs, which includes message boxes.
            HWND box = FindWindowA("#32770", nullptr);
            if (box && IsWindowVisible(box)) {
                EnumChildWindows(box, collect, reinterpret_cast<LPARAM>(this));
                // Only the first visible box is read and closed: posting IDOK dismisses it, and
                // the watcher returns.
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(5);
        }
    }
    static BOOL CALLBACK collect(HWND child, LPARAM self) {
        char text[256] = {};
        // The text is cut to 255 characters by the buffer size.
        GetWindowTextA(child, text, sizeof text);
        char className[32] = {};
        GetClassNameA(child, className, sizeof className);
        // Only Static children carry the message text; the buttons are skipped, and returning TRUE
        // keeps the enumeration going.
        if (std::string(className) == "Static" && text[0])
            reinterpret_cast<MessageBoxWatcher*>(self)->seen += text;
        return TRUE;
    }

    std::atomic<bool> done{false};
    std::string seen;
    std::thread thread;
};

TEST_F(AsioTest, UnreadableSampleRateIsReportedAndTakenAs44100) {
    FakeAsioConfig config;
    config.getSampleRateError = ASE_HWMalfunction;
    configure(config);
    openAudio();
    std::string shown;
    {
        MessageBoxWatcher watcher;
        EXPECT_EQ(manager->selectDriver(0), 0);
        shown = watcher.text();
    }
    // The failed rate query is shown to the user, but the load still succeeds at 44100.
    EXPECT_EQ(shown, "ASIO cannot get sample rate\n(Error -999)");
    EXPECT_TRUE(manager->isLoaded());
    EXPECT_EQ(manager->getDriverSampleRate(), 44100.0);
}

TEST_F(AsioTest, SampleRates) {
    openAudio();
    FakeAsioConfig config;
    // The driver starts at 48000, yet the back end prepares it at the program's 44100 because the
    // driver offers that rate.
    config.rate = 48000.0;  // prepared at our 44100, which it offers
    configure(config);
    ASSERT_EQ(audio->selectDriver(0), 0);
    EXPECT_EQ(fake.counters().rate, 44100.0);
    EXPECT_EQ(audio->getSampleRate(), 44100.f);

    EXPECT_EQ(audio->canSampleRate(48000.f), 0);
    // 22050 is not among the driver's rates, so both the check and the change give -350 and the
    // rate stays where it was.
    EXPECT_EQ(audio->canSampleRate(22050.f), -350);
    EXPECT_EQ(audio->setSampleRate(48000.f), 0);
    EXPECT_EQ(fake.counters().rate, 48000.0);
    EXPECT_EQ(audio->getSampleRate(), 48000.f);
    EXPECT_EQ(audio->setSampleRate(22050.f), -350);
    EXPECT_EQ(audio->getSampleRate(), 48000.f);
    EXPECT_TRUE(manager->isStarted());
    // Keeps playing across the change.
    int64_t before = fake.counters().switches;
    // Output switches continue after the rate change.
    EXPECT_TRUE(fake.waitSwitches(before + 5, 5000));

    // The driver's own refusal: the old rate stays.
    config.rate = 48000.0;
    config.setSampleRateError = ASE_HWMalfunction;
    configure(config);
    // The driver's own refusal maps to -305, the same code ASE_HWMalfunction gives in the error
    // table.
    EXPECT_EQ(audio->setSampleRate(96000.f), -305);
    EXPECT_EQ(audio->getSampleRate(), 48000.f);
}

TEST_F(AsioTest, DriverThatRefuses44100RunsAtItsOwnRate) {
    FakeAsioConfig config;
    config.rate = 48000.0;
    // With 48000 as the only offered rate, the back end accepts it and does not force 44100.
    config.rates[0] = 48000.0;
    config.rateCount = 1;
    configure(config);
    openAudio();
    ASSERT_EQ(audio->selectDriver(0), 0);
    EXPECT_TRUE(manager->isStarted());
    EXPECT_EQ(audio->getSampleRate(), 48000.f);
    EXPECT_EQ(manager->getDriverSampleRate(), 48000.0);
    EXPECT_TRUE(fake.waitSwitches(3, 5000));
}

TEST_F(AsioTest, DriverRateOutOfRangeAtLoadIsSetTo44100) {
    // Zero, negative and too-high rates all make the back end set the driver to 44100 when it
    // loads.
    const double rates[] = {0.0, -1.0, 192000.0};
    openAudio();
    for (double rate : rates) {
        FakeAsioConfig config;
        config.rate = rate;
        configure(config);
        ASSERT_EQ(manager->selectDriver(0), 0) << rate;
        EXPECT_EQ(fake.counters().rate, 44100.0) << rate;
        EXPECT_EQ(manager->getDriverSampleRate(), 44100.0) << rate;
        // Unloading lets the next rate be read at a fresh load.
        manager->unloadDriver();
    }
}

TEST_F(AsioTest, AnswersTheDriversMessages) {
    openAudio();
    ASSERT_EQ(audio->selectDriver(0), 0);
    audio->stopDriver();
    // The callbacks stay with the driver until the buffers go: ask through them.
    ASSERT_EQ(manager->prepare(0), 0);
    struct Case {
        ASIOLong selector, value, answer;
    };
    const Case cases[] = {
        {kAsioSelectorSupported, kAsioEngineVersion, 1},
        {kAsioSelectorSupported, kAsioResetRequest, 1},
        {kAsioSelectorSupported, kAsioBufferSizeChange, 0},
        {kAsioSelectorSupported, kAsioResyncRequest, 1},
        {kAsioSelectorSupported, kAsioLatenciesChanged, 1},
        {kAsioSelectorSupported, kAsioSupportsTimeInfo, 1},
        {kAsioSelectorSupported, kAsioSupportsTimeCode, 1},
        {kAsioSelectorSupported, kAsioMMCCommand, 1},
        {kAsioSelectorSupported, 10, 0},
        {kAsioSelectorSupported, 0, 0},
        {kAsioEngineVersion, 0, 2},
        {kAsioResyncRequest, 0, 1},
        {kAsioLatenciesChanged, 0, 1},
        {kAsioSupportsTimeInfo, 0, 1},
        {kAsioBufferSizeChange, 512, 0},
        {kAsioSupportsTimeCode, 0, 0},
        {kAsioMMCCommand, 0, 0},
        {0, 0, 0},
        {99, 0, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(fake.sendMessage(k.selector, k.value), k.answer) << k.selector << " " << k.value;
    // The reset request is kept out of the table and sent last because answering it also queues a
    // restart.
    EXPECT_EQ(fake.sendMessage(kAsioResetRequest, 0), 1);
}

TEST_F(AsioTest, ResetRequestRestartsOnTheUserInterfaceThread) {
    FakeAsioConfig config;
    config.realTime = 1;
    config.minSize = config.maxSize = config.preferredSize = 64;
    configure(config);
    openAudio();
    ASSERT_EQ(audio->selectDriver(0), 0);
    ASSERT_TRUE(fake.waitSwitches(2, 5000));
    FakeAsioCounters before = fake.counters();
    // A buffer size changed in the driver's panel comes with a reset request.
    config.minSize = config.maxSize = config.preferredSize = 128;
    configure(config);
    // The message is posted from the driver's thread, like one a real driver would send from its
    // panel.
    fake.postMessage(kAsioResetRequest, 0);
    // The driver's thread asks; nothing is reset until this thread runs its messages.
    const DWORD start = GetTickCount(), limit = (DWORD)scaledLimit(5000);
    while (fake.counters().messageAnswers[kAsioResetRequest] != 1 && GetTickCount() - start < limit)
        Sleep(1);
    ASSERT_EQ(fake.counters().messageAnswers[kAsioResetRequest], 1);
    // The request was answered but nothing was recreated yet: the restart waits for this thread's
    // message loop.
    EXPECT_EQ(fake.counters().creates, before.creates);
    pumpMessages();
    FakeAsioCounters after = fake.counters();
    // The restart makes stop, dispose, create and start each exactly once, all on this thread and
    // none from the driver's thread, without a second init.
    EXPECT_EQ(after.callsFromDriverThread, 0);
    EXPECT_EQ(after.stops, before.stops + 1);
    EXPECT_EQ(after.disposes, before.disposes + 1);
    EXPECT_EQ(after.creates, before.creates + 1);
    EXPECT_EQ(after.starts, before.starts + 1);
    EXPECT_EQ(after.inits, before.inits);  // the driver stays loaded
    EXPECT_EQ(after.bufferSize, 128);
    EXPECT_EQ(manager->getBufferSize(), 128);
    EXPECT_EQ(manager->getLatency(), 128);
    EXPECT_EQ(manager->getOutput(0)->getRing().getCapacity(), 4 * 128);
    EXPECT_TRUE(manager->isStarted());
    EXPECT_EQ(audio->getDriver(), 0);
    EXPECT_TRUE(fake.waitSwitches(3, 5000));

    // A request that arrives after the driver was stopped restarts nothing.
    fake.postMessage(kAsioResetRequest, 0);
    // The wait lets the posted request reach the queue before the stop, so the pump then finds a
    // request for a driver that is no longer running.
    Sleep(50);
    audio->stopDriver();
    pumpMessages();
    EXPECT_FALSE(manager->isStarted());
    EXPECT_EQ(fake.counters().starts, after.starts);
}

TEST_F(AsioTest, PushSendsOnlyTheReadyFramesAndSilenceAfterThem) {
    FakeAsioConfig config;
    config.sampleType = ASIOSTInt16LSB;
    config.minSize = config.maxSize = config.preferredSize = 64;
    configure(config);
    openAudio();
    ASSERT_EQ(manager->selectDriver(0), 0);
    ASSERT_EQ(manager->prepare(0), 0);
    AudioOut* out = manager->getOutput(0);
    // Half 1 of output 0 is read as 16-bit samples, matching the driver's format.
    int16_t* half = static_cast<int16_t*>(manager->getChannelBuffer(manager->getBufferInfoIndex(false, 0), 1));
    ASSERT_NE(half, nullptr);
    for (int round = 0; round < 6; ++round) {
        // Ten frames ready where the device takes 64.
        float* region = nullptr;
        int count = 0;
        out->getWriteRegion(10, &region, &count);
        ASSERT_EQ(count, 10);
        for (int i = 0; i < 10; ++i)
            region[i] = 0.5f;
        out->pushToDevice();
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(half[i], i < 10 ? 16383 : 0) << "round " << round << " frame " << i;
        EXPECT_EQ(out->getRing().readable(), 0);
        // The pushed frames leave the ring empty with the whole 64 frames free, so the rounds do
        // not build up.
        EXPECT_EQ(out->getFreeSpace(), 64);
    }

    // An input whose frames nobody reads fills its ring and then drops, never overrunning.
    AudioIn* in = manager->getInput(0);
    for (int round = 0; round < 8; ++round) {
        // Each pull brings 64 frames into a ring of 4 × 88 = 352 (64 rounded up to 44-frame
        // blocks), so the sixth pull no longer fits.
        in->pullFromDevice();
        EXPECT_LT(in->getRing().readable(), in->getRing().getCapacity());
    }
    // The ring stops one frame short of capacity, at 351, and drops the rest.
    EXPECT_EQ(in->getRing().readable(), in->getRing().getCapacity() - 1);
}

TEST_F(AsioTest, OutputReadyFollowsEverySwitchWhenTheDriverSupportsIt) {
    for (int supported = 0; supported < 2; ++supported) {
        FakeAsioConfig config;
        config.outputReady = supported;
        configure(config);
        openAudio();
        ASSERT_EQ(audio->selectDriver(0), 0);
        ASSERT_TRUE(fake.waitSwitches(20, 5000));
        audio->stopDriver();
        FakeAsioCounters c = fake.counters();
        EXPECT_EQ(manager->supportsOutputReady(), supported == 1);
        // The probe at loading, then one per switch.
        EXPECT_EQ(c.outputReadies, supported ? 1 + c.switches : 1);
        // Deleting Audio and resetting the counters makes the second round load from scratch and
        // count from zero.
        delete audio;
        audio = nullptr;
        fake.resetCounters();
    }
}

}  // namespace

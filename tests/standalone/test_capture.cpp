// End to end: the installed plug-in loaded by the engine facade, a note played as a MIDI
// device delivers it, rendered through DirectSound; wine's mix captured by an ALSA file
// device (float32 stereo at 48 kHz) holds the note at its pitch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "application.h"
#include "captured_note.h"
#include "standalone_fixture.h"

namespace {

TEST(Capture, APlayedNoteSoundsAtItsPitchThroughTheSoundCard) {
    const char* path = std::getenv("STANDALONE_CAPTURE");
    ASSERT_NE(path, nullptr);
    std::remove(path);  // what an earlier run captured
    StandaloneInstall setup(10, true, false);
    HWND frame = CreateWindowA("STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    Application* app = Application::instance();
    ASSERT_EQ(app->init(frame), 0);
    int slot = app->loadInstrument("Halvorn");
    ASSERT_EQ(slot, 0);
    app->setParameter(slot, 497, 1.f);  // vibrato off, to read the pitch
    app->setOctaveShift(slot, 1);       // played as 57 + 12: 440 Hz
    ASSERT_GE(app->getDriverCount(), 1);
    ASSERT_EQ(app->selectDriver(0), 0);

    // The note is held until wine's mix holds a steady stretch of it: a loaded machine's mix
    // plays it faster or far slower than real time, and now and then breaks it.
    MidiInDx keyboard(0, "Keyboard", app->getMidi());
    MidiInDx::midiInProc(nullptr, MIM_DATA, (DWORD_PTR)&keyboard, 0x643990, 0);
    HeardNote heard = waitForSteadyNote(path, 0.2);
    MidiInDx::midiInProc(nullptr, MIM_DATA, (DWORD_PTR)&keyboard, 0x003980, 0);
    app->shutdown();
    DestroyWindow(frame);

    ASSERT_TRUE(heard.steady) << path << ": " << heard.describe();
    EXPECT_GT(heard.level, 1e-3);
    EXPECT_NEAR(heard.pitch, 440.0, 2.0);
}

}  // namespace

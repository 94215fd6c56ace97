// The program's preferences driven as a user drives them, in the program's own process:
// protocol, driver, sample rate and latency switched, kept over a restart; "Asio" offered
// with the test driver, whose control panel takes the latency's place.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "fake_asio/fake_asio_client.h"
#include "program_run.h"
#include "standalone_fixture.h"

namespace {

// The registry key the program keeps its preferences under; the tests read it only after the
// program has exited, and the fixture deletes its parent so nothing stored survives from one test
// to the next.
const char kSettingsKey[] = "Software\\Vantrope\\Halvorn\\Settings";

// Chooses an entry as the user does: the selection, then the list's notification.
void choose(HWND dialog, int id, int index) {
    HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)index, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)combo);
}

// Reads a string value into a zeroed 256-byte buffer, one byte held back for the terminator; the
// call's result is not checked, so a missing value shows up as a text mismatch in the assertion.
std::string settingText(const char* name) {
    char text[256] = {0};
    DWORD size = sizeof(text) - 1;
    RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, text, &size);
    return text;
}

// Reads a DWORD value; the preset stays if nothing is read and matches none of the numbers the
// tests expect (44100, 2, or a latency between 220 and 4400).
int settingInt(const char* name) {
    DWORD value = 0xDEAD, size = sizeof(value);
    RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return (int)value;
}

class ProgramPreferences : public testing::Test {
protected:
    // Runs before each test: no stored settings, an empty fake driver list, then exactly one
    // driver registered, so the Asio list can only hold "none" and that driver.
    void SetUp() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vantrope\\Halvorn");
        ASSERT_TRUE(fake.ready());
        FakeAsio::clearDrivers();
        ASSERT_TRUE(fake.registerClass());
        ASSERT_TRUE(FakeAsio::addDriver("Test Driver", "Test Driver"));
    }
    // Undoes SetUp so the fake driver and stored settings do not reach later tests or suites.
    void TearDown() override {
        FakeAsio::clearDrivers();
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vantrope\\Halvorn");
    }

    // Opens the preferences of the program's frame.
    HWND openPreferences(ProgramRun& program, HWND frame) {
        // Posted, not sent: the preferences dialog is modal in the program, so a sent command
        // would not return until the dialog closed.
        PostMessageA(frame, WM_COMMAND, 32004, 0);
        ProgramRun::Dialog dialog = program.waitDialog();
        // EXPECT rather than ASSERT, since the helper returns a value; the callers assert that the
        // handle is not null.
        EXPECT_EQ(dialog.title, "Configuration");
        return dialog.window;
    }

    // Built with the fixture, before SetUp runs, and as the first member it is destroyed last.
    StandaloneInstall setup{10, true, false};
    FakeAsio fake;
};

TEST_F(ProgramPreferences, DriverRateAndLatencySurviveARestart) {
    std::string device;
    int latency = 0;
    {
        ProgramRun program;
        ASSERT_TRUE(program.start());
        HWND frame = program.waitFrame("Halvorn");
        ASSERT_NE(frame, nullptr);
        HWND dialog = openPreferences(program, frame);
        ASSERT_NE(dialog, nullptr);
        HWND protocols = GetDlgItem(dialog, 135), drivers = GetDlgItem(dialog, 136);
        // Exactly two protocols, and Direct X is selected when nothing is stored.
        ASSERT_EQ(SendMessageA(protocols, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(itemText(protocols, 0), "Direct X");
        EXPECT_EQ(itemText(protocols, 1), "Asio");
        EXPECT_EQ(SendMessageA(protocols, CB_GETCURSEL, 0, 0), 0);
        // Nothing stored: no driver.
        EXPECT_EQ(itemText(drivers, 0), "none");
        EXPECT_EQ(SendMessageA(drivers, CB_GETCURSEL, 0, 0), 0);
        ASSERT_GE(SendMessageA(drivers, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(controlText(GetDlgItem(dialog, 129)), "Audio protocol:");
        EXPECT_EQ(controlText(GetDlgItem(dialog, 134)), "Knob control type: ");

        // Index 1 is the first real device after "none"; its text is kept and later compared with
        // the stored driver name.
        choose(dialog, 136, 1);
        device = itemText(drivers, 1);
        // DirectSound plays at 44100 Hz only; its latency runs from 220 to 4400 frames.
        HWND rates = GetDlgItem(dialog, 137);
        ASSERT_EQ(SendMessageA(rates, CB_GETCOUNT, 0, 0), 1);
        EXPECT_EQ(itemText(rates, 0), "44100");
        choose(dialog, 137, 0);
        HWND slider = GetDlgItem(dialog, 139);
        EXPECT_TRUE(IsWindowVisible(slider));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 140)));
        EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMIN, 0, 0), 220);
        EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMAX, 0, 0), 4400);
        // The slider starts at its maximum, and the label divides with integers: 4400 * 1000 /
        // 44100 = 99.77, shown as 99 ms.
        EXPECT_EQ(SendMessageA(slider, TBM_GETPOS, 0, 0), 4400);
        EXPECT_EQ(controlText(GetDlgItem(dialog, 133)), "Audio latency: 99 ms");

        // A click on the channel's left end, far from the thumb at the right, and its
        // release: the thumb steps a page down. (Rectangles cannot be asked across
        // processes: the client area places the click.)
        RECT client;
        GetClientRect(slider, &client);
        // The click lands 12 pixels from the left edge at half the height, on the channel and away
        // from the thumb.
        const LPARAM left = MAKELPARAM(client.left + 12, (client.top + client.bottom) / 2);
        SendMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, left);
        SendMessageA(slider, WM_LBUTTONUP, 0, left);
        latency = (int)SendMessageA(slider, TBM_GETPOS, 0, 0);
        // Only the direction of the step is checked; its size is left to the slider's page size.
        ASSERT_LT(latency, 4400);
        char expected[64];
        // The same truncating formula the label uses, e.g. a position of 4000 gives 90 ms.
        std::snprintf(expected, sizeof(expected), "Audio latency: %d ms", latency * 1000 / 44100);
        EXPECT_EQ(controlText(GetDlgItem(dialog, 133)), expected);

        // Knob mode entry 2 is expected back as knobmode 2 in the registry.
        choose(dialog, 138, 2);
        ASSERT_TRUE(program.answer(dialog, IDOK));
        ASSERT_TRUE(program.close(frame));
        // The settings are read only after a clean exit, once the program has written them.
        EXPECT_EQ(program.waitExit(), 0u);
    }
    EXPECT_EQ(settingText("protocol"), "Direct X");
    EXPECT_EQ(settingText("driver"), device);
    EXPECT_EQ(settingInt("srate"), 44100);
    EXPECT_EQ(settingInt("latency"), latency);
    EXPECT_EQ(settingInt("knobmode"), 2);

    // A second process reads the same key; SetUp does not run between the two, so the stored
    // values remain.
    ProgramRun again;
    ASSERT_TRUE(again.start());
    HWND frame = again.waitFrame("Halvorn");
    ASSERT_NE(frame, nullptr);
    HWND dialog = openPreferences(again, frame);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 136), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 137), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 139), TBM_GETPOS, 0, 0), latency);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 138), CB_GETCURSEL, 0, 0), 2);
    ASSERT_TRUE(again.answer(dialog, IDOK));
    ASSERT_TRUE(again.close(frame));
}

TEST_F(ProgramPreferences, AsioListsTheTestDriverWithItsControlPanel) {
    ProgramRun program;
    ASSERT_TRUE(program.start());
    HWND frame = program.waitFrame("Halvorn");
    ASSERT_NE(frame, nullptr);
    HWND dialog = openPreferences(program, frame);
    ASSERT_NE(dialog, nullptr);
    // Switching to Asio refills the driver list from the fake's registrations, with "Asio " put
    // before the driver's name.
    choose(dialog, 135, 1);
    HWND drivers = GetDlgItem(dialog, 136);
    ASSERT_EQ(SendMessageA(drivers, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(itemText(drivers, 0), "none");
    EXPECT_EQ(itemText(drivers, 1), "Asio Test Driver");
    choose(dialog, 136, 1);
    EXPECT_EQ(SendMessageA(drivers, CB_GETCURSEL, 0, 0), 1);
    // With an Asio driver, the control panel button replaces the latency slider and its label.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 140)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 139)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 133)));
    EXPECT_EQ(controlText(GetDlgItem(dialog, 140)), "Control Panel");
    // The test driver's own rate is offered.
    EXPECT_GE(SendMessageA(GetDlgItem(dialog, 137), CB_GETCOUNT, 0, 0), 1);
    ASSERT_TRUE(program.answer(dialog, IDOK));
    ASSERT_TRUE(program.close(frame));
    EXPECT_EQ(program.waitExit(), 0u);
    EXPECT_EQ(settingText("protocol"), "Asio");
    // The stored driver is the listed text, prefix included.
    EXPECT_EQ(settingText("driver"), "Asio Test Driver");
}

}  // namespace

// The whole face in the open editor window: the two layouts and the host window's size,
// the modulation cover and its animation, the modulation rows with several patches
// selected, and the About window, driven with real mouse input and compared with stored
// pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/halvorn.h"
#include "editor/editor_window.h"
#include "editor/halvorn_edit.h"
#include "editor/keyboard.h"
#include "editor/knob.h"
#include "editor/recording_host.h"
#include "editor/vexa_about_window.h"
#include "editor/vexa_gui_interface.h"
#include "editor/vexa_interface.h"
#include "editor/vexa_keyboard_panel.h"
#include "editor/vexa_modulation_panel.h"
#include "editor/vexa_panel.h"
#include "editor/vexa_panel_multi.h"
#include "editor/vexa_trap.h"
#include "editor/vexa_voice_panel.h"
#include "toolkit/abutton.h"
#include "toolkit/achoice.h"
#include "toolkit/aframe.h"

// Defined outside the anonymous namespace, so the function has external linkage; it returns a new
// HalvornEdit bound to the given synth.
HalvornEdit* createHalvornEdit(Halvorn* effect) { return new HalvornEdit(effect); }

namespace {

// 1 opens the cover and 0 closes it; the tests expect VexaTrap::kOpenFrame at 1 and frame 0 at 0.
const int kCover = 2088;
// Part n's tune is kFirstPartTune + n for parts 0 to 7; the general tune follows them.
const int kFirstPartTune = 2097;
const int kGeneralTune = 2105;
const int kHoverPopups = 2107;
const int kAllPopups = 2108;
// Window rows above the editor's own y coordinates, added when capturing from the window's pixels.
const int kBarHeight = 33;

// Reads the context's pixels one GetPixel at a time into rows of RGB triples at (y * width + x) *
// 3; a 10 by 5 rectangle gives 150 bytes.
Picture offscreenPicture(COffscreenContext& context, const CRect& r) {
    Picture picture;
    picture.width = r.right - r.left;
    picture.height = r.bottom - r.top;
    picture.rgb.resize(picture.width * picture.height * 3);
    HDC dc = context.getSystemContext();
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            COLORREF p = GetPixel(dc, r.left + x, r.top + y);
            unsigned char* out = &picture.rgb[(y * picture.width + x) * 3];
            out[0] = GetRValue(p);
            out[1] = GetGValue(p);
            out[2] = GetBValue(p);
        }
    return picture;
}

// Each test gets a new synth whose editor is already open, with the root panel and both interfaces
// cached.
class Panels : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingHost::clear();
        RecordingHost::setNames("", "");
        synth.reset(new Halvorn(RecordingHost::callback));
        ASSERT_FALSE(synth->creationFailed());
        editor = dynamic_cast<HalvornEdit*>(synth->getEditor());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->open(parent.handle()));
        idle(2);
        root = editor->getRootPanel();
        ASSERT_NE(root, nullptr);
        gui = static_cast<VexaGuiInterface*>(editor->getGuiInterface());
        instrument = static_cast<VexaInterface*>(editor->getInstrumentInterface());
    }

    void TearDown() override {
        // editor stays null when SetUp stopped before it was set, so closing is skipped then.
        if (editor) editor->close();
        // Handles the messages that closing posted.
        pumpMessages();
    }

    void idle(int times) {
        for (int i = 0; i < times; i++) {
            pumpMessages();
            editor->idle();
        }
    }

    // The window the editor paints, and its client size.
    HWND window() const { return editor->getFrame()->getSystemWindow(); }
    SIZE clientSize() const {
        RECT r = {};
        GetClientRect(window(), &r);
        return {r.right - r.left, r.bottom - r.top};
    }

    // An offset from the widget's top-left corner, not its centre, in screen coordinates.
    POINT at(AComponent* widget, int dx, int dy) {
        POINT p = {widget->getAbsoluteX(true) + dx, widget->getAbsoluteY(true) + dy};
        ClientToScreen(window(), &p);
        return p;
    }

    // A click of the left button; the window's messages run meanwhile (and with them the
    // editor's idle, which the frame's mouse loop calls).
    // Shift is held only while the pointer stays: the X server's own state comes with each
    // move.
    void click(POINT where, bool shift = false) {
        playGesture(
            [&] {
                moveTo(where);
                if (shift) sendKey(VK_SHIFT, true);
                sendMouse(MOUSEEVENTF_LEFTDOWN);
                // The release waits until the frame's mouse loop has the press, and the next steps
                // wait until that loop has ended, so both events go through it.
                waitUntil([this] { return editor->getToolkitFrame()->inMouseLoop(); });
                sendMouse(MOUSEEVENTF_LEFTUP);
                waitUntil([this] { return !editor->getToolkitFrame()->inMouseLoop(); });
                if (shift) sendKey(VK_SHIFT, false);
                // Away from every widget: no hover pop-up stays behind.
                moveTo({1200, 1000});
            },
            [] { pumpMessages(); });
    }

    void setLayout(int layout) {
        gui->setLayout(layout);
        idle(2);
    }

    // The value field of each audioMasterSizeWindow call recorded since the last clear, which is
    // taken as the new height.
    std::vector<int> sizeRequests() {
        std::vector<int> heights;
        for (const HostCall& call : RecordingHost::calls())
            if (call.opcode == audioMasterSizeWindow) heights.push_back((int)call.value);
        return heights;
    }

    // The window's own pixels.
    Picture face(int height) { return captureWindow(window(), 0, 0, 1008, height); }

    // Against the stored picture, rectangles left out (what changes with the clock: the
    // build date, the multi strip's animations); HALVORN_UPDATE_REFERENCE=1 stores it instead.
    void expectAsStored(const Picture& picture, const std::string& name, const std::vector<RECT>& leftOut = {}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(HALVORN_PANELS_REFERENCE) + "/" + name + ".bmp";
        const char* update = getenv("HALVORN_UPDATE_REFERENCE");
        // Checked even when updating, so a plain fill is never stored as a reference.
        EXPECT_GT(picture.distinctColours(64), 16) << "artwork, not a plain fill";
        if (update && *update == '1') {
            ASSERT_TRUE(writeBmp(path, picture)) << path;
            return;
        }
        Picture reference;
        ASSERT_TRUE(readBmp(path, reference)) << path;
        // A size mismatch stops the test before any pixel is compared.
        ASSERT_EQ(reference.width, picture.width);
        ASSERT_EQ(reference.height, picture.height);
        Picture shown = picture;
        // Each rectangle is left out of both pictures, so changes there never count.
        for (const RECT& r : leftOut) {
            leaveOut(shown, r);
            leaveOut(reference, r);
        }
        // The window's own pixels: the same build paints them the same.
        const double allowed = 50.0 / (picture.width * picture.height);
        double share = mismatchedShare(shown, reference, 8);
        EXPECT_LT(share, allowed);
        // Writes the capture with nothing left out.
        if (share >= allowed) writeBmp(path + ".actual.bmp", picture);
    }

    // A section counts as shown only while the root is its parent; taking it off the root changes
    // that.
    bool shown(AComponent* child) const { return child->getParent() == root; }

    TestInstall install;
    ParentWindow parent;
    std::unique_ptr<Halvorn> synth;
    HalvornEdit* editor = nullptr;
    VexaPanel* root = nullptr;
    VexaGuiInterface* gui = nullptr;
    VexaInterface* instrument = nullptr;
};

// ---------------------------------------------------------------- layouts

TEST_F(Panels, EachLayoutShowsItsSectionsAndSizesTheHostWindow) {
    struct Case {
        int layout;
        int height;
        bool full;
    } cases[] = {{1, 341, false}, {0, 620, true}, {1, 341, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        RecordingHost::clear();
        setLayout(c.layout);
        EXPECT_EQ(root->getLayout(), c.layout);
        EXPECT_EQ(sizeRequests(), std::vector<int>{c.height}) << "the host is asked once for the new height";
        SIZE size = clientSize();
        EXPECT_EQ(size.cx, 1008);
        EXPECT_EQ(size.cy, c.height);
        EXPECT_EQ(shown(root->getMultiPanel()), c.full);
        EXPECT_EQ(shown(root->getVoicePanel()), c.full);
        EXPECT_EQ(shown(root->getModulationPanel()), c.full);
        EXPECT_EQ(shown(root->getTrap()), c.full);
        EXPECT_EQ(shown(root->getSpacer()), !c.full);
        EXPECT_TRUE(shown(root->getKeyboardPanel()));
        // The keyboard section sits at y 312 in the full layout and at y 33 in the compact one.
        EXPECT_EQ(root->getKeyboardPanel()->getY(), c.full ? 312 : 33);
        EXPECT_EQ(root->getBackgroundId(), c.full ? 1003 : 1004);
    }
}

TEST_F(Panels, EachLayoutLooksAsStored) {
    struct Case {
        int layout;
        int height;
        const char* name;
        std::vector<RECT> animations;
    } cases[] = {
        {0, 620, "full", {{20, kBarHeight + 46, 20 + 63, kBarHeight + 46 + 63}, {925, kBarHeight + 46, 925 + 63, kBarHeight + 46 + 63}}},
        {1, 341, "compact", {}},
    };
    for (const Case& c : cases) {
        setLayout(c.layout);
        idle(8);  // the cover at rest
        settle(200);
        expectAsStored(face(c.height), c.name, c.animations);
    }
}

TEST_F(Panels, TheCompactLayoutHidesTheAboutWindowAndTheFullOneRestoresTheCoverWithoutAnimation) {
    // The cover is opened and the About window shown, so the compact layout has both to deal with.
    synth->setParameter(kCover, 1.f);
    idle(10);
    ASSERT_EQ(root->getTrap()->getFrame(), VexaTrap::kOpenFrame);
    gui->toggleAboutWindow();
    ASSERT_TRUE(root->isAboutShown());
    setLayout(1);
    EXPECT_FALSE(root->isAboutShown());
    EXPECT_FALSE(shown(root->getAboutWindow()));
    gui->toggleAboutWindow();
    EXPECT_FALSE(root->isAboutShown()) << "no About window in the compact layout";

    // The cover closed meanwhile: the full layout shows it closed at once.
    synth->setParameter(kCover, 0.f);
    idle(2);
    // Calls gui->setLayout directly, so only one idle runs before the frame is first read.
    gui->setLayout(0);
    idle(1);
    EXPECT_EQ(root->getTrap()->getFrame(), 0u);
    idle(3);
    EXPECT_EQ(root->getTrap()->getFrame(), 0u);
    EXPECT_EQ(root->getTrapDirection(), 0);
}

// Sections taken off together all leave their areas to be repainted.
TEST_F(Panels, SectionsRemovedBeforeADrawAllGetRepainted) {
    idle(2);
    // Both idles have drawn everything, so any pending area after this comes from the removals.
    ASSERT_TRUE(root->getPendingDirty().isEmpty()) << "nothing waits after the draws";
    APanel* multi = root->getMultiPanel();
    APanel* keys = root->getKeyboardPanel();
    root->remove(multi);
    root->remove(keys);
    // Read after both removals: the pending area must contain both sections' bounds.
    const CRect& waiting = root->getPendingDirty();
    for (APanel* section : {multi, keys}) {
        CRect area = section->bounds();
        EXPECT_TRUE(waiting.left <= area.left && waiting.top <= area.top && waiting.right >= area.right &&
                    waiting.bottom >= area.bottom)
            << "the area at " << area.left << "," << area.top << " waits for its repaint";
    }
    // Both sections are put back, so the root holds them again when the editor closes.
    root->add(multi);
    root->add(keys);
}

// ---------------------------------------------------------------- the cover

// Each idle after the cover button's click shows the next frame, until the end frame. The
// idles the frame's mouse loop makes while the button is held count too, however long it is.
TEST_F(Panels, TheCoverButtonMovesTheCoverOneFramePerIdle) {
    struct Case {
        float before;
        unsigned end;
    } cases[] = {{0.f, VexaTrap::kOpenFrame}, {1.f, 0u}};
    AButton* button = root->getModulationPanel()->getCoverButton();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        synth->setParameter(kCover, c.before);
        idle(10);
        ASSERT_EQ(root->getTrapDirection(), 0);
        std::vector<unsigned> frames = {root->getTrap()->getFrame()};
        // Appends the current frame at each host idle while the click plays; it is cleared right
        // after, so later idles no longer touch frames.
        RecordingHost::onIdle([&] { frames.push_back(root->getTrap()->getFrame()); });
        click(at(button, 7, 9));
        RecordingHost::onIdle(nullptr);
        EXPECT_FLOAT_EQ(synth->getParameter(kCover), 1.f - c.before);
        EXPECT_EQ(button->getState(), c.before > 0.5f ? 0 : 1);
        // At most 12 more idles, stopping once the direction is 0.
        for (int i = 0; i < 12; i++) {
            idle(1);
            frames.push_back(root->getTrap()->getFrame());
            if (root->getTrapDirection() == 0) break;
        }
        EXPECT_EQ(frames.back(), c.end);
        EXPECT_EQ(root->getTrapDirection(), 0);
        // Idles before the press took effect show the resting frame; then one step an idle.
        size_t i = 1;
        while (i < frames.size() && frames[i] == frames[0]) i++;
        int step = c.end > 0 ? 1 : -1, moves = 0;
        for (; i < frames.size() && frames[i - 1] != c.end; i++, moves++)
            EXPECT_EQ((int)frames[i] - (int)frames[i - 1], step) << "idle " << i;
        for (; i < frames.size(); i++) EXPECT_EQ(frames[i], c.end) << "idle " << i;
        // The count of one-step moves must equal the whole travel, so no idle skipped a frame.
        EXPECT_EQ(moves, (int)VexaTrap::kOpenFrame) << "the cover moved over several idles";
    }
}

TEST_F(Panels, AClickDuringTheAnimationCompletesItAndLeavesTheCoverParameterAlone) {
    struct Case {
        float target;
        unsigned end;
    } cases[] = {{1.f, VexaTrap::kOpenFrame}, {0.f, 0u}};
    AButton* button = root->getModulationPanel()->getCoverButton();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The cover is set to rest on the other side, then the target is set, and two idles leave
        // it partway.
        synth->setParameter(kCover, 1.f - c.target);
        idle(10);
        synth->setParameter(kCover, c.target);
        idle(2);
        ASSERT_NE(root->getTrapDirection(), 0) << "moving";
        ASSERT_NE(root->getTrap()->getFrame(), c.end);
        click(at(button, 7, 9));
        EXPECT_EQ(root->getTrap()->getFrame(), c.end);
        EXPECT_EQ(root->getTrapDirection(), 0);
        idle(3);
        EXPECT_EQ(root->getTrap()->getFrame(), c.end);
        // Clicking during the move completes it at once without toggling the parameter.
        EXPECT_FLOAT_EQ(synth->getParameter(kCover), c.target);
    }
}

// Half open, the cover shows the translucent band behind its frame.
TEST_F(Panels, TheMovingCoverLooksAsStored) {
    synth->setParameter(kCover, 0.f);
    idle(10);
    synth->setParameter(kCover, 1.f);
    // Three idles after the opening was set, the cover is on frame 3.
    idle(3);
    ASSERT_EQ(root->getTrap()->getFrame(), 3u);
    pumpMessages();
    VexaTrap* trap = root->getTrap();
    expectAsStored(captureWindow(window(), trap->getX(), kBarHeight + trap->getY(), trap->getWidth(), trap->getHeight()),
                   "cover_frame3");
}

// ---------------------------------------------------------------- modulation rows

// The part strip's buttons choose the patches, as a user does.
TEST_F(Panels, TheModulationRowsAreUsableOnlyWithTheCoverOpenAndOnePatchSelected) {
    struct Case {
        float cover;
        bool secondPatch;
        bool usable;
    } cases[] = {{1.f, false, true}, {1.f, true, false}, {0.f, false, false}, {0.f, true, false}};
    VexaModulationPanel* modulation = root->getModulationPanel();
    AKnob* amount = modulation->getAmount(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cover) + (c.secondPatch ? " two patches" : " one patch"));
        synth->setParameter(kCover, c.cover);
        idle(10);
        // Part 0 alone, then with Shift part 1 (which plays another patch) beside it.
        VexaPanelMulti* multi = root->getMultiPanel();
        click(at(multi->getPartButton(0), 9, 9));
        // Part 1 plays a patch other than part 0's, so Shift makes two patches selected.
        if (c.secondPatch) click(at(multi->getPartButton(1), 9, 9), true);
        ASSERT_EQ(gui->getNbSelectedPatches(), c.secondPatch ? 2 : 1);
        idle(2);
        for (int k = 0; k < VexaModulationPanel::kRows; k++) {
            EXPECT_EQ(modulation->getSource(k)->isEnabled(), c.usable) << k;
            EXPECT_EQ(modulation->getDestination(k)->isEnabled(), c.usable) << k;
            EXPECT_EQ(modulation->getAmount(k)->isEnabled(), c.usable) << k;
        }
        // A real drag on the first amount knob.
        synth->setParameter(52, 0.25f);
        idle(2);
        editor->setKnobMode(2);
        playGesture(
            [&] {
                moveTo(at(amount, 8, 8));
                sendMouse(MOUSEEVENTF_LEFTDOWN);
                // 48 px above the press point, 8 px down from the knob's top edge.
                POINT up = at(amount, 8, -40);
                moveTo(up);
                // The mouse loop reads where the pointer is: the release waits until it has.
                if (c.usable) waitUntil([&] { return synth->getParameter(52) > 0.3f; });
                sendMouse(MOUSEEVENTF_LEFTUP);
                moveTo({1200, 1000});
            },
            [this] { idle(1); });
        idle(2);
        if (c.usable)
            EXPECT_GT(synth->getParameter(52), 0.3f) << "the knob took the drag";
        else
            EXPECT_FLOAT_EQ(synth->getParameter(52), 0.25f) << "a disabled knob ignores the drag";
    }
}

// ---------------------------------------------------------------- keys

// Notes played on the audio thread light the keyboard section's keys at the next idle.
TEST_F(Panels, NotesFromAnotherThreadLightTheKeyboardSection) {
    AVexaKeyboard* keyboard = root->getKeyboardPanel()->getKeyboard();
    // The note is sent from a joined thread, so it lands before anything below runs.
    std::thread audio([this] { synth->noteEvent(60, 100, 0); });
    audio.join();
    // Key 60 is index 60 - 36 = 24 on the keyboard section.
    EXPECT_FALSE(keyboard->isKeyLit(60 - 36)) << "nothing reaches the window outside the idle";
    idle(1);
    EXPECT_TRUE(keyboard->isKeyLit(60 - 36));
    std::thread release([this] { synth->noteEvent(60, 0, 0); });
    release.join();
    idle(1);
    EXPECT_FALSE(keyboard->isKeyLit(60 - 36));
}

// ---------------------------------------------------------------- the About window

TEST_F(Panels, TheAboutWindowTogglesAndClosesByItsButton) {
    VexaAboutWindow* about = root->getAboutWindow();
    AHitZone* zone = root->getKeyboardPanel()->getAboutZone();
    // A point 60,20 inside the About zone; each click there toggles the window.
    click(at(zone, 60, 20));
    idle(2);
    ASSERT_TRUE(shown(about));
    EXPECT_EQ(about->getX(), 193);
    EXPECT_EQ(about->getY(), 100);
    // Drawn last, so it lies over the other sections.
    EXPECT_EQ(root->children().back(), about) << "the topmost child";
    click(at(zone, 60, 20));
    EXPECT_FALSE(shown(about)) << "the About zone hides it again";
    click(at(zone, 60, 20));
    idle(2);
    ASSERT_TRUE(shown(about));
    // 6 px inside the point 604,3 of the About window, where the close button is.
    click(at(about, 604 + 6, 3 + 6));
    idle(1);
    EXPECT_FALSE(shown(about)) << "the close button hides it";
    EXPECT_FALSE(root->isAboutShown());
    gui->toggleAboutWindow();
    idle(1);
    EXPECT_EQ(about->getCloseButton()->getState(), 0) << "shown again with its close button up";
}

TEST_F(Panels, TheResetButtonZeroesThePartTunesOnly) {
    // Part tunes 0.1 to 0.8 and a general tune of 0.7, so a reset that touched the wrong ones
    // would show.
    for (int n = 0; n < 8; n++) synth->setParameter(kFirstPartTune + n, 0.1f * (n + 1));
    synth->setParameter(kGeneralTune, 0.7f);
    gui->toggleAboutWindow();
    idle(3);
    RecordingHost::clear();
    // A point 8 px inside 40,316 of the About window, where the reset button is.
    click(at(root->getAboutWindow(), 40 + 8, 316 + 8));
    idle(2);
    for (int n = 0; n < 8; n++) EXPECT_FLOAT_EQ(synth->getParameter(kFirstPartTune + n), 0.f) << n;
    EXPECT_FLOAT_EQ(synth->getParameter(kGeneralTune), 0.7f);
    // Checks every call recorded since the clear, so any automation message during the reset
    // fails.
    for (const HostCall& call : RecordingHost::calls())
        EXPECT_NE(call.opcode, audioMasterAutomate) << "internal parameters: the host is not told";
}

TEST_F(Panels, TheAllPopupsSwitchDisablesTheHoverSwitch) {
    struct Case {
        float allOff;
        bool hoverUsable;
    } cases[] = {{1.f, false}, {0.f, true}};
    gui->toggleAboutWindow();
    idle(2);
    ASwitch* hover = root->getAboutWindow()->getHoverSwitch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allOff);
        synth->setParameter(kAllPopups, c.allOff);
        synth->setParameter(kHoverPopups, 0.f);
        idle(2);
        EXPECT_EQ(hover->isEnabled(), c.hoverUsable);
        click(at(hover, 6, 6));
        idle(2);
        EXPECT_EQ(synth->getParameter(kHoverPopups) > 0.5f, c.hoverUsable);
    }
}

TEST_F(Panels, TheAboutWindowLooksAsStoredAndAPartialRedrawPaintsItWhole) {
    for (int n = 0; n < 8; n++) synth->setParameter(kFirstPartTune + n, 0.5f);
    gui->toggleAboutWindow();
    idle(4);
    settle(200);
    VexaAboutWindow* about = root->getAboutWindow();
    Picture picture = captureWindow(window(), about->getX(), kBarHeight + about->getY(), about->getWidth(),
                                    about->getHeight());
    // A 15-row band from x 312 to the window's right edge at y 132 is left out.
    expectAsStored(picture, "about", {{312, 132, about->getWidth(), 132 + 15}});

    // A small part of it asked for: the whole window comes back, as drawn whole.
    CRect whole(about->getX(), about->getY(), about->getX() + about->getWidth(), about->getY() + about->getHeight());
    // A 1008 by 600 black context: the About window is drawn into it whole, as the expected
    // picture.
    COffscreenContext offscreen(editor->getFrame(), 1008, 600, kBlackCColor);
    about->draw(&offscreen, whole.left, whole.top);
    Picture expected = offscreenPicture(offscreen, whole);
    // Cleared to black again, so nothing from the first draw can pass for the second.
    offscreen.setFillColor(kBlackCColor);
    offscreen.fillRect(CRect(0, 0, 1008, 600));
    // Only a 10 by 10 area, 300,200 inside the window, is asked for; the test expects the whole
    // window painted.
    root->drawClipped(&offscreen, 0, 0, CRect(whole.left + 300, whole.top + 200, whole.left + 310, whole.top + 210));
    Picture drawn = offscreenPicture(offscreen, whole);
    // Guards against a capture that stayed black.
    EXPECT_GT(drawn.distinctColours(64), 16);
    EXPECT_LT(mismatchedShare(drawn, expected, 8), 0.001) << "the whole window, not the asked corner only";
}

}  // namespace

// The Windows file access: the installation directory from the registry, the Dorvane
// library loaded by name and kept bound while held, its dialogs and its message dialog,
// shown as real windows and answered by a watcher thread.
#include <windows.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dorvane/dorvane_support.h"
#include "host/module_loads.h"
#include "host/time_scale.h"
#include "presets/file_io.h"
#include "presets/store_fixture.h"

namespace {

using dorvane_test::DialogWatcher;

// The alert text expected when no installation is found; the child test also passes it to
// setInstallInfo, and the first test expects it among the Alert box's control texts.
const char kNotInstalled[] = "Your Halvorn is not correcty installed";
// Set by the parent just around CreateProcessA so that only the child inherits it; its name also
// forms the ".done" file the child leaves behind.
const char kChildVariable[] = "HALVORN_PRESETS_CHILD";

// EnumChildWindows callback: the LPARAM carries the caller's vector of strings. Each text is cut
// to 255 characters by the 256-byte buffer. Returning TRUE keeps the enumeration going over every
// child.
BOOL CALLBACK collectText(HWND child, LPARAM list) {
    char text[256] = {0};
    GetWindowTextA(child, text, sizeof(text));
    reinterpret_cast<std::vector<std::string>*>(list)->push_back(text);
    return TRUE;
}

// The texts of a message box's or dialog's controls.
std::vector<std::string> controlTexts(HWND dialog) {
    std::vector<std::string> texts;
    // EnumChildWindows also reaches nested descendants, so the texts of buttons and static labels
    // all land in one flat list.
    EnumChildWindows(dialog, collectText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Posting, not sending, returns at once, so the watcher's callback never waits on the thread that
// runs the dialog's modal loop.
void closeWith(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Tests record this before and after, to check that neither the operations nor the dialogs leave
// the process's current directory changed.
std::string currentDirectory() {
    char dir[MAX_PATH] = {0};
    GetCurrentDirectoryA(MAX_PATH, dir);
    return dir;
}

using WinFileIO = StoreFixture;

// Each of the six operations, run with no registered installation, must show an Alert box naming
// the missing installation and return -28.
TEST_F(WinFileIO, AMissingInstallationShowsItsMessageAndAnswers28) {
    unregister();
    std::string before = currentDirectory();
    struct Case {
        const char* name;
        int32_t (*run)(CCPFileIO*);
    } cases[] = {
        {"open", [](CCPFileIO* f) { return f->open("save\\controlMidi", "rb"); }},
        {"removeFile", [](CCPFileIO* f) { return f->removeFile("save\\controlMidi"); }},
        {"makeDir", [](CCPFileIO* f) { return f->makeDir("save", "X"); }},
        {"rename", [](CCPFileIO* f) { return f->rename("save", "controlMidi", "other"); }},
        {"removeDir", [](CCPFileIO* f) { return f->removeDir("save"); }},
        {"getNbFiles", [](CCPFileIO* f) { return f->getNbFiles("save"); }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        // A fresh watcher per case, so each case must raise its own box; texts are captured by
        // reference before the box is closed with OK.
        DialogWatcher watcher("Alert", [&](HWND box) {
            texts = controlTexts(box);
            closeWith(box, IDOK);
        });
        std::unique_ptr<CCPFileIO> file(createFileIO(&settings));
        EXPECT_EQ(c.run(file.get()), -28) << c.name;
        ASSERT_TRUE(watcher.saw()) << c.name;
        EXPECT_TRUE(contains(texts, kNotInstalled)) << c.name;
        EXPECT_TRUE(contains(texts, "OK")) << c.name;
    }
    // Neither removeFile nor rename may have touched the file while failing.
    EXPECT_TRUE(exists("save/controlMidi"));
    EXPECT_EQ(currentDirectory(), before);
}

// The value is written with size(), not size() + 1, so the registry holds no terminating null;
// opening still succeeds only if the whole text, trailing backslash included, is taken as the
// directory.
TEST_F(WinFileIO, ARegistryTextWithoutTerminatorIsReadWhole) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, settings.getRegistryKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::string withSlash = root + "\\";
    // For a root of "D:\r" this stores the 4 bytes of "D:\r\" and no terminator.
    RegSetValueExA(key, "installdir", 0, REG_SZ, (const BYTE*)withSlash.data(), (DWORD)withSlash.size());
    RegCloseKey(key);
    std::unique_ptr<CCPFileIO> file(createFileIO(&settings));
    EXPECT_EQ(file->open("save\\controlMidi", "rb"), 0);
    file->close();
}

TEST_F(WinFileIO, DirectoryOperationsGoThroughDorvane) {
    write("save/a", "");
    write("save/b", "");
    makeDir("save/P0");
    makeDir("save/P1/B0");
    std::unique_ptr<CCPFileIO> file(createFileIO(&settings));
    // Three files: the two written here plus save/controlMidi, which the first test shows the
    // fixture provides.
    EXPECT_EQ(file->getNbFiles("save"), 3);
    // Two, not three: only P0 and P1 count, since B0 lies one level deeper.
    EXPECT_EQ(file->getNbDir("save"), 2);
    // Four writable 256-byte slots, more than the two names expected, so the list fits with room
    // to spare.
    std::vector<std::string> storage(4, std::string(256, '\0'));
    char* names[4];
    for (int i = 0; i < 4; i++) names[i] = &storage[i][0];
    EXPECT_EQ(file->getDirList("save", 4, names), 0);
    // Only the first two slots are filled; they are sorted because the listing order is not fixed.
    std::vector<std::string> listed = {names[0], names[1]};
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"P0", "P1"}));
    // A null list is refused with -14.
    EXPECT_EQ(file->getFileList("save", 4, nullptr), -14);
    // P1 still holds B0, so this also shows that a non-empty directory is removed.
    EXPECT_EQ(file->removeDir("save\\P1"), 0);
    EXPECT_FALSE(exists("save/P1"));
}

TEST_F(WinFileIO, DorvaneStaysBoundWhileHeldAndGoesWithTheLastHolder) {
    makeDir("save/P0");
    ModuleLoads dorvane(L"Dorvane.dll");
    ASSERT_TRUE(dorvane.watching());
    // The library must not be loaded beforehand, so the load and unload counts below start from
    // this test alone.
    ASSERT_EQ(GetModuleHandleA("Dorvane.dll"), nullptr);
    // Creates and destroys a CCPFileIO within one call, so no object outlives the count.
    auto countDirs = [&]() { return std::unique_ptr<CCPFileIO>(createFileIO(&settings))->getNbDir("save"); };
    // Unheld, an operation binds the library for its own time only.
    EXPECT_EQ(countDirs(), 1);
    // One load and one unload for that single operation.
    EXPECT_EQ(dorvane.loads(), 1);
    EXPECT_EQ(dorvane.unloads(), 1);

    // Two holders, as two instances: one load across every operation of both.
    holdFileAccess();
    // A second hold adds no load; the counts below show one load covering both holders.
    holdFileAccess();
    for (int round = 0; round < 3; round++) {
        std::unique_ptr<CCPFileIO> file(createFileIO(&settings));
        EXPECT_EQ(file->getNbDir("save"), 1);
        EXPECT_EQ(file->getNbFiles("save"), 1);
    }
    {
        DialogWatcher watcher("Held", [](HWND dialog) { closeWith(dialog, IDOK); });
        // Returns 1 for the OK button, and runs on the already-bound library without a further
        // load.
        EXPECT_EQ(MessageDialog().show(1, "Held", "x", "OK", nullptr), 1);
        ASSERT_TRUE(watcher.saw());
    }
    // Two loads in all: one from the unheld countDirs above, one for the whole held period.
    EXPECT_EQ(dorvane.loads(), 2);
    releaseFileAccess();
    EXPECT_EQ(countDirs(), 1);
    // With one holder left, countDirs neither loads nor unloads, so the count stays at the earlier
    // 1.
    EXPECT_EQ(dorvane.unloads(), 1) << "still bound for the remaining holder";
    EXPECT_NE(GetModuleHandleA("Dorvane.dll"), nullptr);
    // The last release brings the second unload and leaves the module gone.
    releaseFileAccess();
    EXPECT_EQ(dorvane.loads(), 2);
    EXPECT_EQ(dorvane.unloads(), 2);
    EXPECT_EQ(GetModuleHandleA("Dorvane.dll"), nullptr);
}

TEST_F(WinFileIO, TheMessageDialogAnswersWhichButtonClosedIt) {
    // OK must answer 1 and Cancel 0.
    for (int id : {IDOK, IDCANCEL}) {
        std::vector<std::string> texts;
        DialogWatcher watcher("Import failed", [&](HWND dialog) {
            texts = controlTexts(dialog);
            closeWith(dialog, id);
        });
        EXPECT_EQ(MessageDialog().show(1, "Import failed", "Your file seems to be corrupted !", "OK", "No"),
                  id == IDOK ? 1 : 0);
        ASSERT_TRUE(watcher.saw());
        EXPECT_TRUE(contains(texts, "Your file seems to be corrupted !"));
    }
}

TEST_F(WinFileIO, DialogsOpenTheChosenFileByItsFullPath) {
    const char kSaveTitle[] = "Export the current bank...";
    const char kOpenTitle[] = "Import a bank...";
    std::string before = currentDirectory();
    // Cancelled: -21 and no file.
    {
        // BN_CLICKED is 0, so a bare IDCANCEL as wParam is the same message closeWith posts.
        DialogWatcher watcher(kSaveTitle, [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
        std::unique_ptr<CCPFileIO> file(createFileIO(&settings));
        EXPECT_EQ(file->openWithSaveDialog("x", nullptr, nullptr), -21);
        ASSERT_TRUE(watcher.saw());
        EXPECT_EQ(file->getState(), 2);
    }
    // A file at a drive's root, where the dialog answers the directory "C:".
    const std::string rootFile = "C:\\halvorn-presets-root.ays";
    // Clears any file left by an earlier run, since the checks below rely on its absence.
    std::filesystem::remove(rootFile);
    {
        DialogWatcher watcher(kSaveTitle, [&](HWND dialog) {
            SetDlgItemTextA(dialog, 0x47C, rootFile.c_str());
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        std::unique_ptr<CCPFileIO> file(createFileIO(&settings));
        ASSERT_EQ(file->openWithSaveDialog("x", nullptr, nullptr), 0);
        ASSERT_TRUE(watcher.saw());
        file->write("bank", 1, 4);
        // Written data stays out of the chosen path until close returns 0.
        EXPECT_FALSE(std::filesystem::exists(rootFile)) << "in place only once complete";
        EXPECT_EQ(file->close(), 0);
    }
    {
        DialogWatcher watcher(kOpenTitle, [&](HWND dialog) {
            SetDlgItemTextA(dialog, 0x47C, rootFile.c_str());
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        std::unique_ptr<CCPFileIO> file(createFileIO(&settings));
        char chosen[8];
        // The 8-byte buffer holds 7 characters plus the null, so "halvorn-presets-root.ays" comes
        // back cut to "halvorn".
        ASSERT_EQ(file->openWithOpenDialog("x", nullptr, nullptr, chosen, sizeof(chosen)), 0);
        ASSERT_TRUE(watcher.saw());
        EXPECT_STREQ(chosen, "halvorn") << "cut to the caller's buffer";
        // Zeroed so that the 4 bytes read still end in a null for EXPECT_STREQ.
        char text[8] = {0};
        EXPECT_EQ(file->read(text, 1, 4), 4);
        EXPECT_STREQ(text, "bank");
        file->close();
    }
    std::filesystem::remove(rootFile);
    EXPECT_EQ(currentDirectory(), before);
}

// Runs in a copy of this program in a folder without Dorvane.dll (see below).
TEST(DorvaneMissingChild, DirectoryOperationsSayItAndTheMessageDialogFailsQuietly) {
    // With a null buffer, GetEnvironmentVariableA returns 0 when the variable is unset, so the
    // test is skipped in an ordinary run.
    if (!GetEnvironmentVariableA(kChildVariable, nullptr, 0)) GTEST_SKIP() << "runs as a child only";
    InstallSettings settings("VEXA");
    settings.setInstallInfo("Software\\Vantrope\\Halvorn", kNotInstalled);
    // Held, as an instance holds it: a missing library is looked for, and reported, at
    // every operation.
    holdFileAccess();
    std::unique_ptr<CCPFileIO> file(createFileIO(&settings));
    struct Case {
        const char* name;
        int32_t (*run)(CCPFileIO*);
    } cases[] = {
        {"removeDir", [](CCPFileIO* f) { return f->removeDir("save\\P0"); }},
        {"getNbDir", [](CCPFileIO* f) { return f->getNbDir("save"); }},
        {"getDirList", [](CCPFileIO* f) {
             char name[256];
             char* names[1] = {name};
             return f->getDirList("save", 1, names);
         }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        // The missing library raises a box titled "Alert !", not the "Alert" of the first test;
        // each case is closed with Cancel and must return -21.
        DialogWatcher watcher("Alert !", [&](HWND box) {
            texts = controlTexts(box);
            closeWith(box, IDCANCEL);
        });
        EXPECT_EQ(c.run(file.get()), -21) << c.name;
        ASSERT_TRUE(watcher.saw()) << c.name;
        EXPECT_TRUE(contains(texts, "Impossible to find Dorvane.dll")) << c.name;
        EXPECT_TRUE(contains(texts, "Cancel")) << c.name;
    }
    EXPECT_EQ(file->getFileList("save", 1, nullptr), -14) << "refused before the library is looked for";
    // With the library missing, the message dialog answers -1 without opening a window, so no
    // watcher is set up.
    EXPECT_EQ(MessageDialog().show(1, "Import failed", "x", "OK", nullptr), -1);
    releaseFileAccess();
    // An exit code of 0 would also follow a skip or an empty filter, so this file is what proves
    // to the parent that the child ran and passed. It is written into the child's working
    // directory.
    if (!::testing::Test::HasFailure()) std::ofstream(std::string(kChildVariable) + ".done") << "ok";
}

TEST_F(WinFileIO, AMissingDorvaneLibraryIsReported) {
    char self[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // The copy runs from this folder, which holds no Dorvane.dll.
    makeDir("alone");
    std::string copy = path("alone/presets_child.exe");
    ASSERT_TRUE(CopyFileA(self, copy.c_str(), FALSE));
    // CreateProcessA with a null environment passes on a copy of this one, so the child sees the
    // variable. It is cleared straight after, so tests in this process stay unaffected.
    SetEnvironmentVariableA(kChildVariable, "1");
    // The path is quoted in case it holds spaces; the filter runs only the child's test.
    std::string command = "\"" + copy + "\" --gtest_filter=DorvaneMissingChild.*";
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::string workDir = path("alone");
    // CreateProcessA may write into the command line, so a mutable buffer is passed.
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, workDir.c_str(), &startup,
                               &process));
    SetEnvironmentVariableA(kChildVariable, nullptr);
    // Two minutes, stretched by HALVORN_TIME_SCALE where it is set above 1.
    ASSERT_EQ(WaitForSingleObject(process.hProcess, (DWORD)scaledLimit(120000)), WAIT_OBJECT_0);
    // Starts non-zero so that a failed GetExitCodeProcess cannot pass as success.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(exists(std::string("alone/") + kChildVariable + ".done")) << "the child ran its test";
}

}  // namespace

/*
 * Runs the standalone host as an MFC application. It starts the audio engine behind a hidden
 * frame, restores saved settings from the registry, registers the document file types, and opens
 * each document or new instrument in its own CMainFrame. InitInstance fixes the order: the hidden
 * frame exists first because the engine is given its window handle, then settings, the instrument
 * scan, shell registration and the command line follow. The frames vector tracks open document
 * windows, and NotifyCallback uses it to route size requests from instruments to the frame by
 * slot. ExitInstance closes the frames, saves the settings and shuts the engine down before
 * destroying the hidden frame.
 */
#include "standalone_app.h"

#include <afxdlgs.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "main_frame.h"
#include "plugin_library.h"
#include "resource.h"

namespace {
// Profile section holding the keys protocol, driver, latency, srate and knobmode, written in
// ExitInstance and read in StartEngine.
const char kSettings[] = "Settings";
// Description and pattern pairs separated by '|', with a closing "||", as CFileDialog expects.
const char kDocumentFilter[] = "Halvorn Standalone Files (*.halvorn)|*.halvorn|All Files (*.*)|*.*||";
const DWORD kLoadStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
// The notification code that OnInstrumentNotify acts on; the instrument sends this code with the
// editor's width and height.
const int kSizeWindowCode = 15;

// The part of the file name from its last point; empty without one.
std::string extensionOf(const std::string& path) {
    size_t name = path.find_last_of("\\/");
    size_t dot = path.find_last_of('.');
    // A dot before the last path separator belongs to a folder name. "C:\a.b\song" gives an empty
    // result, while "song.halvorn" gives ".halvorn".
    if (dot == std::string::npos || (name != std::string::npos && dot < name)) return std::string();
    return path.substr(dot);
}

// Creates the key under HKEY_CLASSES_ROOT if needed and sets its unnamed default value. The size
// includes the terminating null. Returns false if the key cannot be opened for writing or the
// value is not set.
bool setDefaultValue(const std::string& key, const std::string& value) {
    HKEY handle;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG result = RegSetValueExA(handle, nullptr, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}
};
}  // namespace

// The single global MFC application object; StandaloneApp returns its address.
CStandaloneApp theApp;

CStandaloneApp* StandaloneApp() { return &theApp; }

CStandaloneApp::CStandaloneApp() : CWinApp(nullptr) {}

BOOL CStandaloneApp::InitInstance() {
    // Registers the common control classes, including the slider and combo boxes the dialogs use,
    // before any window is made.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The application's title is string 57344 of the interface language.
    static CString title;
    title.LoadString(IDS_APP_TITLE);
    if (title.IsEmpty()) title = "Halvorn";
    m_pszAppName = title;

    // Sends the profile calls to the registry under this key and the application name. It must
    // precede LoadStdProfileSettings so the recent-file list is read from there.
    SetRegistryKey("Vantrope");
    // Keeps up to ten recent files, which OnOpenRecentFile indexes.
    LoadStdProfileSettings(10);

    // The hidden frame is the main window but is never added to frames, so it is not closed as a
    // document and stays until ExitInstance.
    hiddenFrame = new CMainFrame(true);
    if (!hiddenFrame->LoadFrame(IDR_MAINFRAME, kLoadStyle)) {
        hiddenFrame = nullptr;  // a failed frame is gone
        return FALSE;
    }
    hiddenFrame->ShowWindow(SW_HIDE);
    m_pMainWnd = hiddenFrame;

    // The result is not checked. Without stored or matching settings the start goes on, and a
    // device can be chosen later in the preferences.
    StartEngine();

    // With nothing installed this says so and posts the quit message; the start goes on,
    // and the frames' loads then fail without a word: the pending quit ends their messages.
    ScanInstruments();

    EnableShellOpen();
    RegisterFileTypes();

    CCommandLineInfo command;
    ParseCommandLine(command);
    ProcessShellCommand(command);

    // Returning FALSE ends the application when not even a new frame could be loaded.
    if (frames.empty()) OnFileNew();
    return !frames.empty();
}

// Returns -1 when no protocol or driver was ever saved, -2 when a saved name no longer matches an
// available one or its selection fails, and 0 otherwise. Knob mode is restored before those
// checks, so it applies even on the first run. Latency and rate are set only after the driver is
// chosen, and the stored defaults of -1 and 0 mean they were never saved.
int CStandaloneApp::StartEngine() {
    Application* app = Application::instance();
    app->init(hiddenFrame->m_hWnd);
    app->setNotifyCallback(NotifyCallback, this);
    storedProtocol = GetProfileString(kSettings, "protocol", "").str();
    storedDriver = GetProfileString(kSettings, "driver", "").str();
    storedLatency = (int)GetProfileInt(kSettings, "latency", -1);
    app->setKnobMode((int)GetProfileInt(kSettings, "knobmode", 0));
    int rate = (int)GetProfileInt(kSettings, "srate", 0);
    if (storedProtocol.empty() || storedDriver.empty()) return -1;
    if (!SelectProtocolByName(storedProtocol) || !SelectDriverByName(storedDriver)) return -2;
    if (storedLatency > 0) app->setLatency(storedLatency);
    if (rate > 0) app->setSampleRate((float)rate);
    return 0;
}

// Matches by name rather than index, so a saved choice survives changes in list order. The first
// match decides, and success requires selectProtocol to return 0.
bool CStandaloneApp::SelectProtocolByName(const std::string& name) {
    Application* app = Application::instance();
    for (int i = 0; i < app->getProtocolCount(); i++)
        if (app->getProtocolName(i) == name) return app->selectProtocol(i) == 0;
    return false;
}

bool CStandaloneApp::SelectDriverByName(const std::string& name) {
    Application* app = Application::instance();
    for (int i = 0; i < app->getDriverCount(); i++)
        if (app->getDriverName(i) == name) return app->selectDriver(i) == 0;
    return false;
}

void CStandaloneApp::ScanInstruments() {
    scanInstalledInstruments();
    if (installedInstruments().empty()) {
        CString text;
        text.LoadString(IDS_NO_INSTRUMENT);
        AfxMessageBox(text, MB_OK);
        PostQuitMessage(-1);
    }
}

void CStandaloneApp::RegisterFileTypes() {
    // The last argument is the icon index within the program file, used by DefaultIcon.
    RegisterShellFileType("Halvorn.document", "Halvorn", ".halvorn", "1");
    RegisterShellFileType("Halvorn.bank", "HalvornBank", ".ayc", "2");
}

// Writes, in turn, the type's description, its open command, the extension's link to the type and
// its icon, stopping at the first failed write. The program path is unquoted in the command, so
// its short form is preferred, with the full path as the fallback.
bool CStandaloneApp::RegisterShellFileType(const char* typeKey, const char* description, const char* extension,
                                           const char* iconIndex) {
    char module[MAX_PATH] = {0}, shortPath[MAX_PATH] = {0};
    DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    // A length equal to MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH) return false;
    DWORD shortLength = GetShortPathNameA(module, shortPath, MAX_PATH);
    std::string program = shortLength > 0 && shortLength < MAX_PATH ? shortPath : module;
    std::string command = program + " \"%1\"";

    if (!setDefaultValue(typeKey, description)) return false;
    if (!setDefaultValue(std::string(typeKey) + "\\shell\\open\\command", command)) return false;

    char current[521] = {0};
    LONG size = 520;
    // The buffer holds 520 bytes plus one, and the last byte is forced to null before the compare.
    // The extension is rewritten only when it does not already name this type.
    bool ours = RegQueryValueA(HKEY_CLASSES_ROOT, extension, current, &size) == ERROR_SUCCESS &&
                (current[520] = 0, std::strcmp(current, typeKey) == 0);
    if (!ours && !setDefaultValue(extension, typeKey)) return false;
    return setDefaultValue(std::string(typeKey) + "\\DefaultIcon", program + "," + iconIndex);
}

BOOL CStandaloneApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
    // Commands other than opening a file are left to InitInstance, which opens a blank frame when
    // none exists.
    if (rCmdInfo.m_nShellCommand != CCommandLineInfo::FileOpen) return TRUE;
    if (rCmdInfo.m_strFileName.IsEmpty()) return FALSE;
    return OpenDocument(rCmdInfo.m_strFileName) ? TRUE : FALSE;
}

bool CStandaloneApp::OpenDocument(const char* path) {
    std::string extension = extensionOf(path);
    if (extension == ".ayc") return true;
    if (extension != ".halvorn") return false;
    CMainFrame* frame = new CMainFrame();
    // The frame joins the list before loading, so a size request sent during the load can find it
    // as the last frame.
    AddFrame(frame);
    if (!frame->LoadFrame(IDR_MAINFRAME, kLoadStyle)) {
        RemoveFrame(frame);
        return false;
    }
    // After a successful load, a failed document open also destroys the window, not just its list
    // entry.
    if (!frame->OpenDocument(path)) {
        RemoveFrame(frame);
        frame->DestroyWindow();
        return false;
    }
    AddToRecentFileList(path);
    // The editor is opened into the frame's view only after the document has given the frame its
    // slot.
    Application::instance()->openEditor(frame->GetSlot(), frame->GetView().m_hWnd);
    SetFrameIcon(frame, frame->GetInstrumentName());
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return true;
}

BOOL CStandaloneApp::OnCommand(UINT nID) {
    // Any id in the recent-file range selects one entry; the ids that follow fall through to the
    // switch, and unknown ids return FALSE.
    if (nID >= ID_FILE_MRU_FIRST && nID <= ID_FILE_MRU_END) {
        OnOpenRecentFile(nID);
        return TRUE;
    }
    switch (nID) {
        case ID_FILE_NEW_CMD: OnFileNew(); return TRUE;
        case ID_FILE_OPEN_CMD: OnFileOpen(); return TRUE;
        case ID_ABOUT: OnAppAbout(); return TRUE;
        default: return FALSE;
    }
}

void CStandaloneApp::OnFileNew() {
    CMainFrame* frame = new CMainFrame();
    AddFrame(frame);
    if (!frame->LoadFrame(IDR_MAINFRAME, kLoadStyle)) {
        RemoveFrame(frame);
        return;
    }
    // A new window always starts with the instrument named "Halvorn" and adds nothing to the
    // recent files.
    if (!frame->LoadInstrument("Halvorn")) {
        RemoveFrame(frame);
        frame->DestroyWindow();
        return;
    }
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
}

void CStandaloneApp::OnFileOpen() {
    CFileDialog dialog(TRUE, ".halvorn", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kDocumentFilter);
    if (dialog.DoModal() == IDOK) OpenDocument(dialog.GetPathName());
}

void CStandaloneApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList) return;
    // ID_FILE_MRU_FIRST + 2 selects entry 2. Ids past the list's current size are ignored.
    int index = (int)(nID - ID_FILE_MRU_FIRST);
    if (index >= m_pRecentFileList->GetSize()) return;
    std::string path = (const char*)(*m_pRecentFileList)[index];
    // An entry that is not a .halvorn file, or that fails to open, is dropped from the list.
    if (extensionOf(path) != ".halvorn" || !OpenDocument(path.c_str())) m_pRecentFileList->Remove(index);
}

void CStandaloneApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainWnd);
    dialog.DoModal();
}

void CStandaloneApp::AddFrame(CMainFrame* frame) { frames.push_back(frame); }

// Removes only the first matching entry and does not destroy the window.
void CStandaloneApp::RemoveFrame(CMainFrame* frame) {
    for (size_t i = 0; i < frames.size(); i++)
        if (frames[i] == frame) {
            frames.erase(frames.begin() + (long)i);
            return;
        }
}

// Returns null when no frame has the slot, which is the case while a frame is still loading.
CMainFrame* CStandaloneApp::FindFrame(int slot) const {
    for (CMainFrame* frame : frames)
        if (frame->GetSlot() == slot) return frame;
    return nullptr;
}

// A static entry point for the engine. The app pointer is the this that StartEngine registered,
// and the return value is always 0.
VstIntPtr CStandaloneApp::NotifyCallback(int slot, int code, VstIntPtr first, VstIntPtr second, void* app) {
    ((CStandaloneApp*)app)->OnInstrumentNotify(slot, code, first, second);
    return 0;
}

void CStandaloneApp::OnInstrumentNotify(int slot, int code, VstIntPtr first, VstIntPtr second) {
    if (code != kSizeWindowCode) return;
    // Asked during the load, before the frame knows its slot: the frame being opened.
    CMainFrame* frame = FindFrame(slot);
    if (!frame && !frames.empty() && frames.back()->GetSlot() < 0) frame = frames.back();
    // The two values arrive as the editor's width and height.
    if (frame) frame->ResizeToEditor((short)first, (short)second);
}

void CStandaloneApp::SetFrameIcon(CMainFrame* frame, const std::string& name) {
    const InstalledInstrument* instrument = findInstalledInstrument(name);
    if (!instrument) return;
    // Looks for a file named after the instrument in its install directory; a missing instrument
    // or icon leaves the frame's icon unchanged.
    std::string path = instrument->installDir + "\\" + name + ".ico";
    HICON icon = (HICON)LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 64, 64, LR_LOADFROMFILE);
    if (icon) frame->SetIcon(icon, TRUE);
}

int CStandaloneApp::ExitInstance() {
    // Iterates a copy, so the loop is unaffected if closing a frame changes frames.
    std::vector<CMainFrame*> open = frames;
    for (CMainFrame* frame : open) frame->SendMessage(WM_CLOSE);
    frames.clear();
    Application* app = Application::instance();
    // Device settings are saved only when both a protocol and a driver are selected, so a run
    // without a device keeps the last saved ones. Knob mode is saved always.
    if (app->getProtocol() >= 0 && app->getDriver() >= 0) {
        WriteProfileString(kSettings, "protocol", app->getProtocolName(app->getProtocol()).c_str());
        WriteProfileString(kSettings, "driver", app->getDriverName(app->getDriver()).c_str());
        WriteProfileInt(kSettings, "latency", app->getLatency());
        WriteProfileInt(kSettings, "srate", (int)app->getSampleRate());
    }
    WriteProfileInt(kSettings, "knobmode", app->getKnobMode());
    // The engine shuts down before the hidden frame whose handle it was given in StartEngine.
    app->shutdown();
    if (hiddenFrame && IsWindow(hiddenFrame->m_hWnd)) hiddenFrame->DestroyWindow();
    hiddenFrame = nullptr;
    return CWinApp::ExitInstance();
}

// Hands control to MFC, which runs theApp's InitInstance, the message loop and ExitInstance.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return AfxWinMain(); }

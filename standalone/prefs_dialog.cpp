/*
 * Shows and edits the audio settings kept by the Application singleton: protocol, driver, sample
 * rate, latency and knob mode. The constructor loads the label strings and OnInitDialog applies
 * them, then the Fill methods build each control from the application's current state. User
 * changes reach OnCommand (combo selections, the panel button) and OnNotify (the latency slider),
 * and each handler passes the new value straight to the application. The dialog then refills
 * whatever depends on that value, so the controls always mirror what the application reports
 * rather than a local copy.
 */
#include "prefs_dialog.h"

#include <string>

#include "application.h"
#include "resource.h"

// Candidate rates in Hz; FillRates lists only those the current driver accepts.
const int CPrefsDialog::kRates[9] = {11025, 22050, 24000, 32000, 33075, 36000, 44100, 48000, 96000};

CPrefsDialog::CPrefsDialog(CWnd* parent) : CDialog(IDD_PREFS, parent) {
    title.LoadString(IDS_PREFS_TITLE);
    protocolLabel.LoadString(IDS_PREFS_PROTOCOL);
    driverLabel.LoadString(IDS_PREFS_DRIVER);
    rateLabel.LoadString(IDS_PREFS_RATE);
    knobLabel.LoadString(IDS_PREFS_KNOB);
    latencyFormat.LoadString(IDS_PREFS_LATENCY);
}

void CPrefsDialog::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_PREFS_PROTOCOL, protocol);
    DDX_Control(pDX, IDC_PREFS_DRIVER, driver);
    DDX_Control(pDX, IDC_PREFS_RATE, rate);
    DDX_Control(pDX, IDC_PREFS_KNOB, knobMode);
    DDX_Control(pDX, IDC_PREFS_LATENCY, latency);
    DDX_Control(pDX, IDC_PREFS_PANEL, controlPanel);
    DDX_Control(pDX, IDC_PREFS_LATENCY_LABEL, latencyText);
}

BOOL CPrefsDialog::OnInitDialog() {
    // The base call must run first: it performs DoDataExchange, which attaches the control members
    // that the Fill methods use.
    CDialog::OnInitDialog();
    SetWindowText(title);
    SetDlgItemTextA(m_hWnd, IDC_PREFS_PROTOCOL_LABEL, protocolLabel);
    SetDlgItemTextA(m_hWnd, IDC_PREFS_DRIVER_LABEL, driverLabel);
    SetDlgItemTextA(m_hWnd, IDC_PREFS_RATE_LABEL, rateLabel);
    SetDlgItemTextA(m_hWnd, IDC_PREFS_KNOB_LABEL, knobLabel);
    // Protocol comes before driver and driver before latency and rates, matching the order in
    // which each depends on the one before.
    FillProtocols();
    FillDrivers();
    FillLatency();
    FillRates();
    FillKnobModes();
    return TRUE;
}

void CPrefsDialog::FillProtocols() {
    Application* app = Application::instance();
    protocol.ResetContent();
    for (int i = 0; i < app->getProtocolCount(); i++) protocol.AddString(app->getProtocolName(i).c_str());
    // Relies on the list index matching the application's protocol index, since both come from the
    // same getProtocolName loop.
    protocol.SetCurSel(app->getProtocol());
}

void CPrefsDialog::FillDrivers() {
    Application* app = Application::instance();
    driver.ResetContent();
    // Entry 0 stands for no driver, so every real driver sits one place lower than its application
    // index. An application driver of -1 selects entry 0, and driver 2 selects entry 3;
    // OnDriverChange subtracts the 1 again.
    driver.AddString("none");
    for (int i = 0; i < app->getDriverCount(); i++) driver.AddString(app->getDriverName(i).c_str());
    driver.SetCurSel(app->getDriver() + 1);
}

// Converts a frame count to whole milliseconds at the current rate, truncating. For example, 512
// frames at 44100 Hz gives 512000 / 44100 = 11.6, shown as 11. A count below 1 or an unknown rate
// shows 0.
void CPrefsDialog::ShowLatencyText(int frames) {
    Application* app = Application::instance();
    float sampleRate = app->getSampleRate();
    int milliseconds = frames >= 1 && sampleRate > 0.f ? (int)((float)frames * 1000.f / sampleRate) : 0;
    CString text;
    text.Format(latencyFormat, milliseconds);
    latencyText.SetWindowText(text);
}

void CPrefsDialog::FillLatency() {
    Application* app = Application::instance();
    // A driver with its own control panel sets latency there, so the slider and its text give way
    // to the panel button.
    if (app->hasControlPanel()) {
        latency.ShowWindow(SW_HIDE);
        latencyText.ShowWindow(SW_HIDE);
        controlPanel.ShowWindow(SW_SHOW);
        return;
    }
    latency.ShowWindow(SW_SHOW);
    latencyText.ShowWindow(SW_SHOW);
    controlPanel.ShowWindow(SW_HIDE);
    int minimum = 0, maximum = 0, granularity = 0;
    app->getLatencyRange(&minimum, &maximum, &granularity);
    // A fixed latency leaves nothing to choose, so the slider stays visible but disabled.
    if (minimum == maximum) {
        latency.EnableWindow(FALSE);
        return;
    }
    latency.EnableWindow(TRUE);
    // Aims for about ten ticks. A range of 64 to 2048 puts a tick every 198 frames.
    latency.SetTicFreq((maximum - minimum) / 10);
    latency.SetRange(minimum, maximum, TRUE);
    int current = app->getLatency();
    // A current latency of 0 or less keeps the slider at its default position, although the text
    // still shows 0 ms.
    if (current > 0) latency.SetPos(current);
    ShowLatencyText(current);
}

void CPrefsDialog::FillRates() {
    Application* app = Application::instance();
    rate.ResetContent();
    int current = (int)app->getSampleRate();
    for (int candidate : kRates) {
        // A nonzero answer from canSampleRate means the driver refuses the rate, so the rate is
        // left out of the list.
        if (app->canSampleRate((float)candidate) != 0) continue;
        int entry = rate.AddString(std::to_string(candidate).c_str());
        // The rate is stored as item data, so OnRateChange reads it without depending on list
        // position. If the current rate is not among the accepted ones, nothing is selected.
        rate.SetItemData(entry, (DWORD_PTR)candidate);
        if (candidate == current) rate.SetCurSel(entry);
    }
}

void CPrefsDialog::FillKnobModes() {
    knobMode.ResetContent();
    // The order here must match the mode numbers that getKnobMode and setKnobMode use, since the
    // list index is the mode.
    const UINT names[] = {IDS_KNOB_CIRCULAR, IDS_KNOB_RELATIVE, IDS_KNOB_LINEAR};
    for (UINT id : names) {
        CString name;
        name.LoadString(id);
        knobMode.AddString(name);
    }
    knobMode.SetCurSel(Application::instance()->getKnobMode());
}

void CPrefsDialog::ShowError(UINT stringId, const std::string& name, int code) {
    CString prefix, text;
    prefix.LoadString(stringId);
    // Produces the loaded prefix, the device name and the numeric code, with the code on a second
    // line.
    text.Format("%s %s\n(Error %d)", (const char*)prefix, name.c_str(), code);
    MessageBox(text, nullptr, MB_ICONSTOP);
}

void CPrefsDialog::OnProtocolChange() {
    Application* app = Application::instance();
    int index = protocol.GetCurSel();
    int code = app->selectProtocol(index);
    // Even after a failed selection, the driver and latency controls are rebuilt from whatever
    // protocol the application now holds.
    if (code) ShowError(IDS_PROTOCOL_ERROR, app->getProtocolName(index), code);
    FillDrivers();
    FillLatency();
}

void CPrefsDialog::OnDriverChange() {
    Application* app = Application::instance();
    // Undoes the offset of the "none" entry, so choosing "none" passes -1.
    int index = driver.GetCurSel() - 1;
    int code = app->selectDriver(index);
    if (code) ShowError(IDS_DRIVER_ERROR, (const char*)driver.GetLBText(index + 1), code);
    FillLatency();
    FillRates();
}

void CPrefsDialog::OnRateChange() {
    int entry = rate.GetCurSel();
    if (entry < 0) return;
    float chosen = (float)rate.GetItemData(entry);
    Application* app = Application::instance();
    // The audio layer tells the instruments the rate the driver really takes.
    app->setSampleRate(chosen);
}

void CPrefsDialog::OnKnobModeChange() {
    int mode = knobMode.GetCurSel();
    if (mode >= 0) Application::instance()->setKnobMode(mode);
}

void CPrefsDialog::OnLatencyChange() {
    // Called only when the slider is released, so a drag sends one latency request and not one per
    // step.
    int frames = latency.GetPos();
    if (Application::instance()->setLatency(frames) != 0) {
        CString text;
        text.LoadString(IDS_LATENCY_ERROR);
        MessageBox(text, nullptr, MB_OK);
    }
    // The text shows the frames the user asked for, even when setLatency refused them.
    ShowLatencyText(frames);
}

void CPrefsDialog::OnControlPanel() {
    Application* app = Application::instance();
    if (app->hasControlPanel()) app->openControlPanel();
}

BOOL CPrefsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // WM_COMMAND packs the control id in the low word and the notification in the high word.
    UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == CBN_SELCHANGE) {
        switch (id) {
            case IDC_PREFS_PROTOCOL: OnProtocolChange(); return TRUE;
            case IDC_PREFS_DRIVER: OnDriverChange(); return TRUE;
            case IDC_PREFS_RATE: OnRateChange(); return TRUE;
            case IDC_PREFS_KNOB: OnKnobModeChange(); return TRUE;
            default: break;
        }
    }
    if (code == BN_CLICKED && id == IDC_PREFS_PANEL) {
        OnControlPanel();
        return TRUE;
    }
    // Any other command, such as OK or Cancel, goes to the base dialog.
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CPrefsDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* header = (const NMHDR*)lParam;
    // NM_RELEASEDCAPTURE from the slider marks the end of a drag or click on it.
    if (header && header->idFrom == IDC_PREFS_LATENCY && header->code == NM_RELEASEDCAPTURE) {
        OnLatencyChange();
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

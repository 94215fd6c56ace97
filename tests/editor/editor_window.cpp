/*
 * Gives the editor tests a host window, the input they play into it, and ways to measure the
 * process. Constructing the first ParentWindow hooks its thread's message loops. Each marked key
 * or mouse message that thread takes raises takenSerial, and each event sent gets a new serial.
 * The serial of an event that is expected to reach that thread becomes expectedSerial, so
 * waitInputTaken can block until the window's thread has really taken it. playGesture sends input
 * from a second thread while the caller keeps ticking. Captures become Picture buffers of packed
 * RGB bytes that can be compared, blanked and stored as 24-bit BMP files.
 */
#include "editor/editor_window.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include <winternl.h>

#include "host/time_scale.h"

namespace {
const char kParentClass[] = "HalvornTestParent";

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Used by both enumerations: it counts each window it is given and returns TRUE to keep going.
BOOL CALLBACK countOne(HWND, LPARAM count) {
    (*(int*)count)++;
    return TRUE;
}

// The hand's events carry this mark and a serial in their extra information.
const ULONG_PTR kHandMark = 0x48A00000, kSerialMask = 0xFFFFF;
// sentSerial counts the events sent and expectedSerial is the last one that should reach the
// watched thread. takenSerial is the highest serial that thread has taken.
std::atomic<unsigned> sentSerial(0), expectedSerial(0), takenSerial(0);
std::atomic<bool> watching(false);
// Written before watching becomes true; readers check watching first.
DWORD watchedThread = 0;

bool isInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

void noteTaken(const MSG* message) {
    if (!message || !isInput(message->message)) return;
    ULONG_PTR info = (ULONG_PTR)GetMessageExtraInfo();
    // Only input whose extra information carries exactly the hand's mark above the serial bits is
    // counted.
    if ((info & ~kSerialMask) != kHandMark) return;
    unsigned serial = (unsigned)(info & kSerialMask), taken = takenSerial;
    // Raises takenSerial only to a larger value, and retries when another writer changes it in
    // between. With taken at 7, serial 5 leaves it at 7, while serial 9 stores 9.
    while (serial > taken && !takenSerial.compare_exchange_weak(taken, serial)) {
    }
}

// Messages taken off the queue by the thread's own loops, a menu's and a dialog's.
LRESULT CALLBACK onGetMessage(int code, WPARAM removal, LPARAM message) {
    // A peek without PM_REMOVE leaves the message queued, so only removals count.
    if (code == HC_ACTION && (removal & PM_REMOVE)) noteTaken((const MSG*)message);
    return CallNextHookEx(nullptr, code, removal, message);
}
// Menus and dialogs hand each message they take to the message filter first.
LRESULT CALLBACK onMessageFilter(int code, WPARAM wParam, LPARAM message) {
    if (code >= 0) noteTaken((const MSG*)message);
    return CallNextHookEx(nullptr, code, wParam, message);
}

// The thread that makes the host's window runs the windows the hand plays into.
void watchThisThread() {
    // Only the first calling thread is hooked; any later ParentWindow reuses those hooks.
    if (watching) return;
    SetWindowsHookExA(WH_GETMESSAGE, onGetMessage, nullptr, GetCurrentThreadId());
    SetWindowsHookExA(WH_MSGFILTER, onMessageFilter, nullptr, GetCurrentThreadId());
    watchedThread = GetCurrentThreadId();
    watching = true;
}
}  // namespace

ParentWindow::ParentWindow(int width, int height) {
    watchThisThread();
    // The class is registered once per process.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = parentProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kParentClass;
        windowClass.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        RegisterClassA(&windowClass);
        registered = true;
    }
    // A borderless popup at the screen's top-left corner, so its client and screen coordinates
    // coincide.
    window = CreateWindowExA(WS_EX_TOPMOST, kParentClass, "Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                             height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    pumpMessages();
}

ParentWindow::~ParentWindow() { destroy(); }

void ParentWindow::destroy() {
    if (window) DestroyWindow(window);
    window = nullptr;
    // Runs whatever the destruction left in the queue.
    pumpMessages();
}

void pumpMessages() {
    MSG message;
    // Returns as soon as the queue is empty, without waiting.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void settle(int milliseconds) { tickFor(milliseconds, pumpMessages); }

int countChildWindows(HWND parent) {
    int count = 0;
    if (parent) EnumChildWindows(parent, countOne, (LPARAM)&count);
    return count;
}

int countThreadWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), countOne, (LPARAM)&count);
    return count;
}

int64_t heapBytesInUse() {
    HANDLE heaps[256];
    // The loop's second bound keeps i inside the array if the returned count exceeds 256.
    DWORD n = GetProcessHeaps(256, heaps);
    int64_t total = 0;
    for (DWORD i = 0; i < n && i < 256; i++) {
        PROCESS_HEAP_ENTRY entry = {};
        // The lock holds the heap still during the walk, and only the sizes of busy (allocated)
        // entries are added.
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

int64_t privateBytes() {
    int64_t total = 0;
    MEMORY_BASIC_INFORMATION info;
    // Walks the address space region by region from address 0. It stops when VirtualQuery fails
    // past the end or the next address is not above the current one.
    for (char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        char* next = (char*)info.BaseAddress + info.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// Where the system gives no count (wine answers 0), the entries in use in the process's
// GDI handle table are counted: the table the PEB points to, 24-byte entries whose type
// byte is not 0.
DWORD gdiObjectCount() {
    DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (counted) return counted;
#ifdef _WIN64
    const size_t kTableOffset = 0xF8;
#else
    const size_t kTableOffset = 0x94;
#endif
    PROCESS_BASIC_INFORMATION basic = {};
    typedef LONG(WINAPI * QueryProcess)(HANDLE, int, void*, ULONG, ULONG*);
    QueryProcess query = (QueryProcess)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess");
    // Any failure to get the basic information yields 0.
    if (!query || query(GetCurrentProcess(), 0, &basic, sizeof basic, nullptr) != 0) return 0;
    BYTE* peb = (BYTE*)basic.PebBaseAddress;
    const BYTE* table = *(const BYTE* const*)(peb + kTableOffset);
    if (!table) return 0;
    const size_t kEntry = 24, kTypeOffset = 14, kEntries = 0x10000;
    DWORD inUse = 0;
    // Each of the 65536 slots is read.
    for (size_t i = 0; i < kEntries; i++)
        if (table[i * kEntry + kTypeOffset]) inUse++;
    return inUse;
}

int Picture::distinctColours(int limit) const {
    std::set<unsigned> colours;
    // Stops once limit colours are found, so the result never exceeds limit. Bytes 255, 128 and 0
    // pack to 0xFF8000.
    for (size_t i = 0; i + 2 < rgb.size() && (int)colours.size() < limit; i += 3)
        colours.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return (int)colours.size();
}

// A null window makes GetDC return the whole screen's context, so x and y are screen coordinates.
Picture captureScreen(int x, int y, int width, int height) { return captureWindow(nullptr, x, y, width, height); }

Picture captureWindow(HWND window, int x, int y, int width, int height) {
    Picture picture;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so its first row is the picture's top row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY);
    // Makes the copy finish before bits are read.
    GdiFlush();
    picture.width = width;
    picture.height = height;
    picture.rgb.resize((size_t)width * height * 3);
    const unsigned char* p = (const unsigned char*)bits;
    // Each DIB pixel is 4 bytes in blue, green, red, unused order; the colours are reordered to
    // red, green, blue.
    for (int i = 0; i < width * height; i++) {
        picture.rgb[i * 3] = p[i * 4 + 2];
        picture.rgb[i * 3 + 1] = p[i * 4 + 1];
        picture.rgb[i * 3 + 2] = p[i * 4];
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return picture;
}

bool writeBmp(const std::string& path, const Picture& picture) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // BMP rows are padded to a multiple of 4 bytes, so width 5 gives 15 bytes, rounded to 16.
    int stride = (picture.width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + stride * picture.height;
    header.biSize = sizeof header;
    header.biWidth = picture.width;
    header.biHeight = picture.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    fwrite(&file, sizeof file, 1, f);
    fwrite(&header, sizeof header, 1, f);
    std::vector<unsigned char> row(stride, 0);
    // A positive height means bottom-up, so the picture's last row is written first, with blue,
    // green and red in that order.
    for (int y = picture.height - 1; y >= 0; y--) {
        for (int x = 0; x < picture.width; x++) {
            const unsigned char* p = &picture.rgb[((size_t)y * picture.width + x) * 3];
            row[x * 3] = p[2];
            row[x * 3 + 1] = p[1];
            row[x * 3 + 2] = p[0];
        }
        fwrite(row.data(), 1, stride, f);
    }
    return fclose(f) == 0;
}

bool readBmp(const std::string& path, Picture& picture) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER header;
    bool ok = fread(&file, sizeof file, 1, f) == 1 && fread(&header, sizeof header, 1, f) == 1 &&
              file.bfType == 0x4D42 && header.biBitCount == 24 && header.biCompression == BI_RGB &&
              header.biWidth > 0 && header.biWidth <= 4096 && header.biHeight > 0 && header.biHeight <= 4096;
    if (ok) {
        picture.width = header.biWidth;
        picture.height = header.biHeight;
        picture.rgb.assign((size_t)picture.width * picture.height * 3, 0);
        int stride = (picture.width * 3 + 3) & ~3;
        std::vector<unsigned char> row(stride);
        // Pixel data starts at bfOffBits, which can lie past the two headers.
        fseek(f, file.bfOffBits, SEEK_SET);
        // A short read ends both loops with failure, and the rows not yet read stay zero.
        for (int y = picture.height - 1; y >= 0 && ok; y--) {
            ok = fread(row.data(), 1, stride, f) == (size_t)stride;
            for (int x = 0; x < picture.width && ok; x++) {
                unsigned char* p = &picture.rgb[((size_t)y * picture.width + x) * 3];
                p[0] = row[x * 3 + 2];
                p[1] = row[x * 3 + 1];
                p[2] = row[x * 3];
            }
        }
    }
    fclose(f);
    return ok;
}

double mismatchedShare(const Picture& a, const Picture& b, int tolerance) {
    // Pictures of different size count as wholly different.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return 1.0;
    size_t pixels = (size_t)a.width * a.height, bad = 0;
    // A pixel counts once when any channel differs by more than tolerance. With tolerance 2, green
    // values of 100 and 103 count.
    for (size_t i = 0; i < pixels; i++)
        for (int c = 0; c < 3; c++)
            if (std::abs(a.rgb[i * 3 + c] - b.rgb[i * 3 + c]) > tolerance) {
                bad++;
                break;
            }
    // Empty pictures give 1.0 instead of dividing by zero.
    return pixels ? (double)bad / pixels : 1.0;
}

void tickFor(int milliseconds, const std::function<void()>& tick) {
    // end may wrap, and the signed difference still shows whether it has passed. tick runs once
    // more after the time is up.
    DWORD end = GetTickCount() + milliseconds;
    do {
        tick();
        Sleep(10);
    } while ((long)(GetTickCount() - end) < 0);
    tick();
}

void playGesture(const std::function<void()>& gesture, const std::function<void()>& tick, int tickMs) {
    std::atomic<bool> done(false);
    // The hand sends the input and waits for it to be taken while this thread keeps calling tick.
    // done is captured by reference, which is why join comes before it goes out of scope.
    std::thread hand([&] {
        gesture();
        waitInputTaken();
        done = true;
    });
    while (!done) {
        tick();
        Sleep(tickMs);
    }
    hand.join();
}

namespace {
POINT pointer = {0, 0};

// Whether an event goes to the watched thread: the window under the pointer, or the active
// window for a key, is one of its windows, or it holds the pointer (a menu, a capture).
bool reachesWatchedThread(bool key, POINT at) {
    if (!watching) return false;
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // A capture, a menu or a move-size loop takes the input wherever the pointer is.
    if (GetGUIThreadInfo(watchedThread, &info) &&
        (info.hwndCapture || (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_INMOVESIZE))))
        return true;
    HWND target = key ? GetForegroundWindow() : WindowFromPoint(at);
    return target && GetWindowThreadProcessId(target, nullptr) == watchedThread;
}

// The next event's mark; one that the watched thread will take is waited for.
ULONG_PTR nextMark(bool expected) {
    // Each call takes a new serial, and only events judged to reach the watched thread become the
    // one waitInputTaken awaits.
    unsigned serial = ++sentSerial & kSerialMask;
    if (expected) expectedSerial = serial;
    return kHandMark | serial;
}

void sendMouseEvent(DWORD flags, DWORD data, bool expected) {
    INPUT input = {};
    input.mi.dwExtraInfo = nextMark(expected && reachesWatchedThread(false, pointer));
    input.type = INPUT_MOUSE;
    // Every mouse event also moves to pointer, so a click lands where mouseInputAt or moveTo last
    // placed it.
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Absolute units span the primary screen: x 960 on a 1920-pixel screen gives 32768, plus 1.
    input.mi.dx = MulDiv(pointer.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    input.mi.dy = MulDiv(pointer.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    input.mi.mouseData = data;
    SendInput(1, &input, sizeof input);
    Sleep(kHandStepMs);
}
}  // namespace

void sendMouse(DWORD flags, DWORD data) { sendMouseEvent(flags, data, true); }

void sendKey(WORD key, bool down) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    // For a key the foreground window decides; the pointer position is not used.
    input.ki.dwExtraInfo = nextMark(reachesWatchedThread(true, pointer));
    SendInput(1, &input, sizeof input);
    Sleep(kHandStepMs);
}

void mouseInputAt(int screenX, int screenY, DWORD flags) {
    pointer = POINT{screenX, screenY};
    sendMouse(flags);
}

void keyInput(WORD vk, bool up) { sendKey(vk, !up); }

void keyStroke(WORD vk) {
    keyInput(vk, false);
    keyInput(vk, true);
}

void moveTo(POINT p) {
    pointer = p;
    // The move is sent as not expected, so waitInputTaken never waits on an event the system
    // dropped.
    SetCursorPos(p.x, p.y);
    // The pointer is already there: the system may drop this move as none.
    sendMouseEvent(0, 0, false);
}

bool waitUntil(const std::function<bool()>& seen, int timeoutMs) {
    DWORD start = GetTickCount(), limit = (DWORD)scaledLimit(timeoutMs);
    // Checks once more after the limit, so a state reached during the last sleep still counts.
    while (GetTickCount() - start < limit) {
        if (seen()) return true;
        Sleep(20);
    }
    return seen();
}

bool waitInputTaken(int timeoutMs) {
    if (!watching) return true;
    // Reads the expected serial once; taking it or any later serial ends the wait.
    unsigned sent = expectedSerial;
    if (waitUntil([&] { return takenSerial >= sent; }, timeoutMs)) return true;
    fprintf(stderr, "the window thread has not taken the hand's event %u (last taken %u)\n", sent,
            (unsigned)takenSerial);
    return false;
}

void leaveOut(Picture& picture, const RECT& r) {
    // Bounds are clamped to the picture, so a rectangle with left -5 blanks pixels only from x 0.
    for (int y = r.top < 0 ? 0 : r.top; y < r.bottom && y < picture.height; y++)
        for (int x = r.left < 0 ? 0 : r.left; x < r.right && x < picture.width; x++)
            for (int ch = 0; ch < 3; ch++) picture.rgb[(y * picture.width + x) * 3 + ch] = 0;
}

void RestingHand::restAt(POINT screen) {
    // The x offset alternates 0, 1, 0, so each rest is a real move even at the same point. seenAt
    // allows for that pixel.
    const POINT place = {screen.x + (nudge++ & 1), screen.y};
    play([place] { moveTo(place); });
}

bool RestingHand::seenAt(POINT screen) const {
    // where() is taken as a client point of window and turned into screen coordinates before the
    // comparison.
    POINT p = where();
    ClientToScreen(window, &p);
    return std::abs(p.x - screen.x) <= 1 && p.y == screen.y;
}

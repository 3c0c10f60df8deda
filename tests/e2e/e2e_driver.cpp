// Drives the real Quarvel.exe from outside, as a user would, through all six
// modes: it clicks the window's own controls and types into the real file
// dialogs (found as the program's dialog windows), waits for the converters
// started in their own consoles, answers the chained script's Pause and the
// question before an existing target is replaced, and checks every result
// byte for byte against the source image.
//
// Usage: e2e_driver RELEASE_DIR WORK_DIR IMAGE
//   RELEASE_DIR  folder with Quarvel.exe, ciso.exe and mydax.exe
//   WORK_DIR     an empty folder of the test's own (ASCII path)
//   IMAGE        the ISO image to convert (copied into WORK_DIR)
// Runs under wine with the ANSI code page 936.
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- text ----------------------------------------------------------------

std::string Narrow(const std::wstring& w, UINT cp = CP_ACP) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::string Utf8(const std::wstring& w) { return Narrow(w, CP_UTF8); }

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

void Step(const std::string& what) {
  std::printf("e2e: %s\n", what.c_str());
  std::fflush(stdout);
}

// Waits for a condition, polling; a bounded wait, not a timing check.
void WaitUntil(const std::function<bool()>& done, const std::string& what, int seconds = 120) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > end) Fail("timed out waiting for " + what);
    Sleep(50);
  }
}

// ---- files ---------------------------------------------------------------

std::string ReadFileBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) Fail("cannot read " + Utf8(path));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Remove(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

void ExpectSameBytes(const std::wstring& a, const std::wstring& b) {
  Check(ReadFileBytes(a) == ReadFileBytes(b), Utf8(a) + " differs from " + Utf8(b));
}

// ---- processes -----------------------------------------------------------

std::vector<DWORD> ProcessesNamed(const wchar_t* exe) {
  std::vector<DWORD> pids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof pe;
  for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe))
    if (_wcsicmp(pe.szExeFile, exe) == 0) pids.push_back(pe.th32ProcessID);
  CloseHandle(snap);
  return pids;
}

bool NoConverterRunning() { return ProcessesNamed(L"ciso.exe").empty() && ProcessesNamed(L"mydax.exe").empty(); }

std::string Ansi(const std::wstring& w);

// Runs a converter directly (used only to check results) from the working
// folder and waits for it.
void RunTool(const std::wstring& program, const std::vector<std::wstring>& args, const std::wstring& dir) {
  std::vector<std::string> ansiArgs;
  for (const std::wstring& a : args) ansiArgs.push_back(Ansi(a));
  quarvel::test::ProcessOptions options;
  options.timeout_ms = 600000;
  options.directory = Ansi(dir);
  const quarvel::test::ProcessResult r = quarvel::test::RunProcess(Ansi(program), ansiArgs, options);
  Check(r.exit_code == 0, Utf8(program) + " failed with " + std::to_string(r.exit_code) + ": " + r.err);
}

// Ends the Pause of a script's console: attaches to the console of the
// waiting cmd.exe and puts a key press into its input.
bool PressKeyInConsoleOf(DWORD pid) {
  FreeConsole();
  if (!AttachConsole(pid)) return false;
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD rec[2] = {};
  for (int i = 0; i < 2; ++i) {
    rec[i].EventType = KEY_EVENT;
    rec[i].Event.KeyEvent.bKeyDown = i == 0;
    rec[i].Event.KeyEvent.wRepeatCount = 1;
    rec[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
    rec[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
  }
  DWORD written = 0;
  const BOOL ok = in != INVALID_HANDLE_VALUE && WriteConsoleInputW(in, rec, 2, &written);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  FreeConsole();
  return ok && written == 2;
}

// ---- windows -------------------------------------------------------------

std::wstring ClassOf(HWND h) {
  wchar_t buf[128] = {};
  GetClassNameW(h, buf, 128);
  return buf;
}

std::wstring TextOf(HWND h) {
  const LRESULT n = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(h, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()));
  s.resize(wcslen(s.c_str()));
  return s;
}

std::vector<HWND> TopWindowsOf(DWORD pid) {
  struct Ctx {
    DWORD pid;
    std::vector<HWND> found;
  } ctx{pid, {}};
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == c->pid && IsWindowVisible(h)) c->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(
      parent,
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

HWND ChildWithText(HWND parent, const std::wstring& cls, const std::wstring& text) {
  for (HWND h : Descendants(parent))
    if (_wcsicmp(ClassOf(h).c_str(), cls.c_str()) == 0 && TextOf(h) == text) return h;
  return nullptr;
}

RECT ScreenRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// The visible dialog (#32770) of the process, if one is open.
HWND OpenDialogOf(DWORD pid) {
  for (HWND h : TopWindowsOf(pid))
    if (ClassOf(h) == L"#32770") return h;
  return nullptr;
}

// Clicking by message, posted so that a modal dialog opened by the click does
// not block us.
void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The main window and its controls, found by what the user sees.
struct Window {
  DWORD pid = 0;
  HWND main = nullptr;

  HWND Find(const wchar_t* cls, const std::wstring& text) const {
    HWND h = ChildWithText(main, cls, text);
    Check(h != nullptr, "no control " + Utf8(text));
    return h;
  }
  HWND Button(const std::wstring& caption) const { return Find(L"Button", caption); }
  // Edit1 above Edit2: the two read-only edits, by their place.
  std::vector<HWND> Edits() const {
    std::vector<HWND> edits;
    for (HWND h : Descendants(main))
      if (ClassOf(h) == L"Edit" && GetParent(h) == main && IsWindowVisible(h) &&
          (GetWindowLongW(h, GWL_STYLE) & ES_MULTILINE) == 0)
        edits.push_back(h);
    Check(edits.size() == 2, "expected two path edits, found " + std::to_string(edits.size()));
    if (ScreenRect(edits[0]).top > ScreenRect(edits[1]).top) std::swap(edits[0], edits[1]);
    return edits;
  }
  std::wstring Source() const { return TextOf(Edits()[0]); }
  std::wstring Target() const { return TextOf(Edits()[1]); }
  HWND Combo() const {
    for (HWND h : Descendants(main))
      if (ClassOf(h) == L"ComboBox") return h;
    Fail("no level drop-down");
  }
};

// Answers the file dialog that the last click opened: types the full path
// into its name field and confirms.
void AnswerFileDialog(const Window& w, const std::wstring& path) {
  HWND dialog = nullptr;
  WaitUntil([&] { return (dialog = OpenDialogOf(w.pid)) != nullptr; }, "the file dialog");
  HWND name = nullptr;
  WaitUntil(
      [&] {
        for (HWND h : Descendants(dialog))
          if (GetDlgCtrlID(h) == 0x47C && (ClassOf(h) == L"ComboBoxEx32" || ClassOf(h) == L"Edit")) return (name = h);
        return (name = nullptr);
      },
      "the dialog's name field");
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  HWND ok = nullptr;
  for (HWND h : Descendants(dialog))
    if (GetDlgCtrlID(h) == IDOK && ClassOf(h) == L"Button") ok = h;
  Check(ok != nullptr, "no OK button in the file dialog");
  Click(ok);
  WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, "the file dialog to close");
}

// Reads and confirms the error box; returns its text.
std::wstring AnswerErrorBox(const Window& w) {
  HWND box = nullptr;
  WaitUntil([&] { return (box = OpenDialogOf(w.pid)) != nullptr; }, "the error box");
  const std::wstring caption = TextOf(box);
  std::wstring text;
  for (HWND h : Descendants(box))
    if (ClassOf(h) == L"Static" && !TextOf(h).empty()) text = TextOf(h);
  Check(caption == L"Quarvel", "error box caption is " + Utf8(caption));
  HWND ok = nullptr;
  for (HWND h : Descendants(box))
    if (ClassOf(h) == L"Button") ok = h;
  Check(ok != nullptr, "no button in the error box");
  Click(ok);
  WaitUntil([&] { return !IsWindow(box); }, "the error box to close");
  return text;
}

// Answers the question Start asks before replacing a file (IDYES or IDNO);
// returns its text.
std::wstring AnswerReplaceQuestion(const Window& w, int answer) {
  HWND box = nullptr;
  WaitUntil([&] { return (box = OpenDialogOf(w.pid)) != nullptr; }, "the question");
  Check(TextOf(box) == L"Quarvel", "question caption is " + Utf8(TextOf(box)));
  std::wstring text;
  for (HWND h : Descendants(box))
    if (ClassOf(h) == L"Static" && !TextOf(h).empty()) text = TextOf(h);
  HWND button = GetDlgItem(box, answer);
  Check(button != nullptr && GetDlgItem(box, answer == IDYES ? IDNO : IDYES) != nullptr,
        "the question has no Yes and No buttons");
  Click(button);
  WaitUntil([&] { return !IsWindow(box); }, "the question to close");
  return text;
}

// Size and time of last writing: a file that nothing rewrote keeps both.
std::pair<ULONGLONG, ULONGLONG> Stamp(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a);
  return {(ULONGLONG{a.nFileSizeHigh} << 32) | a.nFileSizeLow,
          (ULONGLONG{a.ftLastWriteTime.dwHighDateTime} << 32) | a.ftLastWriteTime.dwLowDateTime};
}

// ---- the test ------------------------------------------------------------

struct Paths {
  std::wstring release, program, work, images, iso;
};

std::string Ansi(const std::wstring& w) {
  BOOL lossy = FALSE;
  const std::string s = [&] {
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, &lossy);
    std::string r(n, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), r.data(), n, nullptr,
                        &lossy);
    return r;
  }();
  Check(!lossy, "path not representable in the ANSI code page: " + Utf8(w));
  return s;
}

// CD.bat as it must be for a chained request, built from the paths alone.
std::string ExpectedScript(const Paths& p, const std::string& first, const std::string& second,
                           const std::string& target) {
  std::string dir = Ansi(p.release);
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  const std::string base = target.substr(0, target.size() - 4);
  return "CD\\\r\n" + dir.substr(0, 2) + "\r\nCD \"" + dir + "\"\r\n" + first + "\r\n" + second + "\r\ndel \"" + base +
         ".ISO\"\r\nPause\r\n";
}

void SelectMode(const Window& w, const std::wstring& pair, bool backward, const std::wstring& selectCaption) {
  HWND pairButton = w.Button(pair);
  if (!Checked(pairButton)) Click(pairButton);
  WaitUntil([&] { return Checked(pairButton); }, "pair " + Utf8(pair));
  // The two direction buttons carry "转换" in their captions; Forward is the
  // left one, Backward the right one.
  HWND direction = nullptr;
  for (HWND h : Descendants(w.main)) {
    if (ClassOf(h) != L"Button" || TextOf(h).find(L"转换") == std::wstring::npos) continue;
    const bool better = !direction || (backward ? ScreenRect(h).left > ScreenRect(direction).left
                                                : ScreenRect(h).left < ScreenRect(direction).left);
    if (better) direction = h;
  }
  Check(direction != nullptr, "no direction buttons");
  if (!Checked(direction)) Click(direction);
  WaitUntil([&] { return Checked(direction) && w.Button(selectCaption) != nullptr; }, "mode " + Utf8(selectCaption));
}

void ChooseSource(const Window& w, const std::wstring& selectCaption, const std::wstring& source) {
  Click(w.Button(selectCaption));
  AnswerFileDialog(w, source);
  WaitUntil([&] { return w.Source() == source; }, "the source in Edit1");
}

void ChooseTarget(const Window& w, const std::wstring& target) {
  Click(w.Button(L"更改保存路径"));
  AnswerFileDialog(w, target);
  WaitUntil([&] { return w.Target() == target; }, "the target in Edit2");
}

void SetCheck(const Window& w, const std::wstring& caption, bool on) {
  HWND box = w.Find(L"Button", caption);
  if (Checked(box) != on) Click(box);
  WaitUntil([&] { return Checked(box) == on; }, "check box " + Utf8(caption));
}

// Presses Start and waits for a direct conversion to leave its target.
void StartDirect(const Window& w, const std::wstring& target) {
  Remove(target);
  WaitUntil(NoConverterRunning, "earlier converters to end");
  Click(w.Button(L"开始"));
  WaitUntil([&] { return Exists(target) && NoConverterRunning(); }, "the converter to write " + Utf8(target), 300);
}

// Presses Start in a chained mode, waits for the script's Pause and ends it.
void StartChained(const Window& w, const Paths& p, const std::wstring& target, const std::wstring& intermediate,
                  const std::string& expectedScript) {
  Remove(target);
  WaitUntil([] { return ProcessesNamed(L"cmd.exe").empty() && NoConverterRunning(); }, "earlier scripts to end");
  Click(w.Button(L"开始"));
  WaitUntil([&] { return !ProcessesNamed(L"cmd.exe").empty(); }, "the script to start");
  // Line 6 has run once the target exists and the intermediate is gone.
  WaitUntil([&] { return Exists(target) && !Exists(intermediate) && NoConverterRunning(); },
            "the script to make " + Utf8(target), 300);
  Check(ReadFileBytes(p.release + L"\\CD.bat") == expectedScript, "CD.bat does not hold the expected bytes");
  WaitUntil(
      [&] {
        for (DWORD pid : ProcessesNamed(L"cmd.exe")) PressKeyInConsoleOf(pid);
        return ProcessesNamed(L"cmd.exe").empty();
      },
      "the script's Pause to end", 60);
}

int Run(const Paths& p) {
  const std::wstring iso = p.iso;
  const std::wstring base = iso.substr(0, iso.size() - 4);

  Remove(p.release + L"\\CD.bat");

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = L"\"" + p.program + L"\" ignored arguments";
  Check(CreateProcessW(p.program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, p.work.c_str(), &si, &pi),
        "cannot start Quarvel.exe");
  Window w;
  w.pid = pi.dwProcessId;
  WaitUntil(
      [&] {
        for (HWND h : TopWindowsOf(w.pid))
          if (ClassOf(h) != L"#32770" && ChildWithText(h, L"Button", L"开始")) return (w.main = h) != nullptr;
        return false;
      },
      "the main window");
  Step("window up");

  // 1. ISO -> CSO at the proposed target.
  SelectMode(w, L"ISO <---> CSO", false, L"选择ISO文件");
  ChooseSource(w, L"选择ISO文件", iso);
  Check(w.Target() == base + L".CSO", "proposed target is " + Utf8(w.Target()));
  const std::wstring cso = base + L".CSO";
  StartDirect(w, cso);
  Step("ISO -> CSO done");

  // Start again reruns the same conversion.
  StartDirect(w, cso);
  Step("ISO -> CSO again done");

  // 2. CSO -> ISO into another target chosen in the save dialog.
  SelectMode(w, L"ISO <---> CSO", true, L"选择CSO文件");
  ChooseSource(w, L"选择CSO文件", cso);
  const std::wstring backFromCso = p.images + L"\\回来 cso.ISO";
  ChooseTarget(w, backFromCso);
  StartDirect(w, backFromCso);
  ExpectSameBytes(backFromCso, iso);
  Step("CSO -> ISO gives the image back");

  // 3. ISO -> DAX with both switches and the info file.
  SelectMode(w, L"ISO <---> DAX", false, L"选择ISO文件");
  SetCheck(w, L"不压缩视频文件", true);
  SetCheck(w, L"不压缩音频文件", true);
  SetCheck(w, L"创建信息文件", true);
  ChooseSource(w, L"选择ISO文件", iso);
  const std::wstring dax = base + L".DAX";
  Check(w.Target() == dax, "proposed DAX target is " + Utf8(w.Target()));
  Remove(base + L".TXT");
  StartDirect(w, dax);
  WaitUntil([&] { return Exists(base + L".TXT"); }, "the info file");
  Step("ISO -> DAX with -V -S and info file done");

  // 4. DAX -> ISO.
  SelectMode(w, L"ISO <---> DAX", true, L"选择DAX文件");
  ChooseSource(w, L"选择DAX文件", dax);
  const std::wstring backFromDax = p.images + L"\\回来 dax.ISO";
  ChooseTarget(w, backFromDax);
  StartDirect(w, backFromDax);
  ExpectSameBytes(backFromDax, iso);
  Step("DAX -> ISO gives the image back");

  // 5. DAX -> CSO through CD.bat.
  SelectMode(w, L"DAX <---> CSO", false, L"选择DAX文件");
  ChooseSource(w, L"选择DAX文件", dax);
  const std::wstring chainCso = p.images + L"\\链 转换.CSO";
  ChooseTarget(w, chainCso);
  const std::wstring chainIso1 = p.images + L"\\链 转换.ISO";
  {
    const std::string first = "mydax -D \"" + Ansi(dax) + "\" \"" + Ansi(chainIso1) + "\"";
    const std::string second = "ciso 9 \"" + Ansi(chainIso1) + "\" \"" + Ansi(chainCso) + "\"";
    StartChained(w, p, chainCso, chainIso1, ExpectedScript(p, first, second, Ansi(chainCso)));
  }
  const std::wstring checkIso1 = p.images + L"\\check1.iso";
  RunTool(p.release + L"\\ciso.exe", {L"0", chainCso, checkIso1}, p.work);
  ExpectSameBytes(checkIso1, iso);
  Step("DAX -> CSO through CD.bat gives the image back");

  // 6. CSO -> DAX through CD.bat, with both switches, no info file.
  SetCheck(w, L"创建信息文件", false);
  SelectMode(w, L"DAX <---> CSO", true, L"选择CSO文件");
  ChooseSource(w, L"选择CSO文件", cso);
  const std::wstring chainDax = p.images + L"\\链 二.DAX";
  ChooseTarget(w, chainDax);
  const std::wstring chainIso2 = p.images + L"\\链 二.ISO";
  {
    const std::string first = "ciso 0 \"" + Ansi(cso) + "\" \"" + Ansi(chainIso2) + "\" ";
    const std::string second = "mydax -V -S -L9 \"" + Ansi(chainIso2) + "\" \"" + Ansi(chainDax) + "\"";
    StartChained(w, p, chainDax, chainIso2, ExpectedScript(p, first, second, Ansi(chainDax)));
  }
  const std::wstring checkIso2 = p.images + L"\\check2.iso";
  RunTool(p.release + L"\\mydax.exe", {L"-D", chainDax, checkIso2}, p.work);
  ExpectSameBytes(checkIso2, iso);
  Step("CSO -> DAX through CD.bat gives the image back");

  // Start again: the DAX file is there now, so the window asks first; "No"
  // starts nothing and leaves the file as it was.
  const std::wstring script = p.release + L"\\CD.bat";
  const std::string before = ReadFileBytes(script);
  const auto made = Stamp(chainDax);
  Click(w.Button(L"开始"));
  const std::wstring question = AnswerReplaceQuestion(w, IDNO);
  Check(question.find(chainDax) != std::wstring::npos, "the question does not name the target: " + Utf8(question));
  Sleep(1000);
  Check(ProcessesNamed(L"cmd.exe").empty() && NoConverterRunning(), "a conversion started after \"No\"");
  Check(Stamp(chainDax) == made, "the target changed after \"No\"");
  Check(ReadFileBytes(script) == before, "CD.bat was written after \"No\"");
  Step("existing target: the question, \"No\" starts nothing");

  // A read-only CD.bat: after "Yes", the error box, nothing started, old
  // content kept; the window goes on working.
  SetFileAttributesW(script.c_str(), FILE_ATTRIBUTE_READONLY);
  Click(w.Button(L"开始"));
  AnswerReplaceQuestion(w, IDYES);
  const std::wstring error = AnswerErrorBox(w);
  SetFileAttributesW(script.c_str(), FILE_ATTRIBUTE_NORMAL);
  Check(error.rfind(L"Cannot create file \"" + p.release + L"\\CD.bat\". ", 0) == 0,
        "unexpected error text: " + Utf8(error));
  Check(ReadFileBytes(script) == before, "CD.bat changed although it was read-only");
  Check(ProcessesNamed(L"cmd.exe").empty(), "a script was started after the error");
  Step("read-only CD.bat: error box \"" + Utf8(error) + "\"");
  SelectMode(w, L"ISO <---> CSO", false, L"选择ISO文件");
  Check(w.Source().empty() && w.Target().empty(), "the window did not react after the error box");
  ChooseSource(w, L"选择ISO文件", iso);
  Check(w.Target() == cso, "the window did not propose a target after the error box");
  Step("window works after the error box");

  // Exit.
  Click(w.Button(L"退出"));
  Check(WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0, "Quarvel.exe did not end");
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  Check(code == 0, "exit code " + std::to_string(code));
  Remove(script);
  Step("closed with exit code 0");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: e2e_driver RELEASE_DIR WORK_DIR IMAGE\n");
    return 2;
  }
  try {
    Check(GetACP() == 936, "the ANSI code page is " + std::to_string(GetACP()) + ", not 936");
    Paths p;
    wchar_t full[MAX_PATH];
    GetFullPathNameW(argv[1], MAX_PATH, full, nullptr);
    p.release = full;
    while (p.release.back() == L'\\') p.release.pop_back();
    p.program = p.release + L"\\Quarvel.exe";
    GetFullPathNameW(argv[2], MAX_PATH, full, nullptr);
    p.work = full;
    // A folder and a file name with blanks and double-byte characters.
    p.images = p.work + L"\\光盘 目录";
    CreateDirectoryW(p.images.c_str(), nullptr);
    p.iso = p.images + L"\\我的 游戏.iso";
    Check(CopyFileW(argv[3], p.iso.c_str(), FALSE), "cannot copy the image");
    const auto start = Clock::now();
    const int rc = Run(p);
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("e2e: all six modes passed in %.1f s\n", secs);
    return rc;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "e2e: FAILED: %s\n", e.what());
    return 1;
  }
}

// Prints where the client area of the visible top-level window with the given
// title starts on the screen, as "X Y", so that a test driving the window with
// X input can click its controls at their client coordinates whatever frame
// the window has. Exit code 1 when no such window is shown.
//
// Usage: client_origin TITLE
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  if (IsWindowVisible(hwnd) && search->title == text) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: client_origin TITLE\n");
    return 2;
  }
  Search search{argv[1]};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return 1;
  POINT origin{0, 0};
  ClientToScreen(search.found, &origin);
  std::printf("%ld %ld\n", static_cast<long>(origin.x), static_cast<long>(origin.y));
  return 0;
}

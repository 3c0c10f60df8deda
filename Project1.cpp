// The program's entry: gives the application its title, creates the main
// window and runs the event loop until the window is closed. Command-line
// arguments are not read, and the exit code is always 0.
#include <windows.h>

#include <exception>

#include "platform/vcl/forms.h"
#include "window/Unit1.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  vcl::TApplication application;
  application.Initialize();
  application.SetTitle("Quarvel");
  try {
    quarvel::Form1 = application.CreateForm<quarvel::TForm1>();
    application.Run();
  } catch (...) {
    // The window could not be built (the system refused a window or a
    // resource): say so in the standard error box rather than vanish.
    application.HandleException(std::current_exception());
  }
  return 0;
}

// echo_args: writes each of its arguments on a line of its own, as the C
// runtime handed them over, so that the process runner's tests see what a
// started program receives.
#include <cstdio>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::printf("[%s]\n", argv[i]);
  return argc - 1;
}

// The program's entry.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("ferian %s\n", FERIAN_VERSION);
  return 0;
}

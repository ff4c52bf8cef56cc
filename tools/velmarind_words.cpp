// velmarind-words: makes and checks word files. (Being written.)
#include <cstdio>
int main() {
  std::fprintf(stderr, "velmarind-words: not ready\n");
  return 1;
}

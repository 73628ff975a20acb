// Kerbwright, the track editor.
#include "editor.h"

int main(int argc, char** argv) {
  KerbwrightMain(argc, argv);
}

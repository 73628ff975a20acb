// Gripscope, the tyre viewer.
#include "viewer.h"

int main(int argc, char** argv) {
  GripscopeMain(argc, argv);
}

// The program's entry. On Linux, naming the main thread would rename the process, which must
// stay "vellora", so the main thread keeps its name.
#include "lib/app.h"

int main(int argc, char** argv) { vellora::run(argc, argv); }

// The main program: all of it lives in the module's library, so that the
// tests run the same start-up, loop and shutdown.
#include "QMZ_MainApp.h"

int main(int argc, char** argv) { return QMZ::Main::RunMainProgram(argc, argv); }

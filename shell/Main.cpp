// Program entry: runs the program whose container the build names.
#include <windows.h>

#include "shell/Startup.h"
#include LUMENO_CONTAINER_HEADER

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunProgram(LUMENO_CONTAINER_INSTANCE); }

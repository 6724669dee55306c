// Tessarin: the local agent, its launcher and its watcher in one program.
#include "tessarin/server/program_modes.h"

int main(int argc, char** argv) { return tessarin::RunProgram(argc, argv); }

// The agent's start in the "-d" and "-c" modes: work directory, crash
// reporting, log, single-instance check, default config.server, then the
// RPC application until shutdown. Gives the process's exit code.
#pragma once

int ServerMain(int argc, char** argv);

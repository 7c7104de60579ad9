// The command-line program tavisk: `tavisk COMMAND [options]`.
//
// Each command lives in a file of its own and adds itself to the program
// through one function of the kind CommandAdder (see commands.h); cli.cpp
// lists these functions.  A new command is a new file with its Add function
// and one more line in that list.
#pragma once

// Parses the command line, runs the chosen command and returns the process
// exit status.
int RunTavisk(int argc, char** argv);

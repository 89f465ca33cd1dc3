// The command of lx, callable in-process.
#ifndef LEXORA_CLI_LXCOMMAND_H_
#define LEXORA_CLI_LXCOMMAND_H_

// Runs lx with the arguments of main, writes its output and returns its exit
// status (0-255).
int lx_main(int argc, char** argv);

#endif  // LEXORA_CLI_LXCOMMAND_H_

// The command of lx, callable in-process.
#ifndef LEXORA_CLI_LXCOMMAND_H_
#define LEXORA_CLI_LXCOMMAND_H_

// What lx_main does with its database session when the command is done.
enum class LxSession {
  kClose,       // closes it: for runs driven in-process
  kKeepToExit,  // keeps it to the end of the process, which the program's own
                // run reaches at once: the kernel drops its mappings and
                // descriptors then, at less cost than a call for each
};

// Runs lx with the arguments of main, writes its output and returns its exit
// status (0-255).
int lx_main(int argc, char** argv, LxSession session = LxSession::kClose);

#endif  // LEXORA_CLI_LXCOMMAND_H_

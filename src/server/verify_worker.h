// `tapdrift verify-worker`: the long-lived process of the server's verifier pool. It loads the
// scene once, shuts itself into a seccomp filter, then verifies replay after replay from its
// standard input until that closes:
//
//   in:  LENGTH '\n' then LENGTH bytes of a replay
//   out: the NAME=VALUE lines of `tapdrift verify` (replay/verify_main.h), then "done=CODE"
//        with the exit status `tapdrift verify` would have given
//
// Options: --max-frames N (refused unrun beyond it), --cpu-seconds N (each replay's CPU time: the
// worker lowers its own RLIMIT_CPU to what it has used plus N before each one, so a replay past
// its budget ends the worker with SIGXCPU). Whatever starts it gives it an empty environment,
// its resource limits and no new privileges (server/verifier.h).
#pragma once

#include <string>
#include <vector>

namespace server {

int verify_worker_main(const std::vector<std::string>& args);

// Lets through only the system calls verification needs: memory, reading files (the scene, the
// game's data) and the worker's own pipes, its clock and its own CPU limit. Opening a file for
// writing, making or removing one answers EACCES; anything else ends the process. "" or why the
// filter could not be installed.
std::string install_verify_filter();

}  // namespace server

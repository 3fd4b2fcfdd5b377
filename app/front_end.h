// The command-line front end: settings, options, archive discovery, the
// conversion, its message and the exit status.
#ifndef VELM_APP_FRONT_END_H_
#define VELM_APP_FRONT_END_H_

namespace app {

// Runs the program with the arguments of main and returns its exit status:
// 1 when the conversion succeeded, 0 otherwise.
int RunProgram(int argc, char** argv);

}  // namespace app

#endif  // VELM_APP_FRONT_END_H_

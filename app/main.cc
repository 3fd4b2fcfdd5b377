/*
 * Runs the platform's process setup before anything else in main.
 */
#include "app/front_end.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::InitProcess();
  return app::RunProgram(argc, argv);
}

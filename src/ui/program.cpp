/*
 * Gives Program a default end: flush all output streams, then _Exit.
 */
#include "ui/program.h"

#include <cstdio>
#include <cstdlib>

namespace xinglan {

Program::Program()
    : endProcess([](int code) {
          std::fflush(nullptr);
          std::_Exit(code);
      }) {}

}  // namespace xinglan

// What the commands unit offers the other units of the library: the start
// of the run's commands.
#pragma once

namespace textrt::detail {

// Start of the run: COMSPEC, when absent, names the system drive's
// interpreter, Z:\COMMAND.
void commands_start();

}  // namespace textrt::detail

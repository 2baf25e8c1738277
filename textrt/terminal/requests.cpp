#include "textrt/terminal/requests.h"

namespace textrt::terminal {

// Programs read it by this name too (textrt/run.h): one object of C linkage.
extern "C" {
constinit std::atomic<std::uint32_t> textrt_statement_flags{0};
}

}  // namespace textrt::terminal

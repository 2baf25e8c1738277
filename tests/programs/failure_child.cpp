// A small program of the tests' own: each scenario named on the command line
// ends its run one way, so that the tests can check the report and the status.
#include <cstdio>
#include <cstring>
#include <string>

#include "textrt/terminal/requests.h"
#include "textrt/internal/screen.h"
#include "textrt/textrt.h"

using namespace textrt;

namespace {

// Set by main before run_program starts, because main_routine takes no arguments to receive it.
std::string scenario;

void say(const char* text) { detail::standard_output(text); }

void handler_that_ends() {
  statement_check();
  say(("handled " + std::to_string(failure_code()) + "\r\n").c_str());
  end_program();
}

// Raises 53 while the failure that led here, 52 in handler_second, is still being handled; the two
// codes differ so that a report shows which of them it names.
void handler_that_fails() {
  statement_check();
  say("in handler\r\n");
  raise_failure(53);
}

// Calling set_failure_handler without an argument takes the handler away while it is still
// handling a failure. The text after it appears only if that call returns.
void handler_that_removes_itself() {
  statement_check();
  set_failure_handler();
  say("not reached\r\n");
  end_program();
}

void raise_here(FailureCode code) { raise_failure(code); }

// Break hooks: one that says where the break found the program, one that
// fails, one that ends the run, one that asks for another break.
void hook_that_says() {
  statement_check();
  say("[hook]");
  statement_check();
}
void hook_that_fails() {
  statement_check();
  say("[hook]");
  raise_failure(53);
}
void hook_that_ends() {
  say("[hook]");
  end_program();
}
void hook_that_breaks() {
  say("[hook]");
  terminal::requests().break_request.store(true);
  statement_check();
  say("[on]");
}

void ask_for_a_break() {
  terminal::requests().break_request.store(true);
  statement_check();
}

// A handler as quendar's: the run that ends in it failed.
void handler_that_fails_the_run() {
  statement_check();
  set_exit_status(1);
  say(("handled " + std::to_string(failure_code()) + "\r\n").c_str());
  end_program();
}

// Leaves by returning, with no end_program, so status 1 is already set when control goes back to
// the runtime.
void handler_that_fails_the_run_and_returns() {
  statement_check();
  set_exit_status(1);
}

// An empty text from poll_key means no key yet. The loop has no exit of its own but a key, so
// without one the run can end only from inside statement_check or poll_key.
void handler_that_fails_the_run_and_waits_for_a_key() {
  statement_check();
  set_exit_status(1);
  while (true) {
    statement_check();
    if (compare_text(poll_key(), "") != 0) break;
  }
  say("a key\r\n");
  end_program();
}

// A handler that says where the failure was raised.
int raised_at_line = 0;
void handler_that_says_where() {
  statement_check();
  const Place where = failure_place();
  say(("handled " + std::to_string(failure_code()) + (where.line() == static_cast<unsigned>(raised_at_line) ? " here" : " elsewhere") +
       (std::string(where.file_name()).ends_with("failure_child.cpp") ? " in this file" : "") + "\r\n")
          .c_str());
  end_program();
}

// A helper of the program's own that passes its caller's place on.
void open_settings(Place where = Place::current()) { open_input("NONE.CFG", 1, where); }

// Runs the step under a catch (...) that keeps everything, as careless code does.
template <class Step>
void swallowing(Step step) {
  try {
    step();
  } catch (...) {
    say("swallowed\r\n");
  }
}

void main_routine() {
  statement_check();
  if (scenario == "code58") raise_failure(58);
  if (scenario == "code9") raise_failure(9);
  if (scenario == "same_place_twice") {
    // The report names the place of the call, so two runs through one call
    // place show one address.
    raise_here(9);
  }
  if (scenario == "library_failure") left_part("abc", -1);
  if (scenario == "handler_end") {
    set_failure_handler(handler_that_ends);
    raise_failure(53);
  }
  if (scenario == "handler_second") {
    set_failure_handler(handler_that_fails);
    raise_failure(52);
  }
  if (scenario == "handler_removed") {
    set_failure_handler(handler_that_removes_itself);
    raise_failure(61);
  }
  if (scenario == "handler_code_zero") {
    set_failure_handler(handler_that_ends);
    say(("code " + std::to_string(failure_code()) + "\r\n").c_str());
    end_program();
  }
  if (scenario == "unknown_code") raise_failure(3);
  if (scenario == "break") {
    say("Continue (Y/N)");
    terminal::requests().break_request.store(true);
    statement_check();
    say("not reached");
  }
  if (scenario == "end") {
    say("bye\r\n");
    end_program();
  }
  if (scenario == "return") return;
  // Exit statuses a program sets.
  if (scenario == "status_end") {
    set_exit_status(3);
    end_program();
  }
  if (scenario == "status_return") {
    set_exit_status(4);
    return;
  }
  if (scenario == "status_set_twice") {
    set_exit_status(3);
    set_exit_status(0);
    end_program();
  }
  if (scenario == "status_then_break") {
    set_exit_status(3);
    terminal::requests().break_request.store(true);
    statement_check();
  }
  if (scenario == "status_then_report") {
    set_exit_status(3);
    raise_failure(9);
  }
  if (scenario == "status_in_handler") {
    set_failure_handler(handler_that_fails_the_run);
    raise_failure(53);
  }
  if (scenario == "status_in_handler_that_returns") {
    set_failure_handler(handler_that_fails_the_run_and_returns);
    raise_failure(52);
  }
  if (scenario == "status_in_handler_at_end_of_input") {
    set_failure_handler(handler_that_fails_the_run_and_waits_for_a_key);
    raise_failure(53);
  }
  // catch (...) that does not rethrow: the end and the break go on at the
  // next statement_check, or when the main routine returns.
  if (scenario == "swallowed_end") {
    swallowing([] { end_program(); });
    say("until the next statement\r\n");
    statement_check();
    say("not reached\r\n");
  }
  if (scenario == "swallowed_end_then_return") {
    set_exit_status(2);
    swallowing([] { end_program(); });
    return;
  }
  if (scenario == "swallowed_end_then_failure") {
    swallowing([] { end_program(); });
    raise_failure(53);
  }
  if (scenario == "swallowed_break") {
    terminal::requests().break_request.store(true);
    swallowing([] { statement_check(); });
    statement_check();
    say("not reached\r\n");
  }
  if (scenario == "swallowed_break_then_return") {
    terminal::requests().break_request.store(true);
    swallowing([] { statement_check(); });
    return;
  }
  if (scenario == "caught_failure") {
    // A Failure may be caught: the code is kept, the handler not entered.
    set_failure_handler(handler_that_ends);
    const FailureCode code = catch_failure([] { open_input("NONE.TXT", 1); });
    say(("caught " + std::to_string(code) + " code " + std::to_string(failure_code()) + "\r\n").c_str());
    say(("then " + std::to_string(catch_failure([] { (void)left_part("abc", 1); })) + "\r\n").c_str());
    end_program();
  }
  if (scenario == "caught_end_passes") {
    (void)catch_failure([] { end_program(); });
    say("not reached\r\n");
  }
  if (scenario == "failure_place") {
    set_failure_handler(handler_that_says_where);
    raised_at_line = __LINE__ + 1;
    open_input("NONE.TXT", 1);
  }
  if (scenario == "helper_place") {
    set_failure_handler(handler_that_says_where);
    raised_at_line = __LINE__ + 1;
    open_settings();
  }
  if (scenario == "command") {
    // A command, and how it went, twice: what is said of a missing
    // interpreter is said once.
    for (int i = 0; i < 2; ++i) {
      const FailureCode code = catch_failure([] { run_command("exit 4"); });
      say(("command " + std::to_string(code) + " status " + std::to_string(command_status()) + "\r\n").c_str());
    }
    end_program();
  }
  // The status of the last command before the program has run any.
  if (scenario == "status_before_any_command") {
    say(("status " + std::to_string(command_status()) + "\r\n").c_str());
    end_program();
  }
  // The break hook runs before *Break*, once, whatever it does.
  if (scenario == "break_hook") {
    set_break_hook(hook_that_says);
    ask_for_a_break();
  }
  if (scenario == "break_hook_fails") {
    set_break_hook(hook_that_fails);
    ask_for_a_break();
  }
  if (scenario == "break_hook_ends") {
    set_break_hook(hook_that_ends);
    ask_for_a_break();
  }
  if (scenario == "break_hook_breaks") {
    set_break_hook(hook_that_breaks);
    ask_for_a_break();
  }
  if (scenario == "break_hook_removed") {
    set_break_hook(hook_that_says);
    set_break_hook(nullptr);
    ask_for_a_break();
  }
  // The break off: a request waits for break_on.
  if (scenario == "break_off") {
    break_off();
    ask_for_a_break();
    say(break_is_on() ? "on " : "off ");
    say("still here ");
    statement_check();
    break_on();
    say("on ");
    statement_check();
    say("not reached");
  }
  if (scenario == "break_off_stretch") {
    {
      BreakOff stretch;
      ask_for_a_break();
      say("in the stretch ");
      {
        BreakOff inner;
      }
      statement_check();
      say("still ");
    }
    say(break_is_on() ? "on " : "off ");
    statement_check();
    say("not reached");
  }
  if (scenario == "break_off_stretch_left_by_a_failure") {
    const FailureCode code = catch_failure([] {
      BreakOff stretch;
      raise_failure(53);
    });
    say(("caught " + std::to_string(code) + (break_is_on() ? " on " : " off ")).c_str());
    ask_for_a_break();
    say("not reached");
  }
  if (scenario == "status_256") set_exit_status(256);
  if (scenario == "status_minus_one") set_exit_status(-1);
  say("unknown scenario\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  scenario = argc > 1 ? argv[1] : "";
  // The default module name is padded with blanks to eight characters.
  const char* module = argc > 2 ? argv[2] : "TARVEN  ";
  return run_program(module, main_routine);
}

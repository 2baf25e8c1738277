// Plays tones in a run of its own, so that the tests can capture what reaches
// the PCM and see how the run ends. The scenario is the first argument.
#include <chrono>
#include <string>
#include <thread>

#include "textrt/terminal/requests.h"
#include "textrt/probe/tones_probe.h"
#include "textrt/terminal/tones.h"
#include "textrt/internal/screen.h"
#include "textrt/textrt.h"

using namespace textrt;

namespace {

using Clock = std::chrono::steady_clock;

std::string scenario;

void say(const std::string& text) { detail::standard_output(text); }

// Waits until the last tone has ended and all its samples are with the PCM.
void settle() {
  statement_check();
  terminal::tones_wait_idle();
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (probe::tones_snapshot().unrendered != 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void request_break_later() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  terminal::requests().break_request.store(true);
}

void main_routine() {
  statement_check();
  const auto start = Clock::now();
  if (scenario == "two_tones") {
    sound(100, 6);
    sound(0, 2);
    sound(800, 6);
    settle();
  } else if (scenario == "cut_off") {
    sound(100, 6);
    sound(0, 1);
    sound(800, 36);
    // The program goes on a while, then its run ends under the tone.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } else if (scenario == "silenced") {
    sound(100, 18);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sound(100, 0);
    sound(0, 2);
    sound(800, 3);
    settle();
  } else if (scenario == "break_wait") {
    sound(100, 36);
    std::thread later(request_break_later);
    later.detach();
    sound(200, 6);
    say("not reached\r\n");
  } else if (scenario == "beep") {
    sound(100, 6);
    beep();
    say("sounding after beep: " + std::to_string(probe::tones_snapshot().sounding) + "\r\n");
  } else if (scenario == "nothing") {
    say("no tone\r\n");
  } else {
    say("unknown scenario\r\n");
  }
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  say("elapsed_us " + std::to_string(us) + "\r\n");
  end_program();
}

}  // namespace

int main(int argc, char** argv) {
  scenario = argc > 1 ? argv[1] : "";
  return run_program("TONES   ", main_routine);
}

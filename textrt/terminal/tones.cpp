#include "textrt/terminal/tones.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "textrt/terminal/sound/tone_pcm.h"
#include "textrt/probe/tones_probe.h"

namespace textrt::terminal {

namespace tone_rules {

DurationRule duration_rule(float duration) {
  // The sign bit, so that -0.0 is refused too; NaN is refused as well.
  if (std::signbit(duration) || std::isnan(duration)) return {.step = DurationStep::illegal, .units = 0};
  if (duration == 0.0f) return {.step = DurationStep::silence, .units = 0};
  const double value = duration;
  if (std::nearbyint(value) >= 65536.0) return {.step = DurationStep::illegal, .units = 0};
  // A float times 22 is exact in a double, so only the rounding rounds.
  const double units = std::min(std::nearbyint(value * 22.0), double{max_units});
  if (units == 0.0) return {.step = DurationStep::nothing, .units = 0};
  return {.step = DurationStep::play, .units = static_cast<std::uint16_t>(units)};
}

std::optional<std::uint16_t> divisor_of(std::int16_t frequency) {
  if (frequency == 0) return std::uint16_t{0};
  if (frequency < 37) return std::nullopt;
  return static_cast<std::uint16_t>(timer_hz / frequency);
}

}  // namespace tone_rules

namespace {

using Clock = std::chrono::steady_clock;
using namespace tone_rules;

constexpr auto one_period = length_of(1);
// How far ahead of the clock samples are handed to the PCM. Enough to ride
// over scheduling delays; small, so that a cut-off leaves little behind.
constexpr auto render_lead = std::chrono::milliseconds(40);
// How often the player hands over samples while a tone sounds.
constexpr auto render_tick = std::chrono::milliseconds(5);
// How often a waiting sound() calls its check (for a break request).
constexpr auto break_poll = std::chrono::milliseconds(10);
// How long tones_stop waits for the player thread to let go of the PCM.
constexpr auto stop_grace = std::chrono::seconds(1);
// A tone whose samples a stalled PCM has not taken this long after its end
// is given up, so that the sound never lags far behind the program.
constexpr auto give_up_after = std::chrono::seconds(1);
constexpr std::int16_t amplitude = 6000;

struct Tone {
  std::uint64_t id = 0;
  std::uint16_t divisor = 0;
  std::uint16_t periods = 0;
  Clock::time_point start;
  Clock::time_point end;
};

// A tone on its way to the PCM.
struct Render {
  Tone tone;
  std::int64_t written = 0;  // samples handed over so far
};

// The shared state of the program and the player thread. The program changes
// it with the mutex held, so the player never sees a half-queued tone.
struct Player {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Tone> sounding;
  std::optional<Tone> waiting;
  std::deque<Render> render;
  std::uint64_t queued = 0;
  bool drop = false;             // the PCM is to let go of what it holds
  std::uint64_t generation = 0;  // a thread runs while its generation is current
  std::uint64_t finished = 0;    // the generation of the thread that ended last
  std::thread thread;
  pid_t owner = 0;               // the process whose thread it is
};

Player& player() {
  // Never destroyed: a thread parked in ALSA at exit may still look at it.
  static Player* shared = new Player;
  return *shared;
}

// Retires the tones whose end has passed; a waiting tone begins exactly at
// the end of the one before it, so the timing does not drift.
void advance(Player& p, Clock::time_point now) {
  bool moved = false;
  while (p.sounding && now >= p.sounding->end) {
    p.sounding = p.waiting;
    p.waiting.reset();
    moved = true;
  }
  if (moved) p.changed.notify_all();
}

void silence_locked(Player& p) {
  p.sounding.reset();
  p.waiting.reset();
  p.render.clear();
  if (p.thread.joinable()) p.drop = true;
  p.changed.notify_all();
}

// The samples of a tone from sample `from` on.
void fill(std::vector<std::int16_t>& buffer, const Tone& tone, std::int64_t from, std::int64_t count,
          std::int64_t rate) {
  buffer.resize(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    std::int16_t level = 0;
    if (tone.divisor != 0) level = wave_high(from + i, tone.divisor, rate) ? amplitude : -amplitude;
    buffer[static_cast<std::size_t>(i)] = level;
  }
}

// The samples of a tone due by a time: as many as the time since its start holds.
std::int64_t due_samples(const Tone& tone, Clock::time_point when, std::int64_t rate) {
  const std::int64_t total = samples_of(tone.periods, rate);
  if (when <= tone.start) return 0;
  const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when - tone.start).count();
  // ns is at most a tone's length and a second or two here: ns x rate fits.
  return std::min(total, ns * rate / 1'000'000'000);
}

// One step of rendering with the mutex held: hands the due samples of the
// first tone to the PCM (the mutex let go meanwhile). Returns whether there
// may be more to do at once.
bool render_step(Player& p, std::unique_lock<std::mutex>& lock, TonePcm& pcm, std::vector<std::int16_t>& buffer,
                 std::uint64_t generation) {
  Render& front = p.render.front();
  const std::int64_t total = samples_of(front.tone.periods, pcm.rate());
  if (front.written >= total || Clock::now() - front.tone.end > give_up_after) {
    p.render.pop_front();
    p.changed.notify_all();
    return true;
  }
  const std::int64_t due = due_samples(front.tone, Clock::now() + render_lead, pcm.rate());
  if (due <= front.written) return false;
  const Tone tone = front.tone;
  const std::int64_t from = front.written;
  const std::int64_t count = std::min<std::int64_t>(due - from, pcm.rate() / 10);
  lock.unlock();
  fill(buffer, tone, from, count, pcm.rate());
  const std::int64_t taken = pcm.write(buffer.data(), count);
  lock.lock();
  if (p.generation != generation || p.drop) return true;
  if (p.render.empty() || p.render.front().tone.id != tone.id) return true;
  p.render.front().written += taken;
  return taken == count;
}

// When the player next has something to do: the end of the sounding tone,
// or the next handover of samples.
Clock::time_point next_wake(const Player& p, Clock::time_point now) {
  Clock::time_point wake = Clock::time_point::max();
  if (p.sounding) wake = p.sounding->end;
  if (!p.render.empty()) wake = std::min(wake, now + render_tick);
  return wake;
}

void player_main(std::uint64_t generation, bool sound_on) {
  Player& p = player();
  TonePcm pcm;
  if (sound_on) pcm.open();
  std::vector<std::int16_t> buffer;
  std::unique_lock lock(p.mutex);
  while (p.generation == generation) {
    const auto now = Clock::now();
    advance(p, now);
    if (p.drop) {
      p.drop = false;
      lock.unlock();
      pcm.drop();
      lock.lock();
      continue;
    }
    if (!pcm.is_open() && !p.render.empty()) {
      p.render.clear();
      p.changed.notify_all();
    }
    if (!p.render.empty() && render_step(p, lock, pcm, buffer, generation)) continue;
    const auto wake = next_wake(p, now);
    if (wake == Clock::time_point::max())
      p.changed.wait(lock);
    else
      p.changed.wait_until(lock, wake);
  }
  lock.unlock();
  pcm.close();
  lock.lock();
  p.finished = generation;
  p.changed.notify_all();
}

bool sound_wanted() {
  const char* setting = std::getenv("TEXTRT_SOUND");
  return setting == nullptr || std::strcmp(setting, "off") != 0;
}

// Starts the player thread, with every signal blocked in it so that the
// signals meant for the program reach the program's thread. Where no thread
// can start, the program side keeps the timing alone.
void start_thread_locked(Player& p) {
  if (p.thread.joinable()) return;
  p.drop = false;
  const std::uint64_t generation = ++p.generation;
  p.owner = getpid();
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    p.thread = std::thread(player_main, generation, sound_wanted());
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// When sound() may queue its tone: once no tone waits and the sounding one
// is in its last period.
Clock::time_point room_at(const Player& p, Clock::time_point now) {
  if (p.waiting) return p.waiting->end - one_period;
  if (p.sounding) return p.sounding->end - one_period;
  return now;
}

void wait_for_room(WaitCheck check) {
  Player& p = player();
  for (;;) {
    {
      std::unique_lock lock(p.mutex);
      const auto now = Clock::now();
      advance(p, now);
      const auto ready = room_at(p, now);
      if (ready <= now) return;
      p.changed.wait_until(lock, std::min(ready, now + break_poll));
    }
    if (check != nullptr) check();
  }
}

void queue_tone(std::uint16_t divisor, std::uint16_t periods) {
  Player& p = player();
  std::lock_guard lock(p.mutex);
  const auto now = Clock::now();
  advance(p, now);
  Tone tone;
  tone.id = ++p.queued;
  tone.divisor = divisor;
  tone.periods = periods;
  tone.start = p.sounding ? p.sounding->end : now;
  tone.end = tone.start + length_of(periods);
  if (p.sounding)
    p.waiting = tone;
  else
    p.sounding = tone;
  p.render.push_back(Render{.tone = tone, .written = 0});
  start_thread_locked(p);
  p.changed.notify_all();
}

void silence() {
  Player& p = player();
  std::lock_guard lock(p.mutex);
  silence_locked(p);
}

std::uint32_t periods_left(const Tone& tone, Clock::time_point now) {
  const auto left = tone.end - now;
  return static_cast<std::uint32_t>((left + one_period - std::chrono::nanoseconds(1)) / one_period);
}

// Stops the player at the end of the process, whatever way it ends normally.
struct StopAtExit {
  ~StopAtExit() { tones_stop(); }
} stop_at_exit;

}  // namespace

Code sound_request(std::int16_t frequency, float duration, WaitCheck check) {
  const DurationRule rule = duration_rule(duration);
  switch (rule.step) {
    case DurationStep::illegal:
      return Code::illegal_function_call;
    case DurationStep::silence:
      silence();
      return Code::none;
    case DurationStep::nothing:
      return Code::none;
    case DurationStep::play:
      break;
  }
  // The frequency is looked at only once the tone before leaves room, as the
  // call has always done.
  wait_for_room(check);
  const std::optional<std::uint16_t> divisor = divisor_of(frequency);
  if (!divisor) return Code::illegal_function_call;
  queue_tone(*divisor, periods_of(rule.units));
  return Code::none;
}

void tones_wait_idle() {
  Player& p = player();
  std::unique_lock lock(p.mutex);
  for (;;) {
    advance(p, Clock::now());
    if (!p.sounding) return;
    p.changed.wait_until(lock, p.waiting ? p.waiting->end : p.sounding->end);
  }
}

void tones_stop() noexcept {
  try {
    Player& p = player();
    // A forked child that ends without exec has no player thread, and the
    // mutex may have been held at the fork: it leaves the player alone.
    if (p.owner != 0 && p.owner != getpid()) return;
    std::unique_lock lock(p.mutex);
    silence_locked(p);
    if (!p.thread.joinable()) return;
    const std::uint64_t generation = p.generation++;
    p.changed.notify_all();
    const bool done = p.changed.wait_for(lock, stop_grace, [&] { return p.finished == generation; });
    std::thread thread = std::move(p.thread);
    p.drop = false;
    lock.unlock();
    // A thread that does not let go in time is parked: it ends by itself
    // once ALSA returns, and touches nothing that is gone by then.
    if (done)
      thread.join();
    else
      thread.detach();
  } catch (...) {
  }
}

}  // namespace textrt::terminal

// For tests (textrt/probe/tones_probe.h): what the player holds.
namespace textrt::probe {

TonesSnapshot tones_snapshot() {
  using namespace terminal;
  Player& p = player();
  std::lock_guard lock(p.mutex);
  const auto now = Clock::now();
  advance(p, now);
  TonesSnapshot s;
  if (p.sounding) {
    s.sounding = true;
    s.divisor = p.sounding->divisor;
    s.periods = p.sounding->periods;
    s.periods_left = periods_left(*p.sounding, now);
  }
  if (p.waiting) {
    s.waiting = true;
    s.waiting_divisor = p.waiting->divisor;
    s.waiting_periods = p.waiting->periods;
  }
  s.queued = p.queued;
  s.unrendered = p.render.size();
  return s;
}

}  // namespace textrt::probe

// tarven: collects the FILE_ID.DIZ and DESC.SDI descriptions of the ZIP, ARJ
// and LZH archives in the current directory, each named after its archive.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "extract.h"
#include "listing.h"
#include "report.h"

using namespace textrt;

namespace {

constexpr char usage[] = R"usage(Usage: tarven [--yes] [--no-wait] [--quiet] [--help | --version]

Collects the descriptions of the ZIP, ARJ and LZH archives in the current
directory. After you answer Y, each archive's FILE_ID.DIZ (else its DESC.SDI)
is extracted into a hidden work folder of the run's own and named after the
archive's host name, the extension replaced, in small letters when the
archive's has none: GAME.ZIP gives GAME.DIZ, lower.zip lower.diz, "Super
Tool 48 v1.2.zip" "Super Tool 48 v1.2.diz"; where two archives would share a
name (TOOL.ZIP, TOOL.ARJ) each takes its whole name: TOOL.ZIP.DIZ. The
description takes the archive's time. On a later run an archive whose
descriptions are at least as new is not opened ("Kept: GAME.DIZ (described
before)"), nor one that gave none and has not changed; one uploaded again
gets its new description, and each older one is kept as GAME.DIZ.~1~ (then
~2~). A FILE_ID.DIZ or DESC.SDI lying in the folder, in any case, is kept as
it is. Whatever goes wrong with one archive (a description name taken by a
link, a folder or a fifo; a backup refused) fails that archive alone, named
on standard error. Its screen takes a terminal of 80 x 25; other arguments
are ignored.

  -y, --yes   answer the question with Y, without waiting: for cron and job
              runners, with a terminal or without one
  --no-wait   when another run of tarven works in this folder, give up at
              once (status 75) rather than wait for it to end
  -q, --quiet write nothing on a standard output that is no terminal: a log
              keeps the failure lines and the summary of standard error

Keys: Y or N answers the question; Ctrl+C (or Ctrl+\) stops the run, Ctrl+S
holds it until the next key, Alt+P switches the copy of the screen's output
to the printer file on or off.

Settings (environment):
  TEXTRT_DRIVES            more drives, as D=/srv/files;E=/mnt/cd (C: is the
                           current directory)
  TEXTRT_SOUND=off         silent tones, their timing kept
  TEXTRT_FILE_BUFFER       bytes of each open file's buffer (262144)
  TEXTRT_MEMBER_CAP        largest member extracted, in bytes (1048576)
  TEXTRT_ARCHIVER_TIMEOUT  seconds an archiver may run (30)
  TEXTRT_PRINTER           the file the printer copy is appended to
  TEXTRT_SYSTEM_FOLDER     the folder of the interpreter and the adapters, when
                           they are not in ../libexec/textrt
  TEXTRT_STREAMS=dos       a redirected standard output and error in code page
                           437 bytes, as DOS wrote them (without it: UTF-8)
  COMSPEC                  the command interpreter, a DOS name (Z:\COMMAND)

Results: NAME.DIZ or NAME.SDI in the current directory, one per archive; what
each archiver said goes to standard output, each archive's lines after its
"Archive:  NAME" line, kept ones too. Into a file or a pipe, a log, it is
UTF-8 (host names as the host has them, what could forge a line as ?).
Standard error names archives by host name, quoted as ls quotes them, and
ends a run past its question with one line for a script (not on a terminal):
  tarven: summary date=2027-01-04T03:17:00+00:00 archives=12 described=3
  kept=8 backed_up=1 without_description=0 failed=1 passed_over=0 status=1
  folder=/srv/files/games
The folder keeps the hidden .tarven-journal: what a run is doing, so that the
next makes good a run that was killed, and the archives that gave no
description. One run works in a folder at a time: a second one waits for the
first, saying so.
Exit status: 0 when every archive was handled, or the run was stopped or
answered N; 1 when an archive could not be read (damaged, not an archive,
encrypted) or could not give its description (over the member cap, the disk
full, the archiver failed, its description name taken), named on standard
error, or an entry named like an archive was a link, passed over; 75 with
--no-wait when another run worked in the folder; 255 after a failure report
or when the outside programs are missing.

Unattended, from cron (a log of each run):
  17 3 * * *  cd /srv/files/games && tarven --yes </dev/null >>tarven.log 2>&1
Quiet, a log of the failures and the summary alone, TEXTRT_STREAMS=dos for
the DOS byte stream:
  tarven --yes --quiet </dev/null >>tarven.log 2>&1
  printf y | TEXTRT_SOUND=off TEXTRT_STREAMS=dos tarven > tarven.log
Many areas at once, four at a time:
  find /srv/files -mindepth 1 -maxdepth 1 -type d -print0 |
    xargs -0 -P 4 -I{} sh -c 'cd "$1" && tarven --yes </dev/null >tarven.log 2>&1' sh {}
  parallel 'cd {} && tarven --yes </dev/null >tarven.log 2>&1' ::: /srv/files/*/

The interpreter and the archiver adapters live in ../libexec/textrt beside
the program; the archivers unzip, arj and lha must be on PATH. See tarven(1).
)usage";

// The run needs the interpreter and the archiver adapters. Without them it
// stops before the screen is drawn and names where it looked, rather than
// failing on its first command. A COMSPEC of the user's own names another
// interpreter, and the check is the user's.
bool outside_programs_found() {
  if (std::getenv("COMSPEC") != nullptr) return true;
  const SystemFolder system = find_system_folder();
  if (!system.folder.empty()) return true;
  std::fputs("tarven: cannot find its outside programs (command, pkunzip, arj, lha); looked in:\n", stderr);
  for (const std::string& place : system.searched) std::fprintf(stderr, "  %s\n", place.c_str());
  std::fputs("tarven: keep it in a bin folder beside libexec/textrt, as cmake --install and the textrt "
             "package install it, or name their folder in TEXTRT_SYSTEM_FOLDER\n", stderr);
  return false;
}

// The run's values, owned by the main routine.
Text key;
Text pattern;
Names names;
NameIndex last_index = 0;

// From the command line: --yes (-y) answers the question with Y;
// --no-wait gives up at once when another run works in the folder; --quiet
// (-q) keeps a log to the summary and the failures on standard error.
bool answer_yes = false;
bool no_wait = false;
bool quiet = false;
// The status of a run that gave up because another run worked in its folder.
constexpr Int16 status_folder_busy = 75;
// Whether the question was answered; what the turns came to, and the
// entries passed over.
bool answered = false;
bool refused = false;
Outcome outcome;
PassedOver passed_over;
// Past the question with Y: when, and where.
std::optional<RunSummary> working;

bool asks_for(int argc, char** argv, const char* long_form, const char* short_form) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], long_form) == 0 || (short_form != nullptr && std::strcmp(argv[i], short_form) == 0))
      return true;
  }
  return false;
}

void show_introduction() {
  statement_check();
  clear_screen();
  statement_check();
  set_color(9);
  statement_check();
  print_line("");
  statement_check();
  print_line("");
  statement_check();
  print_text("    This program will extract all FILE_ID.DIZ files from ");
  statement_check();
  set_color(15);
  statement_check();
  print_line("ZIP, ARJ & LZH");
  statement_check();
  set_color(9);
  statement_check();
  print_line("    archives in the current directory,  then rename them using the same");
  statement_check();
  print_line("    name as the archive except with a .DIZ extension.  If no DIZ can be");
  statement_check();
  print_line("    found and there is a DESC.SDI, it will be used and have an .SDI ext.");
  statement_check();
  print_line("");
  statement_check();
  set_color(7);
  statement_check();
  print_line("    Please note that the archivers needed for the files found must be");
  statement_check();
  print_line("    in your path for this program to function properly.");
  statement_check();
  print_line("");
  statement_check();
  set_color(9);
  statement_check();
  print_text("    Continue (Y/N)");
  statement_check();
  set_color(7);
}

// In a log the answer ends the question's line, so that the archives'
// lines begin lines of their own; the screen shows no answer.
void end_the_question_in_a_log() {
  if (isatty(1) == 1) return;
  statement_check();
  print_line(key);
}

// Polls until Y or N, upper-cased; every other key is dropped silently.
// With --yes the answer is Y at once.
void wait_for_yes_or_no() {
  if (answer_yes) {
    statement_check();
    key = "Y";
    answered = true;
    end_the_question_in_a_log();
    return;
  }
  while (true) {
    statement_check();
    key = upper_case(poll_key());
    statement_check();
    if (compare_text(key, "") == 0) continue;
    statement_check();
    if (compare_text(key, char_from_code(89)) == 0 || compare_text(key, char_from_code(78)) == 0) {
      answered = true;
      end_the_question_in_a_log();
      return;
    }
  }
}

void wait_for_any_key() {
  while (true) {
    statement_check();
    if (compare_text(poll_key(), "") != 0) return;
  }
}

void show_farewell_texts() {
  statement_check();
  clear_screen();
  statement_check();
  locate(23, 1);
  statement_check();
  set_color(15);
  statement_check();
  print_line("Thanks for using TARVEN...");
  statement_check();
  locate(24, 1);
  statement_check();
  set_color(11);
  statement_check();
  print_line("Hasta La Vista!");
  statement_check();
  set_color(7);
}

[[noreturn]] void show_no_archives_notice() {
  statement_check();
  beep();
  statement_check();
  clear_screen();
  statement_check();
  set_color(9);
  statement_check();
  locate(12, 23);
  statement_check();
  print_line(join_text(join_text(char_from_code(218), repeat_char(27, char_from_code(196))), char_from_code(191)));
  statement_check();
  locate(13, 23);
  statement_check();
  print_text(char_from_code(179));
  statement_check();
  set_color(4);
  statement_check();
  print_text("     NO ARCHIVES FOUND!    ");
  statement_check();
  set_color(9);
  statement_check();
  print_line(char_from_code(179));
  statement_check();
  locate(14, 23);
  statement_check();
  print_line(join_text(join_text(char_from_code(192), repeat_char(27, char_from_code(196))), char_from_code(217)));
  statement_check();
  set_color(15);
  statement_check();
  locate(16, 25);
  statement_check();
  print_line("Hit Any Key To Continue...");
  wait_for_any_key();
  statement_check();
  set_color(7);
  statement_check();
  close_all();
  show_farewell_texts();
  statement_check();
  end_program();
}

[[noreturn]] void show_farewell() {
  statement_check();
  if (!outcome.failed.empty() || passed_over.links > 0) set_exit_status(1);
  statement_check();
  close_all();
  show_farewell_texts();
  statement_check();
  beep();
  statement_check();
  end_program();
}

// While another run works in the folder: on the screen when there is one,
// else on standard error, at once (but for a quiet run).
void say_waiting() {
  if (isatty(1) == 1 && isatty(2) == 1) {
    print_line("Waiting for the other run of TARVEN in this folder to end...");
    return;
  }
  // A quiet run's standard error holds the failures and the summary alone.
  if (quiet) return;
  std::fputs("tarven: another run of tarven is working in this folder: waiting for it to end "
             "(tarven --no-wait gives up at once)\n", stderr);
}

[[noreturn]] void give_up_for_the_other_run() {
  refused = true;
  statement_check();
  set_exit_status(status_folder_busy);
  statement_check();
  close_all();
  statement_check();
  end_program();
}

// The end of the journal, however the run ends: the keeps for the next run
// when the turns came to their end, else those there were.
class JournalEnd {
 public:
  explicit JournalEnd(RunJournal& journal) : journal_(journal) {}
  ~JournalEnd() {
    if (!finished_) static_cast<void>(catch_failure([&] { journal_.finish(nullptr); }));
  }
  JournalEnd(const JournalEnd&) = delete;
  JournalEnd& operator=(const JournalEnd&) = delete;
  void finish(const Keeps& keeps) {
    finished_ = true;
    journal_.finish(&keeps);
  }

 private:
  RunJournal& journal_;
  bool finished_ = false;
};

// The lines a run that made good what another left begins with.
void say_made_good(const RunJournal& journal) {
  if (!journal.made_good()) return;
  statement_check();
  print_host_line("Made good: what a run that was stopped left" +
                  (journal.stopped_in().empty() ? std::string()
                                                : " (in the turn of " + shown_host_name(journal.stopped_in()) + ")"));
}

void describe_the_area() {
  statement_check();
  working = RunSummary{.folder = {}, .started = std::time(nullptr)};
  statement_check();
  working->folder = current_host_folder();
  statement_check();
  if (!lock_current_folder(no_wait ? LockWait::refuse : LockWait::wait, say_waiting)) give_up_for_the_other_run();
  RunJournal journal;
  JournalEnd end(journal);
  journal.open();
  say_made_good(journal);
  Area area;
  statement_check();
  pattern = "*.*";
  statement_check();
  list_archives(pattern, names, last_index, journal, area);
  statement_check();
  if (last_index == -1) {
    end.finish(Keeps{});
    show_no_archives_notice();
  }
  statement_check();
  const std::vector<Archive> archives = area.archives(names, last_index);
  passed_over = area.passed_over();
  statement_check();
  extract_descriptions(archives, area, journal, outcome);
  end.finish(outcome.keeps);
}

void tarven_main() {
  show_introduction();
  wait_for_yes_or_no();
  statement_check();
  if (compare_text(key, "Y") == 0) describe_the_area();
  show_farewell();
}

// Whether standard input, a file or a pipe, is at its end: it is readable
// and a read gives nothing. (A pipe whose writer is still there is not.)
bool input_ended() {
  if (isatty(0) == 1) return false;
  struct pollfd input{.fd = 0, .events = POLLIN, .revents = 0};
  if (::poll(&input, 1, 0) <= 0) return false;
  char byte = 0;
  return (input.revents & (POLLIN | POLLHUP)) != 0 && ::read(0, &byte, 1) == 0;
}

// A quiet run writes nothing on a standard output that is no terminal: not
// its own lines, nor the commands' it runs.
void quiet_standard_output() {
  if (!quiet || isatty(1) == 1) return;
  const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nothing < 0) return;
  ::dup2(nothing, 1);
  ::close(nothing);
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = answer_command_line(argc, argv, "tarven", textrt::version, usage)) {
    return *status;
  }
  if (!outside_programs_found()) return 255;
  answer_yes = asks_for(argc, argv, "--yes", "-y");
  no_wait = asks_for(argc, argv, "--no-wait", nullptr);
  quiet = asks_for(argc, argv, "--quiet", "-q");
  quiet_standard_output();
  const int status = run_program("TARVEN  ", tarven_main);
  say_how_the_run_went(RunEnd{
      .status = status,
      .refused = refused,
      .unanswered = !answered && status == 0 && input_ended(),
      .outcome = outcome,
      .passed_over = passed_over,
      .summary = working,
  });
  return status;
}

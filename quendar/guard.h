#pragma once

// Makes sure an existing QUENDAR.TXT is not replaced without the user's
// consent: ESC ends the program, ENTER deletes the old file and returns.
void guard_output();

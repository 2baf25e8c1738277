#pragma once

// The failure handler: a file-not-found screen for code 53, a general error
// screen showing the code for every other failure. Never returns.
void show_failure();

// Everything a program of textrt calls.
#pragma once

#include "textrt/place.h"

#include "textrt/cells.h"
#include "textrt/clock.h"
#include "textrt/codes.h"
#include "textrt/commands.h"
#include "textrt/cursor.h"
#include "textrt/failures.h"
#include "textrt/files.h"
#include "textrt/folders.h"
#include "textrt/input_line.h"
#include "textrt/keyboard.h"
#include "textrt/numbers.h"
#include "textrt/place.h"
#include "textrt/run.h"
#include "textrt/screen.h"
#include "textrt/text.h"
#include "textrt/text_window.h"
#include "textrt/version.h"

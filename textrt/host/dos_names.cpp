#include "textrt/host/dos_names.h"

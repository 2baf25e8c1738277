// DOS names over the host file system.
#pragma once

// SPDX-License-Identifier: Zlib
// The run report where nothing writes a file (the Windows build, whose
// screensavers and renderer write none): it can never be written.
#include "report_file.h"

std::FILE* open_report_file() { return nullptr; }
void close_report_file(std::FILE*) {}

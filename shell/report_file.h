// SPDX-License-Identifier: Zlib
// The run report as a file: fps.txt in the working directory, put in place
// whole or not at all. The desktop's and the page's report, and an offscreen
// run's that asks for one.
#pragma once

#include <cstdio>

constexpr const char* REPORT_FILE = "fps.txt";

// A stream to a new temporary file beside fps.txt, or null if the report
// cannot be written: fps.txt is something other than a regular file this
// user may write (a symlink, a FIFO, a device, a directory, a read-only
// file) or the directory refuses a new file.
std::FILE* open_report_file();

// Closes the stream and, if every write went through, renames the file over
// fps.txt; otherwise removes it and leaves any earlier report as it was.
void close_report_file(std::FILE* report);

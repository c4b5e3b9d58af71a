// What the platform files share: the C library's calls in the platform
// table's types, and the run report in the working directory.
#pragma once

#include "demo.h"

// The C library's time, srand, atexit and exit. Its own are declared with
// attributes (noexcept, noreturn) that the table's plain types leave out.
time_t clib_time(time_t* t);
void clib_srand(unsigned seed);
int clib_atexit(void (*fn)());
void clib_exit(int status);

// fps.txt in the working directory. open_report_file gives a stream to a new
// temporary file beside it, or null if the report cannot be written: fps.txt
// is something other than a regular file this user may write (a symlink, a
// FIFO, a device, a directory, a read-only file) or the directory refuses a
// new file. close_report_file closes the stream and, if every write went
// through, renames the file over fps.txt; otherwise it removes it and leaves
// any earlier report as it was. The desktop, web and null platforms'
// open_report and close_report.
std::FILE* open_report_file();
void close_report_file(std::FILE* report);

// The C library's side of every platform: clock, random seed, exit, report.
#include "platform.h"

#include <cstdlib>

time_t clib_time(time_t* t) { return std::time(t); }
void clib_srand(unsigned seed) { std::srand(seed); }
int clib_atexit(void (*fn)()) { return std::atexit(fn); }
void clib_exit(int status) { std::exit(status); }

std::FILE* open_report_file() { return std::fopen(REPORT_FILE, "w"); }

void close_report_file(std::FILE* report) { std::fclose(report); }

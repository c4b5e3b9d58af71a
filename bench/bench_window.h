// SPDX-License-Identifier: Zlib
// The window benchmarks' part of lumidrift_bench (bench_window.cpp): a
// frame's way into one or two monitors' images.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Records the frames the window benchmarks draw; before they run.
void prepare_window_benchmarks();

// Their table, from each benchmark's CPU microseconds per call by name (0
// for one that did not run).
void print_window_table(std::FILE* out, const std::function<double(const std::string&)>& value);

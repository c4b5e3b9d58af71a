// SPDX-License-Identifier: Zlib
#include "command_line.h"

#include <cstdio>

// Turns command-line words into demos, numbers and window ids, and words the complaint when one is
// refused. Numbers pass through one chain: read_whole_number scans digits against a maximum,
// read_whole_text demands that nothing follows them, and the parse functions turn the count into a
// message. An empty message means success; any other lacks the program name and newline, which
// bad_argument and failed add as they print.
int bad_argument(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program,
                 message.c_str(), program);
    return STATUS_BAD_ARGUMENT;
}

int failed(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return STATUS_FAILED;
}

std::string demo_choices() {
    std::string choices;
    // With three demos, the second is preceded by a comma as 1 + 1 < 3, and the third by " or ".
    for (int d = 0; d < DEMO_COUNT; ++d)
        choices += std::string(d == 0 ? "" : d + 1 < DEMO_COUNT ? ", " : " or ") +
                   DEMOS[d].short_name;
    return choices;
}

const DemoEntry* choose_demo(const char* word, std::string& error) {
    const DemoEntry* demo = find_demo(word);
    if (!demo) error = std::string("unknown demo '") + word + "': choose " + demo_choices();
    return demo;
}

int read_whole_number(const char* text, int base, std::uint64_t max, std::uint64_t& value) {
    value = 0;
    for (int n = 0;; ++n) {
        const char c = text[n];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return n;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Testing after each digit keeps value at most max before the next multiplication, so a
        // 32-bit max cannot overflow 64 bits. With max 255, "256x" runs 2, 25, 256 and gives -1
        // before the x is seen: too large wins over malformed.
        if (value > max) return -1;
    }
}

int read_whole_text(const char* text, int base, std::uint64_t max, std::uint64_t& value) {
    const int n = read_whole_number(text, base, max, value);
    // Testing n > 0 first keeps -1 from being used as an index. "12a" reads two digits, then gives
    // 0.
    return n > 0 && text[n] != '\0' ? 0 : n;
}

namespace {

// The whole of text as a decimal number up to max, as read_whole_text.
int read_decimal_text(const char* text, std::uint32_t max, std::uint32_t& value) {
    std::uint64_t v = 0;
    const int n = read_whole_text(text, 10, max, v);
    value = static_cast<std::uint32_t>(v);
    return n;
}

}  // namespace

std::string parse_whole_number(const char* text, std::uint32_t max, const char* what,
                               std::uint32_t& value) {
    const int n = read_decimal_text(text, max, value);
    const std::string quoted = std::string(what) + " '" + text + "'";
    if (n < 0) return quoted + " is too large (at most " + std::to_string(max) + ")";
    if (n == 0) return quoted + " is not a whole number";
    return "";
}

std::string parse_number_in_range(const char* text, std::uint32_t min, std::uint32_t max,
                                  const char* name, std::uint32_t& value) {
    // value is written even when the number is refused, so it counts only after an empty result.
    if (read_decimal_text(text, max, value) > 0 && value >= min) return "";
    return std::string(name) + " must be a whole number from " + std::to_string(min) + " to " +
           std::to_string(max) + ", not '" + text + "'";
}

std::string parse_window_number(const char* text, WindowNumber kind, const char* what, std::uint64_t& window) {
    // A bare "0x" leaves no digits and is refused below; for a handle, "0x10" stops at the x and
    // is refused too.
    const bool hex = kind == X_WINDOW_ID && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::uint64_t value = 0;
    const int n = read_whole_text(hex ? text + 2 : text, hex ? 16 : 10, 0xFFFFFFFFu, value);
    const std::string quoted = std::string(what) + " '" + text + "'";
    const char* noun = kind == X_WINDOW_ID ? "window id" : "window handle";
    const char* form = kind == X_WINDOW_ID ? "decimal, or hexadecimal after 0x" : "a decimal number";
    if (n < 0) return quoted + " is too large for a " + noun;
    if (n == 0) return quoted + " is not a " + noun + " (" + form + ")";
    if (value == 0) return quoted + " names no window";
    // Reached only by an accepted number, so a refusal leaves the caller's window untouched.
    window = value;
    return "";
}

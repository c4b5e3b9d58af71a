#include "frame_list.h"

#include <cstdio>
#include <cstring>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at text into value, stopping at the first non-digit.
// Returns the number of digits read (0 if none), or -1 if the number passes
// max; value is then unusable.
int read_digits(const char* text, std::uint32_t max, std::uint32_t& value) {
    int n = 0;
    std::uint64_t v = 0;
    while (is_digit(text[n])) {
        v = v * 10 + static_cast<std::uint64_t>(text[n] - '0');
        if (v > max) return -1;
        ++n;
    }
    value = static_cast<std::uint32_t>(v);
    return n;
}

// One number of a frame item (a frame or a step): at least one digit, from 1
// to FRAME_MAX. Advances p past the digits on success.
bool read_frame(const char*& p, const char* item, int item_length, const char* role,
                bool is_step, std::uint32_t& value, char* error, std::size_t error_size) {
    const int n = read_digits(p, FRAME_MAX, value);
    if (n == 0) {
        std::snprintf(error, error_size, "frame list item '%.*s': %s is missing or not a number",
                      item_length, item, role);
        return false;
    }
    if (n < 0) {
        std::snprintf(error, error_size, "frame list item '%.*s': %s is past the last frame, %u",
                      item_length, item, role, static_cast<unsigned>(FRAME_MAX));
        return false;
    }
    if (value == 0) {
        if (is_step)
            std::snprintf(error, error_size, "frame list item '%.*s': a step of 0 never ends",
                          item_length, item);
        else
            std::snprintf(error, error_size,
                          "frame list item '%.*s': there is no frame 0, frames count from 1",
                          item_length, item);
        return false;
    }
    p += n;
    return true;
}

}  // namespace

bool parse_whole_number(const char* text, std::uint32_t max, const char* what,
                        std::uint32_t& value, char* error, std::size_t error_size) {
    const int n = read_digits(text, max, value);
    if (n < 0) {
        std::snprintf(error, error_size, "%s '%s' is too large (at most %u)", what, text,
                      static_cast<unsigned>(max));
        return false;
    }
    if (n == 0 || text[n] != '\0') {
        std::snprintf(error, error_size, "%s '%s' is not a whole number", what, text);
        return false;
    }
    return true;
}

bool parse_frame_list(const char* text, FrameList& list, char* error, std::size_t error_size) {
    list.count = 0;
    const char* p = text;
    for (;;) {
        const char* item = p;
        const int item_length = static_cast<int>(std::strcspn(item, ","));
        if (item_length == 0) {
            std::snprintf(error, error_size, "frame list '%s' has an empty item", text);
            return false;
        }
        if (list.count == FRAME_LIST_MAX_ITEMS) {
            std::snprintf(error, error_size, "frame list has more than %d items; use ranges",
                          FRAME_LIST_MAX_ITEMS);
            return false;
        }
        FrameRange range = {0, 0, 1};
        if (!read_frame(p, item, item_length, "the first frame", false, range.first, error,
                        error_size))
            return false;
        range.last = range.first;
        if (*p == '-') {
            ++p;
            if (!read_frame(p, item, item_length, "the last frame", false, range.last, error,
                            error_size))
                return false;
            if (range.last < range.first) {
                std::snprintf(error, error_size,
                              "frame list item '%.*s': the range runs backwards", item_length,
                              item);
                return false;
            }
            if (*p == '/') {
                ++p;
                if (!read_frame(p, item, item_length, "the step", true, range.step, error,
                                error_size))
                    return false;
            }
        }
        if (*p != ',' && *p != '\0') {
            std::snprintf(error, error_size,
                          "frame list item '%.*s' is not a frame, a range A-B or a range A-B/STEP",
                          item_length, item);
            return false;
        }
        list.items[list.count++] = range;
        if (*p == '\0') return true;
        ++p;  // past the comma; an item must follow
    }
}

bool frame_listed(const FrameList& list, std::uint32_t frame) {
    for (int i = 0; i < list.count; ++i) {
        const FrameRange& r = list.items[i];
        if (frame >= r.first && frame <= r.last && (frame - r.first) % r.step == 0) return true;
    }
    return false;
}

std::uint32_t last_listed_frame(const FrameList& list) {
    std::uint32_t last = 0;
    for (int i = 0; i < list.count; ++i) {
        const FrameRange& r = list.items[i];
        // The last frame the range reaches, which its bound need not be.
        const std::uint32_t reached = r.last - (r.last - r.first) % r.step;
        if (reached > last) last = reached;
    }
    return last;
}

std::uint32_t count_listed_frames(const FrameList& list) {
    std::uint32_t count = 0;
    const std::uint32_t last = last_listed_frame(list);
    for (std::uint32_t frame = 1; frame <= last; ++frame)
        if (frame_listed(list, frame)) ++count;
    return count;
}

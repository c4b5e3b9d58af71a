// SPDX-License-Identifier: Zlib
#include "frame_list.h"

#include "command_line.h"

#include <cstring>
#include <string_view>

namespace {

// One number of a frame list item, a frame or the step, from 1 to FRAME_MAX;
// moves p past its digits.
std::string read_frame(const char*& p, const std::string& item, std::string_view role,
                       std::uint32_t& value) {
    const std::string where = "frame list item '" + item + "': ";
    std::uint64_t number = 0;
    const int n = read_whole_number(p, 10, FRAME_MAX, number);
    // On an error the value may be unusable; parse_frame_list returns before storing the range.
    value = static_cast<std::uint32_t>(number);
    if (n == 0) return where + std::string(role) + " is missing or not a number";
    if (n < 0)
        return where + (role == "the step" ? "the step goes" : "frames go") + " up to " +
               std::to_string(FRAME_MAX);
    // Refusing 0 here also keeps step nonzero for the remainders taken in frame_listed and
    // last_listed_frame.
    if (value == 0)
        return where + (role == "the step" ? "a step of 0 never ends"
                                           : "there is no frame 0, frames count from 1");
    p += n;
    return "";
}

}  // namespace

std::string parse_frame_list(const char* text, FrameList& list) {
    list.count = 0;
    // The increment is reached only with p on a comma, since the end of the text returns below; so
    // "1," and "1,,2" both meet an empty item.
    for (const char* p = text;; ++p) {  // ++p steps over the comma; an item must follow
        // The copy serves the empty check and the messages; the numbers are read from text itself
        // through p.
        const std::string item(p, std::strcspn(p, ","));
        if (item.empty()) return "frame list '" + std::string(text) + "' has an empty item";
        // Tested before the item is read, so the store below stays inside items.
        if (list.count == FRAME_LIST_MAX_ITEMS)
            return "frame list has more than " + std::to_string(FRAME_LIST_MAX_ITEMS) +
                   " items; use ranges";
        FrameRange r = {0, 0, 1};
        std::string error = read_frame(p, item, "the first frame", r.first);
        r.last = r.first;
        if (error.empty() && *p == '-') {
            error = read_frame(++p, item, "the last frame", r.last);
            if (error.empty() && r.last < r.first)
                error = "frame list item '" + item + "': the range runs backwards";
            // A step is looked for only after a range, so "5/2" stops at the slash and is refused
            // below.
            if (error.empty() && *p == '/') error = read_frame(++p, item, "the step", r.step);
        }
        if (error.empty() && *p != ',' && *p != '\0')
            error = "frame list item '" + item +
                    "' is not a frame, a range A-B or a range A-B/STEP";
        if (!error.empty()) return error;
        list.items[list.count++] = r;
        if (*p == '\0') return "";
    }
}

bool frame_listed(const FrameList& list, std::uint32_t frame) {
    for (int i = 0; i < list.count; ++i) {
        const FrameRange& r = list.items[i];
        // The bounds come first so that the unsigned subtraction cannot wrap. For 500-520/5, frame
        // 510 gives 10 % 5 = 0 and is listed; 512 gives 2 and is not.
        if (frame >= r.first && frame <= r.last && (frame - r.first) % r.step == 0) return true;
    }
    return false;
}

std::uint32_t last_listed_frame(const FrameList& list) {
    std::uint32_t last = 0;
    for (int i = 0; i < list.count; ++i) {
        // For 1-10/4, which names 1, 5 and 9, this gives 10 - 9 % 4 = 9.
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
    // Tests each frame instead of adding up range sizes, so overlaps count once: "1-3,2-4" gives
    // 4, not 6.
    for (std::uint32_t frame = 1; frame <= last; ++frame)
        count += frame_listed(list, frame) ? 1 : 0;
    return count;
}

// SPDX-License-Identifier: Zlib
#include "hack_list.h"

#include "demo_list.h"
#include "hack_name.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view BLANKS = " \t";

std::string_view trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(BLANKS) - first + 1);
}

// One resource of the file: its name and where its lines lie, from the
// start of its first line to the end of its last one's text (before that
// line's newline, or the end of the file).
struct Resource {
    std::string_view name;  // as written, "programs" or "*programs"
    std::size_t start, end;
    std::size_t value;      // where its value begins, after the ':'
    bool open_at_end;       // its last line ends in a backslash, the file ending there
};

// Where a line that is no setting lies: its number (from 1) and its start.
struct BadLine {
    int number = 0;
    std::size_t start = 0;
};

// Reads the resources of text in order, each to found(resource); a line that
// is neither a comment, blank nor "name: value" ends the reading, with where
// it lies in bad. False then.
template <typename Found>
bool read_resources(std::string_view text, BadLine& bad, Found found) {
    std::size_t at = 0;
    int line = 0;
    while (at < text.size()) {
        ++line;
        std::size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view first = trim(text.substr(at, eol - at));
        if (first.empty() || first[0] == '#' || first[0] == '!') {
            at = eol + 1;
            continue;
        }
        // An X resource name: letters, digits and - _, its parts joined by
        // '.' or '*', and a ':' after it.
        const std::size_t colon = first.find(':');
        const std::string_view name = trim(first.substr(0, colon));
        bool named = colon != std::string_view::npos && !name.empty();
        for (const char c : name)
            named = named && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '-' || c == '_' || c == '.' || c == '*');
        if (!named) {
            bad = {line, at};
            return false;
        }
        Resource r{name, at, eol, static_cast<std::size_t>(first.data() + colon + 1 - text.data()), false};
        // A backslash at a line's end takes the next line into the value.
        while (r.end > r.start && text[r.end - 1] == '\\') {
            if (r.end == text.size()) {
                r.open_at_end = true;
                break;
            }
            ++line;
            const std::size_t next = r.end + 1;
            r.end = text.find('\n', next);
            if (r.end == std::string_view::npos) r.end = text.size();
        }
        found(r);
        at = r.end + 1;
    }
    return true;
}

// The resource's name without the parts before it: "*programs" and
// "xscreensaver.programs" are "programs".
bool is_programs(const Resource& r) {
    const std::size_t last = r.name.find_last_of(".*");
    return (last == std::string_view::npos ? r.name : r.name.substr(last + 1)) == "programs";
}

// The value as written with each backslash and its newline taken out.
std::string joined(std::string_view raw) {
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && (i + 1 == raw.size() || raw[i + 1] == '\n')) {
            ++i;
            continue;
        }
        value += raw[i];
    }
    return value;
}

// The command's program in one entry of the list, without its folder; "" for
// an empty entry.
std::string_view entry_program(std::string_view entry) {
    entry = trim(entry);
    if (!entry.empty() && entry[0] == '-') entry = trim(entry.substr(1));
    // A visual's name before the command: a first word up to a ':', with or
    // without a blank after it ("GL: x", "GL:x"), as XScreenSaver reads it.
    const std::size_t visual_end = entry.find_first_of(" \t\":");
    if (visual_end != std::string_view::npos && entry[visual_end] == ':') entry = trim(entry.substr(visual_end + 1));
    // The name the list shows, in double quotes.
    if (!entry.empty() && entry[0] == '"') {
        const std::size_t close = entry.find('"', 1);
        entry = close == std::string_view::npos ? std::string_view{} : trim(entry.substr(close + 1));
    }
    entry = entry.substr(0, entry.find_first_of(BLANKS));
    const std::size_t slash = entry.rfind('/');
    return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

bool lists(const std::string& value, const std::string& hack) {
    for (std::size_t at = 0; at <= value.size();) {
        std::size_t next = value.find("\\n", at);
        if (next == std::string::npos) next = value.size();
        if (entry_program(std::string_view(value).substr(at, next - at)) == hack) return true;
        at = next + 2;
    }
    return false;
}

// One entry as XScreenSaver's settings write it: the label in quotes, the
// command from the 33rd column on (or after a tab past the label), its \n in
// the 77th. The label is the name the list shows, the demo's caption (its
// window's title too); without one the list would show the program's name.
std::string entry_line(const char* label, const std::string& command) {
    std::string line = "\t    \"" + std::string(label) + "\" \t";
    std::size_t column = 4 + 8 + std::strlen(label) + 3;
    column = (column / 8 + 1) * 8;
    line += command;
    column += command.size();
    do {
        line += '\t';
        column = (column / 8 + 1) * 8;
    } while (column < 72);
    return line + "    \\n";
}

// The entries for those of the hacks that the list's value lacks, in the
// order of their names, as lines, and their names; "" when it lacks none.
// Their commands start with folder/ unless that is "".
std::string missing_entries(const std::string& value, const std::string& folder, std::string& added) {
    std::array<const DemoEntry*, DEMO_COUNT> demos;
    for (int d = 0; d < DEMO_COUNT; ++d) demos[d] = &DEMOS[d];
    std::sort(demos.begin(), demos.end(),
              [](const DemoEntry* a, const DemoEntry* b) { return std::strcmp(a->short_name, b->short_name) < 0; });
    std::string lines;
    int count = 0;
    added.clear();
    for (const DemoEntry* demo : demos) {
        const std::string hack = std::string(HACK_PREFIX) + demo->short_name;
        if (lists(value, hack)) continue;
        if (count++) lines += "\\\n";
        lines += entry_line(demo->hooks->caption, (folder.empty() ? "" : folder + "/") + hack + " --root");
        added += (added.empty() ? "" : ", ") + hack;
    }
    // "a, b, c" reads "a, b and c".
    const std::size_t comma = added.rfind(", ");
    if (comma != std::string::npos) added.replace(comma, 2, " and ");
    return lines;
}

// What goes at the end of the list's last line to take lines after it: a
// backslash, after the \n that ends the last entry if it has none.
std::string continuation(const std::string& value, bool open_at_end) {
    const std::string_view v = trim(value);
    const bool ended = v.empty() || (v.size() >= 2 && v.substr(v.size() - 2) == "\\n");
    if (open_at_end) return ended ? "\n" : "\n\\n\\\n";
    return ended ? "\\\n" : "\\n\\\n";
}

// The value of the programs: list of XScreenSaver's app-defaults as that
// file has it, from after "*programs:" to the end of its last line; "" if
// it has none.
std::string default_list(const std::string& defaults) {
    std::string list;
    BadLine bad;
    read_resources(defaults, bad, [&](const Resource& r) {
        if (is_programs(r) && list.empty()) list = defaults.substr(r.value, r.end - r.value);
    });
    return list;
}

// A character of the line that does not show, by its name: "a carriage
// return (\\r)".
std::string named(char c) {
    switch (c) {
    case ' ': return "a blank";
    case '\t': return "a tab";
    case '\r': return "a carriage return (\\r)";
    case '\f': return "a form feed (\\f)";
    case '\v': return "a vertical tab (\\v)";
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(c));
    return std::string("the control character ") + hex;
}

bool shows(char c) { return c == '\t' || static_cast<unsigned char>(c) >= 0x20; }

// What the eye misses that made a line no setting: the line before ending in
// a backslash with a blank or a carriage return after it (so the value does
// not go on), or a character in the line that does not show; "" if none.
std::string unseen(std::string_view text, const BadLine& bad) {
    if (bad.start > 0) {
        const std::string_view before = text.substr(0, bad.start - 1);
        const std::size_t last = before.find_last_not_of(" \t\r");
        const std::size_t start = before.rfind('\n') + 1;  // 0 when it is the first line
        if (last != std::string_view::npos && last >= start && last + 1 < before.size() && before[last] == '\\') {
            const char stray = before[before.size() - 1];
            return ": line " + std::to_string(bad.number - 1) + " ends in " + named(stray) +
                   " after its backslash, which so does not carry the value on";
        }
    }
    std::size_t end = text.find('\n', bad.start);
    if (end == std::string_view::npos) end = text.size();
    for (std::size_t i = bad.start; i < end; ++i)
        if (!shows(text[i]))
            return ": it holds " + named(text[i]) + (text[i] == '\r' ? ", as Windows ends lines" : "");
    return "";
}

}  // namespace

HackListResult add_hacks_to_list(const std::string& settings, const std::string& defaults, std::string& text,
                                 std::string& added, std::string& reason, const std::string& folder) {
    text.clear();
    added.clear();
    reason.clear();
    if (settings.find('\0') != std::string::npos) {
        reason = "it holds binary data";
        return HACKS_NOT_SETTINGS;
    }
    BadLine bad;
    int lists_found = 0;
    Resource programs{};
    if (!read_resources(settings, bad, [&](const Resource& r) {
            if (is_programs(r)) {
                programs = r;
                ++lists_found;
            }
        })) {
        reason = "line " + std::to_string(bad.number) + " is not a setting (NAME: VALUE)" + unseen(settings, bad);
        return HACKS_NOT_SETTINGS;
    }
    if (lists_found > 1) {
        reason = "it has " + std::to_string(lists_found) + " programs: lists";
        return HACKS_NOT_SETTINGS;
    }

    if (lists_found == 0) {
        // The user's list is XScreenSaver's own: it becomes the file's, with
        // the hacks after it.
        const std::string list = default_list(defaults);
        const std::string value = joined(list);
        const std::string entries = missing_entries(value, folder, added);
        if (entries.empty()) return HACKS_ALL_THERE;
        const bool open_at_end = !list.empty() && list.back() == '\\';
        text = settings;
        if (!text.empty() && text.back() != '\n') text += '\n';
        if (!text.empty()) text += '\n';
        text += "programs:" + list + continuation(value, open_at_end) + entries + "\n";
        return HACKS_ADDED;
    }

    const std::string value = joined(std::string_view(settings).substr(programs.value, programs.end - programs.value));
    const std::string entries = missing_entries(value, folder, added);
    if (entries.empty()) return HACKS_ALL_THERE;
    // The list may go on into blank lines, as XScreenSaver's settings write
    // it: the entries go after its last entry, before those, and end with
    // a backslash as that one does.
    std::size_t last = programs.end;  // the end of the list's last line with an entry
    while (last > programs.value) {
        const std::size_t start = settings.rfind('\n', last - 1) + 1;  // 0 when there is none
        if (start <= programs.value || !trim(std::string_view(settings).substr(start, last - start)).empty()) break;
        last = start - 1;
    }
    if (last == programs.end) {
        text = settings.substr(0, last) + continuation(value, programs.open_at_end) + entries + settings.substr(last);
    } else {
        const std::string_view before = trim(value);
        const bool ended = before.empty() || before.ends_with("\\n");
        text = settings.substr(0, last + 1) + (ended ? "" : "\\n\\\n") + entries + "\\\n" +
               settings.substr(last + 1);
    }
    return HACKS_ADDED;
}

std::string new_settings_with_hacks(const std::string& defaults, std::string& added, bool& with_defaults,
                                    const std::string& folder) {
    std::string text, reason;
    add_hacks_to_list("", defaults, text, added, reason, folder);
    with_defaults = !default_list(defaults).empty();
    return std::string("# XScreenSaver Preferences File\n") +
           (with_defaults ? "# Made by lumidrift_saver --add-to-xscreensaver: XScreenSaver's own list of\n"
                            "# hacks, and lumidrift's after it. Every other setting is XScreenSaver's own.\n"
                          : "# Made by lumidrift_saver --add-to-xscreensaver: lumidrift's hacks. Every\n"
                            "# other setting is XScreenSaver's own.\n") +
           "\n" + text;
}

// SPDX-License-Identifier: Zlib
// The saver's hacks added to the programs: list of an XScreenSaver settings
// file's text: where they go, what is kept byte for byte, which files are
// not settings, and when there is nothing to add. The command that reads and
// replaces ~/.xscreensaver is tested end to end in saver_test.
#include "hack_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The lines added for all three, as XScreenSaver's settings write entries.
const std::string ROTATE = "\t    \"lumidrift rotate\" \tlumidrift-rotate --root\t\t\t    \\n";
const std::string SPACE = "\t    \"lumidrift space\" \tlumidrift-space --root\t\t\t    \\n";
// The padding depends on the width. With tab stops every 8 columns, the shorter two commands end
// near column 55 and three tabs take them to 72. This one starts its command at 48 and ends at 74,
// already past 72, so a single tab follows, then the same four blanks.
const std::string TRANSFORM = "\t    \"lumidrift space transformation\" \tlumidrift-transform --root\t    \\n";
// The \\n that closes each entry is two characters in the file, a backslash and an n. The "\\\n"
// put between entries is a backslash and a real line end, which carries the value on. ALL has
// neither a joint before its first entry nor one after its last, so each case below spells out how
// the list around it is joined.
const std::string ALL = ROTATE + "\\\n" + SPACE + "\\\n" + TRANSFORM;

// The names as a sentence lists them, in the order of the entries. When fewer are missing the
// wording shrinks: "A and B" for two, the bare name for one.
const char* const NAMES = "lumidrift-rotate, lumidrift-space and lumidrift-transform";

// The list as XScreenSaver's settings write it: every entry ends in \n and a
// backslash, the list ending in the blank line after the last.
const std::string WRITTEN = "# XScreenSaver Preferences File\n"
                            "mode:\t\tone\n"
                            "selected:\t1\n"
                            "\n"
                            "programs:\t\t\t\t\t\t\t\t      \\\n"
                            "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                            "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
                            "\n"
                            "\n"
                            "pointerHysteresis:  10\n";

// Unlike WRITTEN, this list stops on its last entry, with no backslash to carry it on, and the
// next resource follows at once. Names start with '*' and the comment with '!', so the reader has
// to take both forms. The '-' before pyro marks an entry that is turned off, and it has to survive
// copying.
const std::string DEFAULTS = "! XScreenSaver's app-defaults\n"
                             "*timeout:\t\t0:10:00\n"
                             "*programs:\t\t\t\t\t\t\t\t      \\\n"
                             "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                             "-\t\t\t\tpyro --root\t\t\t\t    \\n\n"
                             "*hacks.maze.name: Maze\n";

// One run of add_hacks_to_list: the two texts it reads, then the whole text and the names it must
// give back. The text is compared in full, so a changed byte anywhere fails the case.
struct AddCase {
    const char* name;
    std::string settings;
    std::string defaults;
    std::string text;   // what the file becomes
    const char* added;  // the names said
};

// HEAD and LIST are WRITTEN cut in two just before the blank line that ends its list, which is
// where the new entries have to go.
TEST(HackList, AddsTheMissingHacksAtTheListsEndKeepingEveryOtherByte) {
    const std::string HEAD = "# XScreenSaver Preferences File\nmode:\t\tone\nselected:\t1\n\n";
    const std::string LIST = "programs:\t\t\t\t\t\t\t\t      \\\n"
                             "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                             "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n";
    // The value of *programs: in DEFAULTS, from after the colon to before its final line end. A
    // case can so put the file's own spelling, programs:, in front and join the added entries
    // behind.
    const std::string DEFAULT_LIST = "\t\t\t\t\t\t\t\t      \\\n"
                                     "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
                                     "-\t\t\t\tpyro --root\t\t\t\t    \\n";
    // The joint depends on how the list ends. After a finished entry a backslash and line end are
    // enough; after "qix --root" the entry's own \\n is added first. Where "qix --root\\" runs on
    // into a blank line, the old bytes stay and the missing \\n goes on a line of its own: "qix
    // --root\\", then "\\n\\", then the hacks. The first case also passes DEFAULTS, yet pyro is
    // absent from its result: a file with a list of its own takes nothing from there. A file
    // without a final line end gets none when its list is extended.
    const AddCase CASES[] = {
        {"as xscreensaver-settings writes it: before the blank lines that end the list", WRITTEN, DEFAULTS,
         HEAD + LIST + ALL + "\\\n\n\npointerHysteresis:  10\n", NAMES},
        {"a list that ends on its last entry",
         "programs: maze --root \\n\\\n  qix --root \\n\nlock: False\n", "",
         "programs: maze --root \\n\\\n  qix --root \\n\\\n" + ALL + "\nlock: False\n", NAMES},
        {"a last entry without its \\n", "programs: maze --root \\n\\\n  qix --root\n", "",
         "programs: maze --root \\n\\\n  qix --root\\n\\\n" + ALL + "\n", NAMES},
        {"a last entry without its \\n, blank lines after it", "programs: qix --root\\\n\n", "",
         "programs: qix --root\\\n\\n\\\n" + ALL + "\\\n\n", NAMES},
        {"an empty list", "programs:\nlock: False\n", "", "programs:\\\n" + ALL + "\nlock: False\n", NAMES},
        {"a list that ends the file without a newline", "programs: qix --root \\n", "",
         "programs: qix --root \\n\\\n" + ALL, NAMES},
        {"a file that ends inside the list", "programs: qix --root \\n\\", "",
         "programs: qix --root \\n\\\n" + ALL, NAMES},
        {"one of them there already, turned off, with a label and a visual",
         "programs: \\\n- GL: \"my stars\" lumidrift-space --root --fps \\n\\\n\n", "",
         "programs: \\\n- GL: \"my stars\" lumidrift-space --root --fps \\n\\\n" + ROTATE + "\\\n" + TRANSFORM +
             "\\\n\n",
         "lumidrift-rotate and lumidrift-transform"},
        {"two there by their whole paths", "programs: /usr/local/libexec/xscreensaver/lumidrift-rotate --root \\n\\\n"
                                           "  /opt/lumidrift-transform -root --whole \\n\n", "",
         "programs: /usr/local/libexec/xscreensaver/lumidrift-rotate --root \\n\\\n"
         "  /opt/lumidrift-transform -root --whole \\n\\\n" + SPACE + "\n",
         "lumidrift-space"},
        {"a name that only starts like one is not one", "programs: lumidrift-rotate2 --root \\n\n", "",
         "programs: lumidrift-rotate2 --root \\n\\\n" + ALL + "\n", NAMES},
        {"no list: XScreenSaver's own list becomes the file's, theirs after it", HEAD + "lock: False", DEFAULTS,
         HEAD + "lock: False\n\nprograms:" + DEFAULT_LIST + "\\\n" + ALL + "\n", NAMES},
        {"no list and no app-defaults: theirs alone", "lock: False\n", "", "lock: False\n\nprograms:\\\n" + ALL + "\n",
         NAMES},
        {"an empty file", "", DEFAULTS, "programs:" + DEFAULT_LIST + "\\\n" + ALL + "\n", NAMES},
        {"comments and blank lines of either kind", "# a\n! b\n\n  \nprograms: \\n\n", "",
         "# a\n! b\n\n  \nprograms: \\n\\\n" + ALL + "\n", NAMES},
        {"a resource with its program's name", "xscreensaver.programs: qix -root \\n\n", "",
         "xscreensaver.programs: qix -root \\n\\\n" + ALL + "\n", NAMES},
    };
    for (const AddCase& c : CASES) {
        SCOPED_TRACE(c.name);
        std::string text, added, reason;
        // An ASSERT, since the texts compared below mean nothing after another result; the reason
        // is printed to tell why.
        ASSERT_EQ(add_hacks_to_list(c.settings, c.defaults, text, added, reason), HACKS_ADDED) << reason;
        EXPECT_EQ(text, c.text);
        // Checked before the second call, which is handed the same string for its own names.
        EXPECT_EQ(added, c.added);
        // Once added, they are there.
        std::string again;
        // Running on its own output must change nothing, or each further run would list the hacks
        // again. The result alone says there is nothing to write; the text stays empty and is not
        // a copy of the input.
        EXPECT_EQ(add_hacks_to_list(text, c.defaults, again, added, reason), HACKS_ALL_THERE) << again;
        EXPECT_EQ(again, "");
    }
}

// Hacks installed where the daemon does not look are named by their paths,
// the columns kept where they fit; named so, they are listed.
TEST(HackList, NamesTheHacksByTheirPathsInAFolderGiven) {
    std::string text, added, reason;
    // The last argument is the folder, given without a closing slash. The other calls leave it out
    // and get bare names.
    ASSERT_EQ(add_hacks_to_list("programs: qix \\n\n", "", text, added, reason, "/opt/ld/libexec/xscreensaver"),
              HACKS_ADDED);
    // The rotate command is now 52 characters long and starts at column 32, so it ends at 84,
    // beyond column 72, and one tab replaces the three of the bare form.
    EXPECT_EQ(text, "programs: qix \\n\\\n"
                    "\t    \"lumidrift rotate\" \t/opt/ld/libexec/xscreensaver/lumidrift-rotate --root\t    \\n\\\n"
                    "\t    \"lumidrift space\" \t/opt/ld/libexec/xscreensaver/lumidrift-space --root\t    \\n\\\n"
                    "\t    \"lumidrift space transformation\" \t/opt/ld/libexec/xscreensaver/lumidrift-transform "
                    "--root\t    \\n\n");
    std::string again;
    // No folder is passed this time: an entry is known by the last part of its path, so hacks
    // listed with a folder are not added again without it.
    EXPECT_EQ(add_hacks_to_list(text, "", again, added, reason), HACKS_ALL_THERE);
    bool with_defaults = true;
    const std::string made = new_settings_with_hacks("", added, with_defaults, "/opt/ld");
    // The tabs on both sides are part of the search, so the path must fill the command's start
    // exactly, with the folder and the name joined by one slash.
    EXPECT_NE(made.find("\t/opt/ld/lumidrift-space --root\t"), std::string::npos) << made;
}

// The first list holds two entries on one line, parted by \\n alone, and its last entry has no
// \\n. The second has entries turned off with '-': these count as there, so a hack the user
// disabled is not added back.
TEST(HackList, NothingToAddWhenTheListNamesEveryOne) {
    const std::string THERE[] = {
        "programs: lumidrift-rotate --root \\n lumidrift-space -root \\n\\\n  lumidrift-transform --root --whole\n",
        "programs: \\\n- lumidrift-rotate \\n\\\n-\t\"x\" lumidrift-space \\n\\\n  GL: lumidrift-transform \\n\\\n\n",
        // A visual's name is any word ended by ':', blank after it or not, as
        // XScreenSaver reads an entry.
        "programs: GL:lumidrift-rotate --root \\n - default:\"x\" lumidrift-space \\n\\\n"
        "  -GL:\t/opt/lumidrift-transform \\n\n",
    };
    for (const std::string& settings : THERE) {
        SCOPED_TRACE(settings);
        std::string text, added, reason;
        EXPECT_EQ(add_hacks_to_list(settings, DEFAULTS, text, added, reason), HACKS_ALL_THERE);
        EXPECT_EQ(text, "");
    }
    // No list in the file, and the app-defaults' list names them all.
    std::string text, added, reason;
    // THERE[0] starts with "programs: ", 10 characters, so substr(10) leaves the value and
    // "*programs: " gives it the app-defaults' spelling. As that list already names all three, it
    // is not copied into the file.
    EXPECT_EQ(add_hacks_to_list("lock: False\n", "*programs: " + std::string(THERE[0]).substr(10), text, added, reason),
              HACKS_ALL_THERE);
}

// The reason is only the start of what is expected, so a case may leave out the end of a longer
// message.
struct NotSettings {
    const char* name;
    std::string text;
    const char* reason;
};

TEST(HackList, RefusesWhatIsNotASettingsFile) {
    const NotSettings CASES[] = {
        {"a line of prose", "mode: one\nDear diary, today\n", "line 2 is not a setting (NAME: VALUE)"},
        {"a shell script", "#!/bin/sh\nexec xscreensaver\n", "line 2 is not a setting (NAME: VALUE)"},
        {"a colon without a name", ": value\n", "line 1 is not a setting (NAME: VALUE)"},
        {"a name with a blank in it", "my mode: one\n", "line 1 is not a setting (NAME: VALUE)"},
        {"a line counted past a long value", "programs: a \\n\\\n b \\n\\\n\n{\n", "line 4 is not a setting"},
        {"binary data", std::string("mode: one\n\0\x01\x02", 13), "it holds binary data"},
        {"two lists", "programs: qix \\n\nmode: one\nprograms: maze \\n\n", "it has 2 programs: lists"},
        // What the eye does not see on the line is named.
        {"Windows line ends", "mode: one\r\n\r\nlock: False\r\n",
         "line 2 is not a setting (NAME: VALUE): it holds a carriage return (\\r), as Windows ends lines"},
        {"a blank after the backslash that would carry the value on", "programs: qix \\n\\ \n  maze \\n\n",
         "line 2 is not a setting (NAME: VALUE): line 1 ends in a blank after its backslash, which so does not "
         "carry the value on"},
        {"a carriage return after that backslash", "programs: qix \\n\\\r\n  maze \\n\r\n",
         "line 2 is not a setting (NAME: VALUE): line 1 ends in a carriage return (\\r) after its backslash"},
        {"a form feed", "mode: one\n\f\n", "line 2 is not a setting (NAME: VALUE): it holds a form feed (\\f)"},
        {"another control character", "mode: one\n\x1b[0m\n",
         "line 2 is not a setting (NAME: VALUE): it holds the control character 0x1b"},
    };
    for (const NotSettings& c : CASES) {
        SCOPED_TRACE(c.name);
        std::string text, added, reason;
        EXPECT_EQ(add_hacks_to_list(c.text, DEFAULTS, text, added, reason), HACKS_NOT_SETTINGS);
        // rfind from position 0 can match only at the very start, so this asks whether the reason
        // begins with the expected words.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        // A refusal leaves the text empty, so no half-made version of the user's file comes back.
        EXPECT_EQ(text, "");
    }
}

// A user with no settings file gets one of XScreenSaver's list and theirs,
// which reads back as a settings file that lists them.
TEST(HackList, ANewFileHoldsXScreenSaversListAndTheHacks) {
    std::string added;
    bool with_defaults = false;
    const std::string made = new_settings_with_hacks(DEFAULTS, added, with_defaults);
    EXPECT_TRUE(with_defaults);
    EXPECT_EQ(made.rfind("# XScreenSaver Preferences File\n", 0), 0u) << made;
    EXPECT_NE(made.find("programs:\t\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n-\t\t\t\tpyro --root"),
              std::string::npos)
        << made;
    // The 1 is for the final line end: the file closes with the last hack's entry and that line
    // end, with no backslash to carry the list on.
    EXPECT_EQ(made.substr(made.size() - TRANSFORM.size() - 1), TRANSFORM + "\n");
    EXPECT_EQ(added, NAMES);
    std::string text, reason;
    // The result goes back in as a user's file, so the heading and the copied list must also pass
    // the check for settings.
    EXPECT_EQ(add_hacks_to_list(made, DEFAULTS, text, added, reason), HACKS_ALL_THERE) << reason;

    // Without XScreenSaver's app-defaults, theirs alone.
    const std::string alone = new_settings_with_hacks("", added, with_defaults);
    // The flag was left true by the first call, so this shows that it is cleared when there is no
    // list to take.
    EXPECT_FALSE(with_defaults);
    // The first blank line ends the heading; the 2 skips both its line ends, and what is left must
    // be the list and nothing more.
    EXPECT_EQ(alone.substr(alone.find("\n\n") + 2), "programs:\\\n" + ALL + "\n");
}

}  // namespace

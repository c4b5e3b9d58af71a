// SPDX-License-Identifier: Zlib
// A new file written under a temporary name beside its final name and
// renamed into place once complete, so that a reader finds either what stood
// there before or the whole new file, never a part of it. The run report and
// the renderer's pictures are written this way.
//
// The temporary name is ".NAME.XXXXXXXX", eight random letters and digits,
// in the same folder. It is created with O_EXCL, so the file written is
// always a new one of this process's own: whatever already stands at that
// name (a planted link included) is refused and another name is tried. Its
// mode is 0666 less the umask (and a folder's default ACL), as for any new
// file, set by the creation itself: the process's umask is never changed.
// Every name is taken relative to the folder's descriptor, so a folder moved
// meanwhile takes the file along, and nothing is created where it stood.
//
// C library only, no heap: the names live in the record. While a temporary
// file exists the record is listed where a signal handler finds it
// (remove_temp_files_on_signals), so it must stay where it is, in static
// storage, until it is renamed or removed.
#pragma once

constexpr int TEMP_FILE_NAME_MAX = 256;  // a file name's bytes and its '\0'

struct TempFile {
    int folder;                            // the folder's descriptor, or AT_FDCWD
    int fd;                                // open for writing; -1 once closed or handed on
    char name[TEMP_FILE_NAME_MAX];         // the final name in the folder
    char temp_name[TEMP_FILE_NAME_MAX];    // the temporary name; "" while none exists
};

// Creates the temporary file for name in folder and opens it for writing as
// file.fd. False, with errno set and nothing created, if it cannot (a name
// too long for the temporary one is ENAMETOOLONG).
bool temp_file_create(TempFile& file, int folder, const char* name);

// Closes file.fd unless it is -1 (a stream that took it has closed it), then
// renames the temporary file over the final name. False, with errno set, if
// the close or the rename failed; the temporary file is then removed.
bool temp_file_commit(TempFile& file);

// The same, but only where nothing stands at the final name: false with
// EEXIST if something does (a file another program put there meanwhile),
// which is left as it is.
bool temp_file_commit_new(TempFile& file);

// Whether candidate is a temporary name temp_file_create makes for name:
// what a process killed while it wrote (SIGKILL, which nothing catches)
// leaves behind.
bool is_temp_name_for(const char* candidate, const char* name);

// Closes file.fd unless it is -1 and removes the temporary file, if any.
void temp_file_discard(TempFile& file);

// Removes every temporary file that exists at this moment, in any thread.
// Async-signal-safe, for a signal handler and for an end at once from any
// thread (end_with_line), which would otherwise leave the file of a write
// under way behind. A file being created in another thread at that very
// moment, between its creation and its listing, stays.
void remove_temp_files();

// Has each signal that block_ending_signals holds back, when it arrives,
// remove every temporary file that exists at that moment and then end the
// process by that signal as if it had not been caught (so a shell sees
// 128 + its number). A signal ignored from the start (as under nohup) stays
// ignored. A program that reports a failed write better than the signal
// does sets SIGXFSZ to be ignored afterwards.
void remove_temp_files_on_signals();

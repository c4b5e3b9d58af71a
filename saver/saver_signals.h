// SPDX-License-Identifier: Zlib
// What the ending signals do to the screensaver, on X and on Wayland alike.
#pragma once

// The daemon ends a saver with SIGTERM, a terminal with SIGINT or SIGHUP,
// and each expects the process to die by the signal, as every hack does:
// XScreenSaver logs any other end as abnormal. The saver writes nothing and
// holds nothing that outlives the process, so there is nothing to undo
// first, and the signal's own default action ends it at once, wherever the
// main line is, even inside a call waiting on a display server that no
// longer answers. They are set to it here whatever the parent left them at
// (a shell's background job ignores SIGINT, nohup SIGHUP), and unblocked. A
// write to a closed connection fails instead of ending the process by
// SIGPIPE without a word: the display's own error tells.
void set_saver_signal_dispositions();

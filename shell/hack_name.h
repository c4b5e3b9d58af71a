// SPDX-License-Identifier: Zlib
// The names the demos have as screensavers: lumidrift-rotate draws
// rotate_demo's effect, as an XScreenSaver hack (a link to lumidrift_saver)
// and as a Windows screensaver (lumidrift-rotate.scr). A screensaver's
// settings find a hack's settings by its program name, so each demo needs a
// name of its own: the prefix and the demo's short name.
#pragma once

constexpr const char* HACK_PREFIX = "lumidrift-";

// SPDX-License-Identifier: Zlib
// A demo's program run in a worker for its page, so that the page's own
// thread only forwards keys and shows what the program says. The page sends
// one start message with the program's name, its canvas (transferred as an
// OffscreenCanvas, which the program draws into as it would into the page's)
// and the seed asked for; then key presses and quit requests. The worker
// answers with what the page shows, each a message { type, ... }:
//
//   started              the program is loaded and about to run
//   caption { text }     the caption the program set for its screen
//   cursor { shown }     whether the cursor is shown over the canvas
//   print, printErr { text }
//                        a line the program wrote to stdout or stderr
//   failed { what }      'script': the program's .js could not be loaded;
//                        'abort': it could not be loaded or run (its .wasm,
//                        most often), with { started } telling which
//   exit { status, report, seed, frames, elapsed }
//                        the run is over: its exit status, the text of its
//                        fps.txt ('' if none), the seed it used, the frames
//                        it flipped and its real time in milliseconds
'use strict';

var started = false;
var failedOnce = false;
function tell(message) { self.postMessage(message); }
function fail(what) {
  if (failedOnce) return;  // the first cause is the one to tell
  failedOnce = true;
  tell({ type: 'failed', what: what, started: started });
}

// emscripten's SDL starts up in a document: it adds listeners to the window
// and the document and asks the document about full screen and pointer lock.
// Here there is neither; the listeners go to an object nothing dispatches to,
// and the answers are those of a document that is not in full screen.
function documentStandIn() {
  self.window = self;
  self.document = new EventTarget();
}

function start(message) {
  documentStandIn();
  self.Module = {
    canvas: message.canvas,
    lumidriftSeed: message.seed,  // read by the demo's srand; undefined: the clock
    lumidriftHost: {
      caption: function(text) { tell({ type: 'caption', text: text }); },
      cursor: function(shown) { tell({ type: 'cursor', shown: shown }); },
    },
    print: function(text) { tell({ type: 'print', text: text }); },
    printErr: function(text) { tell({ type: 'printErr', text: text }); },
    onRuntimeInitialized: function() {
      started = true;
      tell({ type: 'started' });
    },
    onExit: function(status) {
      var report = '';
      try { report = self.Module.FS.readFile('fps.txt', { encoding: 'utf8' }); } catch (e) {}
      tell({
        type: 'exit', status: status, report: report, seed: self.Module.lumidriftSeedUsed,
        frames: self.Module.lumidriftFrames || 0, elapsed: self.Module.lumidriftElapsed,
      });
    },
    onAbort: function() { fail('abort'); },
  };
  try {
    importScripts(message.program + '.js');
  } catch (e) {
    fail('script');
  }
}

// A failed fetch of the .wasm can end in a promise nobody catches, which
// never reaches onAbort.
self.addEventListener('unhandledrejection', function() {
  if (!started) fail('abort');
});

self.onmessage = function(event) {
  var message = event.data;
  var program = self.Module;
  if (message.type == 'start') {
    start(message);
  } else if (message.type == 'key') {
    if (program && program.lumidriftKey) program.lumidriftKey(message);
  } else if (message.type == 'quit') {
    if (program && program.lumidriftQuit) program.lumidriftQuit();
  }
};

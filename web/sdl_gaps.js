// SPDX-License-Identifier: Zlib
// What emscripten's JavaScript SDL 1.2 (emscripten 3.1.6, library_sdl.js)
// lacks or does differently from a desktop SDL, filled in for the demo shell.
// Passed to the linker with --js-library; entries here replace emscripten's
// own ones of the same name, which stay reachable as lumidrift_sdl_<name>.
// The program runs either in the page itself or in a worker that draws into
// the page's canvas as an OffscreenCanvas (web/demo_worker.js); both go
// through the same calls here.
//
//   SDL_EventState    missing there; implemented, with SDL 2's event numbers
//                     as emscripten's SDL headers declare them, so that ignored
//                     events are never pending.
//   SDL_SetVideoMode  leaves the screen format's shifts and losses unset; they
//                     are set from the masks (the canvas layout is RGBA bytes).
//   SDL_LockSurface, SDL_UnlockSurface, SDL_FillRect, SDL_Flip (the screen)
//                     emscripten keeps the screen in the canvas: every lock
//                     reads it back into memory (getImageData) and every
//                     unlock and fill writes the canvas. Here the screen is
//                     two buffers in memory, as a double-buffered display
//                     has: the shell clears and the effect draws the back one,
//                     and SDL_Flip makes it the front one and hands the other
//                     back. The front buffer is copied to the canvas, opaque
//                     (a desktop screen has no alpha to leave the old picture
//                     showing), at most once per display refresh
//                     (requestAnimationFrame): a display shows no more, and
//                     the frames flipped in between are never copied. Nothing
//                     is read back. Other surfaces keep emscripten's behaviour.
//   SDL_WM_SetCaption sets the document's title there; here the caption goes
//                     to the page, whose tab title stays its own.
//   SDL_Quit          ignored there, with a line on the console at every
//                     call (the shell's and its atexit's); here it shows the
//                     last frame flipped and removes SDL's listeners, so once
//                     a run is over the keys are the browser's again, and
//                     says nothing.
//   SDL_ShowCursor    hides the cursor only in full screen, which a page is
//                     not: the page also hides it over the canvas.
//   SDL_Delay, SDL_Flip
//                     a blocking frame loop hands the page back to the browser
//                     only while it sleeps (Asyncify), and a pass that takes
//                     16 ms or more never sleeps: SDL_Flip then yields once.
//                     SDL_Flip must be listed in -sASYNCIFY_IMPORTS.
//
// For the page (or the worker that runs the program for it):
// Module.lumidriftQuit() queues a quit request, as closing a desktop window
// does (the page's Stop button); Module.lumidriftKey() queues a key press, for
// a program whose keys the page forwards; Module.lumidriftFrames counts the
// frames flipped, and Module.lumidriftElapsed is the run's real time in
// milliseconds, from SDL_Init to SDL_Quit. Module.lumidriftHost, if given, is
// told the caption (caption(text)) and whether the cursor is shown over the
// canvas (cursor(shown)).

// Keeps emscripten's entry NAME, with its dependencies and signature, as
// lumidrift_sdl_NAME. The library file runs inside the JavaScript compiler,
// after emscripten's own libraries have been read.
function lumidriftKeep(library, name) {
  var own = LibraryManager.library;
  var kept = 'lumidrift_sdl_' + name;
  library[kept] = own[name];
  ['__deps', '__sig', '__proxy'].forEach(function(suffix) {
    if (own[name + suffix] !== undefined) library[kept + suffix] = own[name + suffix];
  });
  return library;
}

var LibraryLumidriftSDL = {
  // The state the gaps keep between calls.
  $LumidriftSDL__deps: ['$SDL'],
  $LumidriftSDL: {
    // Event types switched to SDL_IGNORE, by SDL 2 number.
    ignored: {},
    // Whether the event queue has been given its filter.
    filtering: false,
    // Whether the frame loop has slept since the last flip.
    slept: false,
    // The element SDL_Init gave the key listeners to.
    keyTarget: null,
    // When SDL_Init was called (performance.now()), and whether SDL_Quit has
    // been since.
    initAt: 0,
    quitted: false,

    // The screen's two buffers in memory, made once, opaque black; the
    // surface's buffer (and pixels) is the back one, drawn and cleared.
    screenPixels: function(surf) {
      var surfData = SDL.surfaces[surf];
      if (!surfData.lumidriftBuffers) {
        var words = surfData.width * surfData.height;
        surfData.lumidriftBuffers = [_malloc(words * 4), _malloc(words * 4)];
        surfData.lumidriftBuffers.forEach(function(buffer) {
          HEAPU32.fill(LumidriftSDL.opaque(surf), buffer >> 2, (buffer >> 2) + words);
        });
        surfData.buffer = surfData.lumidriftBuffers[0];
      }
      {{{ makeSetValue('surf', C_STRUCTS.SDL_Surface.pixels, 'surfData.buffer', 'void*') }}};
      return surfData;
    },

    // The front buffer, the last one flipped (0 before the first flip);
    // whether the canvas has yet to show it; and whether a paint is asked
    // for at the next display refresh.
    front: 0,
    dirty: false,
    paintRequest: null,

    // Flips the screen: the back buffer becomes the front one, shown at the
    // next display refresh, and the former front one is drawn next.
    flip: function(surf) {
      var surfData = LumidriftSDL.screenPixels(surf);
      var buffers = surfData.lumidriftBuffers;
      LumidriftSDL.front = surfData.buffer;
      surfData.buffer = buffers[surfData.buffer == buffers[0] ? 1 : 0];
      {{{ makeSetValue('surf', C_STRUCTS.SDL_Surface.pixels, 'surfData.buffer', 'void*') }}};
      LumidriftSDL.dirty = true;
      if (typeof requestAnimationFrame != 'function') {
        LumidriftSDL.paint();  // a worker without display refreshes: shown at once
      } else if (LumidriftSDL.paintRequest === null) {
        LumidriftSDL.paintRequest = requestAnimationFrame(function() {
          LumidriftSDL.paintRequest = null;
          LumidriftSDL.paint();
        });
      }
    },

    // Copies the front buffer to the canvas, if it has not shown it yet.
    paint: function() {
      if (!LumidriftSDL.dirty || !SDL.screen) return;
      LumidriftSDL.dirty = false;
      var surfData = SDL.surfaces[SDL.screen];
      // The canvas's picture and a word view of it, made at the first paint
      // and kept: a frame allocates nothing.
      if (!surfData.image) {
        surfData.image = surfData.ctx.createImageData(surfData.width, surfData.height);
        surfData.imageWords = new Uint32Array(surfData.image.data.buffer);
      }
      var picture = surfData.imageWords;
      var base = LumidriftSDL.front >> 2;
      // Opaque whatever the effect wrote in the alpha bits (its greys leave
      // them 0).
      var alpha = LumidriftSDL.opaque(SDL.screen);
      for (var i = 0, n = picture.length; i < n; i++) picture[i] = HEAPU32[base + i] | alpha;
      surfData.ctx.putImageData(surfData.image, 0, 0);
    },

    host: function(what, value) {
      var host = Module['lumidriftHost'];
      if (host && host[what]) host[what](value);
    },
    opaque: function(surf) {
      var fmt = {{{ makeGetValue('surf', C_STRUCTS.SDL_Surface.format, 'void*') }}};
      return {{{ makeGetValue('fmt', C_STRUCTS.SDL_PixelFormat.Amask, 'i32') }}} >>> 0;
    },

    // The SDL type of a queued event: emscripten queues browser events (and
    // event-like records) by name, and SDL_PushEvent'ed ones as a pointer to
    // a C copy whose first field is the type.
    typeOf: function(event) {
      if (typeof event == 'number') return {{{ makeGetValue('event', '0', 'i32') }}};
      return SDL.DOMEventToSDLEvent[event.type];
    },

    // Drops every queued event of an ignored type, before anything looks at
    // the queue, so that SDL_PollEvent without a record sees only the rest.
    installFilter: function() {
      if (LumidriftSDL.filtering) return;
      LumidriftSDL.filtering = true;
      var poll = SDL.pollEvent;
      SDL.pollEvent = function(ptr) {
        if (SDL.events.length > 0) {
          SDL.events = SDL.events.filter(function(event) {
            if (!LumidriftSDL.ignored[LumidriftSDL.typeOf(event)]) return true;
            if (typeof event == 'number') _free(event);
            return false;
          });
        }
        return poll(ptr);
      };
    },
  },

  // SDL_QUERY (-1) reads a type's state, SDL_IGNORE (0) and SDL_ENABLE (1)
  // set it; the former state is returned either way, as SDL does.
  SDL_EventState__deps: ['$LumidriftSDL', 'free'],
  SDL_EventState__sig: 'iii',
  SDL_EventState: function(type, state) {
    LumidriftSDL.installFilter();
    var former = LumidriftSDL.ignored[type] ? 0 : 1;
    if (state == 0) LumidriftSDL.ignored[type] = true;
    else if (state == 1) delete LumidriftSDL.ignored[type];
    return former;
  },

  SDL_SetVideoMode__deps: ['lumidrift_sdl_SDL_SetVideoMode'],
  SDL_SetVideoMode__sig: 'iiiii',
  SDL_SetVideoMode: function(width, height, depth, flags) {
    var surf = _lumidrift_sdl_SDL_SetVideoMode(width, height, depth, flags);
    if (!surf) return surf;
    var fmt = {{{ makeGetValue('surf', C_STRUCTS.SDL_Surface.format, 'void*') }}};
    // A mask's shift is the place of its lowest bit, its loss the bits short of 8.
    function shift(mask) { return mask ? 31 - Math.clz32(mask & -mask) : 0; }
    function loss(mask) {
      var bits = 0;
      for (var m = mask >>> 0; m; m >>>= 1) bits += m & 1;
      return bits >= 8 ? 0 : 8 - bits;
    }
    var r = {{{ makeGetValue('fmt', C_STRUCTS.SDL_PixelFormat.Rmask, 'i32') }}};
    var g = {{{ makeGetValue('fmt', C_STRUCTS.SDL_PixelFormat.Gmask, 'i32') }}};
    var b = {{{ makeGetValue('fmt', C_STRUCTS.SDL_PixelFormat.Bmask, 'i32') }}};
    var a = {{{ makeGetValue('fmt', C_STRUCTS.SDL_PixelFormat.Amask, 'i32') }}};
    {{{ makeSetValue('fmt', C_STRUCTS.SDL_PixelFormat.Rshift, 'shift(r)', 'i8') }}};
    {{{ makeSetValue('fmt', C_STRUCTS.SDL_PixelFormat.Gshift, 'shift(g)', 'i8') }}};
    {{{ makeSetValue('fmt', C_STRUCTS.SDL_PixelFormat.Bshift, 'shift(b)', 'i8') }}};
    {{{ makeSetValue('fmt', C_STRUCTS.SDL_PixelFormat.Ashift, 'shift(a)', 'i8') }}};
    {{{ makeSetValue('fmt', C_STRUCTS.SDL_PixelFormat.Rloss, 'loss(r)', 'i8') }}};
    {{{ makeSetValue('fmt', C_STRUCTS.SDL_PixelFormat.Gloss, 'loss(g)', 'i8') }}};
    {{{ makeSetValue('fmt', C_STRUCTS.SDL_PixelFormat.Bloss, 'loss(b)', 'i8') }}};
    {{{ makeSetValue('fmt', C_STRUCTS.SDL_PixelFormat.Aloss, 'loss(a)', 'i8') }}};
    return surf;
  },

  SDL_LockSurface__deps: ['lumidrift_sdl_SDL_LockSurface', '$LumidriftSDL', '$SDL'],
  SDL_LockSurface__sig: 'ii',
  SDL_LockSurface: function(surf) {
    if (surf != SDL.screen) return _lumidrift_sdl_SDL_LockSurface(surf);
    LumidriftSDL.screenPixels(surf).locked++;
    return 0;
  },

  SDL_UnlockSurface__deps: ['lumidrift_sdl_SDL_UnlockSurface', '$SDL'],
  SDL_UnlockSurface__sig: 'vi',
  SDL_UnlockSurface: function(surf) {
    if (surf != SDL.screen) return _lumidrift_sdl_SDL_UnlockSurface(surf);
    var surfData = SDL.surfaces[surf];
    if (surfData.locked > 0) surfData.locked--;
  },

  // On the screen, the rectangle (clipped to it) is filled in memory.
  SDL_FillRect__deps: ['lumidrift_sdl_SDL_FillRect', '$LumidriftSDL', '$SDL'],
  SDL_FillRect__sig: 'iiii',
  SDL_FillRect: function(surf, rect, color) {
    if (surf != SDL.screen) return _lumidrift_sdl_SDL_FillRect(surf, rect, color);
    var surfData = LumidriftSDL.screenPixels(surf);
    var w = surfData.width, h = surfData.height;
    var r = rect ? SDL.loadRect(rect) : { x: 0, y: 0, w: w, h: h };
    var x0 = Math.max(r.x, 0), x1 = Math.min(r.x + r.w, w);
    var y0 = Math.max(r.y, 0), y1 = Math.min(r.y + r.h, h);
    if (x0 >= x1 || y0 >= y1) return 0;
    var word = (color | LumidriftSDL.opaque(surf)) >>> 0;
    var base = surfData.buffer >> 2;
    if (x0 == 0 && x1 == w) {
      HEAPU32.fill(word, base + y0 * w, base + y1 * w);
    } else {
      for (var y = y0; y < y1; y++) HEAPU32.fill(word, base + y * w + x0, base + y * w + x1);
    }
    return 0;
  },

  SDL_ShowCursor__deps: ['lumidrift_sdl_SDL_ShowCursor', '$LumidriftSDL'],
  SDL_ShowCursor__sig: 'ii',
  SDL_ShowCursor: function(toggle) {
    if (toggle == 0 || toggle == 1) LumidriftSDL.host('cursor', toggle == 1);
    return _lumidrift_sdl_SDL_ShowCursor(toggle);
  },

  SDL_WM_SetCaption__deps: ['$LumidriftSDL'],
  SDL_WM_SetCaption__sig: 'vii',
  SDL_WM_SetCaption: function(title, icon) {
    if (title) LumidriftSDL.host('caption', UTF8ToString(title));
  },

  SDL_Delay__deps: ['$LumidriftSDL', 'emscripten_sleep'],
  SDL_Delay__sig: 'vi',
  SDL_Delay: function(ms) {
    LumidriftSDL.slept = true;
    _emscripten_sleep(ms);
  },

  // The screen is flipped here, once per frame. On the way back from the
  // yield Asyncify calls this again, and the sleep returns.
  SDL_Flip__deps: ['$LumidriftSDL', '$SDL', '$Asyncify', 'emscripten_sleep'],
  SDL_Flip__sig: 'ii',
  SDL_Flip: function(surf) {
    if (!LumidriftSDL.slept) _emscripten_sleep(0);
    LumidriftSDL.slept = false;
    if (surf != SDL.screen) return 0;
    if (Asyncify.state == Asyncify.State.Normal) {
      LumidriftSDL.flip(surf);
      Module['lumidriftFrames'] = (Module['lumidriftFrames'] || 0) + 1;
    }
    return 0;
  },

  SDL_Init__deps: ['lumidrift_sdl_SDL_Init', '$LumidriftSDL', '$SDL'],
  SDL_Init__sig: 'ii',
  SDL_Init: function(flags) {
    LumidriftSDL.keyTarget = Module['keyboardListeningElement'] || document;
    LumidriftSDL.initAt = performance.now();
    Module['lumidriftQuit'] = function() { SDL.events.push({ type: 'unload' }); };
    Module['lumidriftKey'] = function(key) {
      SDL.events.push({ type: 'keydown', key: key.key, keyCode: key.keyCode, charCode: 0 });
    };
    return _lumidrift_sdl_SDL_Init(flags);
  },

  // The listeners emscripten's SDL_Init and SDL_SetVideoMode add.
  SDL_Quit__deps: ['SDL_AudioQuit', '$LumidriftSDL', '$SDL'],
  SDL_Quit: function() {
    if (!LumidriftSDL.quitted && LumidriftSDL.initAt) {
      LumidriftSDL.quitted = true;
      Module['lumidriftElapsed'] = performance.now() - LumidriftSDL.initAt;
      if (LumidriftSDL.paintRequest !== null) cancelAnimationFrame(LumidriftSDL.paintRequest);
      LumidriftSDL.paintRequest = null;
      LumidriftSDL.paint();
    }
    var keys = LumidriftSDL.keyTarget;
    if (keys) {
      ['keydown', 'keyup', 'keypress'].forEach(function(type) {
        keys.removeEventListener(type, SDL.receiveEvent);
      });
      window.removeEventListener('focus', SDL.receiveEvent);
      window.removeEventListener('blur', SDL.receiveEvent);
      document.removeEventListener('visibilitychange', SDL.receiveEvent);
      window.removeEventListener('unload', SDL.receiveEvent);
      ['touchstart', 'touchend', 'touchmove', 'mousedown', 'mouseup', 'mousemove',
       'DOMMouseScroll', 'mousewheel', 'wheel', 'mouseout'].forEach(function(type) {
        Module['canvas'].removeEventListener(type, SDL.receiveEvent, true);
      });
      LumidriftSDL.keyTarget = null;
      Module['lumidriftQuit'] = undefined;
      Module['lumidriftKey'] = undefined;
    }
    _SDL_AudioQuit();
  },
};

lumidriftKeep(LibraryLumidriftSDL, 'SDL_SetVideoMode');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_FillRect');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_LockSurface');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_UnlockSurface');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_Init');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_ShowCursor');
mergeInto(LibraryManager.library, LibraryLumidriftSDL);

// SPDX-License-Identifier: Zlib
// What emscripten's JavaScript SDL 1.2 (emscripten 3.1.6, library_sdl.js)
// lacks or does differently from a desktop SDL, filled in for the demo shell.
// Passed to the linker with --js-library; entries here replace emscripten's
// own ones of the same name, which stay reachable as lumidrift_sdl_<name>.
//
//   SDL_EventState    missing there; implemented, with SDL 2's event numbers
//                     as emscripten's SDL headers declare them, so that ignored
//                     events are never pending.
//   SDL_SetVideoMode  leaves the screen format's shifts and losses unset; they
//                     are set from the masks (the canvas layout is RGBA bytes).
//   SDL_LockSurface, SDL_UnlockSurface, SDL_FillRect, SDL_Flip (the screen)
//                     emscripten keeps the screen in the canvas: every lock
//                     reads it back into memory (getImageData) and every
//                     unlock and fill writes the canvas. Here the screen's
//                     pixels stay in memory, where the shell clears and the
//                     effect draws them, and SDL_Flip writes them to the
//                     canvas once, opaque (a desktop screen has no alpha to
//                     leave the old picture showing); nothing is read back.
//                     Other surfaces keep emscripten's behaviour.
//   SDL_Quit          ignored there: here it also removes SDL's listeners, so
//                     once a run is over the keys are the browser's again.
//   SDL_ShowCursor    hides the cursor only in full screen, which a page is
//                     not: the cursor is also hidden over the canvas.
//   SDL_Delay, SDL_Flip
//                     a blocking frame loop hands the page back to the browser
//                     only while it sleeps (Asyncify), and a pass that takes
//                     16 ms or more never sleeps: SDL_Flip then yields once.
//                     SDL_Flip must be listed in -sASYNCIFY_IMPORTS.
//
// For the page: Module.lumidriftQuit() queues a quit request, as closing a
// desktop window does (the page's Stop button), and Module.lumidriftFrames
// counts the frames flipped.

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

    // The screen's pixels in memory (SDL's own buffer, made once, opaque
    // black) and the canvas picture they are copied into at each flip.
    screenPixels: function(surf) {
      var surfData = SDL.surfaces[surf];
      if (!surfData.buffer) {
        var words = surfData.width * surfData.height;
        surfData.buffer = _malloc(words * 4);
        HEAPU32.fill(LumidriftSDL.opaque(surf), surfData.buffer >> 2, (surfData.buffer >> 2) + words);
      }
      {{{ makeSetValue('surf', C_STRUCTS.SDL_Surface.pixels, 'surfData.buffer', 'void*') }}};
      return surfData;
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

  SDL_ShowCursor__deps: ['lumidrift_sdl_SDL_ShowCursor'],
  SDL_ShowCursor__sig: 'ii',
  SDL_ShowCursor: function(toggle) {
    if (toggle == 0) Module['canvas'].style.cursor = 'none';
    else if (toggle == 1) Module['canvas'].style.cursor = '';
    return _lumidrift_sdl_SDL_ShowCursor(toggle);
  },

  SDL_Delay__deps: ['$LumidriftSDL', 'emscripten_sleep'],
  SDL_Delay__sig: 'vi',
  SDL_Delay: function(ms) {
    LumidriftSDL.slept = true;
    _emscripten_sleep(ms);
  },

  // The screen's picture reaches the canvas here, once per frame. On the way
  // back from the yield Asyncify calls this again, and the sleep returns.
  SDL_Flip__deps: ['$LumidriftSDL', '$SDL', '$Asyncify', 'emscripten_sleep'],
  SDL_Flip__sig: 'ii',
  SDL_Flip: function(surf) {
    if (!LumidriftSDL.slept) _emscripten_sleep(0);
    LumidriftSDL.slept = false;
    if (surf != SDL.screen) return 0;
    if (Asyncify.state == Asyncify.State.Normal) {
      var surfData = LumidriftSDL.screenPixels(surf);
      // The canvas's picture and a word view of it, made at the first flip
      // and kept: a frame allocates nothing.
      if (!surfData.image) {
        surfData.image = surfData.ctx.createImageData(surfData.width, surfData.height);
        surfData.imageWords = new Uint32Array(surfData.image.data.buffer);
      }
      var picture = surfData.imageWords;
      var base = surfData.buffer >> 2;
      // Opaque whatever the effect wrote in the alpha bits (its greys leave
      // them 0).
      var alpha = LumidriftSDL.opaque(surf);
      for (var i = 0, n = picture.length; i < n; i++) picture[i] = HEAPU32[base + i] | alpha;
      surfData.ctx.putImageData(surfData.image, 0, 0);
      Module['lumidriftFrames'] = (Module['lumidriftFrames'] || 0) + 1;
    }
    return 0;
  },

  SDL_Init__deps: ['lumidrift_sdl_SDL_Init', '$LumidriftSDL', '$SDL'],
  SDL_Init__sig: 'ii',
  SDL_Init: function(flags) {
    LumidriftSDL.keyTarget = Module['keyboardListeningElement'] || document;
    Module['lumidriftQuit'] = function() { SDL.events.push({ type: 'unload' }); };
    return _lumidrift_sdl_SDL_Init(flags);
  },

  // The listeners emscripten's SDL_Init and SDL_SetVideoMode add.
  SDL_Quit__deps: ['lumidrift_sdl_SDL_Quit', '$LumidriftSDL', '$SDL'],
  SDL_Quit: function() {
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
    }
    _lumidrift_sdl_SDL_Quit();
  },
};

lumidriftKeep(LibraryLumidriftSDL, 'SDL_SetVideoMode');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_FillRect');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_LockSurface');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_UnlockSurface');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_Init');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_Quit');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_ShowCursor');
mergeInto(LibraryManager.library, LibraryLumidriftSDL);

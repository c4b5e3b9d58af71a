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
//   SDL_FillRect      paints the colour's alpha, which is 0 for the shell's
//                     black: on the screen a fill is made opaque, as a desktop
//                     screen has no alpha to leave the old picture showing.
//   SDL_ShowCursor    hides the cursor only in full screen, which a page is
//                     not: the cursor is also hidden over the canvas.
//   SDL_Delay, SDL_Flip
//                     a blocking frame loop hands the page back to the browser
//                     only while it sleeps (Asyncify), and a pass that takes
//                     16 ms or more never sleeps: SDL_Flip then yields once.
//                     SDL_Flip must be listed in -sASYNCIFY_IMPORTS.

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

  SDL_FillRect__deps: ['lumidrift_sdl_SDL_FillRect', '$SDL'],
  SDL_FillRect__sig: 'iiii',
  SDL_FillRect: function(surf, rect, color) {
    if (surf == SDL.screen) {
      var fmt = {{{ makeGetValue('surf', C_STRUCTS.SDL_Surface.format, 'void*') }}};
      color |= {{{ makeGetValue('fmt', C_STRUCTS.SDL_PixelFormat.Amask, 'i32') }}};
    }
    return _lumidrift_sdl_SDL_FillRect(surf, rect, color);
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

  // The picture itself reaches the canvas when the screen is unlocked. On the
  // way back from the yield Asyncify calls this again, and the sleep returns.
  SDL_Flip__deps: ['$LumidriftSDL', 'emscripten_sleep'],
  SDL_Flip__sig: 'ii',
  SDL_Flip: function(surf) {
    if (!LumidriftSDL.slept) _emscripten_sleep(0);
    LumidriftSDL.slept = false;
    return 0;
  },
};

lumidriftKeep(LibraryLumidriftSDL, 'SDL_SetVideoMode');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_FillRect');
lumidriftKeep(LibraryLumidriftSDL, 'SDL_ShowCursor');
mergeInto(LibraryManager.library, LibraryLumidriftSDL);

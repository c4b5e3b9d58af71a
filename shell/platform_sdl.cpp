// The desktop's platform: SDL 1.2 and the C library, as they are.
#include "platform.h"

const DemoPlatform SDL_PLATFORM = {
    .time = clib_time,
    .srand = clib_srand,
    .init = SDL_Init,
    .atexit = clib_atexit,
    .event_state = SDL_EventState,
    .set_video_mode = SDL_SetVideoMode,
    .set_caption = SDL_WM_SetCaption,
    .show_cursor = SDL_ShowCursor,
    .poll_event = SDL_PollEvent,
    .lock_surface = SDL_LockSurface,
    .unlock_surface = SDL_UnlockSurface,
    .get_ticks = SDL_GetTicks,
    .delay = SDL_Delay,
    .flip = SDL_Flip,
    .fill_rect = SDL_FillRect,
    .get_error = SDL_GetError,
    .quit = SDL_Quit,
    .exit = clib_exit,
    .open_report = open_report_file,
    .close_report = close_report_file,
};

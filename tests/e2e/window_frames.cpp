// SPDX-License-Identifier: Zlib
#include "window_frames.h"

#include "platform_offscreen.h"
#include "window_image.h"

#include <algorithm>
#include <sstream>

// Produces the pictures that window tests wait for, and describes mismatches. An offscreen run
// hands its frames to a sink that copies the wanted one; that copy is then laid out and scaled
// into an image, which is pasted onto a black window-sized picture. The comparison works on plain
// word vectors, so it takes pictures from either step.
std::vector<std::uint32_t> renderer_frame(const EffectHooks& hooks, unsigned seed, Uint32 frame) {
    struct Capture {
        Uint32 wanted;
        std::vector<std::uint32_t> words;
    } capture{frame, {}};
    auto sink = [](Uint32 n, const SDL_Surface* s, void* context) {
        Capture& c = *static_cast<Capture*>(context);
        if (n != c.wanted) return true;
        const auto* words = static_cast<const std::uint32_t*>(s->pixels);
        // Reads w * h words in one run, so the surface's rows must follow each other without
        // padding.
        c.words.assign(words, words + static_cast<std::size_t>(s->w) * s->h);
        return false;
    };
    run_offscreen(hooks, seed, frame, sink, &capture);
    return capture.words;
}

std::vector<std::uint32_t> window_shows(const std::vector<std::uint32_t>& frame, int w, int h,
                                        PictureScaling scaling) {
    static WindowImage record;
    const Layout l = layout_for(w, h, scaling);
    std::vector<std::uint32_t> image(static_cast<std::size_t>(l.image_w) * l.image_h);
    begin_layout(record, l, {reinterpret_cast<char*>(image.data()), l.image_w, l.image_h, l.image_w * 4},
                 picture_format(), true);
    std::vector<std::uint32_t> picture = frame;
    scale_picture(picture.data(), SCREEN_W * 4, record);
    std::vector<std::uint32_t> shown(static_cast<std::size_t>(w) * h, 0u);
    // Each row moves by the image's offset: with w = 1000, image_x = 100 and image_y = 0, row 2
    // starts at word 2100. The image must fit inside the window.
    for (int y = 0; y < l.image_h; ++y)
        std::copy_n(image.begin() + static_cast<long>(y) * l.image_w, l.image_w,
                    shown.begin() + static_cast<long>(y + l.image_y) * w + l.image_x);
    return shown;
}

std::string picture_difference(int got_w, int got_h, const std::vector<std::uint32_t>& got, int want_w, int want_h,
                               const std::vector<std::uint32_t>& want) {
    // Sizes are compared first because the loop below uses one index for both vectors.
    if (got_w != want_w || got_h != want_h)
        return std::to_string(got_w) + " x " + std::to_string(got_h) + " instead of " + std::to_string(want_w) +
               " x " + std::to_string(want_h);
    long count = 0;
    std::ostringstream first;
    // count++ runs only for differing pixels, so just the first is described: at width 800, index
    // 1605 gives (5, 2).
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && count++ == 0)
            first << ", first at (" << i % got_w << ", " << i / got_w << "): " << std::hex << got[i] << " instead of "
                  << want[i];
    return count ? std::to_string(count) + " pixels differ" + first.str() : "";
}

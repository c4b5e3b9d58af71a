// SPDX-License-Identifier: Zlib
/* Makes a demo's application icon from one of its frames, as drawn by
 * lumidrift_render: the square of side CROP at the frame's centre, scaled to
 * SIZE x SIZE. Each icon pixel takes the brightest frame pixel of the block
 * it covers, so a five-pixel star stays a bright point at every size instead
 * of fading into the black around it. Grey in, grey out; libpng's simplified
 * API writes no time stamp, so the same frame gives the same file.
 *
 *   lumidrift_icon FRAME.png CROP SIZE ICON.png
 *
 * Called by packaging/CMakeLists.txt at build time, once per demo and size. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: lumidrift_icon FRAME.png CROP SIZE ICON.png\n");
        return 2;
    }
    long crop = strtol(argv[2], NULL, 10), size = strtol(argv[3], NULL, 10);
    png_image in;
    memset(&in, 0, sizeof in);
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, argv[1])) {
        fprintf(stderr, "lumidrift_icon: %s: %s\n", argv[1], in.message);
        return 1;
    }
    if (crop < 1 || size < 1 || size > crop || crop > (long)in.width || crop > (long)in.height) {
        fprintf(stderr, "lumidrift_icon: need 1 <= SIZE <= CROP <= %u\n",
                in.width < in.height ? in.width : in.height);
        png_image_free(&in);
        return 2;
    }
    in.format = PNG_FORMAT_GRAY;
    png_bytep frame = malloc(PNG_IMAGE_SIZE(in));
    png_bytep icon = malloc((size_t)(size * size));
    if (!frame || !icon || !png_image_finish_read(&in, NULL, frame, 0, NULL)) {
        fprintf(stderr, "lumidrift_icon: %s: %s\n", argv[1], frame && icon ? in.message : "out of memory");
        return 1;
    }
    long left = ((long)in.width - crop) / 2, top = ((long)in.height - crop) / 2;
    for (long y = 0; y < size; y++) {
        for (long x = 0; x < size; x++) {
            png_byte v = 0;
            for (long fy = top + y * crop / size; fy < top + (y + 1) * crop / size; fy++)
                for (long fx = left + x * crop / size; fx < left + (x + 1) * crop / size; fx++)
                    if (frame[fy * (long)in.width + fx] > v)
                        v = frame[fy * (long)in.width + fx];
            icon[y * size + x] = v;
        }
    }
    png_image out;
    memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = (png_uint_32)size;
    out.height = (png_uint_32)size;
    out.format = PNG_FORMAT_GRAY;
    if (!png_image_write_to_file(&out, argv[4], 0, icon, 0, NULL)) {
        fprintf(stderr, "lumidrift_icon: %s: %s\n", argv[4], out.message);
        return 1;
    }
    free(frame);
    free(icon);
    return 0;
}

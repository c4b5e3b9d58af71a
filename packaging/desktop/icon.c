// SPDX-License-Identifier: Zlib
/* Makes a demo's application icons from its frames, as drawn by
 * lumidrift_render, so that each reads at menu size as what the demo shows:
 *
 *  - the frames are laid over each other, each pixel the brightest it is in
 *    any of them: one frame shows the stars where they are, a run of frames
 *    is a long exposure that shows where they go (the vortex's swirl);
 *  - the square of side CROP at the centre is shrunk to each size, each icon
 *    pixel the mean of the block it covers: a shrunk field of crosses keeps
 *    its shape and its shading instead of turning into a sieve of specks;
 *  - the picture fades towards the edges, and is scaled so that its brightest
 *    3 % of pixels are white, then raised to the power GAMMA (above 1 deepens
 *    the dark between bright streaks, below 1 lifts a sparse cloud);
 *  - it lies on a black tile with rounded corners, transparent outside them,
 *    so that grey stars stay seen on a light menu as on a dark one.
 *
 *   lumidrift_icon CROP GAMMA SIZE:ICON.png[,SIZE:ICON.png...] FRAME.png...
 *
 * Grey and alpha out; libpng's simplified API writes no time stamp, so the
 * same frames give the same files. Called by packaging/CMakeLists.txt at
 * build time, once per demo. */
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_ICONS 16
#define MAX_SIZE 1024
#define BRIGHTEST 0.03  /* the share of an icon's pixels that come out white */
#define CORNER 0.18     /* the tile's corner radius, as a share of its side */
#define FADE 0.7        /* how much the picture fades from centre to edge */

static int usage(void) {
    fprintf(stderr, "usage: lumidrift_icon CROP GAMMA SIZE:ICON.png[,SIZE:ICON.png...] FRAME.png...\n");
    return 2;
}

/* Reads FRAME as grey into *frame (allocated on the first call, which sets
 * *width and *height) and keeps the brightest of each pixel there. */
static int lay_over(const char *path, png_bytep *frame, png_bytep *scratch, png_uint_32 *width,
                    png_uint_32 *height) {
    png_image in;
    memset(&in, 0, sizeof in);
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, path)) {
        fprintf(stderr, "lumidrift_icon: %s: %s\n", path, in.message);
        return 0;
    }
    in.format = PNG_FORMAT_GRAY;
    if (!*frame) {
        *width = in.width;
        *height = in.height;
        *frame = calloc(PNG_IMAGE_SIZE(in), 1);
        *scratch = malloc(PNG_IMAGE_SIZE(in));
        if (!*frame || !*scratch) {
            fprintf(stderr, "lumidrift_icon: out of memory\n");
            png_image_free(&in);
            return 0;
        }
    } else if (in.width != *width || in.height != *height) {
        fprintf(stderr, "lumidrift_icon: %s: not the size of the first frame\n", path);
        png_image_free(&in);
        return 0;
    }
    if (!png_image_finish_read(&in, NULL, *scratch, 0, NULL)) {
        fprintf(stderr, "lumidrift_icon: %s: %s\n", path, in.message);
        return 0;
    }
    for (size_t i = 0; i < (size_t)*width * *height; i++)
        if ((*scratch)[i] > (*frame)[i])
            (*frame)[i] = (*scratch)[i];
    return 1;
}

static int by_value(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* The share of the pixel (x, y) of a tile of side size that lies inside its
 * rounded corners, sampled 4 x 4 times. */
static int tile_cover(long x, long y, long size) {
    double r = CORNER * (double)size;
    int inside = 0;
    for (int sy = 0; sy < 4; sy++) {
        for (int sx = 0; sx < 4; sx++) {
            double px = (double)x + (sx + 0.5) / 4, py = (double)y + (sy + 0.5) / 4;
            double cx = px < r ? r : px > (double)size - r ? (double)size - r : px;
            double cy = py < r ? r : py > (double)size - r ? (double)size - r : py;
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r)
                inside++;
        }
    }
    return inside * 255 / 16;
}

/* Writes the icon of side size from the square of side crop at (left, top)
 * of the laid-over frame; value and sorted are scratch of size * size. */
static int write_icon(const char *path, long size, const png_byte *frame, png_uint_32 width, long left,
                      long top, long crop, double gamma, double *value, double *sorted) {
    for (long y = 0; y < size; y++) {
        for (long x = 0; x < size; x++) {
            long y0 = top + y * crop / size, y1 = top + (y + 1) * crop / size;
            long x0 = left + x * crop / size, x1 = left + (x + 1) * crop / size;
            unsigned long sum = 0;
            for (long fy = y0; fy < y1; fy++)
                for (long fx = x0; fx < x1; fx++)
                    sum += frame[fy * (long)width + fx];
            double dx = ((double)x + 0.5) / (double)size - 0.5, dy = ((double)y + 0.5) / (double)size - 0.5;
            double fade = 1 - FADE * 4 * (dx * dx + dy * dy);
            value[y * size + x] = (double)sum / (double)((y1 - y0) * (x1 - x0)) * (fade > 0 ? fade : 0);
        }
    }
    memcpy(sorted, value, sizeof *value * (size_t)(size * size));
    qsort(sorted, (size_t)(size * size), sizeof *sorted, by_value);
    double white = sorted[(long)((double)(size * size) * (1 - BRIGHTEST))];
    if (white <= 0)
        white = 1;
    png_bytep icon = malloc((size_t)(size * size * 2));
    if (!icon) {
        fprintf(stderr, "lumidrift_icon: out of memory\n");
        return 0;
    }
    for (long y = 0; y < size; y++) {
        for (long x = 0; x < size; x++) {
            double v = value[y * size + x] / white;
            icon[2 * (y * size + x)] = (png_byte)(255 * pow(v < 1 ? v : 1, gamma) + 0.5);
            icon[2 * (y * size + x) + 1] = (png_byte)tile_cover(x, y, size);
        }
    }
    png_image out;
    memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = (png_uint_32)size;
    out.height = (png_uint_32)size;
    out.format = PNG_FORMAT_GA;
    int written = png_image_write_to_file(&out, path, 0, icon, 0, NULL);
    if (!written)
        fprintf(stderr, "lumidrift_icon: %s: %s\n", path, out.message);
    free(icon);
    return written;
}

int main(int argc, char **argv) {
    if (argc < 5)
        return usage();
    char *end;
    long crop = strtol(argv[1], &end, 10);
    if (*end || crop < 1)
        return usage();
    double gamma = strtod(argv[2], &end);
    if (*end || !(gamma > 0 && gamma < 10))
        return usage();

    /* SIZE:ICON.png, separated by commas */
    long sizes[MAX_ICONS];
    char *paths[MAX_ICONS];
    int icons = 0;
    for (char *item = strtok(argv[3], ","); item; item = strtok(NULL, ",")) {
        char *colon = strchr(item, ':');
        if (!colon || icons == MAX_ICONS)
            return usage();
        *colon = '\0';
        sizes[icons] = strtol(item, &end, 10);
        if (*end || sizes[icons] < 1 || sizes[icons] > MAX_SIZE || sizes[icons] > crop || !colon[1])
            return usage();
        paths[icons++] = colon + 1;
    }
    if (icons == 0)
        return usage();

    png_bytep frame = NULL, scratch = NULL;
    png_uint_32 width = 0, height = 0;
    for (int i = 4; i < argc; i++)
        if (!lay_over(argv[i], &frame, &scratch, &width, &height))
            return 1;
    if (crop > (long)width || crop > (long)height) {
        fprintf(stderr, "lumidrift_icon: CROP is larger than the frames (%u x %u)\n", width, height);
        return 2;
    }
    long left = ((long)width - crop) / 2, top = ((long)height - crop) / 2;
    long largest = 0;
    for (int i = 0; i < icons; i++)
        if (sizes[i] > largest)
            largest = sizes[i];
    double *value = malloc(sizeof *value * (size_t)(largest * largest));
    double *sorted = malloc(sizeof *sorted * (size_t)(largest * largest));
    if (!value || !sorted) {
        fprintf(stderr, "lumidrift_icon: out of memory\n");
        return 1;
    }
    for (int i = 0; i < icons; i++)
        if (!write_icon(paths[i], sizes[i], frame, width, left, top, crop, gamma, value, sorted))
            return 1;
    free(value);
    free(sorted);
    free(frame);
    free(scratch);
    return 0;
}

// SPDX-License-Identifier: Zlib
// The angle table and the tumble projection shared by the two tumbling
// effects (the star cube and the morphing cloud): the cosines and sines of
// ANGLE_STEPS angles, the per-frame index into them, and the rotation and
// perspective projection of one point of tumble space.
#pragma once

constexpr int ANGLE_STEPS = 197;

// The angles' divisor is 3.14 * 10 as double arithmetic gives it, one unit in
// the last place above 31.4 (bit pattern 0x403F666666666667).
constexpr double ANGLE_DIVISOR = 31.400000000000002;

// cos and sin of i / ANGLE_DIVISOR for i = 0..196, each rounded to float.
struct AngleTable {
    float cos[ANGLE_STEPS];
    float sin[ANGLE_STEPS];
};

// Fills the table.
void build_angle_table(AngleTable& table);

// The index of the next frame's entry. A tumbling effect takes it once at the
// start of each frame, so frame n uses entry n mod 197.
inline int next_angle_index(int i) { return (i + 1) % ANGLE_STEPS; }

// Where a star lands on the screen and how bright it is.
struct Projection {
    float sx;   // column of the cross's centre
    float sy;   // row of the cross's centre
    int level;  // grey level 0..255, brighter the nearer
};

// Turns the point (x, y, z) of tumble space by the entry (c, s) and projects it
// with scale k onto a w x h screen. Worked in double in exactly this order;
// only ox, oy, sx and sy are rounded to float, and the level is truncated from
// the unrounded depth.
inline Projection tumble_project(double x, double y, double z, float c, float s, float k,
                                 int w, int h) {
    const double m = z * c - x * s;
    const double l = z * s + x * c;
    const double t = l * s + y * c;
    const double u = m * c + t * s;
    int level = static_cast<int>(u + 140);
    if (level > 255) level = 255;
    if (level < 0) level = 0;
    const double den = u * 0.5 - 300;
    const float ox = static_cast<float>((l * c - y * s) / den * k);
    const float oy = static_cast<float>((t * c - m * s) / den * k);
    // The centre and the offset are both floats (w / 2 is exact), so their
    // float sum is bit for bit their double sum rounded to float. Written as a
    // double sum, gcc 12's vectorizer, pairing the two lines where the
    // projection is inlined, drops the offsets' rounding to float.
    const float sx = static_cast<float>(w / 2) + ox;
    const float sy = static_cast<float>(h / 2) + oy;
    return {sx, sy, level};
}

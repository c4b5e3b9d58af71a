// SPDX-License-Identifier: Zlib
#include "shapes.h"

#include <cmath>
#include <cstdlib>

// The shapes divide by the double nearest 31.4; the angle table's divisor is
// one unit in the last place larger, and each keeps its own.
static constexpr double SHAPE_DIVISOR = 31.4;

// The double value of 16 / 3.14, the ring step of the globe.
static constexpr double GLOBE_DIVISOR = 5.095541401273885;

static float f(double v) { return static_cast<float>(v); }
static float f(int v) { return static_cast<float>(v); }

void build_shapes(ShapeLibrary& lib) {
    lib.cycle = {{&lib.scatter, &lib.helix, &lib.cone, &lib.sheet, &lib.spiral_cone, &lib.tube,
                  &lib.lattice, &lib.globe, nullptr}};

    // Products are taken left to right as written, in double, and each
    // coordinate is rounded to float only where it is stored.
    for (int i = 0; i < STAR_COUNT; ++i) {
        const double a = i / SHAPE_DIVISOR;

        // Each scatter coordinate feeds on the rounded one before it.
        Vec3f& sc = lib.scatter.points[i];
        sc.x = f(std::sin(a) * 100 * 500);
        sc.y = f(std::cos(sc.x / SHAPE_DIVISOR) * 100 * 500);
        sc.z = f(std::sin(sc.y / SHAPE_DIVISOR) * 100 - 500);
        lib.cloud[i] = sc;

        lib.helix.points[i] = {f((i / 4) * 500 - 50000), f(std::cos(a) * 40 * 500),
                               f(std::sin(a) * 40 - 500)};

        const int r1 = std::rand();
        const int r2 = std::rand();
        lib.sheet.points[i] = {f((r1 % 320) * 500 - 80000), f(500), f(r2 % 320 - 660)};

        const int q = i / 5;
        lib.spiral_cone.points[i] = {f(std::sin(a) * q * 500), f(q * 500),
                                     f(std::cos(a) * q - 500)};
    }

    for (int layer = 0; layer < 8; ++layer)
        for (int row = 0; row < 10; ++row)
            for (int col = 0; col < 10; ++col)
                lib.lattice.points[100 * layer + 10 * row + col] = {
                    f(12500 * col - 50000), f(12500 * row - 50000), f(30 * layer - 580)};

    // The ring shapes take the integer k itself as the angle in radians, so
    // the 50 points of a ring fall at irregular angles, the same in every ring.
    for (int j = 0; j < 16; ++j) {
        const int b = 5 * j;
        const double phi = j / GLOBE_DIVISOR;
        const double rho = std::sin(phi) * 100;
        for (int k = 0; k < 50; ++k) {
            const int p = 50 * j + k;
            const double ck = std::cos(static_cast<double>(k));
            const double sk = std::sin(static_cast<double>(k));
            lib.tube.points[p] = {f(ck * 70 * 500), f(sk * 70 * 500), f(20 * j - 660)};
            lib.cone.points[p] = {f(ck * b * 500), f(sk * b * 500), f(4 * b - 660)};
            lib.globe.points[p] = {f(ck * rho * 500), f(sk * rho * 500), f(16 * j - 628)};
        }
    }
}

// SPDX-License-Identifier: Zlib
#include "tumble.h"

#include <cmath>

void build_angle_table(AngleTable& table) {
    for (int i = 0; i < ANGLE_STEPS; ++i) {
        // The last angle, 196 / 31.4 or about 6.242 radians, falls just short of a full turn, so
        // wrapping to entry 0 carries the rotation on.
        const double theta = static_cast<double>(i) / ANGLE_DIVISOR;
        table.cos[i] = static_cast<float>(std::cos(theta));
        table.sin[i] = static_cast<float>(std::sin(theta));
    }
}

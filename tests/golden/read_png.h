// SPDX-License-Identifier: Zlib
// Reading a PNG back as pixel words, for the tests of what the renderer
// writes and of the golden frames.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint32_t> words;  // 0x00RRGGBB, row after row
};

// Gives "" or why the file could not be read.
inline std::string read_png(const std::string& path, Picture& picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<png_byte> bytes;
    bool ok = png_image_begin_read_from_file(&image, path.c_str()) != 0;
    if (ok) {
        image.format = PNG_FORMAT_RGB;
        bytes.resize(PNG_IMAGE_SIZE(image));
        ok = png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) != 0;
    }
    if (!ok) return "cannot read '" + path + "': " + image.message;
    picture.w = static_cast<int>(image.width);
    picture.h = static_cast<int>(image.height);
    picture.words.resize(bytes.size() / 3);
    for (std::size_t i = 0; i < picture.words.size(); ++i)
        picture.words[i] = std::uint32_t{bytes[3 * i]} << 16 |
                           std::uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
    return "";
}

// icon_maker - build-time tool: each program's icon, cut from a frame of its
// own animation on the headless machine.
//
//   icon_maker PROGRAM --png DIR          DIR/PROGRAM-N.png for every size of kPngSizes
//   icon_maker PROGRAM --source FILE.cpp  FILE.cpp, and FILE.h beside it, with kWindowSizes
//                                         as the window's icon (hosts/sdl/sdl_icon.h)
//   icon_maker PROGRAM --ico FILE.ico     FILE.ico with kIcoSizes, PNG-compressed, for a
//                                         Windows executable's resources
//   icon_maker --help | --version      (support/command_line.h's rules)
//
// The frame is the pose below, the solid lit as the program lights it. The
// page's background (colour 0) becomes transparent; the solid, in its square
// of the picture as a 4:3 screen shows it (a pixel 1.2 times as tall as
// wide), goes into the middle of the icon with a margin, area-sampled to each
// size, so the small sizes keep the shading and the large ones the pixels.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "distance_demo/distance_demo.h"
#include "hosts/headless/headless.h"
#include "pc/pc.h"
#include "programs/programs.h"
#include "support/command_line.h"
#include "support/png_file.h"

namespace {

constexpr std::array<int, 8> kPngSizes = {16, 22, 24, 32, 48, 64, 128, 256};  // the desktops' icon theme sizes
constexpr std::array<int, 7> kWindowSizes = {16, 22, 24, 32, 48, 64, 128};    // what window managers ask for
constexpr std::array<int, 7> kIcoSizes = {16, 24, 32, 48, 64, 128, 256};     // what Windows shows
constexpr double kPixelAspect = 1.2;                                          // 320 x 200 shown at 4:3
constexpr double kMargin = 1.0 / 16;                                          // of the icon's side, on every side

constexpr std::string_view kAbout =
    "Cuts a program's icon from a frame of its own animation on the headless machine: at "
    "build time, the desktops' icons (--png) or the window's, compiled in (--source).";

struct Pose {
  const pc::Program* program;
  std::vector<headless::ScriptedKey> keys;
  int frame;
};

// The cube with the light brought nearer (Q after each of the first 80
// frames), so its faces are bright, turned to show three of them; the
// pyramid in its second ramp (ENTER at the start), green, so the two icons
// tell apart at a glance, with three faces in sight.
Pose poseOf(const pc::Program& program) {
  if (&program == &distance_demo::program) {
    Pose pose{&program, {}, 100};
    for (int frame = 0; frame < 80; ++frame) pose.keys.push_back({frame, pc::keyForCharacter('q')});
    return pose;
  }
  return Pose{&program, {{0, pc::kEnterKey}}, 60};
}

struct Frame {
  std::vector<std::uint8_t> pixels;
  pc::Dac dac{};
};

Frame frameOf(const Pose& pose) {
  Frame frame;
  headless::Options options;
  options.keys = pose.keys;
  options.lastFrame = pose.frame;
  options.onFrame = [&](const headless::Frame& shown) {
    if (shown.number != pose.frame) return;
    frame.pixels.assign(shown.pixels, shown.pixels + pc::kFrameMemoryBytes);
    frame.dac = *shown.dac;
  };
  headless::run(*pose.program, options);
  return frame;
}

// The part of the frame the icon shows, in frame pixels.
struct Square {
  double left;
  double top;
  double width;   // frame columns
  double height;  // frame rows: width / kPixelAspect, so it shows square
};

Square squareAround(const Frame& frame) {
  int left = pc::kGraphicsWidth, right = -1, top = pc::kGraphicsHeight, bottom = -1;
  for (int y = 0; y < pc::kGraphicsHeight; ++y) {
    for (int x = 0; x < pc::kGraphicsWidth; ++x) {
      if (frame.pixels[static_cast<std::size_t>(y * pc::kGraphicsWidth + x)] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const double shownWidth = right - left + 1;
  const double shownHeight = (bottom - top + 1) * kPixelAspect;
  const double side = std::max(shownWidth, shownHeight) / (1 - 2 * kMargin);
  const double centreX = (left + right + 1) / 2.0;
  const double centreY = (top + bottom + 1) / 2.0;
  return Square{centreX - side / 2, centreY - side / kPixelAspect / 2, side, side / kPixelAspect};
}

// How much of the frame's pixels [first, first + 1) lies in [from, to).
double overlap(double from, double to, int first) {
  return std::max(0.0, std::min(to, first + 1.0) - std::max(from, static_cast<double>(first)));
}

// The icon at `size`, 0xAARRGGBB: each pixel the mean of the frame under it,
// colour weighted by how much of it the solid covers.
std::vector<std::uint32_t> iconAt(const Frame& frame, const Square& square, int size) {
  const std::array<std::uint8_t, 768> palette = pc::eightBitPalette(frame.dac);
  std::vector<std::uint32_t> icon(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  const double stepX = square.width / size;
  const double stepY = square.height / size;
  for (int oy = 0; oy < size; ++oy) {
    const double y0 = square.top + oy * stepY;
    const double y1 = y0 + stepY;
    for (int ox = 0; ox < size; ++ox) {
      const double x0 = square.left + ox * stepX;
      const double x1 = x0 + stepX;
      double cover = 0;
      std::array<double, 3> colour{};
      for (int y = std::max(0, static_cast<int>(std::floor(y0)));
           y < std::min(pc::kGraphicsHeight, static_cast<int>(std::ceil(y1))); ++y) {
        for (int x = std::max(0, static_cast<int>(std::floor(x0)));
             x < std::min(pc::kGraphicsWidth, static_cast<int>(std::ceil(x1))); ++x) {
          const std::uint8_t index = frame.pixels[static_cast<std::size_t>(y * pc::kGraphicsWidth + x)];
          if (index == 0) continue;
          const double weight = overlap(x0, x1, x) * overlap(y0, y1, y);
          cover += weight;
          for (std::size_t c = 0; c < 3; ++c) colour[c] += weight * palette[index * 3u + c];
        }
      }
      const double area = stepX * stepY;
      const auto alpha = static_cast<std::uint32_t>(std::lround(std::min(1.0, cover / area) * 255));
      std::uint32_t pixel = alpha << 24;
      for (std::size_t c = 0; c < 3; ++c) {
        const auto level = static_cast<std::uint32_t>(cover > 0 ? std::lround(colour[c] / cover) : 0);
        pixel |= std::min(level, 255u) << (16 - 8 * c);
      }
      icon[static_cast<std::size_t>(oy * size + ox)] = alpha == 0 ? 0 : pixel;
    }
  }
  return icon;
}

int writePngs(const std::string& name, const Frame& frame, const Square& square, const std::string& directory) {
  for (const int size : kPngSizes) {
    const std::vector<std::uint32_t> icon = iconAt(frame, square, size);
    support::OutputFile file;
    const std::string path = directory + "/" + name + "-" + std::to_string(size) + ".png";
    if (!file.create(path) || !support::writeTransparentPng(file, icon.data(), size, size)) {
      std::fprintf(stderr, "icon_maker: %s\n", file.error().c_str());
      return 1;
    }
  }
  return 0;
}

// The icon file's directory, then each image as a PNG (which Windows reads
// in icons since Vista): little-endian fields, a 256 side written as 0.
int writeIco(const Frame& frame, const Square& square, const std::string& path) {
  std::vector<std::string> images;
  for (const int size : kIcoSizes) {
    const std::string part = path + "." + std::to_string(size) + ".png";
    const std::vector<std::uint32_t> icon = iconAt(frame, square, size);
    support::OutputFile file;
    if (!file.create(part) || !support::writeTransparentPng(file, icon.data(), size, size)) {
      std::fprintf(stderr, "icon_maker: %s\n", file.error().c_str());
      return 1;
    }
    std::ifstream in(part, std::ios::binary);
    images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::remove(part.c_str());
  }
  std::string ico;
  const auto put = [&ico](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) ico += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(0, 2);
  put(1, 2);  // an icon
  put(static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = kIcoSizes[i];
    put(size >= 256 ? 0 : static_cast<std::uint32_t>(size), 1);
    put(size >= 256 ? 0 : static_cast<std::uint32_t>(size), 1);
    put(0, 1);   // no palette
    put(0, 1);
    put(1, 2);   // planes
    put(32, 2);  // bits a pixel
    put(static_cast<std::uint32_t>(images[i].size()), 4);
    put(offset, 4);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const std::string& image : images) ico += image;
  std::ofstream out(path, std::ios::binary);
  out << ico;
  if (!out) {
    std::fprintf(stderr, "icon_maker: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

int writeSource(const std::string& name, const Frame& frame, const Square& square, const std::string& path) {
  const std::string header = path.substr(0, path.rfind('.')) + ".h";
  const std::string headerName = header.substr(header.rfind('/') + 1);
  std::string declaration = "// Generated at build time by icon_maker from a frame of " + name +
                            ". Do not edit.\n#pragma once\n\n#include \"hosts/sdl/sdl_icon.h\"\n\n"
                            "namespace icons {\n\nextern const sdl::Icon " +
                            name + ";\n\n}  // namespace icons\n";
  std::string source = "// Generated at build time by icon_maker from a frame of " + name +
                       ". Do not edit.\n#include \"icons/" + headerName + "\"\n\nnamespace {\n\n";
  std::string images;
  for (const int size : kWindowSizes) {
    const std::vector<std::uint32_t> icon = iconAt(frame, square, size);
    source += "const std::uint32_t kPixels" + std::to_string(size) + "[] = {";
    for (std::size_t i = 0; i < icon.size(); ++i) {
      char word[24];
      std::snprintf(word, sizeof word, "%s0x%08X,", i % 8 == 0 ? "\n    " : " ", icon[i]);
      source += word;
    }
    source += "\n};\n\n";
    images += "    {" + std::to_string(size) + ", kPixels" + std::to_string(size) + "},\n";
  }
  source += "const sdl::IconImage kImages[] = {\n" + images + "};\n\n}  // namespace\n\n" +
            "namespace icons {\n\nconst sdl::Icon " + name + "{kImages, " +
            std::to_string(kWindowSizes.size()) + "};\n\n}  // namespace icons\n";
  for (const auto& [file, text] : {std::pair{path, source}, std::pair{header, declaration}}) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) {
      std::fprintf(stderr, "icon_maker: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const pc::Program* program = nullptr;
  std::string pngDirectory;
  std::string source;
  std::string ico;
  support::CommandLine line("icon_maker", kAbout);
  line.operand("PROGRAM", programs::names(), [&program](std::string_view word) -> support::Complaint {
    program = programs::find(word);
    if (program == nullptr) return "unknown program '" + std::string(word) + "' (" + programs::names() + ")";
    return std::nullopt;
  });
  line.option("--png", "DIR", "write DIR/PROGRAM-N.png for every size of the desktops' icon themes",
              pngDirectory);
  line.option("--source", "FILE.cpp", "write FILE.cpp, and FILE.h beside it, with the window's icon", source);
  line.option("--ico", "FILE.ico", "write FILE.ico with the sizes Windows shows, for an executable's resources", ico);
  support::Outcome outcome = line.parse(argc, argv);
  const int outputs = !pngDirectory.empty() + !source.empty() + !ico.empty();
  if (!outcome.exit && (program == nullptr || outputs != 1)) {
    outcome = line.refuse("give PROGRAM and one of --png, --source and --ico");
  }
  if (outcome.exit) return support::report(outcome);

  const Pose pose = poseOf(*program);
  const Frame frame = frameOf(pose);
  if (frame.pixels.empty()) {
    std::fprintf(stderr, "icon_maker: %s showed no frame %d\n", program->name, pose.frame);
    return 1;
  }
  const Square square = squareAround(frame);
  if (!ico.empty()) return writeIco(frame, square, ico);
  return source.empty() ? writePngs(program->name, frame, square, pngDirectory)
                        : writeSource(program->name, frame, square, source);
}

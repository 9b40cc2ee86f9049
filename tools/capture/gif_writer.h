// gif_writer.h - frames as one looping animated GIF that browsers play at the
// adapter's speed.
//
// Timing: the adapter shows 70.086 frames a second (a frame every 449 / 31469
// s), but GIF counts delays in hundredths of a second and browsers play a
// delay of 0 or 1 as 10 (and some clamp anything under 2). So every other
// frame is kept (35.04 a second) and each kept frame is shown for 2 or 3
// hundredths: the delay that brings the running total nearest the true time
// at which the next kept frame would be shown. The average rate is exact, no
// delay is one a browser rewrites, and the motion steps stay even.
//
// Layout: 320 x 200, pixels 5 wide to 6 tall as the adapter showed them at
// 4:3, which the screen's pixel aspect byte says as nearly as it can
// (gifAspectByte), the global colour table is the DAC of the first frame,
// infinite loop (NETSCAPE2.0). A frame whose DAC differs from the global
// table carries its own local table. After the first, a frame holds only the
// rectangle around the pixels that changed since the previous kept frame
// (a pixel is unchanged when its index and that index's colour are both the
// same), the unchanged ones in it made transparent with an index no changed
// pixel uses; each frame is drawn over the last (disposal "do not dispose").
// Decoded, every kept frame is exactly the frame memory and its DAC.
//
// Work: addFrame finds a kept frame's changes, puts the image into one of a
// few slots and returns; a thread of the writer's own codes and writes the
// images in order, side by side with the caller. The caller waits only when
// every slot is in use, so memory stays the same however many frames there
// are.
//
//   capture::GifWriter gif;
//   if (!gif.open("demo.gif")) ...          // temporary file beside it
//   gif.addFrame(pixels, dac);              // every frame of the range, in order
//   if (!gif.finish()) report gif.error();  // renamed onto demo.gif only now
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "pc/adapter.h"
#include "support/output_file.h"
#include "tools/capture/gif_lzw.h"
#include "tools/capture/relay.h"

struct GifFileType;
struct ColorMapObject;

namespace capture {

// The logical screen's pixel aspect byte for pixels `width` wide to `height`
// tall. GIF can say only the ratios (N + 15) / 64 for N = 1 .. 255, from
// 1:4 to about 4.2:1 in steps of 1/64, and 0 for no ratio at all: the nearest
// N, or 0 for a ratio outside that range. Square pixels are N = 49 exactly;
// 5:6 is not among them, and N = 38 gives 53/64 = 0.828 for 0.833 (0.6 %
// wide); 20:27 gives N = 32, 47/64 = 0.734 for 0.741 (0.9 %).
constexpr std::uint8_t gifAspectByte(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const int n = (2 * 64 * width + height) / (2 * height) - 15;  // 64 w / h to the nearest, less 15
  return n >= 1 && n <= 255 ? static_cast<std::uint8_t>(n) : 0;
}

// One kept frame for this many frames shown.
inline constexpr int kGifFrameStride = 2;
// No browser rewrites delays from this many hundredths of a second up.
inline constexpr int kGifShortestDelay = 2;

// Hundredths of a second from the start of frame 0 to the start of frame n,
// to the nearest (never a tie: 44900 n / 31469 has an odd denominator).
constexpr std::int64_t gifTime(std::int64_t n) {
  return (2 * n * pc::kLinesPerRefresh * 100 + pc::kLineRateHz) / (2 * pc::kLineRateHz);
}

// The delay of the GIF frame that stands for frames [first, end) of the range.
constexpr int gifDelay(int first, int end) {
  const std::int64_t delay = gifTime(end) - gifTime(first);
  return delay < kGifShortestDelay ? kGifShortestDelay : static_cast<int>(delay);
}

class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();

  bool open(const std::string& path);
  // The same on standard output, as the frames come: there a failure leaves
  // what was written so far.
  bool openStandardOutput();
  // Every frame of the range in order, from one thread; `pixels` holds 64000
  // bytes, copied.
  void addFrame(const std::uint8_t* pixels, const pc::Dac& dac);
  // Writes the last frame and the trailer and puts the file in place; false
  // (and no file) when anything failed or no frame was given.
  bool finish();
  const std::string& error() const { return file_.error(); }

 private:
  struct Rectangle {
    int left, top, width, height;
  };

  // A kept frame's image against the canvas before it, on its way to the
  // coding thread.
  struct Image {
    Rectangle area{};
    int transparent = 0;
    pc::Dac dac{};
    int number = 0;                     // in the range
    std::vector<std::uint8_t> indices;  // area.width * area.height of them
  };

  // The coding thread's loop: each image, in order, until the relay closes.
  void codeImages();
  void stopCoding();
  void writePending(int end);
  // The pending image, with the screen before it when it is the first.
  void writeImage(int delay);
  // False, with the file failed on giflib's error, unless status is GIF_OK.
  bool succeeded(int status);
  // The screen descriptor with the global table, and the block that loops forever.
  bool writeScreen(ColorMapObject* global);
  // The pending image's graphics control block (delay, transparent index,
  // disposal) and its descriptor, with its own table or none.
  bool writeImageHeader(int delay, ColorMapObject* local);
  // Its codes, as coder_ holds them in sub-blocks.
  void writeCodes();
  // The rectangle of changes against the canvas, and its image with the
  // unchanged pixels as the returned transparent index (or
  // NO_TRANSPARENT_COLOR when every index is taken).
  int differences(const std::uint8_t* pixels, const pc::Dac& dac, Rectangle& area, std::uint8_t* image);
  template <class Changed>
  int differencesBy(const std::uint8_t* pixels, Rectangle& area, std::uint8_t* image, Changed changed);
  void close();

  bool start(int descriptor);

  support::OutputFile file_;
  bool standardOutput_ = false;
  GifFileType* gif_ = nullptr;
  int framesSeen_ = 0;

  // The caller's: what a viewer shows after the images handed on so far.
  std::vector<std::uint8_t> canvas_;
  pc::Dac canvasDac_{};
  int transparent_ = 0;  // the last image's transparent index

  // The caller hands each kept frame's image to the coding thread.
  Relay<Image, 16> images_;
  std::thread coding_;

  // The coding thread's, and the caller's again once the threads have ended.
  // The kept frame not yet written, for want of its delay: its number in
  // the range (or -1), its image against the canvas before it, coded in
  // coder_, and its DAC.
  int pendingFirst_ = -1;
  Rectangle pendingArea_{};
  int pendingTransparent_ = 0;
  pc::Dac pendingDac_{};
  bool started_ = false;  // screen descriptor and loop written
  pc::Dac global_{};
  LzwCoder coder_;
};

}  // namespace capture

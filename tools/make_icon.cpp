// make_icon: paints the program icon, a blue shield with a white check mark, and writes it
// as a Windows icon file with 16, 32 and 48 pixel images (32-bit colour with alpha).
//
//   make_icon <icon file>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Paints the icon by sampling a shape defined in unit coordinates, so one drawing serves every
// size. For each entry in its size list, main writes a bitmap header, the pixels from Image and a
// zero mask into a buffer of its own. Image averages a grid of Sample calls per pixel, and Sample
// decides the colour of a point from InShield and DistanceToSegment. The directory comes after the
// images are built, because it needs their byte sizes to work out file offsets. Multi-byte fields
// go through Put, which fixes the byte order.
struct Colour {
  double r, g, b, a;
};

// Shield outline in unit coordinates (0,0 top left): flat top, straight sides, a curved point.
bool InShield(double x, double y) {
  if (y < 0.08 || y > 0.95 || x < 0.12 || x > 0.88) return false;
  if (y < 0.55) return true;
  // The half width shrinks from 0.38 at y = 0.55, where it meets the straight sides, to 0 at y =
  // 0.95. At y = 0.85 the root is 0.5, so x runs from 0.31 to 0.69. The max keeps rounding near
  // the tip from taking the root of a negative number.
  const double half = 0.38 * std::sqrt(std::max(0.0, 1.0 - (y - 0.55) / 0.40));
  return std::fabs(x - 0.5) <= half;
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  // Clamping the projection to 0..1 measures to the nearer end when the point lies beyond the
  // segment, which rounds the stroke's ends. The two ends must differ, or this divides by zero.
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

Colour Sample(double x, double y) {
  if (!InShield(x, y)) return {0, 0, 0, 0};
  const double inner = 0.06;
  // A point is on the rim when a step of 0.06 left, right, up or down leaves the shield: (0.15,
  // 0.30) is, since x = 0.09 lies outside.
  const bool rim = !InShield(x - inner, y) || !InShield(x + inner, y) || !InShield(x, y - inner) ||
                   !InShield(x, y + inner);
  const double check = std::min(DistanceToSegment(x, y, 0.30, 0.50, 0.45, 0.66),
                                DistanceToSegment(x, y, 0.45, 0.66, 0.72, 0.32));
  // Tested before the rim, so the check mark wins where they overlap. The stroke is 0.13 wide,
  // about 2 pixels at size 16.
  if (check < 0.065) return {1, 1, 1, 1};
  if (rim) return {0.05, 0.20, 0.45, 1};
  // Top to bottom: bright blue to deep teal.
  return {0.10 + 0.05 * y, 0.45 + 0.15 * y, 0.85 - 0.25 * y, 1};
}

std::vector<std::uint8_t> Image(int size) {
  constexpr int kSamples = 4;
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(size * size * 4));
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) {
      Colour sum{0, 0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c =
              Sample((col + (sx + 0.5) / kSamples) / size, (row + (sy + 0.5) / kSamples) / size);
          // Colours are weighted by alpha, so transparent samples don't darken the edges.
          sum.r += c.r * c.a;
          sum.g += c.g * c.a;
          sum.b += c.b * c.a;
          sum.a += c.a;
        }
      }
      const double alpha = sum.a / (kSamples * kSamples);
      auto channel = [&](double premultiplied) {
        // Dividing by the summed alpha, not the sample count, restores the full colour: 8 white
        // samples of 16 give 255 here and alpha 128. A fully transparent pixel would divide by
        // zero, so it gets 0.
        return static_cast<std::uint8_t>(sum.a > 0 ? std::lround(255 * premultiplied / sum.a) : 0);
      };
      // Icon bitmaps are stored bottom-up.
      std::uint8_t* p = &bgra[static_cast<std::size_t>(((size - 1 - row) * size + col) * 4)];
      p[0] = channel(sum.b);
      p[1] = channel(sum.g);
      p[2] = channel(sum.r);
      p[3] = static_cast<std::uint8_t>(std::lround(255 * alpha));
    }
  }
  return bgra;
}

// Appends the low bytes first, as the icon format needs: 40 in 4 bytes becomes 28 00 00 00.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon <icon file>\n");
    return 64;
  }
  const int sizes[] = {16, 32, 48};
  std::vector<std::vector<std::uint8_t>> entries;
  for (int size : sizes) {
    std::vector<std::uint8_t> entry;
    // Mask rows hold one bit per pixel, padded to 4 bytes: sizes 16 and 32 take 4 bytes, 48 takes
    // 8.
    const std::uint32_t maskRow = static_cast<std::uint32_t>((size + 31) / 32 * 4);
    Put(entry, 40, 4);                                    // BITMAPINFOHEADER size
    Put(entry, static_cast<std::uint32_t>(size), 4);      // width
    Put(entry, static_cast<std::uint32_t>(size * 2), 4);  // height: colour and mask
    Put(entry, 1, 2);                                     // planes
    Put(entry, 32, 2);                                    // bits per pixel
    Put(entry, 0, 4);                                     // BI_RGB
    Put(entry,
        static_cast<std::uint32_t>(size * size * 4) + maskRow * static_cast<std::uint32_t>(size),
        4);
    // These four zero fields complete the 40-byte header; pixel data must follow directly.
    Put(entry, 0, 4);
    Put(entry, 0, 4);
    Put(entry, 0, 4);
    Put(entry, 0, 4);
    const std::vector<std::uint8_t> pixels = Image(size);
    entry.insert(entry.end(), pixels.begin(), pixels.end());
    // The mask is all zero: the alpha channel carries the transparency.
    entry.insert(entry.end(), maskRow * static_cast<std::uint32_t>(size), 0);
    entries.push_back(std::move(entry));
  }
  std::vector<std::uint8_t> file;
  Put(file, 0, 2);
  Put(file, 1, 2);  // icon
  Put(file, static_cast<std::uint32_t>(entries.size()), 2);
  // Images start after the 6-byte header and one 16-byte directory entry each, at 54 for three.
  // The first image takes 40 + 1024 + 64 = 1128 bytes, so the second starts at 1182.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Width and height have one byte each, which holds these sizes as they are.
    file.push_back(static_cast<std::uint8_t>(sizes[i]));
    file.push_back(static_cast<std::uint8_t>(sizes[i]));
    file.push_back(0);  // no palette
    file.push_back(0);
    Put(file, 1, 2);
    Put(file, 32, 2);
    Put(file, static_cast<std::uint32_t>(entries[i].size()), 4);
    Put(file, offset, 4);
    offset += static_cast<std::uint32_t>(entries[i].size());
  }
  // The images must follow in directory order, or the offsets above point to the wrong ones.
  for (const auto& entry : entries) file.insert(file.end(), entry.begin(), entry.end());
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  std::fwrite(file.data(), 1, file.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}

/*
 * Makes test pictures from formulas, moves them to and from files, runs outside programs and
 * measures how far two pictures differ. A typical path writes a picture with WritePpm, lets a tool
 * convert it through Shell or Python, reads the result back and compares it. Failures come back as
 * values, such as false, an empty bitmap or an empty string, so the calling test must check them.
 * Temporary folders are not removed here.
 */
#include "picture_fixtures.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace pqztest {

pqz::Bitmap PhotoLike(int width, int height, unsigned seed) {
  pqz::Bitmap b(width, height, pqz::PixelFormat::Rgb24);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = b.Row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      // Positions are fractions of the size, so the same scene appears at any resolution.
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      double r = 128 + 90 * std::sin(u * 6.3 + v * 2.1), g = 100 + 80 * std::cos(v * 5.1 - u * 1.7);
      double bl = 60 + 150 * u * v;
      // a sky band, a dark object with a hard edge, and texture
      if (v < 0.3) bl += 60 * (0.3 - v) / 0.3;
      const double dx = u - 0.62, dy = v - 0.55;
      // A radius of about 0.14 in fractions of the size, so the object is an ellipse unless the
      // picture is square.
      if (dx * dx + dy * dy < 0.02) r *= 0.35, g *= 0.3, bl *= 0.4;
      // One noise value serves all three channels, so the texture varies brightness rather than
      // hue. The draws run in pixel order, so a different loop order would change the picture.
      const int n = noise(rng);
      // Clamping must come before the cast, since converting an out-of-range double to a byte is
      // undefined.
      auto c = [&](double value) { return static_cast<std::uint8_t>(std::clamp(value + n, 0.0, 255.0)); };
      p[0] = c(r), p[1] = c(g), p[2] = c(bl);
    }
  }
  return b;
}

const pqz::Palette& Colors16() {
  static const pqz::Palette p = {
      {0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 160, 0},   {0, 0, 255},   {255, 255, 0},
      {0, 255, 255}, {255, 0, 255},   {128, 64, 0},  {64, 64, 64},  {192, 192, 192}, {255, 128, 0},
      {0, 64, 128},  {128, 0, 64},    {96, 200, 96}, {200, 160, 120},
  };
  return p;
}

pqz::Bitmap SixteenColors(int width, int height) {
  pqz::Bitmap b(width, height, pqz::PixelFormat::Rgb24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The divisions are whole-number ones: x = 7, y = 5 gives 2 + 10 + 2 = 14. Small pictures do
      // not reach all the indexes; 3 x 2 pixels use just three.
      const pqz::Rgb c = Colors16()[static_cast<std::size_t>((x / 3 + y / 2 * 5 + (x * y) % 3) % 16)];
      std::uint8_t* p = b.Row(y) + 3 * x;
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  return b;
}

void WritePpm(const pqz::Bitmap& rgb, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << rgb.width() << " " << rgb.height() << "\n255\n";
  // P6 has no row padding, so this relies on stride() being three bytes per pixel.
  for (int y = 0; y < rgb.height(); ++y) out.write(reinterpret_cast<const char*>(rgb.Row(y)), static_cast<std::streamsize>(rgb.stride()));
}

pqz::Bitmap ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Skips the single whitespace byte after 255. Using >> instead could swallow pixel bytes that
  // look like spaces.
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return pqz::Bitmap();
  pqz::Bitmap b(w, h, pqz::PixelFormat::Rgb24);
  for (int y = 0; y < h; ++y) in.read(reinterpret_cast<char*>(b.Row(y)), static_cast<std::streamsize>(b.stride()));
  // A short file sets the stream's fail state, so a partly filled bitmap is not returned.
  return in ? b : pqz::Bitmap();
}

bool Shell(const std::string& command) {
  const int rc = std::system(command.c_str());
  // system() answers a wait status, not an exit code. A command that could not start or was ended
  // by a signal counts as failed.
  return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

std::string Output(const std::string& command) {
  std::string out;
  // The exit status is dropped, so a failed command and a silent one can both give an empty
  // string.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool Python(const std::string& script, const std::vector<std::string>& args) {
  static int counter = 0;
  const std::string path = TempDir("py") + "/script" + std::to_string(++counter) + ".py";
  // The temporary stream closes at the end of this statement, so the script is on disk before
  // Python starts.
  std::ofstream(path) << script;
  std::string cmd = "/usr/bin/python3 " + path;
  // Quotes let an argument hold spaces, but it must not contain a single quote itself.
  for (const std::string& a : args) cmd += " '" + a + "'";
  return Shell(cmd);
}

bool Have(const std::string& program) {
  struct stat st {};
  // No PATH search is made, so give a full path. OfficeDrawing also uses this to look for its
  // output.
  return ::stat(program.c_str(), &st) == 0;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {
pqz::Bitmap Rgb(const pqz::Bitmap& b) {
  auto c = pqz::Converted(b, pqz::PixelFormat::Rgb24);
  return c ? std::move(c.value()) : pqz::Bitmap();
}
}  // namespace

// Both pictures are compared as Rgb24, so formats may differ. A size mismatch, an empty picture or
// a failed conversion gives -1, below any real threshold. A difference of 1 in all bytes gives
// about 48.1 dB.
double Psnr(const pqz::Bitmap& a, const pqz::Bitmap& b) {
  const pqz::Bitmap x = Rgb(a), y = Rgb(b);
  if (x.width() != y.width() || x.height() != y.height() || x.empty()) return -1;
  double se = 0;
  for (int r = 0; r < x.height(); ++r)
    for (std::size_t i = 0; i < x.stride(); ++i) {
      const double d = static_cast<double>(x.Row(r)[i]) - y.Row(r)[i];
      se += d * d;
    }
  // Equal pictures would divide by zero below.
  if (se == 0) return 99;
  const double mse = se / (static_cast<double>(x.stride()) * x.height());
  return 10 * std::log10(255.0 * 255.0 / mse);
}

int MaxColorDiff(const pqz::Bitmap& a, const pqz::Bitmap& b) {
  const pqz::Bitmap x = Rgb(a), y = Rgb(b);
  // Above the largest possible difference of 255, so a tolerance check fails.
  if (x.width() != y.width() || x.height() != y.height()) return 1000;
  int worst = 0;
  for (int r = 0; r < x.height(); ++r)
    for (std::size_t i = 0; i < x.stride(); ++i) worst = std::max(worst, std::abs(x.Row(r)[i] - y.Row(r)[i]));
  return worst;
}

std::string TempDir(const std::string& name) {
  const char* base = std::getenv("QMZ_TEMP_DIR");
  std::string root = base && *base ? base : "/tmp";
  static int counter = 0;
  // The process id separates test programs running together, and the counter separates calls
  // within one. A leftover folder from an earlier process with the same id is cleared first.
  const std::string dir = root + "/" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  Shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
  return dir;
}

std::string OfficeDrawing(const std::string& svg, const std::string& format) {
  const std::string dir = TempDir("office");
  std::ofstream(dir + "/drawing.svg") << svg;
  const std::string cmd = "cd '" + dir + "' && HOME='" + dir + "' timeout 180 /usr/bin/soffice --headless --norestore " +
                          "-env:UserInstallation=file://" + dir + "/profile --convert-to " + format +
                          " drawing.svg --outdir '" + dir + "' >'" + dir + "/log' 2>&1";
  const std::string out = dir + "/drawing." + format;
  // The file is checked as well, because an exit code of 0 alone does not prove that a drawing was
  // written.
  if (!Shell(cmd) || !Have(out)) return "";
  return out;
}

}  // namespace pqztest

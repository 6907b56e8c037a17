// Fixtures for the picture tests: synthetic pictures, files written by
// independent programs at test time (ImageMagick, Debian's Python with
// Pillow, exiftool, libtiff's tools), and picture comparisons.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "picture_tools/bitmap.h"

namespace pqztest {

// A smooth photo-like picture: gradients, a few hard edges and fine
// texture, the same for the same size and seed.
pqz::Bitmap PhotoLike(int width, int height, unsigned seed = 1);
// A picture of exactly the 16 colours of Colors16(), in blocks and stripes.
pqz::Bitmap SixteenColors(int width, int height);
const pqz::Palette& Colors16();

// A binary PPM (P6) of an Rgb24 bitmap, as every picture tool reads it.
void WritePpm(const pqz::Bitmap& rgb, const std::string& path);

// Reads a binary PPM with a maximum of 255; an empty bitmap on failure.
pqz::Bitmap ReadPpm(const std::string& path);

// Runs a shell command (its output goes to the test log); true when it
// exits 0. Commands name programs by full path.
bool Shell(const std::string& command);
// Runs a command and answers what it printed on standard output.
std::string Output(const std::string& command);
// Runs Debian's Python on a script given as text, with the arguments.
bool Python(const std::string& script, const std::vector<std::string>& args = {});
// True when the program exists (tests that need it fail loudly otherwise).
bool Have(const std::string& program);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Peak signal-to-noise ratio of two bitmaps of the same size in dB (over
// their colours); 99 when identical.
double Psnr(const pqz::Bitmap& a, const pqz::Bitmap& b);
// Largest difference of one colour channel between two pictures.
int MaxColorDiff(const pqz::Bitmap& a, const pqz::Bitmap& b);

// A fresh empty folder for one test.
std::string TempDir(const std::string& name);

// A drawing given as SVG text, converted by the office suite's drawing
// program (run headless with a profile of its own) into format ("emf" or
// "wmf"); the written file's path, empty when the conversion failed.
std::string OfficeDrawing(const std::string& svg, const std::string& format);

}  // namespace pqztest

/*
 * Copies a metafile record by record, leaving out some types and patching colours, widths and
 * signs inside the copied data. The source is never altered, since each record is duplicated
 * before it is changed. Fields are read through View and written back only when the read succeeds,
 * so a record too short for a field passes through with that field untouched.
 */
#include "replay.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "picture_tools/emf_records.h"

namespace pqzimg {
namespace {

using namespace pqz::emr;

// The high byte is carried over, so with rule 1 the value 0x02000000 becomes 0x02FFFFFF.
std::uint32_t ColorRule(std::uint32_t c, std::uint32_t rule) {
  const std::uint32_t rgb = c & 0x00FFFFFFu, high = c & 0xFF000000u;
  if (rule == 1 && rgb == 0) return high | 0x00FFFFFFu;
  if (rule == 2 && rgb == 0x00FFFFFFu) return high;
  return c;
}

std::int32_t Doubled(std::int32_t v) {
  // Doubles in 64 bits and clamps, because doubling a large 32-bit width directly would overflow.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} * 2, INT32_MIN, INT32_MAX));
}

bool LeftOut(std::uint32_t type) {
  switch (type) {
    case kEof: case kIntersectClipRect: case 69: case kExtTextOutA: return true;
    default: return type == 102 || type == 103 || (type >= 105 && type <= 120) || type > 120;
  }
}

void Rule32(pqz::MetaRecord& r, std::size_t at, std::uint32_t rule) {
  std::uint32_t c = 0;
  if (View(r).U32(at, &c)) Set32(r.data, at, ColorRule(c, rule));
}

}  // namespace

std::unique_ptr<pqz::Metafile> ReplayMetafile(const pqz::Metafile& source, std::uint32_t mode) {
  auto copy = std::make_unique<pqz::Metafile>();
  if (source.empty()) return copy;
  const std::uint32_t rule = mode & 3;
  const bool double_pens = (mode & 0x10) != 0;
  int w = source.width(), h = source.height();
  if (h == 2246) h = 2283;
  else if (h == 1577) h = 1600;
  if (w == 1554) w = 1600;
  copy->enhanced = true;
  copy->device = source.device;
  copy->micrometers = source.micrometers;
  copy->handles = source.handles;
  copy->SetSize(w, h);
  for (const pqz::MetaRecord& in : source.records) {
    if (LeftOut(in.type)) continue;
    pqz::MetaRecord r = in;
    const View v(r);
    std::int32_t a = 0;
    std::uint32_t u = 0;
    switch (r.type) {
      case kSetWindowExtEx:
        // The smallest 32-bit value has no positive counterpart, so it is left as it is rather
        // than negated.
        if (v.I32(4, &a) && a < 0 && a != INT32_MIN) Set32(r.data, 4, static_cast<std::uint32_t>(-a));
        break;
      case kSetTextColor: Rule32(r, 0, rule); break;
      case kCreateBrushIndirect: Rule32(r, 8, rule); break;
      case kCreatePen: {
        Rule32(r, 16, rule);
        std::int32_t wx = 0, wy = 0;
        if (double_pens && v.I32(8, &wx) && v.I32(12, &wy)) {
          if (wx == 0) wx = 1;
          Set32(r.data, 8, static_cast<std::uint32_t>(Doubled(wx)));
          Set32(r.data, 12, static_cast<std::uint32_t>(Doubled(wy)));
        }
        break;
      }
      case kExtCreatePen: {
        Rule32(r, 32, rule);
        if (!v.U32(24, &u)) break;
        // Narrowing comes before doubling: a width of 12 becomes 7 and then 14, while a width of 4
        // is not narrowed and becomes 8.
        if ((rule == 1 || rule == 2) && u >= 5) u -= 5;
        if (double_pens) u = u > 0x7FFFFFFFu ? 0xFFFFFFFFu : u * 2;
        Set32(r.data, 24, u);
        break;
      }
      case kExtTextOutW:
        if (v.I32(32, &a) && a < 0 && a != INT32_MIN) Set32(r.data, 32, static_cast<std::uint32_t>(-a));
        if (v.U32(44, &u)) Set32(r.data, 44, u & ~kEtoIgnoreLanguage);
        break;
      case kSetColorSpace:
        // Here continue goes on to the next record of the loop, so a colour space whose index lies
        // outside the handle table is dropped from the copy.
        if (!v.U32(0, &u) || u >= source.handles) continue;
        break;
      default:
        break;
    }
    copy->records.push_back(std::move(r));
  }
  // The header and the end record count with the others.
  const std::size_t counted = source.records.size() + 2;
  // Counts the source's records, not the copy's, so those left out still count: 88 stored records
  // make 90 and give no copy, 89 make 91 and give one.
  if ((rule == 1 || rule == 2) && counted <= 90) return nullptr;
  return copy;
}

}  // namespace pqzimg

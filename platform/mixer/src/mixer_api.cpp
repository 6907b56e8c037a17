// The Windows mixer calls over the process's mixer back end. Each call reads
// the back end's snapshot afresh, so a card that comes or goes shows at the
// next call.
#include <cstring>
#include <mutex>
#include <set>
#include "plat/debug.h"
#include "plat/mixer.h"

// Callers hold its address as the handle, and g_handles decides whether that address is still
// good.
struct HMIXER__ {
  int device = 0;
};

namespace {

using plat::mixer::Control;
using plat::mixer::Line;

// Guards g_handles alone. It is not held while the back end is called, so it never nests with a
// back end's own lock.
std::mutex g_handles_mutex;
std::set<HMIXER> g_handles;  // the open handles, to refuse stale ones

// Looks the pointer up without following it, so a closed handle or an arbitrary number can be
// tested. The answer holds for that moment only, but the calls that ask do not use the handle
// object afterwards.
bool Live(HMIXER h) {
  std::lock_guard lock(g_handles_mutex);
  return g_handles.count(h) != 0;
}

// Checks the object named by (mixer, flags): a live handle with
// MIXER_OBJECTF_HMIXER, else device number 0.
MMRESULT CheckObject(HMIXEROBJ mixer, DWORD flags) {
  if (flags & MIXER_OBJECTF_HMIXER) return Live(static_cast<HMIXER>(mixer)) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
  // A handle passed without the flag ends up here as a nonzero device number and is refused.
  return reinterpret_cast<UINT_PTR>(mixer) == 0 ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
}

// Success means at least one destination, since a failing back end and an empty card both give
// MMSYSERR_BADDEVICEID. As MMSYSERR_NOERROR is 0, callers can write if (MMRESULT r =
// Snapshot(lines)) to return on failure.
MMRESULT Snapshot(std::vector<Line>& lines) {
  auto r = plat::mixer::TheBackend().Lines();
  if (!r) {
    plat::LogF(plat::LogLevel::Debug, "mixer", "%s", r.error().message.c_str());
    return MMSYSERR_BADDEVICEID;
  }
  lines = std::move(r.value());
  return lines.empty() ? MMSYSERR_BADDEVICEID : MMSYSERR_NOERROR;
}

// std::string::copy writes no terminator, so the array is cleared first and its last byte left
// alone. Longer names are cut: szShortName holds 15 characters at most.
void CopyName(char* to, std::size_t size, const std::string& from) {
  std::memset(to, 0, size);
  from.copy(to, size - 1);
}

// Leaves cbStruct and dwUser as the caller passed them. dest and source are taken by value because
// out is often the structure they were read from.
void Fill(MIXERLINE* out, const Line& l, DWORD dest, DWORD source) {
  out->dwDestination = dest;
  out->dwSource = source;
  out->dwLineID = l.id;
  out->fdwLine = 1;  // active
  out->dwComponentType = l.component_type;
  out->cChannels = 2;
  out->cConnections = static_cast<DWORD>(l.sources.size());
  out->cControls = static_cast<DWORD>(l.controls.size());
  CopyName(out->szShortName, sizeof out->szShortName, l.name);
  CopyName(out->szName, sizeof out->szName, l.name);
}

// Clears the caller's entry and sets cbStruct itself, unlike the line version, so the array passed
// to mixerGetLineControls needs no preparation.
void Fill(MIXERCONTROL* out, const Control& c) {
  std::memset(out, 0, sizeof *out);
  out->cbStruct = sizeof *out;
  out->dwControlID = c.id;
  out->dwControlType = c.type;
  out->fdwControl = 1;  // uniform
  CopyName(out->szShortName, sizeof out->szShortName, c.name);
  CopyName(out->szName, sizeof out->szName, c.name);
  out->Bounds.dwMinimum = c.minimum;
  out->Bounds.dwMaximum = c.maximum;
  out->Metrics.cSteps = c.steps;
}

// The result points into lines and lasts only as long as that snapshot. A destination is tried
// before its own sources, and null means no line has the id.
const Line* FindLine(const std::vector<Line>& lines, DWORD id) {
  for (const Line& d : lines) {
    if (d.id == id) return &d;
    for (const Line& s : d.sources)
      if (s.id == id) return &s;
  }
  return nullptr;
}

// Searches every line, as a control id is looked up across the whole card. The result points into
// lines, as with FindLine.
const Control* FindControl(const std::vector<Line>& lines, DWORD id) {
  auto in = [id](const Line& l) -> const Control* {
    for (const Control& c : l.controls)
      if (c.id == id) return &c;
    return nullptr;
  };
  for (const Line& d : lines) {
    if (auto* c = in(d)) return c;
    for (const Line& s : d.sources)
      if (auto* c = in(s)) return c;
  }
  return nullptr;
}

// The caller must set cbStruct beforehand; a larger size is accepted. cbDetails is the size of one
// entry, so paDetails needs room for cChannels of them when values are read: two channels take 8
// bytes.
MMRESULT CheckDetails(const MIXERCONTROLDETAILS* d) {
  if (!d || d->cbStruct < sizeof *d || !d->paDetails || d->cChannels == 0 ||
      d->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED))
    return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

}  // namespace

UINT mixerGetNumDevs() {
  std::vector<Line> lines;
  return Snapshot(lines) == MMSYSERR_NOERROR ? 1 : 0;
}

MMRESULT mixerGetDevCaps(UINT_PTR device, MIXERCAPS* caps, UINT size) {
  if (!caps || size < sizeof *caps) return MMSYSERR_INVALPARAM;
  // There is no flags argument to tell a number from a handle, so anything but 0 has to be an open
  // handle.
  const bool by_handle = device != 0 && Live(reinterpret_cast<HMIXER>(device));
  if (device != 0 && !by_handle) return MMSYSERR_BADDEVICEID;
  std::vector<Line> lines;
  if (MMRESULT r = Snapshot(lines)) return r;
  std::memset(caps, 0, sizeof *caps);
  CopyName(caps->szPname, sizeof caps->szPname, plat::mixer::TheBackend().Name());
  caps->cDestinations = static_cast<DWORD>(lines.size());
  return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(HMIXER* out, UINT device, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (!out) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  if (device != 0) return MMSYSERR_BADDEVICEID;
  // The high word carries the callback kind and MIXER_OBJECTF_HMIXER, none of which is supported
  // here. Low bits are ignored.
  if (callback != 0 || (flags & 0xFFFF0000u) != 0) return MMSYSERR_INVALFLAG;
  std::vector<Line> lines;
  // The handle is made only once a mixer has answered, so every failure leaves *out null with
  // nothing to release.
  if (MMRESULT r = Snapshot(lines)) return r;
  auto* h = new HMIXER__;
  std::lock_guard lock(g_handles_mutex);
  g_handles.insert(h);
  *out = h;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
  std::lock_guard lock(g_handles_mutex);
  // erase gives 0 for a null, unknown or already closed handle, which is then not deleted. Erasing
  // and deleting under one lock means that of two threads closing the same handle, one succeeds
  // and the other gets MMSYSERR_INVALHANDLE.
  if (!g_handles.erase(mixer)) return MMSYSERR_INVALHANDLE;
  delete mixer;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, MIXERLINE* line, DWORD flags) {
  // line carries both the question and the answer: the caller sets cbStruct and the fields the
  // flag asks about, and Fill overwrites them once a line has been found.
  if (!line || line->cbStruct < sizeof *line) return MMSYSERR_INVALPARAM;
  if (MMRESULT r = CheckObject(mixer, flags)) return r;
  std::vector<Line> lines;
  if (MMRESULT r = Snapshot(lines)) return r;
  // The low four bits choose the query; the mask drops MIXER_OBJECTF_HMIXER, which CheckObject has
  // already dealt with.
  switch (flags & 0xF) {
    case MIXER_GETLINEINFOF_DESTINATION:
      // A position in the snapshot, not a line id: on a card without speakers, wave-in is
      // destination 0.
      if (line->dwDestination >= lines.size()) return MMSYSERR_INVALPARAM;
      Fill(line, lines[line->dwDestination], line->dwDestination, 0);
      return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_SOURCE: {
      if (line->dwDestination >= lines.size()) return MMSYSERR_INVALPARAM;
      const Line& d = lines[line->dwDestination];
      if (line->dwSource >= d.sources.size()) return MMSYSERR_INVALPARAM;
      Fill(line, d.sources[line->dwSource], line->dwDestination, line->dwSource);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINEINFOF_LINEID:
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      // The first match wins, each destination being tried before its sources. With a microphone
      // under both destinations, asking by component type finds the one under the first; the other
      // needs its line id or its position. A destination is reported with dwSource 0.
      for (DWORD d = 0; d < lines.size(); ++d) {
        const bool by_id = (flags & 0xF) == MIXER_GETLINEINFOF_LINEID;
        auto match = [&](const Line& l) { return by_id ? l.id == line->dwLineID : l.component_type == line->dwComponentType; };
        if (match(lines[d])) {
          Fill(line, lines[d], d, 0);
          return MMSYSERR_NOERROR;
        }
        for (DWORD s = 0; s < lines[d].sources.size(); ++s)
          if (match(lines[d].sources[s])) {
            Fill(line, lines[d].sources[s], d, s);
            return MMSYSERR_NOERROR;
          }
      }
      return MIXERR_INVALLINE;
    default:
      return MMSYSERR_INVALFLAG;
  }
}

MMRESULT mixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLS* lc, DWORD flags) {
  if (!lc || lc->cbStruct < sizeof *lc || !lc->pamxctrl || lc->cbmxctrl < sizeof(MIXERCONTROL))
    return MMSYSERR_INVALPARAM;
  if (MMRESULT r = CheckObject(mixer, flags)) return r;
  std::vector<Line> lines;
  if (MMRESULT r = Snapshot(lines)) return r;
  switch (flags & 0xF) {
    case MIXER_GETLINECONTROLSF_ALL: {
      const Line* l = FindLine(lines, lc->dwLineID);
      if (!l) return MIXERR_INVALLINE;
      // The count must match exactly, neither fewer nor more, so callers take it from
      // mixerGetLineInfo first. It is 2 for the speakers of the default memory card. A line
      // without controls is refused.
      if (lc->cControls != l->controls.size() || l->controls.empty()) return MMSYSERR_INVALPARAM;
      for (std::size_t i = 0; i < l->controls.size(); ++i) Fill(&lc->pamxctrl[i], l->controls[i]);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
      // dwControlID and dwControlType share storage, and the flag says which one the caller filled
      // in. dwLineID is not read in this case.
      const Control* c = FindControl(lines, lc->dwControlID);
      if (!c) return MIXERR_INVALCONTROL;
      Fill(lc->pamxctrl, *c);
      return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
      const Line* l = FindLine(lines, lc->dwLineID);
      if (!l) return MIXERR_INVALLINE;
      // Takes the first control of that type on this line alone; the line's sources are not
      // searched.
      for (const Control& c : l->controls)
        if (c.type == lc->dwControlType) {
          Fill(lc->pamxctrl, c);
          return MMSYSERR_NOERROR;
        }
      return MIXERR_INVALCONTROL;
    }
    default:
      return MMSYSERR_INVALFLAG;
  }
}

MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* d, DWORD flags) {
  if (MMRESULT r = CheckDetails(d)) return r;
  if (MMRESULT r = CheckObject(mixer, flags)) return r;
  // Goes to the back end without a snapshot, as reading needs no bounds. Any error, be it an
  // unknown control, no card or a failed read, becomes MIXERR_INVALCONTROL.
  auto v = plat::mixer::TheBackend().GetValue(d->dwControlID);
  if (!v) return MIXERR_INVALCONTROL;
  auto* out = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(d->paDetails);
  // The back end keeps one value per control, so every channel gets the same one.
  for (DWORD i = 0; i < d->cChannels; ++i) out[i].dwValue = *v;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* d, DWORD flags) {
  if (MMRESULT r = CheckDetails(d)) return r;
  if (MMRESULT r = CheckObject(mixer, flags)) return r;
  // Needed for the control's bounds, which SetValue does not report.
  std::vector<Line> lines;
  if (MMRESULT r = Snapshot(lines)) return r;
  const Control* c = FindControl(lines, d->dwControlID);
  if (!c) return MIXERR_INVALCONTROL;
  const DWORD value = static_cast<const MIXERCONTROLDETAILS_UNSIGNED*>(d->paDetails)[0].dwValue;
  // Out of range values are refused, not clamped: 2 for a mute or 65536 for a volume changes
  // nothing.
  if (value < c->minimum || value > c->maximum) return MMSYSERR_INVALPARAM;
  auto r = plat::mixer::TheBackend().SetValue(d->dwControlID, value);
  // The control was in the snapshot a moment ago, so a failure here, such as the card going away
  // in between, is reported as a general error and not as an unknown control.
  if (!r) {
    plat::LogF(plat::LogLevel::Warn, "mixer", "%s", r.error().message.c_str());
    return MMSYSERR_ERROR;
  }
  return MMSYSERR_NOERROR;
}

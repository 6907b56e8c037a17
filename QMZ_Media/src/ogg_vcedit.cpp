/*
 * Copies an Ogg Vorbis stream with a new comment header in place of the old one. Open reads the
 * input through the last header page and keeps the identification and setup packets, the vendor
 * text and any pages of other streams met on the way. Write builds new header pages from these,
 * then goes on pulling pages from the same sync state and input. So Write needs a successful Open
 * before it, the input must stay open until it is done, and one object can write the stream only
 * once.
 */
#include "ogg_vcedit.h"

#include <cstring>

namespace QMZ::Media {

namespace {

constexpr size_t kChunk = 4096;

void PutLe32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A copy is needed because a page from libogg only points into library buffers that later calls
// reuse.
std::vector<unsigned char> PageBytes(const ogg_page& page) {
  std::vector<unsigned char> bytes(page.header, page.header + page.header_len);
  bytes.insert(bytes.end(), page.body, page.body + page.body_len);
  return bytes;
}

}  // namespace

QMZ_OGG_VCEdit::QMZ_OGG_VCEdit() { ogg_sync_init(&m_sync); }

// Open can fail before the stream and Vorbis structures are set up, so the flags decide what is
// cleared. The input file is not closed here; it stays with the caller.
QMZ_OGG_VCEdit::~QMZ_OGG_VCEdit() {
  if (m_vorbisInit) {
    vorbis_comment_clear(&m_comment);
    vorbis_info_clear(&m_info);
  }
  if (m_streamInit) ogg_stream_clear(&m_stream);
  ogg_sync_clear(&m_sync);
}

bool QMZ_OGG_VCEdit::Fail(const char* message) {
  m_error = message;
  return false;
}

// A short read marks the end but still returns true if it brought bytes, so the caller gets to
// look for a page in them; the next call then returns false.
bool QMZ_OGG_VCEdit::ReadMore() {
  if (m_inputEnded) return false;
  char* buffer = ogg_sync_buffer(&m_sync, kChunk);
  if (!buffer) return false;
  size_t got = std::fread(buffer, 1, kChunk, m_in);
  ogg_sync_wrote(&m_sync, static_cast<long>(got));
  if (got < kChunk) m_inputEnded = true;
  return got > 0;
}

// The next whole page; skips unsynchronised bytes. False at the end of input.
bool QMZ_OGG_VCEdit::NextPage(ogg_page* page) {
  for (;;) {
    int r = ogg_sync_pageout(&m_sync, page);
    if (r > 0) return true;
    if (r < 0) continue;  // lost sync: skip to the next page
    if (!ReadMore()) return false;
  }
}

bool QMZ_OGG_VCEdit::Open(FILE* input) {
  m_in = input;
  ogg_page page;
  // Counts the reads made without finding a page. Ten chunks of 4096 bytes, 40960 in all, are
  // searched before the input is refused, so a large file of another kind is not read to its end.
  int chunks = 0;
  for (;;) {
    int r = ogg_sync_pageout(&m_sync, &page);
    if (r > 0) break;
    if (r < 0) continue;
    const bool more = ReadMore();
    if (++chunks > 10 || !more)
      return Fail(m_inputEnded ? "Input truncated or empty." : "Input is not an Ogg bitstream.");
  }

  m_serial = ogg_page_serialno(&page);
  ogg_stream_init(&m_stream, static_cast<int>(m_serial));
  m_streamInit = true;
  vorbis_info_init(&m_info);
  vorbis_comment_init(&m_comment);
  m_vorbisInit = true;

  if (ogg_stream_pagein(&m_stream, &page) < 0) return Fail("Error reading first page of Ogg bitstream.");
  ogg_packet packet;
  if (ogg_stream_packetout(&m_stream, &packet) != 1) return Fail("Error reading initial header packet.");
  if (vorbis_synthesis_headerin(&m_info, &m_comment, &packet) < 0)
    return Fail("Ogg bitstream does not contain vorbis data.");
  // The packet's bytes belong to the stream state and do not outlast the next page, so they are
  // copied for Write.
  m_idPacket.assign(packet.packet, packet.packet + packet.bytes);
  m_headerPages = 1;
  m_headerEos = ogg_page_eos(&page);

  // Counts the two headers still to come: at 0 the comment header, which vorbis_synthesis_headerin
  // puts into m_comment, and at 1 the setup header, whose raw bytes Write needs again.
  int headers = 0;
  while (headers < 2) {
    if (!NextPage(&page)) return Fail("EOF before end of vorbis headers.");
    // Pages of another stream cannot go into m_stream; they are set aside whole, and Write puts
    // them out behind the new headers.
    if (ogg_page_serialno(&page) != m_serial) {
      m_otherPages.push_back(PageBytes(page));
      continue;
    }
    if (ogg_stream_pagein(&m_stream, &page) < 0) return Fail("Corrupt secondary header.");
    ++m_headerPages;
    m_headerEos = ogg_page_eos(&page);
    while (headers < 2) {
      int r = ogg_stream_packetout(&m_stream, &packet);
      // The packet goes on in the next page, so the outer loop has to fetch one.
      if (r == 0) break;
      if (r < 0 || vorbis_synthesis_headerin(&m_info, &m_comment, &packet) < 0)
        return Fail("Corrupt secondary header.");
      if (headers == 1) m_setupPacket.assign(packet.packet, packet.packet + packet.bytes);
      ++headers;
    }
  }
  // The setup header must end its page; audio sharing that page would have to
  // be repaginated, which this editor does not do.
  if (ogg_stream_packetpeek(&m_stream, nullptr) != 0 || m_stream.lacing_returned != m_stream.lacing_fill)
    return Fail("Audio data shares a page with the vorbis headers.");
  if (m_comment.vendor) m_vendor = m_comment.vendor;
  return true;
}

bool QMZ_OGG_VCEdit::WritePage(plat::AtomicFile& out, const unsigned char* header, long headerLen,
                               const unsigned char* body, long bodyLen) {
  if (!out.Write(header, static_cast<size_t>(headerLen)) ||
      (bodyLen > 0 && !out.Write(body, static_cast<size_t>(bodyLen))))
    return Fail("Error writing stream to output. Output stream may be corrupted or truncated.");
  return true;
}

bool QMZ_OGG_VCEdit::Write(const std::vector<std::string>& comments, plat::AtomicFile& out) {
  // The comment packet: type 3, "vorbis", vendor, the comments, framing bit.
  std::vector<unsigned char> commentPacket = {3, 'v', 'o', 'r', 'b', 'i', 's'};
  // Lengths and the comment count are 32-bit little-endian in a Vorbis comment header, and the
  // texts carry no terminating zero.
  PutLe32(commentPacket, static_cast<std::uint32_t>(m_vendor.size()));
  commentPacket.insert(commentPacket.end(), m_vendor.begin(), m_vendor.end());
  PutLe32(commentPacket, static_cast<std::uint32_t>(comments.size()));
  for (const std::string& c : comments) {
    PutLe32(commentPacket, static_cast<std::uint32_t>(c.size()));
    commentPacket.insert(commentPacket.end(), c.begin(), c.end());
  }
  commentPacket.push_back(1);

  ogg_stream_state os;
  // The fresh stream state uses the old serial number, so the new pages belong to the same logical
  // stream, and it numbers them from 0.
  ogg_stream_init(&os, static_cast<int>(m_serial));
  std::vector<std::vector<unsigned char>> pages;
  ogg_page page;
  auto flush = [&]() {
    while (ogg_stream_flush(&os, &page) != 0) pages.push_back(PageBytes(page));
  };
  ogg_packet p{};
  p.packet = m_idPacket.data();
  p.bytes = static_cast<long>(m_idPacket.size());
  p.b_o_s = 1;
  p.packetno = 0;
  ogg_stream_packetin(&os, &p);
  flush();  // the identification header has a page of its own
  p = ogg_packet{};
  p.packet = commentPacket.data();
  p.bytes = static_cast<long>(commentPacket.size());
  p.packetno = 1;
  // No flush follows here, so the setup header may begin on the page where the comments end. The
  // flush after the setup packet closes that page, because audio has to start on a new one.
  ogg_stream_packetin(&os, &p);
  p = ogg_packet{};
  p.packet = m_setupPacket.data();
  p.bytes = static_cast<long>(m_setupPacket.size());
  p.packetno = 2;
  ogg_stream_packetin(&os, &p);
  flush();
  ogg_stream_clear(&os);

  if (m_headerEos && !pages.empty()) {  // a stream without audio keeps its end mark
    auto& last = pages.back();
    ogg_page og{};
    og.header = last.data();
    // An Ogg page header is 27 bytes plus one for each segment, and byte 26 holds the number of
    // segments. Byte 5 holds the flags, where 0x04 marks the end of the stream; the checksum
    // covers it and must be set afterwards.
    og.header_len = 27 + last[26];
    og.body = last.data() + og.header_len;
    og.body_len = static_cast<long>(last.size()) - og.header_len;
    last[5] |= 0x04;
    ogg_page_checksum_set(&og);
  }
  const long newHeaderPages = static_cast<long>(pages.size());
  for (const auto& bytes : pages)
    if (!WritePage(out, bytes.data(), static_cast<long>(bytes.size()), nullptr, 0)) return false;
  for (const auto& bytes : m_otherPages)
    if (!WritePage(out, bytes.data(), static_cast<long>(bytes.size()), nullptr, 0)) return false;

  // Every further page as it is; the Vorbis stream's pages are renumbered.
  for (;;) {
    int r = ogg_sync_pageout(&m_sync, &page);
    // Damage in the audio part does not stop the copy: the text is noted in m_error, and Write can
    // still return true.
    if (r < 0) {
      m_error = "Corrupt or missing data, continuing...";
      continue;
    }
    if (r == 0) {
      if (!ReadMore()) break;
      continue;
    }
    if (ogg_page_serialno(&page) == m_serial) {
      // Shifts the page number by the change in header pages: with 3 old and 2 new ones, page 3
      // becomes page 2, so the numbering has no gap. The number sits little-endian in header bytes
      // 18 to 21, and the checksum must follow it.
      const long sequence = ogg_page_pageno(&page) - m_headerPages + newHeaderPages;
      for (int i = 0; i < 4; ++i) page.header[18 + i] = static_cast<unsigned char>(static_cast<unsigned long>(sequence) >> (8 * i));
      ogg_page_checksum_set(&page);
    }
    if (!WritePage(out, page.header, page.header_len, page.body, page.body_len)) return false;
  }
  return true;
}

// Uses the stored lengths and not a terminating zero, so a zero byte inside a comment survives.
// Before Open has set up the Vorbis structures the list is empty.
std::vector<std::string> QMZ_OGG_VCEdit::Comments() const {
  std::vector<std::string> out;
  for (int i = 0; m_vorbisInit && i < m_comment.comments; ++i)
    if (m_comment.user_comments[i] && m_comment.comment_lengths[i] >= 0)
      out.emplace_back(m_comment.user_comments[i], static_cast<size_t>(m_comment.comment_lengths[i]));
  return out;
}

}  // namespace QMZ::Media

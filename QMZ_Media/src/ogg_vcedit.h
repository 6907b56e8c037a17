// Rewrites the comment header of an Ogg Vorbis stream.
//
// Open reads the three Vorbis headers of the first logical stream; Write
// writes the stream again with a new comment packet (the file's vendor
// string and the given comments) and copies every other page unchanged,
// only renumbering the pages of the Vorbis stream that follow the headers.
// The audio pages, their granule positions and any other logical stream stay
// byte for byte as they were.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "plat/file.h"

namespace QMZ::Media {

class QMZ_OGG_VCEdit {
 public:
  QMZ_OGG_VCEdit();
  ~QMZ_OGG_VCEdit();
  QMZ_OGG_VCEdit(const QMZ_OGG_VCEdit&) = delete;
  QMZ_OGG_VCEdit& operator=(const QMZ_OGG_VCEdit&) = delete;

  // input is positioned at the start of the Ogg data. False with the reason
  // in LastError() when it holds no complete Vorbis header set.
  bool Open(FILE* input);
  // Writes the new stream. The comments are UTF-8 "KEY=value" texts.
  bool Write(const std::vector<std::string>& comments, plat::AtomicFile& out);

  const std::string& Vendor() const { return m_vendor; }
  // The comments the stream holds now, in order, as stored (UTF-8 "KEY=value").
  std::vector<std::string> Comments() const;
  const std::string& LastError() const { return m_error; }

 private:
  bool ReadMore();  // feeds 4,096 bytes of input to the sync state; false at the end
  bool NextPage(ogg_page* page);
  bool Fail(const char* message);
  bool WritePage(plat::AtomicFile& out, const unsigned char* header, long headerLen, const unsigned char* body,
                 long bodyLen);

  FILE* m_in = nullptr;
  ogg_sync_state m_sync{};
  ogg_stream_state m_stream{};
  vorbis_info m_info{};
  vorbis_comment m_comment{};
  bool m_streamInit = false;
  bool m_vorbisInit = false;
  long m_serial = 0;
  long m_headerPages = 0;
  bool m_headerEos = false;
  bool m_inputEnded = false;
  std::vector<unsigned char> m_idPacket;
  std::vector<unsigned char> m_setupPacket;
  std::vector<std::vector<unsigned char>> m_otherPages;  // other streams' pages met among the headers
  std::string m_vendor;
  std::string m_error;
};

}  // namespace QMZ::Media

// Reads and edits the header of an ASF file (Windows Media audio and video):
// the codec list, the format of the first audio stream and the attributes of
// the file (stream 0) by name.
//
// Attributes come from the File Properties object ("Duration", "Bitrate",
// "FileSize"), the Content Description object ("Title", "Author",
// "Copyright", "Description", "Rating"), the Extended Content Description
// object and the stream-0 records of the Metadata and Metadata Library
// objects. Their types are the attribute interface's (WMT_TYPE_*); the
// numbers the file stores are translated where it is read and written
// (asf_types.h). Flush rewrites the file with the changed header through a
// temporary file; every object that holds no change is kept byte for byte,
// and so is everything after the header.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plat/types.h"

namespace QMZ::Media {

constexpr HRESULT ASF_E_NOTFOUND = static_cast<HRESULT>(0xC00D07F0u);
constexpr HRESULT NS_E_INVALID_INPUT_FORMAT = static_cast<HRESULT>(0xC00D0BBBu);

struct AsfCodecEntry {
  WORD type = 0;  // 1 video, 2 audio, 0xFFFF unknown
  std::u16string name;
  std::u16string description;
};

struct AsfAttribute {
  std::u16string name;
  WORD type = 0;  // 0 DWORD, 1 STRING, 2 BINARY, 3 BOOL, 4 QWORD, 5 WORD, 6 GUID
  std::vector<BYTE> value;
};

// The format of an audio stream (the WAVEFORMATEX of its Stream Properties object).
struct AsfAudioFormat {
  WORD format_tag = 0;
  WORD channels = 0;
  DWORD sample_rate = 0;
  DWORD bytes_per_second = 0;
  WORD bits_per_sample = 0;
};

class AsfEditor {
 public:
  // Reads the header. HRESULT of the system error when the file cannot be
  // read, NS_E_INVALID_INPUT_FORMAT when it is no ASF file or its header is
  // damaged.
  HRESULT Open(const std::string& path);
  const std::vector<AsfCodecEntry>& Codecs() const { return m_codecs; }
  // The first audio stream's format; nothing when the file declares none.
  const std::optional<AsfAudioFormat>& AudioFormat() const { return m_audio; }
  std::vector<AsfAttribute> Attributes() const;
  // The type of an attribute where it is stored first (in the order of
  // Attributes); ASF_E_NOTFOUND when there is none.
  HRESULT GetAttributeType(const std::u16string& name, WORD* type) const;
  // Sets an attribute, or adds it to the Extended Content Description
  // object. An attribute may be stored more than once (in several objects,
  // or under its name in another case, as some writers do): every copy for
  // the file in the default language gets the value in its place, and a copy
  // stored with another type than type goes, so that every reader sees the
  // new value. E_INVALIDARG, with nothing changed, when the value does not
  // fit where it must go.
  HRESULT SetAttribute(const std::u16string& name, WORD type, const std::vector<BYTE>& value);
  // Removes an attribute and its copies as SetAttribute finds them; a field
  // of the Content Description object becomes empty (no text at all).
  void RemoveAttribute(const std::u16string& name);
  // Writes the file with the changed header.
  HRESULT Flush();

 private:
  struct Object {
    BYTE guid[16];
    std::vector<BYTE> raw;  // the whole object, header included
  };
  struct Record {
    WORD language = 0;
    WORD stream = 0;
    std::u16string name;
    WORD type = 0;  // as the file stores it
    std::vector<BYTE> value;
  };
  bool Parse(const std::vector<BYTE>& header);
  void ParseStreamProperties(const BYTE* content, size_t size);
  // Whether a record is a copy of the attribute name: the same name in any
  // case, and in the Metadata objects for the file (stream 0) in the
  // default language.
  static bool IsCopy(const Record& r, const std::u16string& name, bool fileRecord);
  bool ParseHeaderExtension(const Object& object);
  std::vector<BYTE> BuildContentDescription() const;
  std::vector<BYTE> BuildExtendedContent() const;
  std::vector<BYTE> BuildMetadata(const BYTE guid[16], const std::vector<Record>& records, bool library) const;
  std::vector<BYTE> BuildHeaderExtension() const;

  std::string m_path;
  std::uint64_t m_headerSize = 0;
  BYTE m_headerReserved[2] = {1, 2};
  std::vector<Object> m_objects;
  std::vector<AsfCodecEntry> m_codecs;
  bool m_hasFileProperties = false;
  std::uint64_t m_playDuration = 0, m_preroll = 0, m_fileSize = 0;
  DWORD m_maxBitrate = 0;
  std::optional<AsfAudioFormat> m_audio;
  bool m_hasContent = false;
  std::vector<BYTE> m_content[5];  // title, author, copyright, description, rating, as stored
  bool m_hasExtended = false;
  std::vector<Record> m_extended;  // types as the file stores them
  int m_extensionIndex = -1;
  std::vector<BYTE> m_extensionReserved;  // the 18 bytes after the object header
  std::vector<Object> m_extensionObjects;
  std::vector<Record> m_metadata, m_library;
  bool m_dirtyContent = false, m_dirtyExtended = false, m_dirtyMetadata = false, m_dirtyLibrary = false;
};

}  // namespace QMZ::Media

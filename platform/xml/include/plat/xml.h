// XML documents: the seam between the suite and an XML parser (libxml2).
//
// A Document is parsed from bytes and walked read-only: element names, the
// first child and the next sibling, attributes by name, and the text of a
// node. All text comes out in UTF-8.
//
// Encodings: UTF-8 (with or without a byte-order mark or declaration), or
// Korean CP949 when the declaration names it (euc-kr, cp949, ks_c_5601-1987,
// uhc, windows-949) or when the bytes are not valid UTF-8 and no other
// encoding is declared. Any other declared encoding is refused.
//
// What is refused, for documents that come from outside: a DOCTYPE (so no
// DTD is loaded and no entity of one is ever substituted; only the five
// predefined entities and character references are read), anything the
// parser would fetch from the network, more than ParseLimits::max_bytes, and
// elements nested deeper than ParseLimits::max_depth.
//
// Threads: a Document and its Nodes are used by one thread at a time;
// different documents may be parsed and read on different threads.
// Failures are plat::Error values with ERROR_INVALID_DATA (malformed or
// refused documents), ERROR_NO_UNICODE_TRANSLATION (bad CP949) or
// ERROR_NOT_ENOUGH_MEMORY; the message says what was wrong and where.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include "plat/result.h"

namespace plat::xml {

struct ParseLimits {
  std::size_t max_bytes = 16u << 20;
  int max_depth = 128;
};

// A node of a Document: a handle that is valid while its Document lives.
// A default Node is null (false); operations on a null node give null
// nodes, empty texts and no attributes.
class Node {
 public:
  Node() = default;
  explicit operator bool() const { return n_ != nullptr; }
  bool is_element() const;
  // The element's name as written (with its prefix, if any); "#text",
  // "#cdata-section", "#comment" or "#processing-instruction" for the other
  // kinds, so that they never equal an element name.
  std::string name() const;
  Node first_child() const;
  Node next_sibling() const;
  // The value of an attribute of an element; nullopt when it has none.
  std::optional<std::string> attribute(std::string_view name) const;
  // The text of the node and all its descendants, in document order.
  std::string text() const;

 private:
  friend class Document;
  explicit Node(void* n) : n_(n) {}
  void* n_ = nullptr;
};

class Document {
 public:
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  static Result<Document> Parse(std::string_view bytes, const ParseLimits& limits = ParseLimits());
  // The document element.
  Node root() const;

 private:
  Document() = default;
  void* doc_ = nullptr;
};

}  // namespace plat::xml

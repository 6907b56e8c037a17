// Documents on libxml2: decoded to UTF-8 first, refused when they carry a
// DOCTYPE, parsed without network access or entity substitution.
#include "plat/xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <mutex>
#include <string>

#include "plat/text.h"

namespace plat::xml {

namespace {

// Turns bytes into a read-only tree held by libxml2. Parse settles the encoding and converts to
// UTF-8, refuses unwanted input by searching the text, then runs the parser and checks nesting on
// the finished tree. The Document owns that tree and frees it, while a Node is a bare pointer into
// it. Both keep their pointers as void*, so the header needs no libxml2 types, and g_init makes
// the library's setup run once even when threads parse at the same time.
std::once_flag g_init;

void Init() {
  std::call_once(g_init, [] { xmlInitParser(); });
}

xmlNode* N(void* n) { return static_cast<xmlNode*>(n); }

Error Refuse(std::string message) { return MakeError(ERROR_INVALID_DATA, "XML document: " + std::move(message)); }

// The encoding named by the XML declaration at the start, lower-cased; ""
// when there is none.
std::string DeclaredEncoding(std::string_view text) {
  if (text.rfind("<?xml", 0) != 0) return "";
  const size_t end = text.find("?>");
  if (end == std::string_view::npos) return "";
  const std::string_view decl = text.substr(0, end);
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return "";
  // Searching from the word "encoding" passes over the equals sign that belongs to version.
  at = decl.find('=', at);
  if (at == std::string_view::npos) return "";
  ++at;
  while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n')) ++at;
  if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return "";
  const char quote = decl[at];
  const size_t close = decl.find(quote, at + 1);
  if (close == std::string_view::npos) return "";
  return ToLowerAscii(decl.substr(at + 1, close - at - 1));
}

// An empty name means nothing usable was declared and counts as UTF-8; ASCII text is already valid
// UTF-8.
bool IsUtf8Name(const std::string& e) { return e.empty() || e == "utf-8" || e == "utf8" || e == "us-ascii" || e == "ascii"; }

bool IsCp949Name(const std::string& e) {
  return e == "euc-kr" || e == "cp949" || e == "ks_c_5601-1987" || e == "uhc" || e == "windows-949" ||
         e == "x-windows-949" || e == "ms949";
}

bool ContainsNoCase(std::string_view text, std::string_view what) {
  if (what.size() > text.size()) return false;
  for (size_t i = 0; i + what.size() <= text.size(); ++i)
    if (EqualsNoCaseAscii(text.substr(i, what.size()), what)) return true;
  return false;
}

// Deepest element nesting below n (n itself counts 1).
int Depth(xmlNode* n, int limit, int depth = 1) {
  // Stopping one level past the limit bounds the recursion: with a limit of 128 the answer is at
  // most 129, which is enough to refuse.
  if (depth > limit) return depth;
  int deepest = depth;
  for (xmlNode* c = n->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    deepest = std::max(deepest, Depth(c, limit, depth + 1));
    if (deepest > limit) break;
  }
  return deepest;
}

}  // namespace

// ---- Node ----

bool Node::is_element() const { return n_ && N(n_)->type == XML_ELEMENT_NODE; }

std::string Node::name() const {
  if (!n_) return "";
  xmlNode* n = N(n_);
  switch (n->type) {
    case XML_ELEMENT_NODE: {
      std::string name = reinterpret_cast<const char*>(n->name);
      // libxml2 keeps the prefix apart from the local name, so an element written a:b is put
      // together again here.
      if (n->ns && n->ns->prefix) name = std::string(reinterpret_cast<const char*>(n->ns->prefix)) + ":" + name;
      return name;
    }
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_PI_NODE: return "#processing-instruction";
    default: return "#node";
  }
}

Node Node::first_child() const { return Node(n_ ? N(n_)->children : nullptr); }
Node Node::next_sibling() const { return Node(n_ ? N(n_)->next : nullptr); }

std::optional<std::string> Node::attribute(std::string_view name) const {
  if (!is_element()) return std::nullopt;
  const std::string key(name);
  // The key is copied because libxml2 needs a terminating zero, which a string_view does not
  // promise. The returned value is the caller's to release with xmlFree.
  xmlChar* v = xmlGetProp(N(n_), reinterpret_cast<const xmlChar*>(key.c_str()));
  if (!v) return std::nullopt;
  std::string out(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

std::string Node::text() const {
  if (!n_) return "";
  xmlChar* v = xmlNodeGetContent(N(n_));
  if (!v) return "";
  std::string out(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

// ---- Document ----

Document::Document(Document&& o) noexcept : doc_(o.doc_) { o.doc_ = nullptr; }

Document& Document::operator=(Document&& o) noexcept {
  if (this != &o) {
    if (doc_) xmlFreeDoc(static_cast<xmlDoc*>(doc_));
    doc_ = o.doc_;
    o.doc_ = nullptr;
  }
  return *this;
}

Document::~Document() {
  // A moved-from Document holds null, so the tree is freed once.
  if (doc_) xmlFreeDoc(static_cast<xmlDoc*>(doc_));
}

Node Document::root() const { return Node(doc_ ? xmlDocGetRootElement(static_cast<xmlDoc*>(doc_)) : nullptr); }

Result<Document> Document::Parse(std::string_view bytes, const ParseLimits& limits) {
  Init();
  if (bytes.size() > limits.max_bytes)
    return Refuse(std::to_string(bytes.size()) + " bytes, more than the " + std::to_string(limits.max_bytes) +
                  " accepted");
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    return Refuse("UTF-16 is not accepted");
  // The mark has to go first, because DeclaredEncoding expects the declaration at the very first
  // byte.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.remove_prefix(3);

  const std::string declared = DeclaredEncoding(bytes);
  std::string text;
  // A declared CP949 name decides by itself. Without one, or with a UTF-8 name, bytes that are not
  // valid UTF-8 are tried as CP949.
  if (IsCp949Name(declared) || (IsUtf8Name(declared) && !IsValidUtf8(bytes))) {
    auto utf8 = Cp949ToUtf8(bytes);
    if (!utf8) return MakeError(ERROR_NO_UNICODE_TRANSLATION, "XML document: neither UTF-8 nor CP949 text");
    text = std::move(*utf8);
  } else if (IsUtf8Name(declared)) {
    text = std::string(bytes);
  } else {
    return Refuse("the encoding '" + declared + "' is not accepted");
  }
  if (ContainsNoCase(text, "<!DOCTYPE") || ContainsNoCase(text, "<!ENTITY")) return Refuse("a DOCTYPE is not accepted");
  // Checked again after conversion, since a two-byte Korean character becomes three bytes in UTF-8
  // and the parser takes its length as an int.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return Refuse("too large");

  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return MakeError(ERROR_NOT_ENOUGH_MEMORY, "XML document: no parser");
  // XML_PARSE_IGNORE_ENC is needed because converted text may still declare euc-kr although it is
  // UTF-8 by now.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options);
  std::string problem;
  if (!doc || !ctxt->wellFormed) {
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    // The message belongs to the parser context, so it is copied before the context is freed.
    problem = e && e->message ? std::string(e->message) : std::string("not well-formed");
    while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' ')) problem.pop_back();
    if (e) problem += " (line " + std::to_string(e->line) + ")";
  }
  xmlFreeParserCtxt(ctxt);
  Document out;
  // Ownership passes to out before the checks, so each refusal below frees the tree through the
  // destructor.
  out.doc_ = doc;
  if (!problem.empty()) return Refuse(problem);
  if (!doc) return Refuse("nothing parsed");
  if (doc->intSubset || doc->extSubset) return Refuse("a DOCTYPE is not accepted");
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root) return Refuse("no document element");
  if (Depth(root, limits.max_depth) > limits.max_depth)
    return Refuse("elements nested deeper than " + std::to_string(limits.max_depth));
  return out;
}

}  // namespace plat::xml

// Addresses, form encoding, the close idioms and the loaders by scheme.
#include <sys/stat.h>
#include <cstring>
#include "html_test_util.h"
#include "plat/file.h"
#include "plat/gdi_surface.h"
#include "plat/picture.h"
#include "plat/resource.h"

namespace {

using namespace htmltest;
using plat::html::LoadRequest;

// A scheme comes back in lower case and without its colon, and text without one gives an empty
// string. The colon in "/abs/path:x" comes after a slash, so it belongs to the path. The table
// then resolves references against a base: "../g" on "/b/c/d;p" drops the last segment and one
// folder, giving "/b/g", while surplus ".." steps stop at the root.
TEST(Url, SchemesAndResolution) {
  EXPECT_EQ(plat::html::SchemeOf("HTTP://x.example/"), "http");
  EXPECT_EQ(plat::html::SchemeOf("res:///lib/1"), "res");
  EXPECT_EQ(plat::html::SchemeOf("page.html"), "");
  EXPECT_EQ(plat::html::SchemeOf("/abs/path:x"), "");
  struct Case {
    const char* base;
    const char* ref;
    const char* want;
  } cases[] = {
      // RFC 3986's examples.
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "/g", "http://a/g"},
      {"http://a/b/c/d;p?q", "//g", "http://g"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
      {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
      {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", " g ", "http://a/b/c/g"},
      // Our local schemes resolve the same way.
      {"res:///opt/qs/QMZ_DllEng/4211", "logo.png", "res:///opt/qs/QMZ_DllEng/logo.png"},
      {"file:///tmp/a/page.html", "../b/c.css", "file:///tmp/b/c.css"},
      {"file:///tmp/a/page.html", "https://store.example/x", "https://store.example/x"},
      {"about:blank", "javascript:window.close()", "javascript:window.close()"},
  };
  // The failure message names base and reference, since one assertion serves the whole table.
  for (const Case& c : cases)
    EXPECT_EQ(plat::html::ResolveUrl(c.base, c.ref), c.want) << c.base << " + " << c.ref;
}

// A blank becomes "+", and a character outside ASCII is escaped byte by byte: 김 is EA B9 80 in
// UTF-8, so it becomes %EA%B9%80.
TEST(Url, FormEncodingIsUtf8) {
  EXPECT_EQ(plat::html::FormUrlEncode({{"user", "kim min"}, {"pw", "a&b=c"}, {"name", "김"}}),
            "user=kim+min&pw=a%26b%3Dc&name=%EA%B9%80");
  // A lone line feed and a CR LF pair both come out as %0D%0A, so neither is doubled. An empty
  // value keeps its name and "=". Of the punctuation here only "~" is escaped.
  EXPECT_EQ(plat::html::FormUrlEncode({{"t", "a\nb\r\nc"}, {"e", ""}, {"keep", "*-._~"}}),
            "t=a%0D%0Ab%0D%0Ac&e=&keep=*-._%7E");
}

// A script counts as closing the page when the close call comes first and nothing but "return
// false" follows. The prefix "javascript:", blanks and an HTML comment wrapper are tolerated. The
// "window.closed()" row guards against matching on a mere prefix of the name, and the alert row
// against ignoring what follows the call.
TEST(Script, CloseIdiomsAndOtherScript) {
  struct Case {
    const char* script;
    bool closes;
  } cases[] = {
      {"window.close()", true},
      {"self.close();", true},
      {"javascript:window.close();", true},
      {"JavaScript: self.close()", true},
      {"  top.close ( ) ; ", true},
      {"close()", true},
      {"window.close(); return false;", true},
      {"<!--\n window.close();\n//-->", true},
      {"", false},
      {"return false", false},
      {"window.open('x')", false},
      {"window.close(); alert('x')", false},
      {"document.forms[0].submit()", false},
      {"window.closed()", false},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::html::IsCloseScript(c.script), c.closes) << c.script;
}

// Only the address is set; the rest of the request keeps its defaults. Fetch chooses the loader
// from the scheme, so the loader tests all come through the same entry.
plat::Result<plat::html::LoadResponse> Get(const std::string& url) {
  LoadRequest r;
  r.url = url;
  return plat::html::Fetch(r);
}

TEST(Loader, AboutAndFile) {
  auto blank = Get("about:blank");
  ASSERT_TRUE(blank.ok());
  EXPECT_TRUE(blank->body.empty());
  std::string path = WritePage("plain page.html", "<p>hello</p>");
  // The address of a path with a blank carries it encoded.
  auto encoded = Get("file://" + std::string(TempDir()) + "/plain%20page.html");
  ASSERT_TRUE(encoded.ok()) << encoded.error().message;
  EXPECT_EQ(encoded->body, "<p>hello</p>");
  EXPECT_EQ(encoded->content_type, "text/html");
  // Regular files only: a folder, a device, a named pipe are refused.
  std::string fifo = TempDir() + "/pipe";
  ::mkfifo(fifo.c_str(), 0600);
  // Each row fails for its own reason: a folder, an endless device, a pipe, a missing file, a
  // foreign host and a relative path. The pipe has no writer, so a plain blocking open for reading
  // would hang the test instead of failing it.
  for (std::string bad : {"file://" + TempDir(), std::string("file:///dev/zero"), "file://" + fifo,
                          std::string("file:///no/such/file.html"), std::string("file://otherhost/etc/hosts"),
                          std::string("file:relative.html")}) {
    auto r = Get(bad);
    EXPECT_FALSE(r.ok()) << bad;
  }
}

TEST(Loader, ResourcePagesNamedFilesAndBitmaps) {
  // A resource library of our own in a temporary folder.
  std::string lib = TempDir() + "/TestLib";
  ASSERT_TRUE(plat::CreateFolders(lib + "/html").ok());
  ASSERT_TRUE(plat::CreateFolders(lib + "/bitmaps").ok());
  std::ofstream(lib + "/strings.txt") << "1240 DejaVu Sans\n";
  std::ofstream(lib + "/html/100.html") << "<p>page 100</p>";
  std::ofstream(lib + "/html/style.css") << "p{color:red}";
  // This file lies outside the library but really exists, so the refusal of "..%2F..%2Fsecret.txt"
  // below cannot be put down to a missing file.
  std::ofstream(TempDir() + "/secret.txt") << "not for pages";
  HBITMAP bm = CreateBitmap(3, 2, 1, 32, nullptr);
  ASSERT_TRUE(plat::gdi::SaveBitmapBmp(bm, lib + "/bitmaps/500.bmp").ok());
  DeleteObject(bm);
  auto h = plat::LoadResourceLibrary(lib);
  ASSERT_TRUE(h.ok()) << h.error().message;
  std::string base = plat::html::ResourceUrl(*h, 100);
  EXPECT_EQ(base, "res://" + lib + "/100");
  auto page = Get(base);
  ASSERT_TRUE(page.ok()) << page.error().message;
  EXPECT_EQ(page->body, "<p>page 100</p>");
  // Resolving replaces the last segment, so "100" gives way to "style.css" under the same library,
  // which is how a resource page reaches its neighbours.
  auto css = Get(plat::html::ResolveUrl(base, "style.css"));
  ASSERT_TRUE(css.ok());
  EXPECT_EQ(css->body, "p{color:red}");
  EXPECT_EQ(css->content_type, "text/css");
  // With "2" as the middle segment the number is looked up among the bitmaps, here
  // bitmaps/500.bmp, and not among the pages.
  auto bmp = Get("res://" + lib + "/2/500");
  ASSERT_TRUE(bmp.ok()) << bmp.error().message;
  // Decoding shows that the body is a complete picture file; the width of 3 ties it to the bitmap
  // saved above.
  auto pic = plat::gdi::Picture::Decode(bmp->body.data(), bmp->body.size());
  ASSERT_TRUE(pic.ok());
  EXPECT_EQ((*pic)->width(), 3);
  // Names never leave the library's html folder.
  for (std::string bad : {"res://" + lib + "/..%2F..%2Fsecret.txt", "res://" + lib + "/%2E%2E%2Fstrings.txt",
                          "res://" + lib + "/999", "res://" + lib + "/missing.png",
                          "res://" + TempDir() + "/nolib/1"}) {
    auto r = Get(bad);
    EXPECT_FALSE(r.ok()) << bad;
  }
  // A library is a folder with the library's sources, named without dot segments.
  EXPECT_FALSE(Get("res://" + lib + "/../TestLib/100").ok());
  // The temporary folder exists but has no library sources directly in it, so it is not accepted
  // as a library.
  EXPECT_FALSE(Get("res://" + TempDir() + "/100").ok());
  plat::FreeResourceLibrary(*h);
}

TEST(Loader, HttpGoesToTheNetworkLoaderOnly) {
  // The network loader is shared by the whole process, so the test clears it first to see the
  // answer without one, and again at the end so that later tests don't inherit this one.
  plat::html::SetNetworkLoader(nullptr);
  auto none = Get("http://store.example/x");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().code, 12006u);  // ERROR_INTERNET_UNRECOGNIZED_SCHEME
  auto loader = std::make_shared<TestLoader>();
  // The table is keyed without the query; TestLoader cuts the address at "?" before looking it up,
  // yet records the full address.
  loader->pages["https://store.example/x"] = {200, "text/html", "<p>x</p>"};
  plat::html::SetNetworkLoader(loader);
  auto got = Get("https://store.example/x?q=1");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->body, "<p>x</p>");
  ASSERT_EQ(loader->Requests().size(), 1u);
  EXPECT_EQ(loader->Requests()[0].url, "https://store.example/x?q=1");
  // A network loader is installed at this point, so the failure comes from the scheme and not from
  // the lack of a loader.
  auto other = Get("ftp://store.example/x");
  EXPECT_FALSE(other.ok());
  plat::html::SetNetworkLoader(nullptr);
}

}  // namespace

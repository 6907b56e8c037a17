// The default style sheet of every page: how elements show when a page says
// nothing about them.
#include "html_internal.h"

namespace plat::html {

// Returns the built-in rules as one raw string literal, so the pointer stays good for the life of
// the program and must not be freed. SharedContext() below hands it to litehtml as the master
// sheet. Where two selectors both match, the more specific one wins: "input[type=hidden]" beats
// "input" and stays hidden, and "ul ul" drops the margins that "ul" sets. Margins in em follow the
// element's own font size: with a parent font of 16px, h1 is 32px high and gets margins of 0.67 *
// 32 = 21.44px.
const char* DefaultStyleSheet() {
  // Everything up to the closing )CSS" is style sheet text, so a C++ comment placed inside would
  // become part of the sheet.
  return R"CSS(
html { display: block; }
head, title, meta, link, style, script, base, noscript, template { display: none; }
body { display: block; margin: 8px; }
address, article, aside, blockquote, center, dd, details, dialog, dir, div, dl, dt, fieldset,
figcaption, figure, footer, form, frameset, h1, h2, h3, h4, h5, h6, header, hgroup, hr, legend,
listing, main, menu, nav, ol, p, plaintext, pre, section, summary, ul, xmp { display: block; }
p, dl, multicol, blockquote, figure, listing, xmp, plaintext, pre { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
address, i, em, cite, dfn, var { font-style: italic; }
b, strong, th { font-weight: bold; }
center { text-align: center; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
pre, xmp, listing, plaintext { white-space: pre; font-family: monospace; }
tt, code, kbd, samp { font-family: monospace; }
big { font-size: larger; }
small, sub, sup { font-size: smaller; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
nobr { white-space: nowrap; }
br { display: inline-block; }
hr { border-style: inset; border-width: 1px; color: gray; margin-top: 0.5em; margin-bottom: 0.5em; height: 0; }
a:link, a:visited { color: #0000EE; text-decoration: underline; cursor: pointer; }
img { display: inline-block; }
ul, menu, dir { list-style-type: disc; margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ol { list-style-type: decimal; margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
li { display: list-item; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
ol ol, ul ol { margin-top: 0; margin-bottom: 0; }
dd { margin-left: 40px; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
colgroup { display: table-column-group; }
col { display: table-column; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
table[border] { border: 1px outset #808080; }
table[border] td, table[border] th { border: 1px inset #808080; }
th { text-align: center; }
input, select, textarea, button { display: inline-block; font-size: 13px; vertical-align: baseline; }
input[type=hidden], option, optgroup { display: none; }
fieldset { margin-left: 2px; margin-right: 2px; padding: 0.35em 0.75em 0.625em; border: 2px groove #C0C0C0; }
)CSS";
}

// Gives all callers the same context, so the sheet is parsed once and not again for each page.
litehtml::context* SharedContext() {
  // A function-level static is built on the first call, and the language makes other threads wait
  // until that is done.
  static litehtml::context* ctx = [] {
    auto* c = new litehtml::context;
    // The sheet is loaded before the pointer is first returned, so no caller gets a context
    // without the default rules.
    c->load_master_stylesheet(DefaultStyleSheet());
    return c;
  }();
  // The context is not deleted here. It stays until the process ends, and callers must not delete
  // it.
  return ctx;
}

}  // namespace plat::html

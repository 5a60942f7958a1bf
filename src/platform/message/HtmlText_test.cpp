/*
 * Checks HtmlText::toText against a table of HTML inputs and their exact expected text. The cases
 * cover block and line breaks, white-space collapsing, <pre>, hidden elements, comments, '>'
 * inside quoted attributes, character references and unclosed constructs.
 */
#include "platform/message/HtmlText.h"

#include <gtest/gtest.h>

namespace {

using windows::com::message::HtmlText;

TEST(HtmlTextTest, ReadsAsABrowserShowsIt) {
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p>one</p><p>two</p>", "one\n\ntwo"},
        {"a<br>b<BR/>c", "a\nb\nc"},
        {"a<br><br><br><br>b", "a\n\nb"},
        {"<h1>Title</h1>text<ul><li>one<li>two</ul>end", "Title\n\ntext\none\ntwo\nend"},
        {"  lots   of\n\t space  ", "lots of space"},
        {"<div><div><div>deep</div></div></div>after", "deep\nafter"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\nc"},
        {"<pre>a\n   b</pre> c", "a\n   b\n\nc"},
        {"<html><head><title>T</title><style>p{}</style></head><body>shown</body></html>", "shown"},
        {"<SCRIPT type=\"text/javascript\">if (a<b) x();</SCRIPT>after", "after"},
        {"<!-- <p>hidden</p> -->shown", "shown"},
        {"<a href=\"x>y\" title='q>r'>link</a>", "link"},
        {"x < y and y > z", "x < y and y > z"},
        {"&lt;b&gt; &amp; &#233;&#xE9;&eacute; R&D &unknown; &",
         "<b> & \xc3\xa9\xc3\xa9\xc3\xa9 R&D &unknown; &"},
        {"a&nbsp;&nbsp;b", "a  b"},
        {"&#0;&#99999999;", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"open <p", "open"},
        {"open <!-- comment", "open"},
        {"<script>never closed", ""},
    };
    // Each failure reports its own input, and EXPECT lets the loop go on, so one run shows every
    // failing case.
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlText::toText(c.html), c.text) << c.html;
    }
}

}  // namespace
